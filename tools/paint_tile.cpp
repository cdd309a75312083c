// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// Paints a PNG from a text pixel map: a palette of characters and RRGGBB
// colours, then rows of those characters, one per pixel.
//
//   paint_tile [--size PIXELS] SOURCE.tile OUTPUT.png
//
// With --size, a square map is painted PIXELS wide and high by
// nearest-neighbour scaling, the way the program's icons are made: each
// painted pixel takes the colour of the map pixel under its centre.
//
// Lines starting with '#' are comments. The file has a "palette" section
// ("<char> <RRGGBB> [words]") followed by a "pixels" section whose rows must
// all be the same length.

#include <SDL.h>
#include <SDL_image.h>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct PixelMap {
    std::map<char, SDL_Color> palette;
    std::vector<std::string> rows;
};

bool readPixelMap(const char* path, PixelMap& map, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = std::string("cannot open ") + path;
        return false;
    }
    enum class Section { None, Palette, Pixels } section = Section::None;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line == "palette") {
            section = Section::Palette;
        } else if (line == "pixels") {
            section = Section::Pixels;
        } else if (section == Section::Palette) {
            std::istringstream entry(line);
            std::string key;
            std::string hex;
            entry >> key >> hex;
            if (key.size() != 1 || hex.size() != 6 ||
                hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
                error = "line " + std::to_string(lineNumber) + ": expected '<char> <RRGGBB>'";
                return false;
            }
            const unsigned long rgb = std::stoul(hex, nullptr, 16);
            map.palette[key[0]] = SDL_Color{static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                                            static_cast<Uint8>(rgb), 255};
        } else if (section == Section::Pixels) {
            if (!map.rows.empty() && line.size() != map.rows.front().size()) {
                error = "line " + std::to_string(lineNumber) + ": row length differs from the first row";
                return false;
            }
            for (char c : line) {
                if (map.palette.count(c) == 0) {
                    error = "line " + std::to_string(lineNumber) + ": '" + c + "' is not in the palette";
                    return false;
                }
            }
            map.rows.push_back(line);
        } else {
            error = "line " + std::to_string(lineNumber) + ": text before the palette";
            return false;
        }
    }
    if (map.rows.empty()) {
        error = "no pixel rows";
        return false;
    }
    return true;
}

// The painted size from a --size argument: 1 to 4096 pixels, or 0 if the
// text is no such number.
int paintedSize(const std::string& text)
{
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    const int size = std::stoi(text);
    return size <= 4096 ? size : 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    int size = 0;
    if (argc == 5 && std::string(argv[1]) == "--size") {
        size = paintedSize(argv[2]);
        if (size == 0) {
            std::fprintf(stderr, "paint_tile: --size takes a number of pixels from 1 to 4096, not '%s'\n", argv[2]);
            return 2;
        }
        argv += 2;
        argc -= 2;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: paint_tile [--size PIXELS] SOURCE.tile OUTPUT.png\n");
        return 2;
    }
    PixelMap map;
    std::string error;
    if (!readPixelMap(argv[1], map, error)) {
        std::fprintf(stderr, "paint_tile: %s: %s\n", argv[1], error.c_str());
        return 1;
    }

    const int mapWidth = static_cast<int>(map.rows.front().size());
    const int mapHeight = static_cast<int>(map.rows.size());
    if (size != 0 && mapWidth != mapHeight) {
        std::fprintf(stderr, "paint_tile: %s: --size paints square maps only, this one is %dx%d\n", argv[1], mapWidth,
                     mapHeight);
        return 1;
    }
    const int width = size != 0 ? size : mapWidth;
    const int height = size != 0 ? size : mapHeight;
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormat(0, width, height, 24, SDL_PIXELFORMAT_RGB24);
    if (image == nullptr) {
        std::fprintf(stderr, "paint_tile: %s\n", SDL_GetError());
        return 1;
    }
    for (int y = 0; y < height; ++y) {
        Uint8* row = static_cast<Uint8*>(image->pixels) + std::ptrdiff_t{y} * image->pitch;
        // The map pixel under the centre of painted pixel (x, y).
        const int mapY = (2 * y + 1) * mapHeight / (2 * height);
        for (int x = 0; x < width; ++x) {
            const int mapX = (2 * x + 1) * mapWidth / (2 * width);
            const SDL_Color colour = map.palette[map.rows[mapY][mapX]];
            row[3 * x + 0] = colour.r;
            row[3 * x + 1] = colour.g;
            row[3 * x + 2] = colour.b;
        }
    }
    const int saved = IMG_SavePNG(image, argv[2]);
    if (saved != 0) {
        std::fprintf(stderr, "paint_tile: %s: %s\n", argv[2], SDL_GetError());
    }
    SDL_FreeSurface(image);
    return saved == 0 ? 0 : 1;
}
