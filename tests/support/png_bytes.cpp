// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "png_bytes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

namespace {

// Encodes PNG files by hand, both well-formed and damaged, and knows the pixels they hold without
// a decoder. levelAt is the one source of the pattern: PngFixture::png turns its levels into
// samples, rows, a zlib stream and chunks, while level, eightBits, paletteEntry and keyedAt give
// tests the same pattern as expected values, so a change there moves both sides together. Each
// chunk made whole goes through appendChunk, which adds its length and checksum. The functions
// that damage a file work on finished bytes and leave the old checksums in place.
void appendBigEndian(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xff));
    }
}

void appendChunk(std::string& out, const char* type, const std::string& data)
{
    // The length counts the data alone, while the checksum covers type and data together; this is
    // why the two are joined first.
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    // Takes exactly four characters, so type must point to at least that many.
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    appendBigEndian(out, static_cast<std::uint32_t>(
                             crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

}  // namespace

std::string pngClaimingSize(std::uint32_t width, std::uint32_t height)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    // The length is given because the bytes contain zeros, at which a plain C string would end
    // after two. With the two sizes before it this makes the 13 bytes of a header.
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", std::string("\x78\x9c\x63\x60\x00\x00\x00\x02\x00\x01", 10));
    appendChunk(png, "IEND", "");
    return png;
}

std::string pngOfChunks(const std::vector<PngChunk>& chunks)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    for (const PngChunk& chunk : chunks) {
        // Chunks are written as they come, with no check of order, number or content, so a caller
        // can also build files that break the format.
        appendChunk(png, chunk.type.c_str(), chunk.data);
    }
    return png;
}

std::string zlibStored(const std::string& bytes)
{
    std::string out("\x78\x01", 2);
    size_t at = 0;
    // The body runs once even for empty input, since the stream needs a final block; that block
    // then has length 0.
    do {
        // A stored block holds its length in 16 bits, so longer input is split: 70000 bytes become
        // blocks of 65535 and 4465, and only the second is marked as last.
        const size_t length = std::min<size_t>(bytes.size() - at, 65535);
        const bool last = at + length == bytes.size();
        out.push_back(last ? 1 : 0);
        // The length goes low byte first, unlike the numbers of PNG itself, and is followed by its
        // complement: a length of 5 gives 05 00 FA FF.
        out.push_back(static_cast<char>(length & 0xff));
        out.push_back(static_cast<char>(length >> 8));
        out.push_back(static_cast<char>(~length & 0xff));
        out.push_back(static_cast<char>((~length >> 8) & 0xff));
        out.append(bytes, at, length);
        at += length;
    } while (at < bytes.size());
    // The Adler-32 checksum of the uncompressed bytes, which ends a zlib stream, high byte first.
    // For the single byte 97 both sums are 98, giving 00 62 00 62; for no bytes it is 1. The
    // remainder at each step keeps both sums below 65536, so they fit the halves of the result.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    // The bytes are read as unsigned, as a signed char from 0x80 up would be added as a negative
    // number.
    for (unsigned char c : bytes) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    appendBigEndian(out, b << 16 | a);
    return out;
}

std::string pngChunk(const char* type, const std::string& data)
{
    std::string chunk;
    appendChunk(chunk, type, data);
    return chunk;
}

std::string withCorruptImageData(std::string png)
{
    // Finds the first image data chunk and steps over its type. The caller must pass a PNG that
    // has one, with at least three bytes of data.
    const size_t data = png.find("IDAT") + 4;
    // The offset of 2 passes the zlib header and lands in the compressed data. XOR with a value
    // other than 0 always changes the byte, and the chunk's checksum is left as it was.
    png[data + 2] = static_cast<char>(png[data + 2] ^ 0x5a);
    return png;
}

std::string pngTheDecoderRefuses()
{
    std::string header;
    appendBigEndian(header, 2);
    appendBigEndian(header, 2);
    header += std::string("\x08\x03\x00\x00\x00", 5);  // 8-bit palette, no interlace
    // The image data itself fits the header: two rows, each a filter byte and two indices, make
    // the six zero bytes.
    return pngOfChunks({{"IHDR", header},
                        {"PLTE", "\x10\x20\x30\x40"},
                        {"IDAT", zlibStored(std::string("\0\0\0\0\0\0", 6))},
                        {"IEND", ""}});
}

std::string withChunkLength(std::string png, const char* type, int occurrence, std::uint32_t length)
{
    // Starting at 4 also ensures that the four length bytes before a match lie within the string.
    size_t at = png.find(type, 4);  // a type follows a length
    // An occurrence of 0 skips the loop and keeps the first match; 1 moves on once, to the second.
    for (int seen = 0; seen < occurrence && at != std::string::npos; ++seen) {
        at = png.find(type, at + 1);
    }
    if (at == std::string::npos) {
        ADD_FAILURE() << "no chunk " << type << " number " << occurrence;
        return png;
    }
    // Overwrites the length field alone, high byte first, so 258 becomes 00 00 01 02. Data and
    // checksum stay, and the file keeps its size.
    for (int i = 0; i < 4; ++i) {
        png[at - 4 + i] = static_cast<char>((length >> (24 - 8 * i)) & 0xff);
    }
    return png;
}

std::string pngHeaderThenChunkClaiming(const std::string& png, const std::string& type, std::uint32_t length)
{
    // The signature takes 8 bytes and the header chunk 25: length 4, type 4, data 13 and checksum
    // 4.
    std::string damaged = png.substr(0, 8 + 25);
    appendBigEndian(damaged, length);
    // The file stops after the filler, with neither a checksum nor an end chunk.
    return damaged + type + std::string(16, 'x');
}

namespace {

int channelsOf(PngColour colour)
{
    switch (colour) {
    case PngColour::Grey:
    case PngColour::Palette:
        return 1;
    case PngColour::GreyAlpha:
        return 2;
    case PngColour::Rgb:
        return 3;
    case PngColour::Rgba:
        return 4;
    }
    return 1;
}

// The pattern of the fixtures: a level for each pixel and channel, from 0
// to the largest the bit depth holds (for 16 bits, the high byte's). Every
// level comes up, in several places.
std::uint32_t levelAt(const PngFixture& image, int x, int y, int channel)
{
    // At 16 bits the level is only the high byte, so there are 256 levels and not 65536.
    const std::uint32_t levels = image.bitDepth == 16 ? 256u : 1u << image.bitDepth;
    // For pixel (2, 1) and channel 1 the sum is 2 + 3 + 5 + 2 = 12, which is level 12 at 8 bits
    // and level 0 at 2 bits.
    return static_cast<std::uint32_t>(x + 3 * y + 5 * channel + x * y) % levels;
}

// A 16-bit sample: the level in its high byte, and in its low byte the
// level with one bit changed, so that a decoder that keeps the wrong byte
// is seen, while one that rounds gives the same as one that keeps the high
// byte.
std::uint32_t sampleOf(const PngFixture& image, std::uint32_t level)
{
    // Level 0x41 gives the sample 0x4161.
    return image.bitDepth == 16 ? level << 8 | (level ^ 0x20) : level;
}

std::uint8_t eightBitsOf(const PngFixture& image, std::uint32_t level)
{
    if (image.bitDepth >= 8) {
        return static_cast<std::uint8_t>(level);
    }
    // The largest level is 1, 3 or 15 here, and each divides 255, so the division is exact: level
    // 2 of 2 bits gives 170, level 7 of 4 bits gives 119.
    return static_cast<std::uint8_t>(level * 255 / ((1u << image.bitDepth) - 1));
}

int paletteSize(const PngFixture& image)
{
    return 1 << std::min(image.bitDepth, 8);
}

PngRgba paletteColour(int index)
{
    // The casts wrap on purpose: entry 7 has red 270, stored as 14. The factors are odd, so within
    // 256 entries no value of a channel comes twice and a wrong index shows as a wrong colour.
    return PngRgba{static_cast<std::uint8_t>(index * 37 + 11), static_cast<std::uint8_t>(index * 91 + 3),
                   static_cast<std::uint8_t>(index * 53 + 7), 255};
}

// A palette's transparency: with a key, entry 1 alone is clear; translucent
// entries cover half the palette (the rest stays opaque, as a short tRNS
// chunk leaves it), from clear upward.
int transparencyEntries(const PngFixture& image)
{
    // A key writes an alpha for each entry, while translucency writes the first half: 1 entry at 1
    // bit, 8 at 4 bits, 128 at 8 bits.
    return image.transparency == PngTransparency::Key ? paletteSize(image) : std::max(1, paletteSize(image) / 2);
}

std::uint8_t paletteAlpha(const PngFixture& image, int index)
{
    if (image.transparency == PngTransparency::None || index >= transparencyEntries(image)) {
        return 255;
    }
    if (image.transparency == PngTransparency::Key) {
        return index == 1 ? 0 : 255;
    }
    // Wraps after the fourth entry: 0, 85, 170, 255, then 84, 169, 254, 83. The first entry is
    // always clear.
    return static_cast<std::uint8_t>(index * 85);
}

// The transparent grey or colour is that of pixel (1, 0).
bool isKeyed(const PngFixture& image, int x, int y)
{
    // A palette has no key colour; its transparency goes by entry, through paletteAlpha.
    if (image.transparency != PngTransparency::Key || image.colour == PngColour::Palette) {
        return false;
    }
    // Every channel must match. Comparing levels is as good as comparing samples, since sampleOf
    // gives each level a sample of its own.
    for (int channel = 0; channel < channelsOf(image.colour); ++channel) {
        if (levelAt(image, x, y, channel) != levelAt(image, 1, 0, channel)) {
            return false;
        }
    }
    return true;
}

void appendSample(std::string& row, const PngFixture& image, int& bit, std::uint32_t sample)
{
    if (image.bitDepth == 16) {
        row.push_back(static_cast<char>(sample >> 8));
        row.push_back(static_cast<char>(sample & 0xff));
    } else if (image.bitDepth == 8) {
        row.push_back(static_cast<char>(sample));
    } else {
        // bit counts the bits packed into this row so far. A new byte starts at each multiple of
        // 8, which also keeps the first sample out of the filter byte already in the row.
        if (bit % 8 == 0) {
            row.push_back(0);
        }
        // The leftmost pixel takes the highest bits: at 2 bits the second pixel is shifted by 8 -
        // 2 - 2 = 4. A row of 7 such pixels fills 14 bits, so its last byte ends in two zero bits.
        row.back() = static_cast<char>(row.back() | sample << (8 - image.bitDepth - bit % 8));
        bit += image.bitDepth;
    }
}

// The rows of filter type 0 for the pixels from (x0, y0), every dx-th of a
// row and every dy-th row: the whole image, or one pass of Adam7.
std::string filteredRows(const PngFixture& image, int x0, int y0, int dx, int dy)
{
    std::string rows;
    for (int y = y0; y < image.height; y += dy) {
        // A pass without columns must add nothing, not even filter bytes: in an image 4 wide, the
        // pass that starts at column 4 is empty. A pass that starts below the image ends by the
        // loop condition.
        if (x0 >= image.width) {
            break;
        }
        std::string row(1, '\0');
        int bit = 0;
        for (int x = x0; x < image.width; x += dx) {
            for (int channel = 0; channel < channelsOf(image.colour); ++channel) {
                appendSample(row, image, bit, sampleOf(image, levelAt(image, x, y, channel)));
            }
        }
        rows += row;
    }
    return rows;
}

std::string bigEndian16(std::uint32_t value)
{
    return {static_cast<char>((value >> 8) & 0xff), static_cast<char>(value & 0xff)};
}

}  // namespace

int PngFixture::channels() const
{
    return channelsOf(colour);
}

std::uint32_t PngFixture::level(int x, int y, int channel) const
{
    return levelAt(*this, x, y, channel);
}

std::uint8_t PngFixture::eightBits(std::uint32_t ofLevel) const
{
    return eightBitsOf(*this, ofLevel);
}

PngRgba PngFixture::paletteEntry(int index) const
{
    PngRgba entry = paletteColour(index);
    entry.a = paletteAlpha(*this, index);
    return entry;
}

bool PngFixture::keyedAt(int x, int y) const
{
    return isKeyed(*this, x, y);
}

std::string PngFixture::png() const
{
    std::string header;
    appendBigEndian(header, static_cast<std::uint32_t>(width));
    appendBigEndian(header, static_cast<std::uint32_t>(height));
    header += {static_cast<char>(bitDepth), static_cast<char>(colour), 0, 0, static_cast<char>(interlaced ? 1 : 0)};
    std::vector<PngChunk> chunks{{"IHDR", header}};
    if (colourSpace == "gAMA") {
        std::string gamma;
        appendBigEndian(gamma, 45455);  // 1/2.2
        chunks.push_back({"gAMA", gamma});
    } else if (colourSpace == "sRGB") {
        chunks.push_back({"sRGB", std::string(1, '\0')});  // perceptual
    }
    if (colour == PngColour::Palette) {
        std::string entries;
        for (int i = 0; i < paletteSize(*this); ++i) {
            const PngRgba c = paletteColour(i);
            entries += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
        }
        chunks.push_back({"PLTE", entries});
    }
    if (transparency != PngTransparency::None) {
        std::string key;
        if (colour == PngColour::Palette) {
            for (int i = 0; i < transparencyEntries(*this); ++i) {
                key.push_back(static_cast<char>(paletteAlpha(*this, i)));
            }
        } else {
            for (int channel = 0; channel < channelsOf(colour); ++channel) {
                key += bigEndian16(sampleOf(*this, levelAt(*this, 1, 0, channel)));
            }
        }
        chunks.push_back({"tRNS", key});
    }

    std::string rows;
    if (interlaced) {
        static const int kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& pass : kAdam7) {
            rows += filteredRows(*this, pass[0], pass[1], pass[2], pass[3]);
        }
    } else {
        rows = filteredRows(*this, 0, 0, 1, 1);
    }
    // The image data split over two chunks, as encoders often write it:
    // the first ends after the first half of the rows' bytes (and the
    // headers of the stored blocks before them).
    const std::string data = zlibStored(rows);
    const size_t half = rows.size() / 2;
    const size_t split = 2 + 5 * (half / 65535 + 1) + half;
    chunks.push_back({"IDAT", data.substr(0, split)});
    chunks.push_back({"IDAT", data.substr(split)});
    chunks.push_back({"IEND", ""});
    return pngOfChunks(chunks);
}

std::string PngFixture::name() const
{
    // Indexed by the colour type number; the empty names fill 1 and 5, which PngColour does not
    // have.
    static const char* const kColours[] = {"Grey", "", "Rgb", "Palette", "GreyAlpha", "", "Rgba"};
    std::string name = kColours[static_cast<int>(colour)] + std::to_string(bitDepth) + "Bit";
    if (transparency == PngTransparency::Key) {
        name += colour == PngColour::Palette ? "OneClearEntry" : "TransparentKey";
    } else if (transparency == PngTransparency::Translucent) {
        name += "TranslucentEntries";
    }
    if (interlaced) {
        name += "Interlaced";
    }
    if (colourSpace == "gAMA") {
        name += "WithGamma";
    } else if (colourSpace == "sRGB") {
        name += "WithSrgb";
    }
    // Only a size other than the default is named, as in Rgba8BitInterlaced5By3.
    if (width != 24 || height != 24) {
        name += std::to_string(width) + "By" + std::to_string(height);
    }
    return name;
}

std::vector<PngFixture> everyKindOfPng()
{
    using C = PngColour;
    using T = PngTransparency;
    std::vector<PngFixture> fixtures;
    for (int depth : {1, 2, 4, 8, 16}) {
        fixtures.push_back({C::Grey, depth});
        fixtures.push_back({C::Grey, depth, T::Key});
    }
    for (int depth : {8, 16}) {
        fixtures.push_back({C::Rgb, depth});
        fixtures.push_back({C::Rgb, depth, T::Key});
        fixtures.push_back({C::GreyAlpha, depth});
        fixtures.push_back({C::Rgba, depth});
    }
    for (int depth : {1, 2, 4, 8}) {
        fixtures.push_back({C::Palette, depth});
        fixtures.push_back({C::Palette, depth, T::Key});
        fixtures.push_back({C::Palette, depth, T::Translucent});
    }
    // Interlaced, across the kinds of sample; an image of 5 by 3 leaves
    // some of the seven passes empty.
    fixtures.push_back({C::Grey, 1, T::None, true});
    fixtures.push_back({C::Grey, 16, T::Key, true});
    fixtures.push_back({C::Rgb, 8, T::None, true});
    fixtures.push_back({C::Rgb, 16, T::Key, true});
    fixtures.push_back({C::Palette, 2, T::Translucent, true});
    fixtures.push_back({C::GreyAlpha, 8, T::None, true});
    fixtures.push_back({C::Rgba, 16, T::None, true});
    fixtures.push_back({C::Rgba, 8, T::None, true, "", 5, 3});
    // Colour space chunks: the samples are drawn as they are.
    fixtures.push_back({C::Rgb, 8, T::None, false, "gAMA"});
    fixtures.push_back({C::Grey, 8, T::Key, false, "gAMA"});
    fixtures.push_back({C::Rgba, 8, T::None, false, "sRGB"});
    fixtures.push_back({C::Palette, 4, T::Translucent, false, "sRGB"});
    // Not square, or smaller than a cell of the scene.
    fixtures.push_back({C::Rgb, 8, T::None, false, "", 256, 1});
    fixtures.push_back({C::Grey, 8, T::None, false, "", 1, 256});
    fixtures.push_back({C::Palette, 4, T::Key, false, "", 32, 16});
    fixtures.push_back({C::Rgba, 8, T::None, false, "", 16, 16});
    fixtures.push_back({C::Grey, 2, T::Key, false, "", 7, 5});
    // A transparent grey, repaired on SDL2_image before 2.8, taller than
    // wide and wider than tall.
    fixtures.push_back({C::Grey, 8, T::Key, false, "", 5, 9});
    fixtures.push_back({C::Grey, 16, T::Key, false, "", 9, 4});
    fixtures.push_back({C::Rgba, 16, T::None, false, "", 1, 1});
    // Eight rows of 4096 bytes: the first image data chunk inflates to
    // exactly 16384 bytes, which fills a reader's buffer of that size, and
    // zlib can then make no progress until the second chunk comes.
    fixtures.push_back({C::Grey, 8, T::None, false, "", 4095, 8});
    return fixtures;
}

void PrintTo(const PngFixture& fixture, std::ostream* out)
{
    *out << fixture.name();
}
