#include "game_window.h"

#include <SDL_image.h>

#include <cmath>
#include <cstdio>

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

struct ImageSize {
    Uint32 width;
    Uint32 height;
};

// The size that a PNG file's header claims, read from its first 24 bytes
// without decoding anything. Empty when the file does not begin as a PNG
// does; SDL2_image then judges it by itself.
bool readPngHeaderSize(const char* path, ImageSize& size)
{
    static const Uint8 kSignatureAndHeaderChunk[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                                       0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    SDL_RWops* file = SDL_RWFromFile(path, "rb");
    if (file == nullptr) {
        return false;
    }
    Uint8 header[24];
    const bool complete = SDL_RWread(file, header, 1, sizeof header) == sizeof header;
    SDL_RWclose(file);
    if (!complete || SDL_memcmp(header, kSignatureAndHeaderChunk, sizeof kSignatureAndHeaderChunk) != 0) {
        return false;
    }
    auto bigEndian = [&header](int at) {
        return Uint32{header[at]} << 24 | Uint32{header[at + 1]} << 16 | Uint32{header[at + 2]} << 8 |
               Uint32{header[at + 3]};
    };
    size = ImageSize{bigEndian(16), bigEndian(20)};
    return true;
}

// The image library makes a surface of the size that the header claims
// before it reads a single row, and clears it: a file of a few bytes can
// claim gigabytes. An image too large for any texture of this renderer is
// refused before that, with SDL's error text saying why.
bool claimsMoreThanATexture(SDL_Renderer* renderer, const char* path)
{
    ImageSize size{0, 0};
    if (!readPngHeaderSize(path, size)) {
        return false;
    }
    SDL_RendererInfo info{};
    int maxWidth = kFallbackTextureSide;
    int maxHeight = kFallbackTextureSide;
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
        maxWidth = info.max_texture_width > 0 ? info.max_texture_width : kFallbackTextureSide;
        maxHeight = info.max_texture_height > 0 ? info.max_texture_height : kFallbackTextureSide;
    }
    if (size.width <= static_cast<Uint32>(maxWidth) && size.height <= static_cast<Uint32>(maxHeight)) {
        return false;
    }
    SDL_SetError("%s claims %u by %u pixels, more than a texture can hold (%d by %d)", path,
                 static_cast<unsigned>(size.width), static_cast<unsigned>(size.height), maxWidth, maxHeight);
    return true;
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
    if (!claimsMoreThanATexture(renderer, path)) {
        texture = IMG_LoadTexture(renderer, path);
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
