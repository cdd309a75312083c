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

// SDL2_image makes a surface of the size that an image's header claims, and
// clears it, before it reads a single row: a file of a few bytes can claim
// gigabytes, in any of the formats it decodes. So the file is first read up
// to the size in its header (24 bytes), and only a PNG, the program's image
// format, whose size fits a texture of this renderer goes on to be decoded.
// Otherwise SDL's error text says why not.
bool isPngThatFitsATexture(SDL_Renderer* renderer, const char* path)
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
        SDL_SetError("%s is not a PNG image", path);
        return false;
    }
    auto bigEndian = [&header](int at) {
        return Uint32{header[at]} << 24 | Uint32{header[at + 1]} << 16 | Uint32{header[at + 2]} << 8 |
               Uint32{header[at + 3]};
    };
    const Uint32 width = bigEndian(16);
    const Uint32 height = bigEndian(20);

    SDL_RendererInfo info{};
    int maxWidth = kFallbackTextureSide;
    int maxHeight = kFallbackTextureSide;
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
        maxWidth = info.max_texture_width > 0 ? info.max_texture_width : kFallbackTextureSide;
        maxHeight = info.max_texture_height > 0 ? info.max_texture_height : kFallbackTextureSide;
    }
    if (width > static_cast<Uint32>(maxWidth) || height > static_cast<Uint32>(maxHeight)) {
        SDL_SetError("%s claims %u by %u pixels, more than a texture can hold (%d by %d)", path,
                     static_cast<unsigned>(width), static_cast<unsigned>(height), maxWidth, maxHeight);
        return false;
    }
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
    if (isPngThatFitsATexture(renderer, path)) {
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
