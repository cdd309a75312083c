// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

// The structure of a PNG file, checked byte by byte with no decoder and no
// SDL: the bytes of a whole file in, and out either the PNG that a decoder
// may be given or the reason the file is refused.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest image, in pixels per side, that the caller will decode.
struct PngLimits {
    std::uint32_t maxWidth;
    std::uint32_t maxHeight;
};

// What the header chunk of a PNG file says: its size, bit depth, colour
// type and methods.
struct PngHeader {
    std::uint32_t width;
    std::uint32_t height;
    std::uint8_t bitDepth;
    std::uint8_t colourType;
    std::uint8_t compression;
    std::uint8_t filter;
    std::uint8_t interlace;
};

constexpr std::uint8_t kPngGrey = 0;
constexpr std::uint8_t kPngRgb = 2;
constexpr std::uint8_t kPngPalette = 3;
constexpr std::uint8_t kPngGreyAlpha = 4;
constexpr std::uint8_t kPngRgba = 6;

// The transparent colour of a 16-bit RGB image, by the high byte of each
// sample of its tRNS chunk.
struct PngTransparentColour {
    bool present;
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

// The verdict on a file. When it is accepted, `stream` is the PNG for the
// decoder: the signature, the header, the palette of a palette image, the
// tRNS chunk of an image without an alpha channel, the non-empty image data
// chunks (cut where the zlib stream ends) and the end chunk. When it is
// refused, `reason` is what follows the file's name in the one line that
// says why ("is not a PNG image", "is damaged: ...").
struct PngVerdict {
    std::string reason;
    std::vector<std::uint8_t> stream;
    PngHeader header;
    PngTransparentColour transparent;

    [[nodiscard]] bool accepted() const { return reason.empty(); }
};

// The bytes at the start of a PNG file that tell whether it is one and the
// size it claims: its signature, and its header chunk up to its CRC.
constexpr std::size_t kPngStartSize = 8 + 8 + 13;

// The verdict on the start of a file alone, its first `size` bytes (all of
// them when the file is shorter than kPngStartSize): refused when it is no
// PNG or claims more than the limits, otherwise accepted with its header
// and no stream. A reader can so refuse a huge file without reading it.
PngVerdict checkPngStart(const std::uint8_t* bytes, std::size_t size, PngLimits limits);

// Checks the `size` bytes of a whole PNG file: its signature and header,
// the size the header claims against the limits, every chunk up to the end
// chunk with its CRC, and the image data inflated with zlib to exactly the
// rows that the header lays out, its Adler-32 and each row's filter type.
PngVerdict checkPngFile(const std::uint8_t* bytes, std::size_t size, PngLimits limits);
