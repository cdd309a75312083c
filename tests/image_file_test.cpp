// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// The image file reader: a PNG file in, a surface or the reason out. Every
// well-formed PNG gives the colours and the alpha it was written with; a
// damaged file (chunks that run past its end, a wrong checksum, image data
// that inflates to more or less than its rows) is refused before it is
// decoded.

#include "image_file.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes/silent_decoder.h"
#include "game_window.h"
#include "support/image_cases.h"
#include "support/images.h"
#include "support/scratch_dir.h"
#include "support/sdl_error.h"
#include "support/written_output.h"

namespace {

constexpr ImageLimits kLimits{16384, 16384};

class ImageFileReaderTest : public ::testing::Test {
protected:
    // Reads the file at `path`, keeping what was written to standard error
    // meanwhile: a decoder that reads past the end of a file warns there.
    SurfacePtr read(const std::string& path)
    {
        testing::internal::CaptureStderr();
        SurfacePtr image(readImageFile(path.c_str(), kLimits));
        reason = SDL_GetError();
        errors = testing::internal::GetCapturedStderr();
        return image;
    }

    ScratchDir scratch;
    WorkingDirectory inScratch{scratch.path()};
    std::string reason;
    std::string errors;
};

class WellFormedPngTest : public ImageFileReaderTest, public ::testing::WithParamInterface<PngFixture> {};

// Colour and alpha of every pixel: over the black background of the window
// a swapped grey and alpha can look right while the texture is wrong.
TEST_P(WellFormedPngTest, GivesTheColourAndAlphaOfEveryPixelItWasWrittenWith)
{
    writeFile(scratch.path() / "image.png", GetParam().png());
    const SurfacePtr image = read("image.png");
    ASSERT_TRUE(image) << reason;
    EXPECT_TRUE(sameColourAndAlpha(image.get(), pixelsOf(GetParam()).get()));
    EXPECT_EQ(errors, "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, WellFormedPngTest, ::testing::ValuesIn(everyKindOfPng()),
                         [](const ::testing::TestParamInfo<PngFixture>& info) { return info.param.name(); });

// The tile that damaged files are made from.
std::string opaqueTilePng()
{
    return tileOfTheCases();
}

// The signature and header of the tile, then a chunk that says it holds
// `length` bytes, of which 16 follow: the kind of file that decoders are
// tested with.
std::string headerThenChunkClaiming(const std::string& type, Uint32 length)
{
    return pngHeaderThenChunkClaiming(opaqueTilePng(), type, length);
}

std::vector<ImageFileCase> casesThat(bool refused)
{
    std::vector<ImageFileCase> cases;
    for (ImageFileCase& c : damagedAndOddPngs()) {
        if (c.reason.empty() != refused) {
            cases.push_back(std::move(c));
        }
    }
    return cases;
}

class DamagedPngTest : public ImageFileReaderTest, public ::testing::WithParamInterface<ImageFileCase> {};

// Refused with its one reason before the decoder sees it: the decoder would
// read past the end of the file, where it warns without end, allocates a
// gigabyte or waits for data that is not there; inflate a bomb; or draw,
// or refuse, what another decoder does not.
TEST_P(DamagedPngTest, IsRefusedBeforeDecodingWithTheReason)
{
    writeFile(scratch.path() / "damaged.png", GetParam().bytes);
    const SurfacePtr image = read("damaged.png");
    EXPECT_FALSE(image);
    EXPECT_EQ(reason, "damaged.png is damaged: " + GetParam().reason);
    EXPECT_EQ(errors, "") << "the decoder ran";
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedPngTest, ::testing::ValuesIn(casesThat(true)),
                         [](const ::testing::TestParamInfo<ImageFileCase>& info) { return info.param.name; });

class OddPngTest : public ImageFileReaderTest, public ::testing::WithParamInterface<ImageFileCase> {};

// What comes after the image data is not the image's, and such files have
// always been drawn: they still are, exactly, as are files whose image data
// has empty chunks or bytes after its zlib stream, and files with chunks
// that drawing does not need.
TEST_P(OddPngTest, IsDrawnExactlyAsTheWellFormedTile)
{
    writeFile(scratch.path() / "odd.png", GetParam().bytes);
    const SurfacePtr image = read("odd.png");
    ASSERT_TRUE(image) << reason;
    EXPECT_TRUE(sameColourAndAlpha(image.get(), pixelsOf(PngFixture{PngColour::Rgb, 8}).get()));
    EXPECT_EQ(errors, "");
}

INSTANTIATE_TEST_SUITE_P(Files, OddPngTest, ::testing::ValuesIn(casesThat(false)),
                         [](const ::testing::TestParamInfo<ImageFileCase>& info) { return info.param.name; });

// The PNG with `chunk` put before its first chunk of the type.
std::string withChunkBefore(std::string png, const char* type, const std::string& chunk)
{
    return png.insert(png.find(type, 8) - 4, chunk);
}

// A 16-bit RGB image keys its transparent colour by its tRNS chunk alone:
// another chunk of six bytes (a background colour), before it or in its
// place, keys nothing.
TEST_F(ImageFileReaderTest, OnlyTheTransparencyChunkKeysA16BitColour)
{
    const PngFixture keyed{PngColour::Rgb, 16, PngTransparency::Key};
    const PngFixture opaque{PngColour::Rgb, 16};
    // The colour of pixel (2, 0), which the image holds and which is not
    // its transparent colour.
    const std::string background("\x02\x22\x07\x27\x0c\x2c", 6);
    std::string inPlace = keyed.png();
    const size_t transparency = inPlace.find("tRNS");
    inPlace.replace(transparency - 4, 12 + 6, pngChunk("bKGD", inPlace.substr(transparency + 4, 6)));
    const struct {
        const char* name;
        std::string bytes;
        const PngFixture& drawnAs;
    } files[] = {
        {"background before", withChunkBefore(keyed.png(), "tRNS", pngChunk("bKGD", background)), keyed},
        {"background after", withChunkBefore(keyed.png(), "IDAT", pngChunk("bKGD", background)), keyed},
        {"background in its place", inPlace, opaque},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        writeFile(scratch.path() / "image.png", file.bytes);
        const SurfacePtr image = read("image.png");
        ASSERT_TRUE(image) << reason;
        EXPECT_TRUE(sameColourAndAlpha(image.get(), pixelsOf(file.drawnAs).get()));
    }
}

// readImage reads from the source's first byte, wherever the source stands.
TEST_F(ImageFileReaderTest, ReadsASourceFromItsFirstByteWhereverItStands)
{
    const std::string png = opaqueTilePng();
    for (const Sint64 at : {Sint64{1}, Sint64{33}, static_cast<Sint64>(png.size())}) {
        SCOPED_TRACE(at);
        SDL_RWops* source = SDL_RWFromConstMem(png.data(), static_cast<int>(png.size()));
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(SDL_RWseek(source, at, RW_SEEK_SET), at);
        const SurfacePtr image(readImage(source, "tile.png", kLimits));
        SDL_RWclose(source);
        ASSERT_TRUE(image) << SDL_GetError();
        EXPECT_TRUE(sameColourAndAlpha(image.get(), pixelsOf(PngFixture{PngColour::Rgb, 8}).get()));
    }
}

// A source far larger than memory. Whose start is a well-formed tile's,
// the reader refuses it with its reason rather than ending the program
// when the memory to hold it cannot be had; whose header claims more than
// the limits, it refuses for that claim before it reads the rest.
TEST_F(ImageFileReaderTest, RefusesAHugeFileWithItsReason)
{
    struct HugeFile {
        std::string start;
        Sint64 at;
    };
    constexpr Sint64 kClaimedSize = Sint64{1} << 62;
    const struct {
        const char* name;
        std::string start;
        std::string reason;
    } files[] = {
        {"a tile", opaqueTilePng(),
         "huge.png is too large to be read: its " + std::to_string(kClaimedSize) + " bytes do not fit in memory"},
        {"a header claiming 60000 by 70000 pixels", pngClaimingSize(60000, 70000),
         "huge.png claims 60000 by 70000 pixels, more than a texture can hold (16384 by 16384)"},
    };
    for (const auto& given : files) {
        SCOPED_TRACE(given.name);
        HugeFile file{given.start, 0};
        SDL_RWops* source = SDL_AllocRW();
        ASSERT_NE(source, nullptr);
        source->hidden.unknown.data1 = &file;
        source->size = [](SDL_RWops*) { return kClaimedSize; };
        source->seek = [](SDL_RWops* rw, Sint64 offset, int whence) {
            auto* huge = static_cast<HugeFile*>(rw->hidden.unknown.data1);
            if (whence == RW_SEEK_SET) {
                huge->at = offset;
            } else if (whence == RW_SEEK_CUR) {
                huge->at += offset;
            } else {
                huge->at = kClaimedSize + offset;
            }
            return huge->at;
        };
        source->read = [](SDL_RWops* rw, void* to, size_t size, size_t count) {
            auto* huge = static_cast<HugeFile*>(rw->hidden.unknown.data1);
            const size_t wanted = size * count;
            for (size_t i = 0; i < wanted; ++i, ++huge->at) {
                static_cast<char*>(to)[i] = huge->at < static_cast<Sint64>(huge->start.size()) ? huge->start[huge->at]
                                                                                               : '\0';
            }
            return count;
        };
        source->close = [](SDL_RWops* rw) {
            SDL_FreeRW(rw);
            return 0;
        };

        const SurfacePtr image(readImage(source, "huge.png", kLimits));
        SDL_RWclose(source);
        EXPECT_FALSE(image);
        EXPECT_EQ(std::string(SDL_GetError()), given.reason);
    }
}

// Inputs that the fuzzer found to hang or exhaust the decoder when the
// chunks were not walked (tests/fuzz/found/): each is refused as damaged.
TEST_F(ImageFileReaderTest, FilesTheFuzzerFoundAreRefusedAsDamaged)
{
    const std::filesystem::path found = std::filesystem::path(TILEBLOOM_SOURCE_DIR) / "tests/fuzz/found";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(found)) {
        // Each input's licence sits beside it in a .license file.
        if (entry.path().extension() != ".png") {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        const std::string path = entry.path().string();
        EXPECT_FALSE(read(path));
        EXPECT_EQ(reason.rfind(path + " is damaged: ", 0), 0u) << reason;
        EXPECT_EQ(errors, "");
    }
    EXPECT_GT(files, 0);
}

// The file is opened once for its checks and its decoding: a file put in
// its place between the two cannot slip past the checks.
TEST_F(ImageFileReaderTest, OpensTheFileOnceWhetherItLoadsOrNot)
{
    const struct {
        const char* name;
        std::string bytes;
        bool loads;
    } files[] = {
        {"tile.png", pngBytes(makeTileSheet().get()), true},
        {"text.png", "not an image\n", false},
        {"huge.png", pngClaimingSize(60000, 60000), false},
        {"damaged.png", headerThenChunkClaiming("tEXt", 1000), false},
    };

    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        writeFile(scratch.path() / file.name, file.bytes);
        const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watcher, 0);
        // Closes are watched too: inotify folds an event into an identical one
        // before it that has not been read, so two opens in a row count once.
        ASSERT_GE(inotify_add_watch(watcher, file.name, IN_OPEN | IN_CLOSE), 0);

        EXPECT_EQ(read(file.name) != nullptr, file.loads);

        int opens = 0;
        alignas(inotify_event) char events[4096];
        for (ssize_t got; (got = ::read(watcher, events, sizeof events)) > 0;) {
            for (char* at = events; at < events + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if ((event->mask & IN_OPEN) != 0) {
                    ++opens;
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
        close(watcher);
        EXPECT_EQ(opens, 1);
    }
}

// The line of a failed load carries that load's reason, never a text that
// SDL was left holding before it (SDL_Init leaves one on some systems).
class FailedLoadLineTest : public ImageFileReaderTest {
protected:
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }
};

TEST_F(FailedLoadLineTest, CarriesThisLoadsReasonOnly)
{
    const std::string tile = opaqueTilePng();
    writeFile(scratch.path() / "tile.png", tile);
    writeFile(scratch.path() / "corrupt.png", pngTheDecoderRefuses());
    const std::string corruptReason = errorTextOf([] { SDL_FreeSurface(IMG_Load("corrupt.png")); });
    const std::string missingReason = errorTextOf([] { SDL_FreeSurface(IMG_Load("missing.png")); });

    GameWindow window("Tilebloom", kWindowWidth, kWindowHeight);
    const struct {
        const char* name;
        const char* path;
        bool decoderSilent;
        std::string reason;
    } loads[] = {
        {"decoder that gives no reason", "tile.png", true, "tile.png could not be decoded"},
        {"a palette the decoder refuses", "corrupt.png", false, corruptReason},
        {"missing file", "missing.png", false, missingReason},
    };
    for (const auto& load : loads) {
        SCOPED_TRACE(load.name);
        std::optional<SilentDecoderFailure> silent;
        if (load.decoderSilent) {
            silent.emplace();
        }
        SDL_SetError("a text left over from start-up");
        const WrittenOutput output = standardOutputOf([&] { EXPECT_EQ(window.loadTextureFile(load.path), nullptr); });
        EXPECT_EQ(output.written, "Failed to load texture. Error: " + load.reason + "\n");
    }
}

}  // namespace
