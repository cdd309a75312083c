// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "images.h"

#include <SDL_image.h>
#include <SDL_test_compare.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>

#include "scratch_dir.h"

namespace {

// Makes the images that tests feed in and the pictures they expect back, and compares the two.
// makeImage paints a pattern whose colour tells its position, expectedFrame enlarges that pattern
// into a whole window, and sameImage holds it against a frame found by savedFrames and read by
// loadFrame. For PNG fixtures, pixelsOf works out the pixels from the fixture's own pattern, and
// sameColourAndAlpha compares them in two passes, one for colour and one for alpha. Surfaces are
// owned by SurfacePtr, while the functions that take a raw pointer only borrow it. makeImage and
// loadFrame report a failure and return null, which both comparisons turn into a failed result.
SDL_Color sheetCellColour(int u, int v)
{
    // Within the cell u and v run from 0 to 23, so red and green run from 5 to 235 and fit a byte:
    // pixel (23, 0) is 235, 5, 128. Blue stays at 128, so no pixel of the cell can equal
    // kForbidden, whose blue is 255.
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
    // The fill comes first because the loop below paints over part of it; what the loop leaves
    // keeps the forbidden colour.
    SDL_FillRect(image.get(), nullptr, SDL_MapRGB(image->format, kForbidden.r, kForbidden.g, kForbidden.b));
    // The limits keep an image smaller than the cell within bounds: one of 16 by 16 gets the first
    // 16 rows and columns of the pattern and no magenta.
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
    // ASSERT_EQ returns from this function alone, so a caller runs on after a failed save. It also
    // needs a void function, which is why pngBytes, which returns a value, uses ADD_FAILURE
    // instead.
    ASSERT_EQ(IMG_SavePNG(image, path.string().c_str()), 0) << SDL_GetError();
}

void installTileSheet(const std::filesystem::path& projectRoot)
{
    // The temporary surface lives until the end of the full expression, so the borrowed pointer
    // stays valid for the whole of savePng.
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
                // Rows are found by pitch and not by width, since SDL may pad the end of a row.
                const Uint8* row = static_cast<const Uint8*>(sheet->pixels) + std::ptrdiff_t{v} * sheet->pitch;
                Uint32 pixel = 0;
                // Copies just the bytes of this pixel. With 3 bytes a pixel, reading a whole
                // Uint32 would take in a byte of the next pixel and could be misaligned; the byte
                // not copied stays 0 from the line above.
                SDL_memcpy(&pixel, row + std::ptrdiff_t{u} * sheet->format->BytesPerPixel,
                           sheet->format->BytesPerPixel);
                SDL_GetRGB(pixel, sheet->format, &r, &g, &b);
                // Each sheet pixel becomes a block of 4 by 4: for the corner (96, 400), pixel (2,
                // 1) fills the block from (104, 404). A cell thus covers 96 by 96 window pixels.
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
    corners.reserve(10);
    for (int i = 0; i < 10; ++i) {
        // The step of 96 is the width of an enlarged cell, so the tiles touch without overlap,
        // from x 0 to 960, and cover y 400 to 496.
        corners.push_back(SDL_Point{96 * i, 400});
    }
    return corners;
}

std::vector<std::filesystem::path> savedFrames(const std::filesystem::path& dir)
{
    std::vector<std::filesystem::path> frames;
    // The iterator gives entries in no set order, hence the sort below; it throws if the directory
    // cannot be opened.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // rfind from position 0 can match only at the start, so this tests for a prefix.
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
    // The 0 allows no colour difference at all. The result is 0 for equal images, negative when
    // they cannot be compared for size, and otherwise the number of pixels that differ.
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
    // Binary mode matters on Windows, where text mode would change the line ends that a PNG
    // signature contains on purpose.
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return bytes;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

SurfacePtr pixelsOf(const PngFixture& fixture)
{
    // RGBA32 means red, green, blue, alpha in memory order on every machine, which lets the code
    // below set the four bytes by index.
    SurfacePtr image(SDL_CreateRGBSurfaceWithFormat(0, fixture.width, fixture.height, 32, SDL_PIXELFORMAT_RGBA32));
    for (int y = 0; y < fixture.height; ++y) {
        Uint8* row = static_cast<Uint8*>(image->pixels) + std::ptrdiff_t{y} * image->pitch;
        for (int x = 0; x < fixture.width; ++x) {
            Uint8* pixel = row + 4 * std::ptrdiff_t{x};
            switch (fixture.colour) {
            case PngColour::Grey:
            case PngColour::GreyAlpha:
                pixel[0] = pixel[1] = pixel[2] = fixture.eightBits(fixture.level(x, y, 0));
                pixel[3] = fixture.colour == PngColour::GreyAlpha ? fixture.eightBits(fixture.level(x, y, 1)) : 255;
                break;
            case PngColour::Rgb:
            case PngColour::Rgba:
                for (int channel = 0; channel < 3; ++channel) {
                    pixel[channel] = fixture.eightBits(fixture.level(x, y, channel));
                }
                pixel[3] = fixture.colour == PngColour::Rgba ? fixture.eightBits(fixture.level(x, y, 3)) : 255;
                break;
            case PngColour::Palette: {
                // For a palette image the level is the index of an entry, not a brightness, so it
                // is looked up and never scaled by eightBits.
                const PngRgba entry = fixture.paletteEntry(static_cast<int>(fixture.level(x, y, 0)));
                pixel[0] = entry.r;
                pixel[1] = entry.g;
                pixel[2] = entry.b;
                pixel[3] = entry.a;
                break;
            }
            }
            // Must follow the switch, which sets alpha to 255 for grey and RGB. The colour bytes
            // stay, as a keyed pixel keeps its colour. Palette images never come in here: their
            // clear entry already has alpha 0 from paletteEntry.
            if (fixture.keyedAt(x, y)) {
                pixel[3] = 0;
            }
        }
    }
    return image;
}

namespace {

// The alpha of each pixel as a grey, so that SDL's test library, which
// compares colours, compares it.
SurfacePtr alphaAsGrey(SDL_Surface* rgba)
{
    SurfacePtr grey(SDL_CreateRGBSurfaceWithFormat(0, rgba->w, rgba->h, 24, SDL_PIXELFORMAT_RGB24));
    for (int y = 0; y < rgba->h; ++y) {
        const Uint8* from = static_cast<const Uint8*>(rgba->pixels) + std::ptrdiff_t{y} * rgba->pitch;
        Uint8* to = static_cast<Uint8*>(grey->pixels) + std::ptrdiff_t{y} * grey->pitch;
        // The steps differ because the source has 4 bytes a pixel and the grey 3. Both pointers
        // are set anew for each row, which skips padding.
        for (int x = 0; x < rgba->w; ++x, from += 4, to += 3) {
            to[0] = to[1] = to[2] = from[3];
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
    // Both comparisons run before either is judged, so that one failure message can name a fault
    // in colour and one in alpha together.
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
    // With different sizes the loop does not run at all, which keeps both pointers within their
    // surfaces; the sizes are already in the message from sameImage.
    for (int y = 0; y < got->h && got->w == wanted->w && got->h == wanted->h; ++y) {
        const Uint8* a = static_cast<const Uint8*>(got->pixels) + std::ptrdiff_t{y} * got->pitch;
        const Uint8* e = static_cast<const Uint8*>(wanted->pixels) + std::ptrdiff_t{y} * wanted->pitch;
        for (int x = 0; x < got->w; ++x, a += 4, e += 4) {
            if (SDL_memcmp(a, e, 4) != 0) {
                // The braces turn each byte into an int, since a Uint8 would be printed as a
                // character.
                return failure << "first at (" << x << ", " << y << "): RGBA " << int{a[0]} << " " << int{a[1]} << " "
                               << int{a[2]} << " " << int{a[3]} << ", expected " << int{e[0]} << " " << int{e[1]} << " "
                               << int{e[2]} << " " << int{e[3]};
            }
        }
    }
    return failure;
}
