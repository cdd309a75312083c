// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// Writes the fuzzer's seed corpus into a directory: the PNG fixtures of the
// suite (every colour type and bit depth, transparency, interlacing, colour
// space chunks, sizes), the tile sheet, and the table of damaged and odd
// files, made by the tests' own encoder.

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/image_cases.h"
#include "support/images.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::filesystem::path directory = argv[1];
    std::filesystem::create_directories(directory);
    for (const PngFixture& fixture : everyKindOfPng()) {
        writeFile(directory / (fixture.name() + ".png"), fixture.png());
    }
    writeFile(directory / "TileSheet.png", pngBytes(makeTileSheet().get()));
    for (const ImageFileCase& c : damagedAndOddPngs()) {
        writeFile(directory / (c.name + ".png"), c.bytes);
    }
    return 0;
}
