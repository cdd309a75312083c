// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "image_file.h"

#include <SDL_image.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "png_file.h"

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
    struct stat status = {};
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

// The bytes of a whole file, for the PNG file's checks.
struct FileBytes {
    std::unique_ptr<Uint8[]> data;
    size_t size = 0;
};

// Reads the whole source, from its first byte, for the PNG file's checks:
// its start first, so that a file that is no PNG or claims more than the
// limits is refused without reading the rest, however large. The rest is
// held in memory taken without throwing: a file too large for the memory
// left is refused with its reason instead of ending the program. SDL's
// error says why when it cannot be read or is refused.
bool readWholeSource(SDL_RWops* source, const char* name, PngLimits limits, FileBytes& bytes)
{
    if (SDL_RWseek(source, 0, RW_SEEK_SET) != 0) {
        return false;
    }
    const Sint64 size = SDL_RWsize(source);
    if (size < 0 || static_cast<Uint64>(size) > SIZE_MAX) {
        SDL_SetError("%s could not be read", name);
        return false;
    }
    std::array<Uint8, kPngStartSize> start{};
    const auto startSize = static_cast<size_t>(SDL_min(size, static_cast<Sint64>(kPngStartSize)));
    if (SDL_RWread(source, start.data(), 1, startSize) != startSize) {
        SDL_SetError("%s could not be read", name);
        return false;
    }
    const PngVerdict verdict = checkPngStart(start.data(), startSize, limits);
    if (!verdict.accepted()) {
        SDL_SetError("%s %s", name, verdict.reason.c_str());
        return false;
    }
    bytes.size = static_cast<size_t>(size);
    bytes.data.reset(new (std::nothrow) Uint8[bytes.size]);
    if (bytes.data == nullptr) {
        SDL_SetError("%s is too large to be read: its %llu bytes do not fit in memory", name,
                     static_cast<unsigned long long>(size));
        return false;
    }
    std::memcpy(bytes.data.get(), start.data(), startSize);
    const size_t rest = bytes.size - startSize;
    if (SDL_RWread(source, bytes.data.get() + startSize, 1, rest) != rest) {
        SDL_SetError("%s could not be read", name);
        return false;
    }
    return true;
}

// Decodes the checked stream with SDL2_image; SDL's error says why when it
// cannot.
SDL_Surface* decode(const std::vector<Uint8>& stream, const char* name)
{
    if (stream.size() > static_cast<size_t>(SDL_MAX_SINT32)) {
        SDL_SetError("%s holds more image data than can be decoded", name);
        return nullptr;
    }
    SDL_RWops* checked = SDL_RWFromConstMem(stream.data(), static_cast<int>(stream.size()));
    if (checked == nullptr) {
        return nullptr;
    }
    // Cleared first, so that what SDL says after a failed decoding is this
    // decoding's reason, not a text left from before.
    SDL_ClearError();
    SDL_Surface* image = IMG_Load_RW(checked, 1);
    if (image == nullptr && *SDL_GetError() == '\0') {
        // A loader may fail without a word (SDL2_image's stb loader does):
        // the reason then still names the file.
        SDL_SetError("%s could not be decoded", name);
    }
    return image;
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
void keyTransparentColourByItsHighBytes(const PngTransparentColour& transparent, SDL_Surface* image)
{
    if (transparent.present && SDL_HasColorKey(image) == SDL_TRUE) {
        SDL_SetColorKey(image, SDL_TRUE,
                        SDL_MapRGB(image->format, transparent.red, transparent.green, transparent.blue));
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
        const Uint8* from = static_cast<const Uint8*>(misread->pixels) + std::ptrdiff_t{y} * misread->pitch;
        Uint8* to = static_cast<Uint8*>(image->pixels) + std::ptrdiff_t{y} * image->pitch;
        for (int x = 0; x < misread->w; ++x, from += 2, to += 4) {
            to[0] = to[1] = to[2] = from[0];
            to[3] = from[1];
        }
    }
    SDL_UnlockSurface(misread);
    return image;
}

// The decoder's faults that the reader repairs, in the surface it gave.
SDL_Surface* repaired(SDL_Surface* image, const PngVerdict& verdict)
{
    keyTransparentColourByItsHighBytes(verdict.transparent, image);
    if (isMisreadTransparentGrey(verdict.header, image)) {
        SDL_Surface* misread = image;
        image = greyAndAlphaOf(misread);
        SDL_FreeSurface(misread);
    }
    return image;
}

}  // namespace

SDL_Surface* readImage(SDL_RWops* source, const char* name, ImageLimits limits)
{
    const PngLimits pngLimits{static_cast<Uint32>(limits.maxWidth), static_cast<Uint32>(limits.maxHeight)};
    FileBytes bytes;
    if (!readWholeSource(source, name, pngLimits, bytes)) {
        return nullptr;
    }
    const PngVerdict verdict = checkPngFile(bytes.data.get(), bytes.size, pngLimits);
    if (!verdict.accepted()) {
        SDL_SetError("%s %s", name, verdict.reason.c_str());
        return nullptr;
    }
    SDL_Surface* image = decode(verdict.stream, name);
    return image != nullptr ? repaired(image, verdict) : nullptr;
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
