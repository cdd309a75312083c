// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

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

std::string pngTheDecoderRefuses()
{
    std::string header;
    appendBigEndian(header, 2);
    appendBigEndian(header, 2);
    header += std::string("\x08\x03\x00\x00\x00", 5);  // 8-bit palette, no interlace
    return pngOfChunks({{"IHDR", header},
                        {"PLTE", "\x10\x20\x30\x40"},
                        {"IDAT", zlibStored(std::string("\0\0\0\0\0\0", 6))},
                        {"IEND", ""}});
}

std::string withChunkLength(std::string png, const char* type, int occurrence, Uint32 length)
{
    size_t at = png.find(type, 4);  // a type follows a length
    for (int seen = 0; seen < occurrence && at != std::string::npos; ++seen) {
        at = png.find(type, at + 1);
    }
    if (at == std::string::npos) {
        ADD_FAILURE() << "no chunk " << type << " number " << occurrence;
        return png;
    }
    for (int i = 0; i < 4; ++i) {
        png[at - 4 + i] = static_cast<char>((length >> (24 - 8 * i)) & 0xff);
    }
    return png;
}

std::string pngHeaderThenChunkClaiming(const std::string& png, const std::string& type, Uint32 length)
{
    std::string damaged = png.substr(0, 8 + 25);
    appendBigEndian(damaged, length);
    return damaged + type + std::string(16, 'x');
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

namespace {

int channelsOf(PngColour colour)
{
    switch (colour) {
    case PngColour::Grey:
    case PngColour::Palette:
        return 1;
    case PngColour::GreyAlpha:
        return 2;
    case PngColour::Rgb:
        return 3;
    case PngColour::Rgba:
        return 4;
    }
    return 1;
}

// The pattern of the fixtures: a level for each pixel and channel, from 0
// to the largest the bit depth holds (for 16 bits, the high byte's). Every
// level comes up, in several places.
Uint32 levelAt(const PngFixture& image, int x, int y, int channel)
{
    const Uint32 levels = image.bitDepth == 16 ? 256u : 1u << image.bitDepth;
    return static_cast<Uint32>(x + 3 * y + 5 * channel + x * y) % levels;
}

// A 16-bit sample: the level in its high byte, and in its low byte the
// level with one bit changed, so that a decoder that keeps the wrong byte
// is seen, while one that rounds gives the same as one that keeps the high
// byte.
Uint32 sampleOf(const PngFixture& image, Uint32 level)
{
    return image.bitDepth == 16 ? level << 8 | (level ^ 0x20) : level;
}

Uint8 eightBitsOf(const PngFixture& image, Uint32 level)
{
    if (image.bitDepth >= 8) {
        return static_cast<Uint8>(level);
    }
    return static_cast<Uint8>(level * 255 / ((1u << image.bitDepth) - 1));
}

int paletteSize(const PngFixture& image)
{
    return 1 << std::min(image.bitDepth, 8);
}

SDL_Color paletteColour(int index)
{
    return SDL_Color{static_cast<Uint8>(index * 37 + 11), static_cast<Uint8>(index * 91 + 3),
                     static_cast<Uint8>(index * 53 + 7), 255};
}

// A palette's transparency: with a key, entry 1 alone is clear; translucent
// entries cover half the palette (the rest stays opaque, as a short tRNS
// chunk leaves it), from clear upward.
int transparencyEntries(const PngFixture& image)
{
    return image.transparency == PngTransparency::Key ? paletteSize(image) : std::max(1, paletteSize(image) / 2);
}

Uint8 paletteAlpha(const PngFixture& image, int index)
{
    if (image.transparency == PngTransparency::None || index >= transparencyEntries(image)) {
        return 255;
    }
    if (image.transparency == PngTransparency::Key) {
        return index == 1 ? 0 : 255;
    }
    return static_cast<Uint8>(index * 85);
}

// The transparent grey or colour is that of pixel (1, 0).
bool isKeyed(const PngFixture& image, int x, int y)
{
    if (image.transparency != PngTransparency::Key || image.colour == PngColour::Palette) {
        return false;
    }
    for (int channel = 0; channel < channelsOf(image.colour); ++channel) {
        if (levelAt(image, x, y, channel) != levelAt(image, 1, 0, channel)) {
            return false;
        }
    }
    return true;
}

void appendSample(std::string& row, const PngFixture& image, int& bit, Uint32 sample)
{
    if (image.bitDepth == 16) {
        row.push_back(static_cast<char>(sample >> 8));
        row.push_back(static_cast<char>(sample & 0xff));
    } else if (image.bitDepth == 8) {
        row.push_back(static_cast<char>(sample));
    } else {
        if (bit % 8 == 0) {
            row.push_back(0);
        }
        row.back() = static_cast<char>(row.back() | sample << (8 - image.bitDepth - bit % 8));
        bit += image.bitDepth;
    }
}

// The rows of filter type 0 for the pixels from (x0, y0), every dx-th of a
// row and every dy-th row: the whole image, or one pass of Adam7.
std::string filteredRows(const PngFixture& image, int x0, int y0, int dx, int dy)
{
    std::string rows;
    for (int y = y0; y < image.height; y += dy) {
        if (x0 >= image.width) {
            break;
        }
        std::string row(1, '\0');
        int bit = 0;
        for (int x = x0; x < image.width; x += dx) {
            for (int channel = 0; channel < channelsOf(image.colour); ++channel) {
                appendSample(row, image, bit, sampleOf(image, levelAt(image, x, y, channel)));
            }
        }
        rows += row;
    }
    return rows;
}

std::string bigEndian16(Uint32 value)
{
    return {static_cast<char>((value >> 8) & 0xff), static_cast<char>(value & 0xff)};
}

}  // namespace

std::string PngFixture::png() const
{
    std::string header;
    appendBigEndian(header, static_cast<Uint32>(width));
    appendBigEndian(header, static_cast<Uint32>(height));
    header += {static_cast<char>(bitDepth), static_cast<char>(colour), 0, 0, static_cast<char>(interlaced ? 1 : 0)};
    std::vector<PngChunk> chunks{{"IHDR", header}};
    if (colourSpace == "gAMA") {
        std::string gamma;
        appendBigEndian(gamma, 45455);  // 1/2.2
        chunks.push_back({"gAMA", gamma});
    } else if (colourSpace == "sRGB") {
        chunks.push_back({"sRGB", std::string(1, '\0')});  // perceptual
    }
    if (colour == PngColour::Palette) {
        std::string entries;
        for (int i = 0; i < paletteSize(*this); ++i) {
            const SDL_Color c = paletteColour(i);
            entries += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
        }
        chunks.push_back({"PLTE", entries});
    }
    if (transparency != PngTransparency::None) {
        std::string key;
        if (colour == PngColour::Palette) {
            for (int i = 0; i < transparencyEntries(*this); ++i) {
                key.push_back(static_cast<char>(paletteAlpha(*this, i)));
            }
        } else {
            for (int channel = 0; channel < channelsOf(colour); ++channel) {
                key += bigEndian16(sampleOf(*this, levelAt(*this, 1, 0, channel)));
            }
        }
        chunks.push_back({"tRNS", key});
    }

    std::string rows;
    if (interlaced) {
        static const int kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& pass : kAdam7) {
            rows += filteredRows(*this, pass[0], pass[1], pass[2], pass[3]);
        }
    } else {
        rows = filteredRows(*this, 0, 0, 1, 1);
    }
    // The image data split over two chunks, as encoders often write it.
    const std::string data = zlibStored(rows);
    chunks.push_back({"IDAT", data.substr(0, data.size() / 2)});
    chunks.push_back({"IDAT", data.substr(data.size() / 2)});
    chunks.push_back({"IEND", ""});
    return pngOfChunks(chunks);
}

SurfacePtr PngFixture::pixels() const
{
    SurfacePtr image(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32));
    for (int y = 0; y < height; ++y) {
        Uint8* row = static_cast<Uint8*>(image->pixels) + y * image->pitch;
        for (int x = 0; x < width; ++x) {
            Uint8* pixel = row + 4 * x;
            switch (colour) {
            case PngColour::Grey:
            case PngColour::GreyAlpha:
                pixel[0] = pixel[1] = pixel[2] = eightBitsOf(*this, levelAt(*this, x, y, 0));
                pixel[3] = colour == PngColour::GreyAlpha ? eightBitsOf(*this, levelAt(*this, x, y, 1)) : 255;
                break;
            case PngColour::Rgb:
            case PngColour::Rgba:
                for (int channel = 0; channel < 3; ++channel) {
                    pixel[channel] = eightBitsOf(*this, levelAt(*this, x, y, channel));
                }
                pixel[3] = colour == PngColour::Rgba ? eightBitsOf(*this, levelAt(*this, x, y, 3)) : 255;
                break;
            case PngColour::Palette: {
                const int index = static_cast<int>(levelAt(*this, x, y, 0));
                const SDL_Color c = paletteColour(index);
                pixel[0] = c.r;
                pixel[1] = c.g;
                pixel[2] = c.b;
                pixel[3] = paletteAlpha(*this, index);
                break;
            }
            }
            if (isKeyed(*this, x, y)) {
                pixel[3] = 0;
            }
        }
    }
    return image;
}

std::string PngFixture::name() const
{
    static const char* const kColours[] = {"Grey", "", "Rgb", "Palette", "GreyAlpha", "", "Rgba"};
    std::string name = kColours[static_cast<int>(colour)] + std::to_string(bitDepth) + "Bit";
    if (transparency == PngTransparency::Key) {
        name += colour == PngColour::Palette ? "OneClearEntry" : "TransparentKey";
    } else if (transparency == PngTransparency::Translucent) {
        name += "TranslucentEntries";
    }
    if (interlaced) {
        name += "Interlaced";
    }
    name += colourSpace == "gAMA" ? "WithGamma" : colourSpace == "sRGB" ? "WithSrgb" : "";
    if (width != 24 || height != 24) {
        name += std::to_string(width) + "By" + std::to_string(height);
    }
    return name;
}

std::vector<PngFixture> everyKindOfPng()
{
    using C = PngColour;
    using T = PngTransparency;
    std::vector<PngFixture> fixtures;
    for (int depth : {1, 2, 4, 8, 16}) {
        fixtures.push_back({C::Grey, depth});
        fixtures.push_back({C::Grey, depth, T::Key});
    }
    for (int depth : {8, 16}) {
        fixtures.push_back({C::Rgb, depth});
        fixtures.push_back({C::Rgb, depth, T::Key});
        fixtures.push_back({C::GreyAlpha, depth});
        fixtures.push_back({C::Rgba, depth});
    }
    for (int depth : {1, 2, 4, 8}) {
        fixtures.push_back({C::Palette, depth});
        fixtures.push_back({C::Palette, depth, T::Key});
        fixtures.push_back({C::Palette, depth, T::Translucent});
    }
    // Interlaced, across the kinds of sample; an image of 5 by 3 leaves
    // some of the seven passes empty.
    fixtures.push_back({C::Grey, 1, T::None, true});
    fixtures.push_back({C::Grey, 16, T::Key, true});
    fixtures.push_back({C::Rgb, 8, T::None, true});
    fixtures.push_back({C::Rgb, 16, T::Key, true});
    fixtures.push_back({C::Palette, 2, T::Translucent, true});
    fixtures.push_back({C::GreyAlpha, 8, T::None, true});
    fixtures.push_back({C::Rgba, 16, T::None, true});
    fixtures.push_back({C::Rgba, 8, T::None, true, "", 5, 3});
    // Colour space chunks: the samples are drawn as they are.
    fixtures.push_back({C::Rgb, 8, T::None, false, "gAMA"});
    fixtures.push_back({C::Grey, 8, T::Key, false, "gAMA"});
    fixtures.push_back({C::Rgba, 8, T::None, false, "sRGB"});
    fixtures.push_back({C::Palette, 4, T::Translucent, false, "sRGB"});
    // Not square, or smaller than a cell of the scene.
    fixtures.push_back({C::Rgb, 8, T::None, false, "", 256, 1});
    fixtures.push_back({C::Grey, 8, T::None, false, "", 1, 256});
    fixtures.push_back({C::Palette, 4, T::Key, false, "", 32, 16});
    fixtures.push_back({C::Rgba, 8, T::None, false, "", 16, 16});
    fixtures.push_back({C::Grey, 2, T::Key, false, "", 7, 5});
    // A transparent grey, repaired on SDL2_image before 2.8, taller than
    // wide and wider than tall.
    fixtures.push_back({C::Grey, 8, T::Key, false, "", 5, 9});
    fixtures.push_back({C::Grey, 16, T::Key, false, "", 9, 4});
    fixtures.push_back({C::Rgba, 16, T::None, false, "", 1, 1});
    return fixtures;
}

void PrintTo(const PngFixture& fixture, std::ostream* out)
{
    *out << fixture.name();
}

namespace {

// The alpha of each pixel as a grey, so that SDL's test library, which
// compares colours, compares it.
SurfacePtr alphaAsGrey(SDL_Surface* rgba)
{
    SurfacePtr grey(SDL_CreateRGBSurfaceWithFormat(0, rgba->w, rgba->h, 24, SDL_PIXELFORMAT_RGB24));
    for (int y = 0; y < rgba->h; ++y) {
        const Uint8* from = static_cast<const Uint8*>(rgba->pixels) + y * rgba->pitch;
        Uint8* to = static_cast<Uint8*>(grey->pixels) + y * grey->pitch;
        for (int x = 0; x < rgba->w; ++x) {
            to[3 * x] = to[3 * x + 1] = to[3 * x + 2] = from[4 * x + 3];
        }
    }
    return grey;
}

}  // namespace

::testing::AssertionResult sameColourAndAlpha(SDL_Surface* actual, SDL_Surface* expected)
{
    if (actual == nullptr || expected == nullptr) {
        return ::testing::AssertionFailure() << "no image to compare";
    }
    SurfacePtr got(SDL_ConvertSurfaceFormat(actual, SDL_PIXELFORMAT_RGBA32, 0));
    SurfacePtr wanted(SDL_ConvertSurfaceFormat(expected, SDL_PIXELFORMAT_RGBA32, 0));
    if (!got || !wanted) {
        return ::testing::AssertionFailure() << "cannot convert to RGBA: " << SDL_GetError();
    }
    const ::testing::AssertionResult colours = sameImage(got.get(), wanted.get());
    const ::testing::AssertionResult alphas = sameImage(alphaAsGrey(got.get()).get(), alphaAsGrey(wanted.get()).get());
    if (colours && alphas) {
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    if (!colours) {
        failure << "colour: " << colours.message() << "; ";
    }
    if (!alphas) {
        failure << "alpha: " << alphas.message() << "; ";
    }
    for (int y = 0; y < got->h && got->w == wanted->w && got->h == wanted->h; ++y) {
        const Uint8* a = static_cast<const Uint8*>(got->pixels) + y * got->pitch;
        const Uint8* e = static_cast<const Uint8*>(wanted->pixels) + y * wanted->pitch;
        for (int x = 0; x < got->w; ++x) {
            if (SDL_memcmp(a + 4 * x, e + 4 * x, 4) != 0) {
                return failure << "first at (" << x << ", " << y << "): RGBA " << int{a[4 * x]} << " "
                               << int{a[4 * x + 1]} << " " << int{a[4 * x + 2]} << " " << int{a[4 * x + 3]}
                               << ", expected " << int{e[4 * x]} << " " << int{e[4 * x + 1]} << " "
                               << int{e[4 * x + 2]} << " " << int{e[4 * x + 3]};
            }
        }
    }
    return failure;
}
