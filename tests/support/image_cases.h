// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

#include <ostream>
#include <string>
#include <vector>

// The table of damaged and odd PNG files, one expected outcome each: the
// reader's tests read it, and tools/write_image_cases writes it out for the
// tests of the Windows package under Wine and of the web page, so that
// every build is held to the same cases.
struct ImageFileCase {
    std::string name;
    std::string bytes;
    // What follows "<path> is damaged: " in the one line of a refused file;
    // empty for a file that is drawn exactly as tileOfTheCases() is.
    std::string reason;
};

std::vector<ImageFileCase> damagedAndOddPngs();
void PrintTo(const ImageFileCase& c, std::ostream* out);

// The opaque 24 by 24 tile that the cases are made from, well-formed.
std::string tileOfTheCases();
