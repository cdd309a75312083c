// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "png_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

using Bytes = const std::uint8_t*;

constexpr std::size_t kSignatureSize = 8;
constexpr std::uint8_t kSignature[kSignatureSize] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// A chunk's length and type before its data, its CRC after.
constexpr std::size_t kChunkHead = 8;
constexpr std::size_t kChunkCrc = 4;
// The largest length a PNG chunk may declare.
constexpr std::uint32_t kLargestChunk = 0x7fffffff;
// The room taken at once for the stream for the decoder: a whole file and
// its end chunk, up to a mebibyte.
constexpr std::size_t kStreamRoomAtOnce = std::size_t{1} << 20;

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string
reasonOf(const char* format, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

std::uint32_t bigEndian(Bytes bytes)
{
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 |
           std::uint32_t{bytes[3]};
}

void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// SDL2_image makes a surface of the size that an image's header claims, and
// clears it, before it reads a single row: a file of a few bytes can claim
// gigabytes. So the start of the file (up to the header's fields) is read first,
// and only a PNG whose size fits the limits goes on.
bool readHeaderThatFits(Bytes bytes, std::size_t size, PngLimits limits, PngVerdict& verdict)
{
    static const std::uint8_t kHeaderChunk[kChunkHead] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (size < kPngStartSize || std::memcmp(bytes, kSignature, kSignatureSize) != 0 ||
        std::memcmp(bytes + kSignatureSize, kHeaderChunk, sizeof kHeaderChunk) != 0) {
        verdict.reason = "is not a PNG image";
        return false;
    }
    Bytes fields = bytes + kSignatureSize + kChunkHead;
    verdict.header = PngHeader{bigEndian(fields), bigEndian(fields + 4), fields[8], fields[9], fields[10], fields[11],
                               fields[12]};
    const PngHeader& header = verdict.header;
    if (header.width > limits.maxWidth || header.height > limits.maxHeight) {
        verdict.reason = reasonOf("claims %u by %u pixels, more than a texture can hold (%u by %u)",
                                  static_cast<unsigned>(header.width), static_cast<unsigned>(header.height),
                                  static_cast<unsigned>(limits.maxWidth), static_cast<unsigned>(limits.maxHeight));
        return false;
    }
    return true;
}

bool isAsciiLetter(std::uint8_t byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// A PNG chunk type is four ASCII letters; the case of the first says
// whether a decoder may skip the chunk (lower case) or must know it.
bool isFourLetters(Bytes type)
{
    for (int i = 0; i < 4; ++i) {
        if (!isAsciiLetter(type[i])) {
            return false;
        }
    }
    return true;
}

bool isCritical(Bytes type)
{
    return (type[0] & 0x20) == 0;
}

bool isType(Bytes type, const char* name)
{
    return std::memcmp(type, name, 4) == 0;
}

// A chunk's type as a reason names it: its four letters when it has them,
// otherwise its bytes.
std::string nameOfChunk(Bytes type)
{
    if (isFourLetters(type)) {
        return {reinterpret_cast<const char*>(type), 4};
    }
    return reasonOf("0x%08x", static_cast<unsigned>(bigEndian(type)));
}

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

// The header's fields that the size and the rows depend on: a file whose
// header PNG does not allow is refused, as every decoder refuses it, with
// this one reason. (The limits of the reader's callers are below 2^31, so
// for them the size's upper bound is already the limits'.)
bool headerIsPng(const PngHeader& header, std::string& reason)
{
    if (header.width == 0 || header.height == 0 || header.width > kLargestChunk || header.height > kLargestChunk) {
        reason = reasonOf("is damaged: its chunk IHDR gives a size of %u by %u pixels",
                          static_cast<unsigned>(header.width), static_cast<unsigned>(header.height));
        return false;
    }
    if (bitsPerPixel(header) == 0) {
        reason = reasonOf(
            "is damaged: its chunk IHDR gives colour type %u at %u bits a sample, which PNG does not have",
            unsigned{header.colourType}, unsigned{header.bitDepth});
        return false;
    }
    if (header.compression != 0 || header.filter != 0 || header.interlace > 1) {
        reason = "is damaged: its chunk IHDR gives a compression, filter or interlace method that PNG does not have";
        return false;
    }
    return true;
}

// The rows that the inflated image data holds, as the header lays them out:
// one pass of the whole image, or the seven passes of Adam7 (those that
// hold any pixel); each row is a filter type byte and the row's pixels.
struct ScanlineLayout {
    struct Pass {
        std::uint64_t rows;
        std::uint64_t rowBytes;  // the filter type byte included
    };
    Pass passes[7];
    int count;
    std::uint64_t total;
};

ScanlineLayout layoutOf(const PngHeader& header)
{
    static const std::uint32_t kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    static const std::uint32_t kWhole[1][4] = {{0, 0, 1, 1}};
    const std::uint32_t(*passes)[4] = header.interlace == 1 ? kAdam7 : kWhole;
    const int count = header.interlace == 1 ? 7 : 1;
    const auto bits = static_cast<std::uint64_t>(bitsPerPixel(header));
    ScanlineLayout layout{};
    for (int i = 0; i < count; ++i) {
        const std::uint32_t x0 = passes[i][0];
        const std::uint32_t y0 = passes[i][1];
        const std::uint32_t dx = passes[i][2];
        const std::uint32_t dy = passes[i][3];
        const std::uint64_t columns = header.width > x0 ? (std::uint64_t{header.width} - x0 + dx - 1) / dx : 0;
        const std::uint64_t rows = header.height > y0 ? (std::uint64_t{header.height} - y0 + dy - 1) / dy : 0;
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

    explicit ImageDataCheck(const PngHeader& header)
        : header_(header),
          layout_(layoutOf(header)),
          rowsLeft_(layout_.passes[0].rows)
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

    [[nodiscard]] bool ready() const { return ready_; }

    // Inflates one chunk's data. When the stream ends in it, `used` is the
    // number of its bytes that the stream takes; `reason` says why when it
    // fails.
    Result feed(Bytes data, std::uint32_t length, std::uint32_t& used, std::string& reason)
    {
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = length;
        used = length;
        for (;;) {
            std::uint8_t out[16384];
            stream_.next_out = out;
            stream_.avail_out = sizeof out;
            const int status = inflate(&stream_, Z_NO_FLUSH);
            const std::size_t produced = sizeof out - stream_.avail_out;
            if (produced > layout_.total - inflated_) {
                reason = reasonOf("is damaged: its image data inflates past the %llu bytes that its %u by %u pixels "
                                  "need",
                                  static_cast<unsigned long long>(layout_.total), static_cast<unsigned>(header_.width),
                                  static_cast<unsigned>(header_.height));
                return Result::Failed;
            }
            inflated_ += produced;
            const int filter = firstUnknownFilter(out, produced);
            if (filter >= 0) {
                reason = reasonOf("is damaged: a row of its image data has filter type %d, which PNG does not have",
                                  filter);
                return Result::Failed;
            }
            switch (status) {
            case Z_STREAM_END:
                used = length - stream_.avail_in;
                if (inflated_ < layout_.total) {
                    reason = reasonOf("is damaged: its image data inflates to %llu bytes, fewer than the %llu that "
                                      "its %u by %u pixels need",
                                      static_cast<unsigned long long>(inflated_),
                                      static_cast<unsigned long long>(layout_.total),
                                      static_cast<unsigned>(header_.width), static_cast<unsigned>(header_.height));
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
                if (stream_.msg != nullptr && std::strcmp(stream_.msg, "incorrect data check") == 0) {
                    reason = "is damaged: its chunk IDAT fails its zlib checksum (Adler-32)";
                } else {
                    reason = reasonOf("is damaged: its chunk IDAT holds data that zlib cannot inflate (%s)",
                                      stream_.msg != nullptr ? stream_.msg : "no reason given");
                }
                return Result::Failed;
            case Z_NEED_DICT:
                reason = "is damaged: its image data asks for a preset zlib dictionary, which PNG does not allow";
                return Result::Failed;
            default:
                reason = reasonOf("could not be read: zlib failed (%d)", status);
                return Result::Failed;
            }
        }
    }

    // Whether any byte of image data came in, whatever it inflated to.
    [[nodiscard]] bool anyData() const { return stream_.total_in > 0; }

private:
    // Walks the rows over the inflated bytes: the filter type of a row that
    // starts among them, if it is none of PNG's five, or -1.
    int firstUnknownFilter(const std::uint8_t* bytes, std::size_t size)
    {
        std::size_t at = 0;
        while (at < size && pass_ < layout_.count) {
            const std::uint64_t rowBytes = layout_.passes[pass_].rowBytes;
            if (inRow_ == 0 && bytes[at] > 4) {
                return bytes[at];
            }
            const std::uint64_t step = std::min(static_cast<std::uint64_t>(size - at), rowBytes - inRow_);
            at += static_cast<std::size_t>(step);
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

    PngHeader header_;
    ScanlineLayout layout_;
    z_stream stream_{};
    bool ready_ = false;
    std::uint64_t inflated_ = 0;
    int pass_ = 0;
    std::uint64_t rowsLeft_;
    std::uint64_t inRow_ = 0;
};

// One chunk of the file, from its length and type on; its data and CRC
// are there only when it fits in the file.
struct Chunk {
    std::uint32_t length;
    Bytes type;
    Bytes data;
    bool fits;
    std::uint32_t storedCrc;
    std::size_t next;  // where the chunk after it starts
};

// The chunk at `at`, whose length and type the file holds.
Chunk chunkAt(Bytes bytes, std::size_t size, std::size_t at)
{
    Chunk chunk{bigEndian(bytes + at), bytes + at + 4, bytes + at + kChunkHead, false, 0, size};
    const std::size_t left = size - at - kChunkHead;
    chunk.fits = chunk.length <= left && left - chunk.length >= kChunkCrc;
    if (chunk.fits) {
        chunk.next = at + kChunkHead + chunk.length + kChunkCrc;
        chunk.storedCrc = bigEndian(bytes + chunk.next - kChunkCrc);
    }
    return chunk;
}

bool crcMatches(const Chunk& chunk, std::string& reason)
{
    const uLong crc = crc32(crc32(0L, chunk.type, 4), chunk.data, chunk.length);
    if (static_cast<std::uint32_t>(crc) != chunk.storedCrc) {
        reason = "is damaged: its chunk " + nameOfChunk(chunk.type) + " fails its CRC check";
        return false;
    }
    return true;
}

// Up to the end of the image data: whether the chunk may stand where it
// does, whole, and matches its CRC.
bool standsWhereItMay(const Chunk& chunk, bool isHeader, std::string& reason)
{
    if (isType(chunk.type, "IEND")) {
        reason = "is damaged: it ends before its image data";
        return false;
    }
    if (chunk.length > kLargestChunk) {
        reason = reasonOf("is damaged: its chunk %s claims %u bytes, more than a PNG chunk can hold",
                          nameOfChunk(chunk.type).c_str(), static_cast<unsigned>(chunk.length));
        return false;
    }
    if (!chunk.fits) {
        reason = "is damaged: its chunk " + nameOfChunk(chunk.type) + " runs past the end of the file";
        return false;
    }
    if (!isFourLetters(chunk.type)) {
        reason = "is damaged: its chunk " + nameOfChunk(chunk.type) + " has a type that is not four letters";
        return false;
    }
    if (isType(chunk.type, "IHDR") && !isHeader) {
        reason = "is damaged: its chunk IHDR comes more than once";
        return false;
    }
    if (isCritical(chunk.type) && !isType(chunk.type, "IHDR") && !isType(chunk.type, "PLTE") &&
        !isType(chunk.type, "IDAT")) {
        reason = "is damaged: its chunk " + nameOfChunk(chunk.type) + " is critical but not one that PNG defines";
        return false;
    }
    return crcMatches(chunk, reason);
}

// After the image data: whether the walk ends at the chunk, as decoders
// have always drawn such a file: at the end chunk, at bytes that are no
// chunk, at a chunk that claims more than a chunk may hold or that is cut
// short by the end of the file.
bool endsTheWalk(const Chunk& chunk)
{
    return isType(chunk.type, "IEND") || !isFourLetters(chunk.type) || chunk.length > kLargestChunk || !chunk.fits;
}

// Whether a decoder is given the chunk, other than image data: the header,
// the palette of a palette image, and the tRNS chunk of an image without
// an alpha channel.
bool isGivenToTheDecoder(const Chunk& chunk, const PngHeader& header, bool isHeader)
{
    const bool hasAlpha = header.colourType == kPngGreyAlpha || header.colourType == kPngRgba;
    return isHeader || (isType(chunk.type, "PLTE") && header.colourType == kPngPalette) ||
           (isType(chunk.type, "tRNS") && !hasAlpha);
}

// Puts the chunk into the stream for the decoder, its data cut to `used`
// bytes (its CRC then made again).
void appendChunk(std::vector<std::uint8_t>& stream, const Chunk& chunk, std::uint32_t used)
{
    appendBigEndian(stream, used);
    stream.insert(stream.end(), chunk.type, chunk.type + 4);
    stream.insert(stream.end(), chunk.data, chunk.data + used);
    appendBigEndian(stream, used == chunk.length
                                ? chunk.storedCrc
                                : static_cast<std::uint32_t>(crc32(crc32(0L, chunk.type, 4), chunk.data, used)));
}

// SDL2_image's decoders read a PNG each its own way: libpng stops after
// the image data and does not notice when a read comes up short (past the
// end of a file it goes on with stale bytes and takes a chunk's length at
// its word); stb_image reads every chunk up to the end chunk, gathers the
// data of every image data chunk wherever it lies, and inflates it all,
// however far it goes. So the whole file is walked here before any decoder
// sees it:
//
// - up to the end of the image data (the first run of image data chunks,
//   whether or not the zlib stream ended before its last chunk), every
//   chunk must fit in the file, claim no more than a chunk may hold, have a
//   type of four letters, be one that a decoder may skip or one PNG defines
//   at that place, and match its CRC;
// - the image data must inflate, with its zlib checksum right, to exactly
//   the bytes that the header's rows need, each row of a known filter type;
//   inflating stops as soon as it goes past them;
// - after the image data, the chunks up to the end chunk must match their
//   CRC; a file may end there without its end chunk, with a chunk cut short
//   or with bytes that are no chunk, as decoders have always drawn it.
//
// On the way the stream for the decoder is made, so that what a decoder
// reads is the same on every build, and no chunk that the image does not
// need reaches one.
bool walkTheChunks(Bytes bytes, std::size_t size, PngVerdict& verdict)
{
    const PngHeader& header = verdict.header;
    ImageDataCheck imageData(header);
    if (!imageData.ready()) {
        verdict.reason = "could not be read: zlib could not start";
        return false;
    }
    // The stream never outgrows the file and its end chunk. Room for all of
    // it is taken at once for a small file; a larger one's stream grows
    // with the chunks it keeps, as room for the whole file would take its
    // size a second time for chunks that are mostly skipped.
    std::vector<std::uint8_t>& stream = verdict.stream;
    stream.reserve(std::min(size + kChunkHead + kChunkCrc, kStreamRoomAtOnce));
    stream.assign(kSignature, kSignature + kSignatureSize);

    enum class Stage { BeforeImageData, InImageData, AfterImageData };
    Stage stage = Stage::BeforeImageData;
    bool streamEnded = false;
    for (std::size_t at = kSignatureSize;;) {
        if (size - at < kChunkHead) {
            if (stage == Stage::BeforeImageData) {
                verdict.reason = "is damaged: it ends before its image data";
                return false;
            }
            break;
        }
        const Chunk chunk = chunkAt(bytes, size, at);
        const bool isImageData = isType(chunk.type, "IDAT");
        if (stage == Stage::InImageData && !isImageData) {
            stage = Stage::AfterImageData;
        }
        if (stage == Stage::AfterImageData) {
            if (endsTheWalk(chunk)) {
                break;
            }
            if (!crcMatches(chunk, verdict.reason)) {
                return false;
            }
            at = chunk.next;
            continue;
        }

        const bool isHeader = at == kSignatureSize;
        if (!standsWhereItMay(chunk, isHeader, verdict.reason) || (isHeader && !headerIsPng(header, verdict.reason))) {
            return false;
        }
        if (isImageData) {
            stage = Stage::InImageData;
            if (chunk.length > 0 && !streamEnded) {
                std::uint32_t used = chunk.length;
                const ImageDataCheck::Result result = imageData.feed(chunk.data, chunk.length, used, verdict.reason);
                if (result == ImageDataCheck::Result::Failed) {
                    return false;
                }
                streamEnded = result == ImageDataCheck::Result::Ended;
                // Where the stream ends inside the chunk, the decoder gets
                // the chunk without what follows.
                appendChunk(stream, chunk, used);
            }
        } else if (isGivenToTheDecoder(chunk, header, isHeader)) {
            appendChunk(stream, chunk, chunk.length);
            if (isType(chunk.type, "tRNS") && header.colourType == kPngRgb && header.bitDepth == 16 &&
                chunk.length == 6) {
                // The high byte of each sample.
                verdict.transparent = PngTransparentColour{true, chunk.data[0], chunk.data[2], chunk.data[4]};
            }
        }
        at = chunk.next;
    }
    if (!streamEnded) {
        verdict.reason = imageData.anyData() ? "is damaged: its image data ends before its zlib stream does"
                                             : "is damaged: its image data is empty";
        return false;
    }
    static const std::uint8_t kEnd[kChunkHead + kChunkCrc] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
    stream.insert(stream.end(), kEnd, kEnd + sizeof kEnd);
    return true;
}

}  // namespace

PngVerdict checkPngStart(const std::uint8_t* bytes, std::size_t size, PngLimits limits)
{
    PngVerdict verdict{};
    readHeaderThatFits(bytes, size, limits, verdict);
    return verdict;
}

PngVerdict checkPngFile(const std::uint8_t* bytes, std::size_t size, PngLimits limits)
{
    PngVerdict verdict{};
    if (!readHeaderThatFits(bytes, size, limits, verdict) || !walkTheChunks(bytes, size, verdict)) {
        verdict.stream.clear();
        verdict.stream.shrink_to_fit();
        verdict.transparent = PngTransparentColour{};
    }
    return verdict;
}
