// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "image_file.h"

#include <SDL_image.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Opens the image file once, for its checks and its decoding alike, so that
// the bytes checked are the bytes decoded. Only a regular file is read:
// reading a FIFO or a device would block start-up before the first frame,
// or never end. Opening does not block, whatever the path names.
SDL_RWops* openRegularFile(const char* path)
{
#ifndef _WIN32
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        // The reason is given in SDL's own words, which differ between SDL
        // versions (some name the system's reason, some do not): SDL is
        // asked to open the same path, which fails as this open did.
        SDL_RWops* reopened = SDL_RWFromFile(path, "rb");
        if (reopened != nullptr) {
            // The file came into being since the open above; it was not
            // checked, so it is not read.
            SDL_RWclose(reopened);
            SDL_SetError("%s appeared while it was being opened", path);
        }
        return nullptr;
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        SDL_SetError("%s is not a regular file", path);
        return nullptr;
    }
    FILE* stream = fdopen(descriptor, "rb");
    if (stream == nullptr) {
        SDL_SetError("Couldn't open %s: %s", path, std::strerror(errno));
        close(descriptor);
        return nullptr;
    }
    SDL_RWops* file = SDL_RWFromFP(stream, SDL_TRUE);
    if (file == nullptr) {
        std::fclose(stream);
    }
    return file;
#else
    return SDL_RWFromFile(path, "rb");
#endif
}

Uint32 bigEndian(const Uint8* bytes)
{
    return Uint32{bytes[0]} << 24 | Uint32{bytes[1]} << 16 | Uint32{bytes[2]} << 8 | Uint32{bytes[3]};
}

void appendBigEndian(std::vector<Uint8>& out, Uint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<Uint8>(value >> shift));
    }
}

// What the start of a PNG file says: its size, bit depth, colour type and
// methods.
struct PngHeader {
    Uint32 width;
    Uint32 height;
    Uint8 bitDepth;
    Uint8 colourType;
    Uint8 compression;
    Uint8 filter;
    Uint8 interlace;
};

constexpr Uint8 kPngGrey = 0;
constexpr Uint8 kPngRgb = 2;
constexpr Uint8 kPngPalette = 3;
constexpr Uint8 kPngGreyAlpha = 4;
constexpr Uint8 kPngRgba = 6;
constexpr size_t kSignatureSize = 8;
constexpr Uint8 kSignature[kSignatureSize] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// SDL2_image makes a surface of the size that an image's header claims, and
// clears it, before it reads a single row: a file of a few bytes can claim
// gigabytes, in any of the formats it decodes. So the file's header is read
// first (its first 33 bytes), and only a PNG, the program's image format,
// whose size fits the limits goes on. Otherwise SDL's error text says why
// not.
bool readHeaderThatFits(SDL_RWops* source, const char* name, ImageLimits limits, PngHeader& header)
{
    static const Uint8 kHeaderChunk[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    Uint8 bytes[kSignatureSize + 8 + 13];
    const bool complete = SDL_RWread(source, bytes, 1, sizeof bytes) == sizeof bytes;
    if (!complete || SDL_memcmp(bytes, kSignature, kSignatureSize) != 0 ||
        SDL_memcmp(bytes + kSignatureSize, kHeaderChunk, sizeof kHeaderChunk) != 0) {
        SDL_SetError("%s is not a PNG image", name);
        return false;
    }
    const Uint8* fields = bytes + kSignatureSize + 8;
    header = PngHeader{bigEndian(fields), bigEndian(fields + 4), fields[8], fields[9], fields[10], fields[11],
                       fields[12]};
    if (header.width > static_cast<Uint32>(limits.maxWidth) || header.height > static_cast<Uint32>(limits.maxHeight)) {
        SDL_SetError("%s claims %u by %u pixels, more than a texture can hold (%d by %d)", name,
                     static_cast<unsigned>(header.width), static_cast<unsigned>(header.height), limits.maxWidth,
                     limits.maxHeight);
        return false;
    }
    return true;
}

// A PNG chunk type is four ASCII letters; the case of the first says
// whether a decoder may skip the chunk (lower case) or must know it.
bool isFourLetters(const Uint8* type)
{
    for (int i = 0; i < 4; ++i) {
        if (!((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z'))) {
            return false;
        }
    }
    return true;
}

bool isCritical(const Uint8* type)
{
    return (type[0] & 0x20) == 0;
}

bool isType(const Uint8* type, const char* name)
{
    return SDL_memcmp(type, name, 4) == 0;
}

// A chunk's type as the reason names it: its four letters when it has
// them, otherwise its bytes.
struct ChunkName {
    char text[16];
};

ChunkName nameOfChunk(const Uint8* type)
{
    ChunkName name{};
    if (isFourLetters(type)) {
        SDL_snprintf(name.text, sizeof name.text, "%c%c%c%c", type[0], type[1], type[2], type[3]);
    } else {
        SDL_snprintf(name.text, sizeof name.text, "0x%08x", static_cast<unsigned>(bigEndian(type)));
    }
    return name;
}

// The largest length a PNG chunk may declare.
constexpr Uint32 kLargestChunk = 0x7fffffff;

// The bits of one pixel, or 0 for a bit depth and colour type that PNG
// does not combine.
int bitsPerPixel(const PngHeader& header)
{
    const int depth = header.bitDepth;
    switch (header.colourType) {
    case kPngGrey:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16 ? depth : 0;
    case kPngPalette:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 ? depth : 0;
    case kPngRgb:
        return depth == 8 || depth == 16 ? 3 * depth : 0;
    case kPngGreyAlpha:
        return depth == 8 || depth == 16 ? 2 * depth : 0;
    case kPngRgba:
        return depth == 8 || depth == 16 ? 4 * depth : 0;
    default:
        return 0;
    }
}

// The rows that the inflated image data holds, as the header lays them out:
// one pass of the whole image, or the seven passes of Adam7 (those that
// hold any pixel); each row is a filter type byte and the row's pixels.
struct ScanlineLayout {
    struct Pass {
        Uint64 rows;
        Uint64 rowBytes;  // the filter type byte included
    };
    Pass passes[7];
    int count;
    Uint64 total;
};

ScanlineLayout layoutOf(const PngHeader& header)
{
    static const Uint32 kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    static const Uint32 kWhole[1][4] = {{0, 0, 1, 1}};
    const Uint32(*passes)[4] = header.interlace == 1 ? kAdam7 : kWhole;
    const int count = header.interlace == 1 ? 7 : 1;
    const Uint64 bits = static_cast<Uint64>(bitsPerPixel(header));
    ScanlineLayout layout{};
    for (int i = 0; i < count; ++i) {
        const Uint32 x0 = passes[i][0];
        const Uint32 y0 = passes[i][1];
        const Uint32 dx = passes[i][2];
        const Uint32 dy = passes[i][3];
        const Uint64 columns = header.width > x0 ? (Uint64{header.width} - x0 + dx - 1) / dx : 0;
        const Uint64 rows = header.height > y0 ? (Uint64{header.height} - y0 + dy - 1) / dy : 0;
        if (columns == 0 || rows == 0) {
            continue;
        }
        const ScanlineLayout::Pass pass{rows, 1 + (columns * bits + 7) / 8};
        layout.passes[layout.count++] = pass;
        layout.total += pass.rows * pass.rowBytes;
    }
    return layout;
}

// Inflates the image data as its chunks come, keeping nothing of what it
// gives: it counts the bytes against the rows that the header lays out and
// checks the filter type that starts each row, so that a decoder is never
// given a stream that inflates past what the image needs (a decompression
// bomb makes a decoder grow its buffer until memory runs out), that falls
// short, or whose zlib checksum (Adler-32) is wrong.
class ImageDataCheck {
public:
    enum class Result { Failed, NeedsMore, Ended };

    explicit ImageDataCheck(const ScanlineLayout& layout) : layout_(layout), rowsLeft_(layout.passes[0].rows)
    {
        ready_ = inflateInit(&stream_) == Z_OK;
    }
    ~ImageDataCheck()
    {
        if (ready_) {
            inflateEnd(&stream_);
        }
    }
    ImageDataCheck(const ImageDataCheck&) = delete;
    ImageDataCheck& operator=(const ImageDataCheck&) = delete;

    bool ready() const { return ready_; }

    // Inflates one chunk's data. When the stream ends in it, `used` is the
    // number of its bytes that the stream takes; SDL's error says why when
    // it fails.
    Result feed(const char* name, const PngHeader& header, const Uint8* data, Uint32 length, Uint32& used)
    {
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = length;
        used = length;
        for (;;) {
            Uint8 out[16384];
            stream_.next_out = out;
            stream_.avail_out = sizeof out;
            const int status = inflate(&stream_, Z_NO_FLUSH);
            const size_t produced = sizeof out - stream_.avail_out;
            if (produced > layout_.total - inflated_) {
                SDL_SetError("%s is damaged: its image data inflates past the %llu bytes that its %u by %u pixels need",
                             name, static_cast<unsigned long long>(layout_.total),
                             static_cast<unsigned>(header.width), static_cast<unsigned>(header.height));
                return Result::Failed;
            }
            inflated_ += produced;
            const int filter = firstUnknownFilter(out, produced);
            if (filter >= 0) {
                SDL_SetError("%s is damaged: a row of its image data has filter type %d, which PNG does not have",
                             name, filter);
                return Result::Failed;
            }
            switch (status) {
            case Z_STREAM_END:
                used = length - stream_.avail_in;
                if (inflated_ < layout_.total) {
                    SDL_SetError("%s is damaged: its image data inflates to %llu bytes, fewer than the %llu that "
                                 "its %u by %u pixels need",
                                 name, static_cast<unsigned long long>(inflated_),
                                 static_cast<unsigned long long>(layout_.total),
                                 static_cast<unsigned>(header.width), static_cast<unsigned>(header.height));
                    return Result::Failed;
                }
                return Result::Ended;
            case Z_OK:
            case Z_BUF_ERROR:
                if (stream_.avail_in == 0 && stream_.avail_out != 0) {
                    return Result::NeedsMore;
                }
                break;
            case Z_DATA_ERROR:
                if (stream_.msg != nullptr && SDL_strcmp(stream_.msg, "incorrect data check") == 0) {
                    SDL_SetError("%s is damaged: its chunk IDAT fails its zlib checksum (Adler-32)", name);
                } else {
                    SDL_SetError("%s is damaged: its chunk IDAT holds data that zlib cannot inflate (%s)", name,
                                 stream_.msg != nullptr ? stream_.msg : "no reason given");
                }
                return Result::Failed;
            case Z_NEED_DICT:
                SDL_SetError("%s is damaged: its image data asks for a preset zlib dictionary, which PNG does not allow",
                             name);
                return Result::Failed;
            default:
                SDL_SetError("%s could not be read: zlib failed (%d)", name, status);
                return Result::Failed;
            }
        }
    }

    bool anyData() const { return stream_.total_in > 0; }

private:
    // Walks the rows over the inflated bytes: the filter type of a row that
    // starts among them, if it is none of PNG's five, or -1.
    int firstUnknownFilter(const Uint8* bytes, size_t size)
    {
        size_t at = 0;
        while (at < size && pass_ < layout_.count) {
            const Uint64 rowBytes = layout_.passes[pass_].rowBytes;
            if (inRow_ == 0 && bytes[at] > 4) {
                return bytes[at];
            }
            const Uint64 step = SDL_min(static_cast<Uint64>(size - at), rowBytes - inRow_);
            at += static_cast<size_t>(step);
            inRow_ += step;
            if (inRow_ == rowBytes) {
                inRow_ = 0;
                if (--rowsLeft_ == 0 && ++pass_ < layout_.count) {
                    rowsLeft_ = layout_.passes[pass_].rows;
                }
            }
        }
        return -1;
    }

    ScanlineLayout layout_;
    z_stream stream_{};
    bool ready_ = false;
    Uint64 inflated_ = 0;
    int pass_ = 0;
    Uint64 rowsLeft_;
    Uint64 inRow_ = 0;
};

// The transparent colour of a 16-bit RGB image, kept for the repair below.
struct TransparentColour {
    bool present;
    Uint8 red;
    Uint8 green;
    Uint8 blue;
};

// What the decoder is given: a PNG in memory that holds only what drawing
// needs, made while the file is checked, and the transparent colour that
// its tRNS chunk gives.
struct DecoderInput {
    std::vector<Uint8> png;
    TransparentColour transparent;
};

// Reads a chunk's data and its CRC, after its length and type, into the
// end of `into` (or nowhere), and checks the CRC. The chunk is known to fit
// in the file, whose size bounds what `into` grows to.
bool readChunkData(SDL_RWops* source, const char* name, const Uint8* type, Uint32 length, std::vector<Uint8>* into,
                   size_t largest, uLong& crc)
{
    crc = crc32(0L, type, 4);
    if (into != nullptr) {
        const size_t at = into->size();
        if (into->capacity() < at + length) {
            into->reserve(SDL_max(at + length, SDL_min(2 * into->capacity(), largest)));
        }
        into->resize(at + length);
        if (length > 0 && SDL_RWread(source, into->data() + at, 1, length) != length) {
            SDL_SetError("%s could not be read", name);
            return false;
        }
        crc = crc32(crc, into->data() + at, length);
    } else {
        Uint8 block[4096];
        for (Uint32 left = length; left > 0;) {
            const Uint32 part = SDL_min(left, static_cast<Uint32>(sizeof block));
            if (SDL_RWread(source, block, 1, part) != part) {
                SDL_SetError("%s could not be read", name);
                return false;
            }
            crc = crc32(crc, block, part);
            left -= part;
        }
    }
    Uint8 stored[4];
    if (SDL_RWread(source, stored, 1, sizeof stored) != sizeof stored) {
        SDL_SetError("%s could not be read", name);
        return false;
    }
    if (bigEndian(stored) != static_cast<Uint32>(crc)) {
        SDL_SetError("%s is damaged: its chunk %s fails its CRC check", name, nameOfChunk(type).text);
        return false;
    }
    return true;
}

void appendChunkHead(std::vector<Uint8>& png, Uint32 length, const Uint8* type)
{
    appendBigEndian(png, length);
    png.insert(png.end(), type, type + 4);
}

// The header's fields that the size and the rows depend on: a file whose
// header PNG does not allow is refused, as every decoder refuses it, with
// the reader's one reason.
bool headerIsPng(const char* name, const PngHeader& header)
{
    if (header.width == 0 || header.height == 0 || header.width > kLargestChunk || header.height > kLargestChunk) {
        SDL_SetError("%s is damaged: its chunk IHDR gives a size of %u by %u pixels", name,
                     static_cast<unsigned>(header.width), static_cast<unsigned>(header.height));
        return false;
    }
    if (bitsPerPixel(header) == 0) {
        SDL_SetError("%s is damaged: its chunk IHDR gives colour type %u at %u bits a sample, which PNG does not have",
                     name, unsigned{header.colourType}, unsigned{header.bitDepth});
        return false;
    }
    if (header.compression != 0 || header.filter != 0 || header.interlace > 1) {
        SDL_SetError("%s is damaged: its chunk IHDR gives a compression, filter or interlace method that PNG does "
                     "not have",
                     name);
        return false;
    }
    return true;
}

// SDL2_image's decoders read a PNG each its own way: libpng stops after
// the image data and does not notice when a read comes up short (past the
// end of a file it goes on with stale bytes and takes a chunk's length at
// its word); stb_image reads every chunk up to the end chunk, gathers the
// data of every image data chunk wherever it lies, and inflates it all,
// however far it goes. So the whole file is walked here, on the handle
// that was opened, before any decoder sees it:
//
// - up to the image data, every chunk must fit in the file, claim no more
//   than a chunk may hold, have a type of four letters, be one that a
//   decoder may skip or one PNG defines at that place, and match its CRC;
// - the image data (the first run of image data chunks) must inflate, with
//   its zlib checksum right, to exactly the bytes that the header's rows
//   need, each row of a known filter type; inflating stops as soon as it
//   goes past them;
// - after the image data, the chunks up to the end chunk must match their
//   CRC; a file may end there without its end chunk, with a chunk cut short
//   or with bytes that are no chunk, as decoders have always drawn it.
//
// On the way the PNG that the decoder is given is made: the signature, the
// header, the palette of a palette image, the tRNS chunk of an image
// without an alpha channel, the non-empty image data chunks (cut where the
// stream ends) and the end chunk. What a decoder reads is then the same on
// every build, and no chunk that the image does not need reaches one.
bool walkTheChunks(SDL_RWops* source, const char* name, const PngHeader& header, DecoderInput& input)
{
    const Sint64 size = SDL_RWsize(source);
    if (size < 0) {
        SDL_SetError("%s could not be read", name);
        return false;
    }
    const ScanlineLayout layout = layoutOf(header);
    ImageDataCheck imageData(layout);
    if (!imageData.ready()) {
        SDL_SetError("%s could not be read: zlib could not start", name);
        return false;
    }
    // The PNG made here never outgrows the file and its end chunk.
    const size_t largest = static_cast<size_t>(SDL_min(size, Sint64{SDL_MAX_SINT32})) + 12;
    std::vector<Uint8>& png = input.png;
    png.assign(kSignature, kSignature + kSignatureSize);

    enum class Stage { BeforeImageData, InImageData, AfterImageData };
    Stage stage = Stage::BeforeImageData;
    bool streamEnded = false;
    Sint64 at = static_cast<Sint64>(kSignatureSize);
    for (;;) {
        Uint8 lengthAndType[8];
        if (size - at < static_cast<Sint64>(sizeof lengthAndType)) {
            if (stage == Stage::BeforeImageData) {
                SDL_SetError("%s is damaged: it ends before its image data", name);
                return false;
            }
            break;
        }
        if (SDL_RWseek(source, at, RW_SEEK_SET) < 0 ||
            SDL_RWread(source, lengthAndType, 1, sizeof lengthAndType) != sizeof lengthAndType) {
            SDL_SetError("%s could not be read", name);
            return false;
        }
        const Uint32 length = bigEndian(lengthAndType);
        const Uint8* type = lengthAndType + 4;
        const bool isImageData = isType(type, "IDAT");
        const Sint64 next = at + static_cast<Sint64>(sizeof lengthAndType) + Sint64{length} + 4;  // and its CRC
        uLong crc = 0;
        if (stage == Stage::InImageData && !isImageData) {
            stage = Stage::AfterImageData;
        }
        if (stage == Stage::AfterImageData) {
            if (isType(type, "IEND") || !isFourLetters(type) || length > kLargestChunk || next > size) {
                break;
            }
            if (!readChunkData(source, name, type, length, nullptr, largest, crc)) {
                return false;
            }
            at = next;
            continue;
        }

        if (isType(type, "IEND")) {
            SDL_SetError("%s is damaged: it ends before its image data", name);
            return false;
        }
        if (length > kLargestChunk) {
            SDL_SetError("%s is damaged: its chunk %s claims %u bytes, more than a PNG chunk can hold", name,
                         nameOfChunk(type).text, static_cast<unsigned>(length));
            return false;
        }
        if (next > size) {
            SDL_SetError("%s is damaged: its chunk %s runs past the end of the file", name, nameOfChunk(type).text);
            return false;
        }
        if (!isFourLetters(type)) {
            SDL_SetError("%s is damaged: its chunk %s has a type that is not four letters", name,
                         nameOfChunk(type).text);
            return false;
        }
        const bool isHeader = at == static_cast<Sint64>(kSignatureSize);
        if (isType(type, "IHDR") && !isHeader) {
            SDL_SetError("%s is damaged: its chunk IHDR comes more than once", name);
            return false;
        }
        if (isCritical(type) && !isType(type, "IHDR") && !isType(type, "PLTE") && !isImageData) {
            SDL_SetError("%s is damaged: its chunk %s is critical but not one that PNG defines", name,
                         nameOfChunk(type).text);
            return false;
        }

        if (isImageData) {
            stage = Stage::InImageData;
        }
        const bool hasAlpha = header.colourType == kPngGreyAlpha || header.colourType == kPngRgba;
        const bool given = isHeader || (isType(type, "PLTE") && header.colourType == kPngPalette) ||
                           (isType(type, "tRNS") && !hasAlpha) || (isImageData && length > 0 && !streamEnded);
        if (!given) {
            if (!readChunkData(source, name, type, length, nullptr, largest, crc)) {
                return false;
            }
            at = next;
            continue;
        }
        const size_t chunkAt = png.size();
        appendChunkHead(png, length, type);
        if (!readChunkData(source, name, type, length, &png, largest, crc)) {
            return false;
        }
        const Uint8* data = png.data() + chunkAt + sizeof lengthAndType;
        if (isHeader && !headerIsPng(name, header)) {
            return false;
        }
        if (isType(type, "tRNS") && header.colourType == kPngRgb && header.bitDepth == 16 && length == 6) {
            input.transparent = TransparentColour{true, data[0], data[2], data[4]};  // the high byte of each sample
        }
        if (isImageData) {
            Uint32 used = length;
            const ImageDataCheck::Result result = imageData.feed(name, header, data, length, used);
            if (result == ImageDataCheck::Result::Failed) {
                return false;
            }
            streamEnded = result == ImageDataCheck::Result::Ended;
            if (used < length) {
                // The stream ends inside this chunk: the decoder gets it without what follows.
                png.resize(chunkAt + sizeof lengthAndType + used);
                const Uint8 usedLength[4] = {static_cast<Uint8>(used >> 24), static_cast<Uint8>(used >> 16),
                                             static_cast<Uint8>(used >> 8), static_cast<Uint8>(used)};
                SDL_memcpy(png.data() + chunkAt, usedLength, sizeof usedLength);
                crc = crc32(crc32(0L, type, 4), png.data() + chunkAt + sizeof lengthAndType, used);
            }
        }
        appendBigEndian(png, static_cast<Uint32>(crc));
        at = next;
    }
    if (!streamEnded) {
        if (imageData.anyData()) {
            SDL_SetError("%s is damaged: its image data ends before its zlib stream does", name);
        } else {
            SDL_SetError("%s is damaged: its image data is empty", name);
        }
        return false;
    }
    static const Uint8 kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
    png.insert(png.end(), kEnd, kEnd + sizeof kEnd);
    return true;
}

// The PNG loader of SDL2_image before 2.8, on libpng, expands a grey image
// with a transparent grey (a tRNS chunk) into two bytes a pixel, grey then
// alpha, but files them in a surface of 16-bit colour: every pixel comes out
// in colours the file does not hold. Such a surface is recognised by its
// shape (no other grey PNG gives two bytes a pixel) and read again as grey
// and alpha, so that the image is drawn in its own greys.
bool isMisreadTransparentGrey(const PngHeader& header, const SDL_Surface* image)
{
    SDL_version linked = *IMG_Linked_Version();
    return SDL_VERSIONNUM(linked.major, linked.minor, linked.patch) < SDL_VERSIONNUM(2, 8, 0) &&
           header.colourType == kPngGrey && image->format->BytesPerPixel == 2;
}

// SDL2_image keys the transparent colour of a 16-bit RGB image by the low
// byte of each of its samples (up to 2.8 at least), while the image's own
// samples are cut to their high byte: pixels of another colour come out
// clear, and those of the transparent colour opaque. The key is set again
// from the high bytes. (A pixel that differs from the transparent colour in
// a low byte alone is then clear as well: SDL2_image gives 8 bits a sample.)
void keyTransparentColourByItsHighBytes(const TransparentColour& transparent, SDL_Surface* image)
{
    if (transparent.present && SDL_HasColorKey(image)) {
        SDL_SetColorKey(image, SDL_TRUE, SDL_MapRGB(image->format, transparent.red, transparent.green, transparent.blue));
    }
}

SDL_Surface* greyAndAlphaOf(SDL_Surface* misread)
{
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormat(0, misread->w, misread->h, 32, SDL_PIXELFORMAT_RGBA32);
    if (image == nullptr) {
        return nullptr;
    }
    SDL_LockSurface(misread);
    for (int y = 0; y < misread->h; ++y) {
        const Uint8* from = static_cast<const Uint8*>(misread->pixels) + y * misread->pitch;
        Uint8* to = static_cast<Uint8*>(image->pixels) + y * image->pitch;
        for (int x = 0; x < misread->w; ++x, from += 2, to += 4) {
            to[0] = to[1] = to[2] = from[0];
            to[3] = from[1];
        }
    }
    SDL_UnlockSurface(misread);
    return image;
}

}  // namespace

SDL_Surface* readImage(SDL_RWops* source, const char* name, ImageLimits limits)
{
    PngHeader header{};
    DecoderInput input{};
    if (SDL_RWseek(source, 0, RW_SEEK_SET) != 0 || !readHeaderThatFits(source, name, limits, header) ||
        !walkTheChunks(source, name, header, input)) {
        return nullptr;
    }
    if (input.png.size() > static_cast<size_t>(SDL_MAX_SINT32)) {
        SDL_SetError("%s holds more image data than can be decoded", name);
        return nullptr;
    }
    SDL_RWops* checked = SDL_RWFromConstMem(input.png.data(), static_cast<int>(input.png.size()));
    if (checked == nullptr) {
        return nullptr;
    }
    // Cleared first, so that what SDL says after a failed decoding is this
    // decoding's reason, not a text left from before.
    SDL_ClearError();
    SDL_Surface* image = IMG_Load_RW(checked, 1);
    if (image == nullptr) {
        // A loader may fail without a word (SDL2_image's stb loader does):
        // the reason then still names the file.
        if (*SDL_GetError() == '\0') {
            SDL_SetError("%s could not be decoded", name);
        }
        return nullptr;
    }
    keyTransparentColourByItsHighBytes(input.transparent, image);
    if (isMisreadTransparentGrey(header, image)) {
        SDL_Surface* misread = image;
        image = greyAndAlphaOf(misread);
        SDL_FreeSurface(misread);
    }
    return image;
}

SDL_Surface* readImageFile(const char* path, ImageLimits limits)
{
    SDL_RWops* file = openRegularFile(path);
    if (file == nullptr) {
        return nullptr;
    }
    SDL_Surface* image = readImage(file, path, limits);
    SDL_RWclose(file);
    return image;
}
