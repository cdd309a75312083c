// Writes the table of damaged and odd PNG files into a directory, for the
// tests of the builds that run elsewhere: <name>.png for each case, the
// well-formed tile that the drawn ones are drawn as (tile.png), and
// cases.tsv, one line a case: its name, a tab, and what follows
// "<path> is damaged: " in its one line, or "drawn".

#include <cstdio>
#include <filesystem>
#include <fstream>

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
    writeFile(directory / "tile.png", tileOfTheCases());
    std::ofstream table(directory / "cases.tsv");
    for (const ImageFileCase& c : damagedAndOddPngs()) {
        writeFile(directory / (c.name + ".png"), c.bytes);
        table << c.name << '\t' << (c.reason.empty() ? "drawn" : c.reason) << '\n';
    }
    return table.good() ? 0 : 1;
}
