// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// Writes the table of damaged and odd PNG files into a directory, for the
// tests of the builds that run elsewhere: <name>.png for each case, and
// cases.tsv, one line a case: its name, a tab, and what follows
// "<path> is damaged: " in its one line, or "drawn", a tab and the PNG
// file it is drawn as (tile.png, the table's well-formed tile). The
// well-formed PNGs of every kind that cover a cell of the scene and hold
// no translucent pixel (whose blending a build may round its own way) come
// too, each drawn as <name>.pixels.png, an 8-bit RGBA PNG of the pixels it
// was written from.

#include <SDL.h>
#include <SDL_image.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/image_cases.h"
#include "support/images.h"

namespace {

bool opaqueOrClear(SDL_Surface* rgba)
{
    for (int y = 0; y < rgba->h; ++y) {
        const Uint8* row = static_cast<const Uint8*>(rgba->pixels) + std::ptrdiff_t{y} * rgba->pitch;
        for (int x = 0; x < rgba->w; ++x) {
            if (row[4 * x + 3] != 0 && row[4 * x + 3] != 255) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::filesystem::path directory = argv[1];
    std::filesystem::create_directories(directory);
    writeFile(directory / "tile.png", tileOfTheCases());
    std::ofstream table(directory / "cases.tsv");
    for (const ImageFileCase& c : damagedAndOddPngs()) {
        writeFile(directory / (c.name + ".png"), c.bytes);
        table << c.name << '\t' << (c.reason.empty() ? "drawn\ttile.png" : c.reason) << '\n';
    }
    for (const PngFixture& fixture : everyKindOfPng()) {
        const SurfacePtr pixels = pixelsOf(fixture);
        if (fixture.width < 24 || fixture.height < 24 || !opaqueOrClear(pixels.get())) {
            continue;
        }
        const std::string name = "WellFormed" + fixture.name();
        writeFile(directory / (name + ".png"), fixture.png());
        if (IMG_SavePNG(pixels.get(), (directory / (name + ".pixels.png")).string().c_str()) != 0) {
            std::fprintf(stderr, "%s\n", SDL_GetError());
            return 1;
        }
        table << name << "\tdrawn\t" << name << ".pixels.png\n";
    }
    return table.good() ? 0 : 1;
}
