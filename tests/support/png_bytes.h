// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

// PNG files made byte by byte by the tests' own encoder, with zlib and no
// SDL: chunks, damaged files, and a fixture of every colour type and bit
// depth.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// A PNG file whose header claims the given size, with one short data chunk
// and its end: the kind of small file that asks a decoder for a huge image.
std::string pngClaimingSize(std::uint32_t width, std::uint32_t height);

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
std::string withChunkLength(std::string png, const char* type, int occurrence, std::uint32_t length);

// The signature and header chunk of the PNG, then a chunk that says it
// holds `length` bytes, of which 16 follow: the kind of damaged file that
// decoders are tested with.
std::string pngHeaderThenChunkClaiming(const std::string& png, const std::string& type, std::uint32_t length);

// A colour and alpha in 8 bits a channel.
struct PngRgba {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
    std::uint8_t a;
};

// A PNG image of any colour type and bit depth that the format allows,
// written by the tests' own encoder from a pattern of samples, with the
// pixels it must give known from that pattern rather than from a decoder.
enum class PngColour : std::uint8_t { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, Rgba = 6 };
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
    // "gAMA" or "sRGB" for such a chunk before the image data. The `{}`
    // keeps GCC's -Wmissing-field-initializers quiet where a fixture leaves
    // it out.
    std::string colourSpace{};  // NOLINT(readability-redundant-member-init)
    int width = 24;
    int height = 24;

    // The PNG file.
    [[nodiscard]] std::string png() const;
    [[nodiscard]] std::string name() const;

    // The pattern the file is written from: a level for each pixel and
    // channel, from 0 to the largest the bit depth holds (for 16 bits, the
    // high byte's), as 8 bits; the colour and alpha of a palette entry; and
    // whether a pixel is the transparent grey or colour of its tRNS chunk.
    [[nodiscard]] int channels() const;
    [[nodiscard]] std::uint32_t level(int x, int y, int channel) const;
    [[nodiscard]] std::uint8_t eightBits(std::uint32_t ofLevel) const;
    [[nodiscard]] PngRgba paletteEntry(int index) const;
    [[nodiscard]] bool keyedAt(int x, int y) const;
};
void PrintTo(const PngFixture& fixture, std::ostream* out);

// Every colour type and bit depth, with and without transparency,
// interlaced, with colour space chunks, not square, smaller than a cell.
std::vector<PngFixture> everyKindOfPng();
