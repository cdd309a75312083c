// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 720;

// A tile sheet of 48 by 48 pixels: the top-left 24 by 24 cell holds a
// different colour in every pixel, the other cells hold magenta, which must
// never reach the window.
SurfacePtr makeTileSheet();
constexpr SDL_Color kForbidden{255, 0, 255, 255};

// An opaque image of the given size in one colour but for its top-left 24
// by 24 cell, which is the cell of makeTileSheet.
SurfacePtr makeImage(int width, int height);

void savePng(SDL_Surface* image, const std::filesystem::path& path);

// Writes the tile sheet where the program looks for its image.
void installTileSheet(const std::filesystem::path& projectRoot);

// The window as it must look: the cleared (black) background, and the
// top-left cell of the sheet enlarged four times at each corner given.
SurfacePtr expectedFrame(SDL_Surface* sheet, const std::vector<SDL_Point>& tileCorners);

// The top-left corners, in window pixels, of the ten tiles of the scene.
std::vector<SDL_Point> sceneTileCorners();

// The frames that the dummy video driver saved in a directory, oldest first.
std::vector<std::filesystem::path> savedFrames(const std::filesystem::path& dir);
SurfacePtr loadFrame(const std::filesystem::path& bmp);

// Pixel-exact comparison through SDL's own test library.
::testing::AssertionResult sameImage(SDL_Surface* actual, SDL_Surface* expected);

// The bytes of a PNG file holding the image.
std::string pngBytes(SDL_Surface* image);

// A PNG file whose header claims the given size, with one short data chunk
// and its end: the kind of small file that asks a decoder for a huge image.
std::string pngClaimingSize(Uint32 width, Uint32 height);

// A PNG file made of the given chunks, in order, after the signature; each
// gets its length and checksum.
struct PngChunk {
    std::string type;
    std::string data;
};
std::string pngOfChunks(const std::vector<PngChunk>& chunks);

// Bytes in zlib's format as image data chunks carry them, uncompressed
// (stored blocks), so that a test can write pixels a PNG encoder would not.
std::string zlibStored(const std::string& bytes);

// One PNG chunk: its length, type, data and checksum.
std::string pngChunk(const char* type, const std::string& data);

// PNG bytes with one byte of the compressed image data changed, so that
// the file passes every check of its header and fails while it is decoded.
std::string withCorruptImageData(std::string png);

// A PNG that passes every check of the image file reader and that the
// decoders refuse, each with its own reason: a palette image whose palette
// chunk holds four bytes, no whole number of colours.
std::string pngTheDecoderRefuses();

// The PNG with the length field of a chunk set to another value: of the
// `occurrence`-th chunk of the type, counted from 0.
std::string withChunkLength(std::string png, const char* type, int occurrence, Uint32 length);

// The signature and header chunk of the PNG, then a chunk that says it
// holds `length` bytes, of which 16 follow: the kind of damaged file that
// decoders are tested with.
std::string pngHeaderThenChunkClaiming(const std::string& png, const std::string& type, Uint32 length);

void writeFile(const std::filesystem::path& path, const std::string& bytes);

// A PNG image of any colour type and bit depth that the format allows,
// written by the tests' own encoder from a pattern of samples, with the
// pixels it must give known from that pattern rather than from a decoder.
enum class PngColour : Uint8 { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, Rgba = 6 };
enum class PngTransparency {
    None,
    Key,          // tRNS: one transparent grey or colour, or one transparent palette entry
    Translucent,  // tRNS of a palette: entries of every alpha
};
struct PngFixture {
    PngColour colour;
    int bitDepth;
    PngTransparency transparency = PngTransparency::None;
    bool interlaced = false;
    std::string colourSpace{};  // "gAMA" or "sRGB" for such a chunk before the image data
    int width = 24;
    int height = 24;

    // The PNG file.
    std::string png() const;
    // What each pixel must be, colour and alpha, in 8 bits a channel:
    // samples of fewer bits scaled to the range of 0 to 255, 16-bit samples
    // by their high byte (their low byte is chosen so that rounding gives
    // the same), and a pixel equal to the transparent grey or colour of its
    // tRNS chunk clear, in its own colour.
    SurfacePtr pixels() const;
    std::string name() const;
};
void PrintTo(const PngFixture& fixture, std::ostream* out);

// Every colour type and bit depth, with and without transparency,
// interlaced, with colour space chunks, not square, smaller than a cell.
std::vector<PngFixture> everyKindOfPng();

// Colour and alpha of every pixel compared, the surfaces converted to 32-bit
// RGBA first (a colour key becomes a clear pixel), through SDL's own test
// library, which compares colours only: alpha is compared as a grey image.
::testing::AssertionResult sameColourAndAlpha(SDL_Surface* actual, SDL_Surface* expected);
