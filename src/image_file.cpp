#include "image_file.h"

#include <SDL_image.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

// What the start of a PNG file says: its size, bit depth and colour type.
struct PngHeader {
    Uint32 width;
    Uint32 height;
    Uint8 bitDepth;
    Uint8 colourType;
};

constexpr Uint8 kPngGrey = 0;
constexpr Uint8 kPngRgb = 2;
constexpr size_t kSignatureSize = 8;

// SDL2_image makes a surface of the size that an image's header claims, and
// clears it, before it reads a single row: a file of a few bytes can claim
// gigabytes, in any of the formats it decodes. So the file's header is read
// first (26 bytes), and only a PNG, the program's image format, whose size
// fits the limits goes on. Otherwise SDL's error text says why not.
bool readHeaderThatFits(SDL_RWops* source, const char* name, ImageLimits limits, PngHeader& header)
{
    static const Uint8 kSignatureAndHeaderChunk[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                                       0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    Uint8 bytes[26];
    const bool complete = SDL_RWread(source, bytes, 1, sizeof bytes) == sizeof bytes;
    if (!complete || SDL_memcmp(bytes, kSignatureAndHeaderChunk, sizeof kSignatureAndHeaderChunk) != 0) {
        SDL_SetError("%s is not a PNG image", name);
        return false;
    }
    header = PngHeader{bigEndian(bytes + 16), bigEndian(bytes + 20), bytes[24], bytes[25]};
    if (header.width > static_cast<Uint32>(limits.maxWidth) || header.height > static_cast<Uint32>(limits.maxHeight)) {
        SDL_SetError("%s claims %u by %u pixels, more than a texture can hold (%d by %d)", name,
                     static_cast<unsigned>(header.width), static_cast<unsigned>(header.height), limits.maxWidth,
                     limits.maxHeight);
        return false;
    }
    return true;
}

// A chunk's type as the reason names it: its four letters when it has
// them, otherwise its bytes.
struct ChunkName {
    char text[16];
};

ChunkName nameOfChunk(const Uint8* type)
{
    ChunkName name{};
    const bool letters = SDL_isalpha(type[0]) && SDL_isalpha(type[1]) && SDL_isalpha(type[2]) && SDL_isalpha(type[3]);
    if (letters) {
        SDL_snprintf(name.text, sizeof name.text, "%c%c%c%c", type[0], type[1], type[2], type[3]);
    } else {
        SDL_snprintf(name.text, sizeof name.text, "0x%08x", static_cast<unsigned>(bigEndian(type)));
    }
    return name;
}

// The largest length a PNG chunk may declare.
constexpr Uint32 kLargestChunk = 0x7fffffff;

// SDL2_image's PNG loader does not notice when a read comes up short: past
// the end of the file libpng goes on with whatever its buffer held, and it
// takes a chunk's declared length at its word. A chunk before the image
// data that claims more bytes than the file has makes it warn without end,
// or allocate a gigabyte; an image data chunk that does makes it read
// nothing for a second. So the chunks the decoder will read are walked
// first, by their lengths and types alone, each one's data skipped: those
// before the image data and the image data chunks. Any of them that runs
// past the end of the file, or claims more than a chunk may hold, makes the
// file damaged. Chunks after the image data are left alone, since the
// decoder never reads them: a file that ends after its image data, with or
// without its end chunk, and bytes after the end chunk are drawn as before.
//
// On the way, the transparent colour of a 16-bit RGB image is kept, for
// the repair below.
struct TransparentColour {
    bool present;
    Uint8 red;
    Uint8 green;
    Uint8 blue;
};

bool chunksTheDecoderReadsFit(SDL_RWops* source, const char* name, const PngHeader& header,
                                TransparentColour& transparent)
{
    const Sint64 size = SDL_RWsize(source);
    if (size < 0) {
        SDL_SetError("%s could not be read", name);
        return false;
    }
    Sint64 at = static_cast<Sint64>(kSignatureSize);
    bool inImageData = false;
    for (;;) {
        Uint8 lengthAndType[8];
        if (size - at < static_cast<Sint64>(sizeof lengthAndType)) {
            if (inImageData) {
                return true;
            }
            SDL_SetError("%s is damaged: it ends before its image data", name);
            return false;
        }
        if (SDL_RWseek(source, at, RW_SEEK_SET) < 0 ||
            SDL_RWread(source, lengthAndType, 1, sizeof lengthAndType) != sizeof lengthAndType) {
            SDL_SetError("%s could not be read", name);
            return false;
        }
        const Uint32 length = bigEndian(lengthAndType);
        const Uint8* type = lengthAndType + 4;
        const bool imageData = SDL_memcmp(type, "IDAT", 4) == 0;
        if ((inImageData && !imageData) || SDL_memcmp(type, "IEND", 4) == 0) {
            return true;
        }
        if (length > kLargestChunk) {
            SDL_SetError("%s is damaged: its chunk %s claims %u bytes, more than a PNG chunk can hold", name,
                         nameOfChunk(type).text, static_cast<unsigned>(length));
            return false;
        }
        const Sint64 next = at + static_cast<Sint64>(sizeof lengthAndType) + Sint64{length} + 4;  // and its CRC
        if (next > size) {
            SDL_SetError("%s is damaged: its chunk %s runs past the end of the file", name, nameOfChunk(type).text);
            return false;
        }
        Uint8 key[6];
        if (SDL_memcmp(type, "tRNS", 4) == 0 && header.colourType == kPngRgb && header.bitDepth == 16 && length == 6 &&
            SDL_RWread(source, key, 1, sizeof key) == sizeof key) {
            transparent = TransparentColour{true, key[0], key[2], key[4]};  // the high byte of each sample
        }
        inImageData = imageData;
        at = next;
    }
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
    TransparentColour transparent{};
    if (SDL_RWseek(source, 0, RW_SEEK_SET) != 0 || !readHeaderThatFits(source, name, limits, header) ||
        !chunksTheDecoderReadsFit(source, name, header, transparent) || SDL_RWseek(source, 0, RW_SEEK_SET) != 0) {
        return nullptr;
    }
    // Cleared first, so that what SDL says after a failed decoding is this
    // decoding's reason, not a text left from before.
    SDL_ClearError();
    SDL_Surface* image = IMG_Load_RW(source, 0);
    if (image == nullptr) {
        // A loader may fail without a word (SDL2_image's stb loader does):
        // the reason then still names the file.
        if (*SDL_GetError() == '\0') {
            SDL_SetError("%s could not be decoded", name);
        }
        return nullptr;
    }
    keyTransparentColourByItsHighBytes(transparent, image);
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
