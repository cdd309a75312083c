// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// The PNG file's structure, byte by byte, with no decoder and no SDL: the
// verdict on every file of the table of damaged and odd files, on a PNG of
// every kind, and on what only this unit's verdict shows (the stream given
// to the decoder, checked on its bytes, and the transparent colour).

#include "png_file.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <zlib.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/image_cases.h"
#include "support/png_bytes.h"

namespace {

constexpr PngLimits kLimits{16384, 16384};

// The verdict on the file's bytes held in memory of exactly their size, as
// the reader holds them, so that a read past their end is one past the
// memory (which the sanitizer build reports).
PngVerdict verdictOn(const std::string& file, PngLimits limits = kLimits)
{
    const std::vector<std::uint8_t> bytes(file.begin(), file.end());
    return checkPngFile(bytes.data(), bytes.size(), limits);
}

std::uint32_t bigEndian(const std::string& bytes, size_t at)
{
    const auto byte = [&](size_t i) { return std::uint32_t{static_cast<std::uint8_t>(bytes[at + i])}; };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

struct ChunkOf {
    std::string type;
    std::string data;
    bool crcRight;
};

// The chunks of a PNG, up to its end or the first that does not fit.
std::vector<ChunkOf> chunksOf(const std::string& png)
{
    std::vector<ChunkOf> chunks;
    for (size_t at = 8; at + 12 <= png.size();) {
        const size_t length = bigEndian(png, at);
        if (length > png.size() - at - 12) {
            break;
        }
        const std::string typed = png.substr(at + 4, 4 + length);
        const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
        chunks.push_back(
            {typed.substr(0, 4), typed.substr(4), static_cast<std::uint32_t>(crc) == bigEndian(png, at + 8 + length)});
        at += 12 + length;
    }
    return chunks;
}

// The data of the first run of image data chunks.
std::string imageDataOf(const std::string& png)
{
    std::string data;
    bool inRun = false;
    for (const ChunkOf& chunk : chunksOf(png)) {
        if (chunk.type == "IDAT") {
            inRun = true;
            data += chunk.data;
        } else if (inRun) {
            break;
        }
    }
    return data;
}

// What the zlib stream at the start of `data` inflates to; `exact` tells
// whether the stream ended, checksum and all, on the last byte of `data`.
std::string inflated(const std::string& data, bool& exact)
{
    z_stream stream{};
    inflateInit(&stream);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    int status = Z_OK;
    while (status == Z_OK) {
        char block[16384];
        stream.next_out = reinterpret_cast<Bytef*>(block);
        stream.avail_out = sizeof block;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(block, sizeof block - stream.avail_out);
    }
    exact = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return out;
}

// The rows that the file's own image data inflates to.
std::string rowsOf(const std::string& png)
{
    bool exact = false;
    return inflated(imageDataOf(png), exact);
}

// What is wrong with the stream for the decoder, byte by byte, or nothing:
// the signature and the file's header chunk first; every chunk's CRC right;
// a palette only in a palette image, a tRNS chunk only in an image without
// an alpha channel, no other chunk but non-empty image data chunks in one
// run, whose zlib stream ends on its last byte and inflates to `rows`; and
// the end chunk last, empty, with nothing after it.
std::string streamProblem(const std::vector<std::uint8_t>& given, const std::string& file, const std::string& rows)
{
    const std::string stream(given.begin(), given.end());
    if (stream.compare(0, 8 + 25, file, 0, 8 + 25) != 0) {
        return "it does not start with the file's signature and header";
    }
    const auto colourType = static_cast<std::uint8_t>(file[8 + 8 + 9]);
    const bool hasAlpha = colourType == kPngGreyAlpha || colourType == kPngRgba;
    const std::vector<ChunkOf> chunks = chunksOf(stream);
    size_t length = 8;
    bool imageDataSeen = false;
    for (size_t i = 0; i < chunks.size(); ++i) {
        const ChunkOf& chunk = chunks[i];
        length += 12 + chunk.data.size();
        if (!chunk.crcRight) {
            return "its chunk " + chunk.type + " number " + std::to_string(i) + " fails its CRC";
        }
        const bool last = i + 1 == chunks.size();
        if (chunk.type == "IEND") {
            if (!last || !chunk.data.empty()) {
                return "its end chunk is not last, or not empty";
            }
        } else if (last) {
            return "it does not end with an end chunk";
        } else if (chunk.type == "IHDR") {
            if (i != 0) {
                return "its header comes again";
            }
        } else if (chunk.type == "PLTE") {
            if (colourType != kPngPalette) {
                return "it has a palette, in an image of colour type " + std::to_string(colourType);
            }
        } else if (chunk.type == "tRNS") {
            if (hasAlpha) {
                return "it has a tRNS chunk, in an image with an alpha channel";
            }
        } else if (chunk.type == "IDAT") {
            if (chunk.data.empty()) {
                return "it has an empty image data chunk";
            }
            if (imageDataSeen && chunks[i - 1].type != "IDAT") {
                return "its image data chunks are not one run";
            }
            imageDataSeen = true;
        } else {
            return "it has a chunk " + chunk.type + ", which drawing does not need";
        }
    }
    if (length != stream.size()) {
        return "it holds bytes that are no chunk";
    }
    bool exact = false;
    if (inflated(imageDataOf(stream), exact) != rows) {
        return "its image data does not inflate to the file's rows";
    }
    if (!exact) {
        return "its image data does not end where its zlib stream ends";
    }
    return "";
}

// Every file of the table (tests/support/image_cases.cpp), which the
// reader's tests and the builds elsewhere (Wine, the web page) read too.
class PngCaseTest : public ::testing::TestWithParam<ImageFileCase> {};

TEST_P(PngCaseTest, IsRefusedWithItsReasonOrGivesTheTilesStream)
{
    const ImageFileCase& file = GetParam();
    const PngVerdict verdict = verdictOn(file.bytes);
    if (!file.reason.empty()) {
        EXPECT_FALSE(verdict.accepted());
        EXPECT_EQ(verdict.reason, "is damaged: " + file.reason);
        EXPECT_TRUE(verdict.stream.empty());
        return;
    }
    ASSERT_TRUE(verdict.accepted()) << verdict.reason;
    EXPECT_EQ(streamProblem(verdict.stream, file.bytes, rowsOf(tileOfTheCases())), "");
    EXPECT_FALSE(verdict.transparent.present);
}

INSTANTIATE_TEST_SUITE_P(Files, PngCaseTest, ::testing::ValuesIn(damagedAndOddPngs()),
                         [](const ::testing::TestParamInfo<ImageFileCase>& info) { return info.param.name; });

// Every colour type and bit depth, with and without transparency,
// interlaced, with colour space chunks, not square: the stream holds the
// header, the palette and the tRNS chunk the image has, and its rows.
class PngKindTest : public ::testing::TestWithParam<PngFixture> {};

TEST_P(PngKindTest, GivesItsHeaderPaletteTransparencyAndRows)
{
    const PngFixture& fixture = GetParam();
    const std::string file = fixture.png();
    const PngVerdict verdict = verdictOn(file);
    ASSERT_TRUE(verdict.accepted()) << verdict.reason;
    EXPECT_EQ(streamProblem(verdict.stream, file, rowsOf(file)), "");
    EXPECT_EQ(verdict.header.width, static_cast<std::uint32_t>(fixture.width));
    EXPECT_EQ(verdict.header.height, static_cast<std::uint32_t>(fixture.height));
    EXPECT_EQ(verdict.header.bitDepth, fixture.bitDepth);
    EXPECT_EQ(verdict.header.colourType, static_cast<std::uint8_t>(fixture.colour));
    EXPECT_EQ(verdict.header.interlace, fixture.interlaced ? 1 : 0);

    int palettes = 0;
    int transparencies = 0;
    for (const ChunkOf& chunk : chunksOf(std::string(verdict.stream.begin(), verdict.stream.end()))) {
        if (chunk.type == "PLTE") {
            ++palettes;
        } else if (chunk.type == "tRNS") {
            ++transparencies;
        }
    }
    EXPECT_EQ(palettes, fixture.colour == PngColour::Palette ? 1 : 0);
    EXPECT_EQ(transparencies, fixture.transparency == PngTransparency::None ? 0 : 1);

    const bool keyed16BitRgb = fixture.colour == PngColour::Rgb && fixture.bitDepth == 16 &&
                               fixture.transparency == PngTransparency::Key;
    EXPECT_EQ(verdict.transparent.present, keyed16BitRgb);
    if (keyed16BitRgb) {
        // The transparent colour is that of pixel (1, 0), by its high bytes.
        EXPECT_EQ(verdict.transparent.red, fixture.level(1, 0, 0));
        EXPECT_EQ(verdict.transparent.green, fixture.level(1, 0, 1));
        EXPECT_EQ(verdict.transparent.blue, fixture.level(1, 0, 2));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PngKindTest, ::testing::ValuesIn(everyKindOfPng()),
                         [](const ::testing::TestParamInfo<PngFixture>& info) { return info.param.name(); });

// The PNG with `chunk` put before its first chunk of the type.
std::string withChunkBefore(std::string png, const char* type, const std::string& chunk)
{
    return png.insert(png.find(type, 8) - 4, chunk);
}

// A tRNS chunk in an image with an alpha channel never reaches the decoder
// (stb_image refuses it in an RGBA image).
TEST(PngFileTest, GivesNoTransparencyChunkToAnImageWithAnAlphaChannel)
{
    for (const PngFixture& fixture :
         {PngFixture{PngColour::Rgba, 8}, PngFixture{PngColour::Rgba, 16}, PngFixture{PngColour::GreyAlpha, 8}}) {
        SCOPED_TRACE(fixture.name());
        const std::string file = withChunkBefore(fixture.png(), "IDAT",
                                                 pngChunk("tRNS", std::string("\0\1\0\2\0\3", 6)));
        const PngVerdict verdict = verdictOn(file);
        ASSERT_TRUE(verdict.accepted()) << verdict.reason;
        EXPECT_EQ(streamProblem(verdict.stream, file, rowsOf(file)), "");
        EXPECT_FALSE(verdict.transparent.present);
    }
}

// A 16-bit RGB image takes its transparent colour from its tRNS chunk
// alone: another chunk of six bytes before it, after it or in its place (a
// background colour, or image data of six bytes) gives none.
TEST(PngFileTest, TakesTheTransparentColourOf16BitRgbFromItsTransparencyChunkAlone)
{
    const PngFixture keyed{PngColour::Rgb, 16, PngTransparency::Key};
    const std::string key = keyed.png().substr(keyed.png().find("tRNS") + 4, 6);
    const std::string other("\x02\x22\x07\x27\x0c\x2c", 6);
    const std::string data = imageDataOf(keyed.png());
    std::string header = keyed.png().substr(8 + 8, 13);
    const PngTransparentColour keyColour{true, static_cast<std::uint8_t>(key[0]), static_cast<std::uint8_t>(key[2]),
                                         static_cast<std::uint8_t>(key[4])};
    const PngTransparentColour none{};
    const struct {
        const char* name;
        std::vector<PngChunk> chunks;
        PngTransparentColour transparent;
    } files[] = {
        {"background before",
         {{"IHDR", header}, {"bKGD", other}, {"tRNS", key}, {"IDAT", data}, {"IEND", ""}},
         keyColour},
        {"background after",
         {{"IHDR", header}, {"tRNS", key}, {"bKGD", other}, {"IDAT", data}, {"IEND", ""}},
         keyColour},
        {"background in its place", {{"IHDR", header}, {"bKGD", key}, {"IDAT", data}, {"IEND", ""}}, none},
        {"image data of six bytes after it",
         {{"IHDR", header}, {"tRNS", key}, {"IDAT", data.substr(0, 6)}, {"IDAT", data.substr(6)}, {"IEND", ""}},
         keyColour},
        {"image data of six bytes alone",
         {{"IHDR", header}, {"IDAT", data.substr(0, 6)}, {"IDAT", data.substr(6)}, {"IEND", ""}},
         none},
        {"transparency chunk of two bytes",
         {{"IHDR", header}, {"tRNS", key.substr(0, 2)}, {"IDAT", data}, {"IEND", ""}},
         none},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string bytes = pngOfChunks(file.chunks);
        const PngVerdict verdict = verdictOn(bytes);
        ASSERT_TRUE(verdict.accepted()) << verdict.reason;
        EXPECT_EQ(streamProblem(verdict.stream, bytes, rowsOf(bytes)), "");
        EXPECT_EQ(verdict.transparent.present, file.transparent.present);
        EXPECT_EQ(verdict.transparent.red, file.transparent.red);
        EXPECT_EQ(verdict.transparent.green, file.transparent.green);
        EXPECT_EQ(verdict.transparent.blue, file.transparent.blue);
    }
}

std::string withSize(std::string png, std::uint32_t width, std::uint32_t height)
{
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<char>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<char>(height >> (24 - 8 * i));
    }
    // The header's CRC made right again.
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
    for (int i = 0; i < 4; ++i) {
        png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    }
    return png;
}

// Files that are no PNG, or whose header claims more than the limits, are
// refused before their chunks are walked, in the reasons' own words (width
// before height), and so from their start alone; a size that PNG does not
// allow is refused where the limits let it through, once the header chunk
// is whole.
TEST(PngFileTest, RefusesWhatIsNoPngOrClaimsMoreThanTheLimits)
{
    const std::string tile = tileOfTheCases();
    std::string headerOfTwelve = tile;
    headerOfTwelve[11] = 12;
    const PngLimits unbounded{UINT32_MAX, UINT32_MAX};
    const struct {
        const char* name;
        std::string bytes;
        PngLimits limits;
        std::string reason;
    } files[] = {
        {"no bytes", "", kLimits, "is not a PNG image"},
        {"text", "not an image\n", kLimits, "is not a PNG image"},
        {"signature alone", tile.substr(0, 8), kLimits, "is not a PNG image"},
        {"header cut by a byte", tile.substr(0, 28), kLimits, "is not a PNG image"},
        {"header of twelve bytes", headerOfTwelve, kLimits, "is not a PNG image"},
        {"signature changed", "\x89PNG\r\n\x1a\r" + tile.substr(8), kLimits, "is not a PNG image"},
        {"wider than the limit", tile, PngLimits{23, 24},
         "claims 24 by 24 pixels, more than a texture can hold (23 by 24)"},
        {"higher than the limit", tile, PngLimits{24, 23},
         "claims 24 by 24 pixels, more than a texture can hold (24 by 23)"},
        {"huge", withSize(tile, 60000, 70000), kLimits,
         "claims 60000 by 70000 pixels, more than a texture can hold (16384 by 16384)"},
        {"at the limits", tile, PngLimits{24, 24}, ""},
        {"wider than PNG allows", withSize(tile, 0x80000000u, 24), unbounded,
         "is damaged: its chunk IHDR gives a size of 2147483648 by 24 pixels"},
        {"higher than PNG allows", withSize(tile, 24, 0x80000000u), unbounded,
         "is damaged: its chunk IHDR gives a size of 24 by 2147483648 pixels"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const PngVerdict verdict = verdictOn(file.bytes, file.limits);
        EXPECT_EQ(verdict.reason, file.reason);
        EXPECT_EQ(verdict.stream.empty(), !file.reason.empty());

        const std::string start = file.bytes.substr(0, kPngStartSize);
        const PngVerdict onItsStart = checkPngStart(reinterpret_cast<const std::uint8_t*>(start.data()), start.size(),
                                                    file.limits);
        const bool refusedByItsStart = file.reason.rfind("is damaged: ", 0) != 0;
        EXPECT_EQ(onItsStart.reason, refusedByItsStart ? file.reason : "");
        EXPECT_TRUE(onItsStart.stream.empty());
        if (onItsStart.accepted()) {
            EXPECT_EQ(onItsStart.header.width, bigEndian(file.bytes, 16));
            EXPECT_EQ(onItsStart.header.height, bigEndian(file.bytes, 20));
        }
    }
}

// A file far larger than memory whose bytes after its image data are never
// read takes no memory for them: its verdict is the tile's own. The walk
// ends at its end chunk, and at a chunk after its image data that claims
// more than a chunk may hold, however much of the file follows. (The
// file's bytes are mapped without being backed, as a sparse file's would
// be.)
TEST(PngFileTest, TakesNoMemoryForTheBytesAfterTheImageDataOfAHugeFile)
{
    constexpr std::size_t kFileSize = std::size_t{1} << 40;
    const std::string tile = tileOfTheCases();
    const std::string imageData = tile.substr(0, tile.size() - 12);  // without its end chunk
    const struct {
        const char* name;
        std::string start;
    } files[] = {
        {"the tile", tile},
        {"a chunk claiming 2^31 bytes after the image data", imageData + std::string("\x80\0\0\0tEXt", 8)},
        {"a chunk claiming 2^32 - 1 bytes after the image data", imageData + std::string("\xff\xff\xff\xfftEXt", 8)},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        void* const mapped = mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE,
                                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mapped == MAP_FAILED) {
            GTEST_SKIP() << "no terabyte of address space to map here";
        }
        std::memcpy(mapped, file.start.data(), file.start.size());
        const PngVerdict huge = checkPngFile(static_cast<const std::uint8_t*>(mapped), kFileSize, kLimits);
        munmap(mapped, kFileSize);
        ASSERT_TRUE(huge.accepted()) << huge.reason;
        EXPECT_EQ(huge.stream, verdictOn(tile).stream);
    }
}

}  // namespace
