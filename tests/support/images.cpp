#include "images.h"

#include <SDL_image.h>
#include <SDL_test_compare.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "scratch_dir.h"

namespace {

SDL_Color sheetCellColour(int u, int v)
{
    return SDL_Color{static_cast<Uint8>(10 * u + 5), static_cast<Uint8>(10 * v + 5), 128, 255};
}

}  // namespace

SurfacePtr makeImage(int width, int height)
{
    SurfacePtr image(SDL_CreateRGBSurfaceWithFormat(0, width, height, 24, SDL_PIXELFORMAT_RGB24));
    if (!image) {
        ADD_FAILURE() << "cannot make a " << width << "x" << height << " image: " << SDL_GetError();
        return image;
    }
    SDL_FillRect(image.get(), nullptr, SDL_MapRGB(image->format, kForbidden.r, kForbidden.g, kForbidden.b));
    for (int v = 0; v < std::min(24, height); ++v) {
        for (int u = 0; u < std::min(24, width); ++u) {
            const SDL_Color c = sheetCellColour(u, v);
            SDL_Rect pixel{u, v, 1, 1};
            SDL_FillRect(image.get(), &pixel, SDL_MapRGB(image->format, c.r, c.g, c.b));
        }
    }
    return image;
}

SurfacePtr makeTileSheet()
{
    return makeImage(48, 48);
}

void savePng(SDL_Surface* image, const std::filesystem::path& path)
{
    std::filesystem::create_directories(path.parent_path());
    ASSERT_EQ(IMG_SavePNG(image, path.string().c_str()), 0) << SDL_GetError();
}

void installTileSheet(const std::filesystem::path& projectRoot)
{
    savePng(makeTileSheet().get(), projectRoot / "res/gfx/grassblock.png");
}

SurfacePtr expectedFrame(SDL_Surface* sheet, const std::vector<SDL_Point>& tileCorners)
{
    SurfacePtr frame(SDL_CreateRGBSurfaceWithFormat(0, kWindowWidth, kWindowHeight, 32, SDL_PIXELFORMAT_RGB888));
    SDL_FillRect(frame.get(), nullptr, SDL_MapRGB(frame->format, 0, 0, 0));
    for (const SDL_Point& corner : tileCorners) {
        for (int v = 0; v < 24; ++v) {
            for (int u = 0; u < 24; ++u) {
                Uint8 r = 0;
                Uint8 g = 0;
                Uint8 b = 0;
                const Uint8* row = static_cast<const Uint8*>(sheet->pixels) + v * sheet->pitch;
                Uint32 pixel = 0;
                SDL_memcpy(&pixel, row + u * sheet->format->BytesPerPixel, sheet->format->BytesPerPixel);
                SDL_GetRGB(pixel, sheet->format, &r, &g, &b);
                SDL_Rect block{corner.x + 4 * u, corner.y + 4 * v, 4, 4};
                SDL_FillRect(frame.get(), &block, SDL_MapRGB(frame->format, r, g, b));
            }
        }
    }
    return frame;
}

std::vector<SDL_Point> sceneTileCorners()
{
    std::vector<SDL_Point> corners;
    for (int i = 0; i < 10; ++i) {
        corners.push_back(SDL_Point{96 * i, 400});
    }
    return corners;
}

std::vector<std::filesystem::path> savedFrames(const std::filesystem::path& dir)
{
    std::vector<std::filesystem::path> frames;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("SDL_window", 0) == 0 && entry.path().extension() == ".bmp") {
            frames.push_back(entry.path());
        }
    }
    // The driver numbers frames with eight digits, so names sort in order.
    std::sort(frames.begin(), frames.end());
    return frames;
}

SurfacePtr loadFrame(const std::filesystem::path& bmp)
{
    SurfacePtr frame(SDL_LoadBMP(bmp.string().c_str()));
    if (!frame) {
        ADD_FAILURE() << "cannot read " << bmp << ": " << SDL_GetError();
    }
    return frame;
}

::testing::AssertionResult sameImage(SDL_Surface* actual, SDL_Surface* expected)
{
    if (actual == nullptr || expected == nullptr) {
        return ::testing::AssertionFailure() << "no image to compare";
    }
    const int differing = SDLTest_CompareSurfaces(actual, expected, 0);
    if (differing == 0) {
        return ::testing::AssertionSuccess();
    }
    if (differing < 0) {
        return ::testing::AssertionFailure() << "images of different size: " << actual->w << "x" << actual->h
                                             << " against " << expected->w << "x" << expected->h;
    }
    return ::testing::AssertionFailure() << differing << " pixels differ (SDL's log names the first)";
}

std::string pngBytes(SDL_Surface* image)
{
    // SDL2_image writes a PNG to a file or into a buffer of fixed size; a
    // scratch file is the simple way to get one of unknown length.
    ScratchDir scratch;
    const std::filesystem::path file = scratch.path() / "image.png";
    std::string bytes;
    if (IMG_SavePNG(image, file.string().c_str()) != 0) {
        ADD_FAILURE() << SDL_GetError();
        return bytes;
    }
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return bytes;
}

namespace {

void appendBigEndian(std::string& out, Uint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xff));
    }
}

void appendChunk(std::string& out, const char* type, const std::string& data)
{
    appendBigEndian(out, static_cast<Uint32>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    appendBigEndian(out, SDL_crc32(0, typed.data(), typed.size()));
}

}  // namespace

std::string pngClaimingSize(Uint32 width, Uint32 height)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", std::string("\x78\x9c\x63\x60\x00\x00\x00\x02\x00\x01", 10));
    appendChunk(png, "IEND", "");
    return png;
}

std::string pngOfChunks(const std::vector<PngChunk>& chunks)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    for (const PngChunk& chunk : chunks) {
        appendChunk(png, chunk.type.c_str(), chunk.data);
    }
    return png;
}

std::string zlibStored(const std::string& bytes)
{
    std::string out("\x78\x01", 2);
    size_t at = 0;
    do {
        const size_t length = std::min<size_t>(bytes.size() - at, 65535);
        const bool last = at + length == bytes.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<char>(length & 0xff));
        out.push_back(static_cast<char>(length >> 8));
        out.push_back(static_cast<char>(~length & 0xff));
        out.push_back(static_cast<char>((~length >> 8) & 0xff));
        out.append(bytes, at, length);
        at += length;
    } while (at < bytes.size());
    Uint32 a = 1;
    Uint32 b = 0;
    for (unsigned char c : bytes) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    appendBigEndian(out, b << 16 | a);
    return out;
}

std::string pngChunk(const char* type, const std::string& data)
{
    std::string chunk;
    appendChunk(chunk, type, data);
    return chunk;
}

std::string withCorruptImageData(std::string png)
{
    const size_t data = png.find("IDAT") + 4;
    png[data + 2] = static_cast<char>(png[data + 2] ^ 0x5a);
    return png;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}
