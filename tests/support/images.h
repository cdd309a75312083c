// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "png_bytes.h"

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

void writeFile(const std::filesystem::path& path, const std::string& bytes);

// What each pixel of the fixture must be, colour and alpha, in 8 bits a
// channel: samples of fewer bits scaled to the range of 0 to 255, 16-bit
// samples by their high byte (their low byte is chosen so that rounding
// gives the same), and a pixel equal to the transparent grey or colour of
// its tRNS chunk clear, in its own colour.
SurfacePtr pixelsOf(const PngFixture& fixture);

// Colour and alpha of every pixel compared, the surfaces converted to 32-bit
// RGBA first (a colour key becomes a clear pixel), through SDL's own test
// library, which compares colours only: alpha is compared as a grey image.
::testing::AssertionResult sameColourAndAlpha(SDL_Surface* actual, SDL_Surface* expected);
