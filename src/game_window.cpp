#include "game_window.h"

#include <SDL_image.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A world coordinate in window pixels, truncated toward zero. Values past
// the range of int saturate instead of overflowing the conversion.
int toWindowPixels(float world)
{
    const float scaled = world * static_cast<float>(kRenderScale);
    if (scaled >= 2147483648.0f) {
        return SDL_MAX_SINT32;
    }
    if (scaled < -2147483648.0f) {
        return SDL_MIN_SINT32;
    }
    if (std::isnan(scaled)) {
        return 0;
    }
    return static_cast<int>(scaled);
}

// The largest side of an image that SDL is asked to decode when the
// renderer states no limit of its own.
constexpr int kFallbackTextureSide = 16384;

// Opens the image file once, for both its header check and its decoding, so
// that the bytes checked are the bytes decoded. Only a regular file is
// read: reading a FIFO or a device would block start-up before the first
// frame, or never end. Opening does not block, whatever the path names.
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

// What the start of a PNG file says: its size and its colour type.
struct PngHeader {
    Uint32 width;
    Uint32 height;
    Uint8 colourType;
};

constexpr Uint8 kPngGrey = 0;

// SDL2_image makes a surface of the size that an image's header claims, and
// clears it, before it reads a single row: a file of a few bytes can claim
// gigabytes, in any of the formats it decodes. So the file's header is read
// first (26 bytes), and only a PNG, the program's image format, whose size
// fits a texture of this renderer goes on to be decoded, from the start of
// the same file. Otherwise SDL's error text says why not.
bool readPngThatFitsATexture(SDL_Renderer* renderer, SDL_RWops* file, const char* path, PngHeader& header)
{
    static const Uint8 kSignatureAndHeaderChunk[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                                       0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    Uint8 bytes[26];
    const bool complete = SDL_RWread(file, bytes, 1, sizeof bytes) == sizeof bytes;
    if (!complete || SDL_memcmp(bytes, kSignatureAndHeaderChunk, sizeof kSignatureAndHeaderChunk) != 0) {
        SDL_SetError("%s is not a PNG image", path);
        return false;
    }
    auto bigEndian = [&bytes](int at) {
        return Uint32{bytes[at]} << 24 | Uint32{bytes[at + 1]} << 16 | Uint32{bytes[at + 2]} << 8 |
               Uint32{bytes[at + 3]};
    };
    header = PngHeader{bigEndian(16), bigEndian(20), bytes[25]};

    SDL_RendererInfo info{};
    int maxWidth = kFallbackTextureSide;
    int maxHeight = kFallbackTextureSide;
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
        maxWidth = info.max_texture_width > 0 ? info.max_texture_width : kFallbackTextureSide;
        maxHeight = info.max_texture_height > 0 ? info.max_texture_height : kFallbackTextureSide;
    }
    if (header.width > static_cast<Uint32>(maxWidth) || header.height > static_cast<Uint32>(maxHeight)) {
        SDL_SetError("%s claims %u by %u pixels, more than a texture can hold (%d by %d)", path,
                     static_cast<unsigned>(header.width), static_cast<unsigned>(header.height), maxWidth,
                     maxHeight);
        return false;
    }
    if (SDL_RWseek(file, 0, RW_SEEK_SET) != 0) {
        return false;
    }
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

// Decodes the PNG from the start of the file into a texture of the renderer,
// as IMG_LoadTexture does.
SDL_Texture* decodePngTexture(SDL_Renderer* renderer, SDL_RWops* file, const PngHeader& header)
{
    SDL_Surface* image = IMG_Load_RW(file, 0);
    if (image == nullptr) {
        return nullptr;
    }
    if (isMisreadTransparentGrey(header, image)) {
        SDL_Surface* misread = image;
        image = greyAndAlphaOf(misread);
        SDL_FreeSurface(misread);
        if (image == nullptr) {
            return nullptr;
        }
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, image);
    SDL_FreeSurface(image);
    return texture;
}

}  // namespace

GameWindow::GameWindow(const char* title, int width, int height)
    : window(nullptr), renderer(nullptr)
{
    window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                              width, height, SDL_WINDOW_SHOWN);
    if (window == nullptr) {
        std::printf("Window failed to init. Error: %s\n", SDL_GetError());
        std::fflush(stdout);
    }

    // Asked for even without a window, so that both handles always hold
    // what SDL answered; an empty renderer shows up as a failed texture load.
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
}

SDL_Texture* GameWindow::loadTextureFile(const char* path)
{
    SDL_Texture* texture = nullptr;
    SDL_RWops* file = openRegularFile(path);
    if (file != nullptr) {
        PngHeader header{};
        if (readPngThatFitsATexture(renderer, file, path, header)) {
            texture = decodePngTexture(renderer, file, header);
        }
        SDL_RWclose(file);
    }
    if (texture == nullptr) {
        std::printf("Failed to load texture. Error: %s\n", SDL_GetError());
        std::fflush(stdout);
    }
    return texture;
}

void GameWindow::clearFrame()
{
    SDL_RenderClear(renderer);
}

void GameWindow::drawSprite(const Sprite& sprite)
{
    const SDL_Rect source = sprite.getFrame();
    const Vec2f position = sprite.getPosition();
    const SDL_Rect destination{toWindowPixels(position.x), toWindowPixels(position.y),
                               source.w * kRenderScale, source.h * kRenderScale};
    SDL_RenderCopy(renderer, sprite.getTexture(), &source, &destination);
}

void GameWindow::presentFrame()
{
    SDL_RenderPresent(renderer);
}

void GameWindow::destroyWindow()
{
    SDL_DestroyWindow(window);
}
