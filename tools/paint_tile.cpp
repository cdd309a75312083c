// Paints a PNG from a text pixel map: a palette of characters and RRGGBB
// colours, then rows of those characters, one per pixel.
//
//   paint_tile SOURCE.tile OUTPUT.png
//
// Lines starting with '#' are comments. The file has a "palette" section
// ("<char> <RRGGBB> [words]") followed by a "pixels" section whose rows must
// all be the same length.

#include <SDL.h>
#include <SDL_image.h>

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

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: paint_tile SOURCE.tile OUTPUT.png\n");
        return 2;
    }
    PixelMap map;
    std::string error;
    if (!readPixelMap(argv[1], map, error)) {
        std::fprintf(stderr, "paint_tile: %s: %s\n", argv[1], error.c_str());
        return 1;
    }

    const int width = static_cast<int>(map.rows.front().size());
    const int height = static_cast<int>(map.rows.size());
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormat(0, width, height, 24, SDL_PIXELFORMAT_RGB24);
    if (image == nullptr) {
        std::fprintf(stderr, "paint_tile: %s\n", SDL_GetError());
        return 1;
    }
    for (int y = 0; y < height; ++y) {
        Uint8* row = static_cast<Uint8*>(image->pixels) + y * image->pitch;
        for (int x = 0; x < width; ++x) {
            const SDL_Color colour = map.palette[map.rows[y][x]];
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
