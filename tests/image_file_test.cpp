// The image file reader: a PNG file in, a surface or the reason out. Every
// well-formed PNG gives the colours and the alpha it was written with;
// a file whose chunks run past its end is refused before it is decoded.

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

class WellFormedPngTest : public ImageFileReaderTest, public ::testing::WithParamInterface<PngFixture> {
};

// Colour and alpha of every pixel: over the black background of the window
// a swapped grey and alpha can look right while the texture is wrong.
TEST_P(WellFormedPngTest, GivesTheColourAndAlphaOfEveryPixelItWasWrittenWith)
{
    writeFile(scratch.path() / "image.png", GetParam().png());
    const SurfacePtr image = read("image.png");
    ASSERT_TRUE(image) << reason;
    EXPECT_TRUE(sameColourAndAlpha(image.get(), GetParam().pixels().get()));
    EXPECT_EQ(errors, "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, WellFormedPngTest, ::testing::ValuesIn(everyKindOfPng()),
                         [](const ::testing::TestParamInfo<PngFixture>& info) { return info.param.name(); });

// The tile that damaged files are made from.
std::string opaqueTilePng()
{
    return PngFixture{PngColour::Rgb, 8}.png();
}

const size_t kSignatureAndHeader = 8 + 25;

// The signature and header of the tile, then a chunk that says it holds
// `length` bytes, of which 16 follow: the kind of file that decoders are
// tested with.
std::string headerThenChunkClaiming(const std::string& type, Uint32 length)
{
    return pngHeaderThenChunkClaiming(opaqueTilePng(), type, length);
}

struct DamagedCase {
    std::string name;
    std::string bytes;
    std::string reason;  // after the path
};

void PrintTo(const DamagedCase& c, std::ostream* out)
{
    *out << c.name;
}

class DamagedPngTest : public ImageFileReaderTest, public ::testing::WithParamInterface<DamagedCase> {
};

// Refused with its one reason before the decoder sees it: the decoder would
// read past the end of the file, where it warns without end, allocates a
// gigabyte or waits for data that is not there.
TEST_P(DamagedPngTest, IsRefusedBeforeDecodingWithTheReason)
{
    writeFile(scratch.path() / "damaged.png", GetParam().bytes);
    const SurfacePtr image = read("damaged.png");
    EXPECT_FALSE(image);
    EXPECT_EQ(reason, "damaged.png is damaged: " + GetParam().reason);
    EXPECT_EQ(errors, "") << "the decoder ran";
}

std::vector<DamagedCase> damagedPngs()
{
    std::vector<DamagedCase> cases;
    // A 57-byte file whose one chunk before the image data claims far more.
    for (const char* type : {"bKGD", "cHRM", "gAMA", "pHYs", "sRGB", "tEXt", "tIME", "zTXt", "iTXt", "pCAL", "sCAL",
                             "sPLT", "PLTE", "tRNS", "IDAT"}) {
        cases.push_back({std::string(type) + "ClaimsFarPastTheEnd", headerThenChunkClaiming(type, 0x7ffffff0),
                         std::string("its chunk ") + type + " runs past the end of the file"});
    }
    cases.push_back({"ChunkOfNoNameClaimsPastTheEnd", headerThenChunkClaiming(std::string("\x01\x02\x7f\xff", 4), 100),
                     "its chunk 0x01027fff runs past the end of the file"});
    cases.push_back({"TextChunkClaimsMoreThanAChunkMayHold", headerThenChunkClaiming("tEXt", 0xffffffff),
                     "its chunk tEXt claims 4294967295 bytes, more than a PNG chunk can hold"});
    cases.push_back({"ImageDataClaimsMoreThanAChunkMayHold",
                     withChunkLength(opaqueTilePng(), "IDAT", 0, 0x80000000u),
                     "its chunk IDAT claims 2147483648 bytes, more than a PNG chunk can hold"});
    cases.push_back({"ImageDataClaims2GBInAFileOf2KB", withChunkLength(opaqueTilePng(), "IDAT", 0, 2000000000u),
                     "its chunk IDAT runs past the end of the file"});
    const std::string png = opaqueTilePng();
    const size_t secondImageData = png.find("IDAT", png.find("IDAT") + 1);
    cases.push_back({"CutInItsSecondImageDataChunk", png.substr(0, secondImageData + 20),
                     "its chunk IDAT runs past the end of the file"});
    cases.push_back({"CutInTheChecksumOfItsLastImageData", png.substr(0, png.size() - 12 - 2),
                     "its chunk IDAT runs past the end of the file"});
    cases.push_back({"ImageDataChunkOneByteLongerThanTheFile",
                     withChunkLength(png.substr(0, png.size() - 12), "IDAT", 1,
                                     static_cast<Uint32>(png.size() - 12 - secondImageData - 8 + 1)),
                     "its chunk IDAT runs past the end of the file"});
    cases.push_back({"EndsAfterItsHeader", png.substr(0, kSignatureAndHeader), "it ends before its image data"});
    cases.push_back({"EndsInAChunkHeaderBeforeItsImageData", png.substr(0, kSignatureAndHeader + 5),
                     "it ends before its image data"});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedPngTest, ::testing::ValuesIn(damagedPngs()),
                         [](const ::testing::TestParamInfo<DamagedCase>& info) { return info.param.name; });

struct OddEndCase {
    std::string name;
    std::string bytes;
};

void PrintTo(const OddEndCase& c, std::ostream* out)
{
    *out << c.name;
}

class OddEndTest : public ImageFileReaderTest, public ::testing::WithParamInterface<OddEndCase> {
};

// What comes after the image data is never read by the decoder, and such
// files have always been drawn: they still are, exactly.
TEST_P(OddEndTest, AfterCompleteImageDataIsDrawnAsEver)
{
    writeFile(scratch.path() / "odd.png", GetParam().bytes);
    const SurfacePtr image = read("odd.png");
    ASSERT_TRUE(image) << reason;
    EXPECT_TRUE(sameColourAndAlpha(image.get(), PngFixture{PngColour::Rgb, 8}.pixels().get()));
}

std::vector<OddEndCase> oddEnds()
{
    const std::string png = opaqueTilePng();
    const std::string imageData = png.substr(0, png.size() - 12);
    return {
        {"WithoutItsEndChunk", imageData},
        {"EndChunkCutShort", png.substr(0, png.size() - 5)},
        {"BytesAfterItsEndChunk", png + "trailing bytes of no chunk"},
        {"TextAfterItsImageDataClaimsPastTheEnd", imageData + pngChunk("tEXt", "Title").substr(0, 8) + "Ti"},
        {"ChunkAfterItsImageDataClaimsMoreThanAChunkMayHold",
         imageData + withChunkLength(pngChunk("tEXt", "Title"), "tEXt", 0, 0xffffffff)},
        {"EndChunkOfNonZeroLength", withChunkLength(png, "IEND", 0, 0x7fffffff)},
    };
}

INSTANTIATE_TEST_SUITE_P(Files, OddEndTest, ::testing::ValuesIn(oddEnds()),
                         [](const ::testing::TestParamInfo<OddEndCase>& info) { return info.param.name; });

// Inputs that the fuzzer found to hang or exhaust the decoder when the
// chunks were not walked (tests/fuzz/found/): each is refused as damaged.
TEST_F(ImageFileReaderTest, FilesTheFuzzerFoundAreRefusedAsDamaged)
{
    const std::filesystem::path found = std::filesystem::path(TILEBLOOM_SOURCE_DIR) / "tests/fuzz/found";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(found)) {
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
                opens += (event->mask & IN_OPEN) != 0;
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
    writeFile(scratch.path() / "corrupt.png", withCorruptImageData(tile));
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
        {"corrupt image data", "corrupt.png", false, corruptReason},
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
