// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "image_cases.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>

#include "png_bytes.h"

namespace {

std::string bigEndian32(std::uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

std::string ihdr(std::uint32_t width, std::uint32_t height, int depth, int colour, int interlace = 0,
                 int compression = 0, int filter = 0)
{
    return bigEndian32(width) + bigEndian32(height) +
           std::string{static_cast<char>(depth), static_cast<char>(colour), static_cast<char>(compression),
                       static_cast<char>(filter), static_cast<char>(interlace)};
}

// The concatenated data of a PNG's image data chunks.
std::string imageDataOf(const std::string& png)
{
    std::string data;
    for (size_t at = 8; at + 12 <= png.size();) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(png.data() + at);
        const size_t length = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                              std::uint32_t{bytes[2]} << 8 | bytes[3];
        if (png.compare(at + 4, 4, "IDAT") == 0) {
            data += png.substr(at + 8, length);
        }
        at += 12 + length;
    }
    return data;
}

// The rows of the tile, inflated: a filter type byte, then 72 bytes.
std::string rowsOf(const std::string& png)
{
    const std::string data = imageDataOf(png);
    std::string rows(std::size_t{24} * 73, '\0');
    auto size = static_cast<uLongf>(rows.size());
    uncompress(reinterpret_cast<Bytef*>(rows.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
               static_cast<uLong>(data.size()));
    rows.resize(size);
    return rows;
}

std::string compressed(const std::string& bytes)
{
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
              static_cast<uLong>(bytes.size()), 9);
    out.resize(size);
    return out;
}

// All of the bytes deflated in one go by a deflater made ready by the
// caller, which this ends.
std::string deflatedWhole(z_stream& deflater, const std::string& bytes)
{
    std::string out(deflateBound(&deflater, static_cast<uLong>(bytes.size())), '\0');
    deflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    deflater.avail_in = static_cast<uInt>(bytes.size());
    deflater.next_out = reinterpret_cast<Bytef*>(out.data());
    deflater.avail_out = static_cast<uInt>(out.size());
    deflate(&deflater, Z_FINISH);
    out.resize(deflater.total_out);
    deflateEnd(&deflater);
    return out;
}

// The bytes compressed by deflate in a gzip stream instead of a zlib one.
std::string gzipped(const std::string& bytes)
{
    z_stream deflater{};
    deflateInit2(&deflater, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    return deflatedWhole(deflater, bytes);
}

// The bytes compressed by zlib against a preset dictionary, which the
// stream's header asks for.
std::string compressedWithDictionary(const std::string& bytes, const std::string& dictionary)
{
    z_stream deflater{};
    deflateInit(&deflater, 9);
    deflateSetDictionary(&deflater, reinterpret_cast<const Bytef*>(dictionary.data()),
                         static_cast<uInt>(dictionary.size()));
    return deflatedWhole(deflater, bytes);
}

// Bits as deflate packs them: values from the lowest bit up, Huffman codes
// from their highest bit.
class BitWriter {
public:
    void value(std::uint32_t bits, int count)
    {
        pending_ |= bits << filled_;
        filled_ += count;
        for (; filled_ >= 8; filled_ -= 8, pending_ >>= 8) {
            out_.push_back(static_cast<char>(pending_ & 0xff));
        }
    }
    void code(std::uint32_t bits, int length)
    {
        for (int i = length - 1; i >= 0; --i) {
            value((bits >> i) & 1, 1);
        }
    }
    std::string bytes()
    {
        if (filled_ > 0) {
            value(0, 8 - filled_);
        }
        return out_;
    }

private:
    std::string out_;
    std::uint32_t pending_ = 0;
    int filled_ = 0;
};

// A zlib stream of one dynamic Huffman block that inflates to one zero
// byte and then `matches` copies of the 258 bytes before (a zero each):
// two bits a match, so 64 MiB of zeros in 65 KB, made without them.
std::string zeroesCompressed(std::uint32_t matches)
{
    BitWriter bits;
    bits.value(1, 1);   // the last block
    bits.value(2, 2);   // of dynamic Huffman codes
    bits.value(29, 5);  // 286 literal and length codes,
    bits.value(0, 5);   // one distance code,
    bits.value(14, 4);  // 18 code length codes, in their order:
    for (const int length : {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2}) {
        bits.value(static_cast<std::uint32_t>(length), 3);  // 18 (a run of zeros) one bit, 2 and 1 two bits
    }
    const auto lengthSymbol = [&](int symbol) { symbol == 18 ? bits.code(0, 1) : bits.code(symbol == 1 ? 2 : 3, 2); };
    // The literal 0 two bits long, 255 unused, the end two bits, 28 unused,
    // the length 258 one bit; the distance 1 one bit.
    lengthSymbol(2);
    lengthSymbol(18);
    bits.value(138 - 11, 7);
    lengthSymbol(18);
    bits.value(117 - 11, 7);
    lengthSymbol(2);
    lengthSymbol(18);
    bits.value(28 - 11, 7);
    lengthSymbol(1);
    lengthSymbol(1);
    bits.code(2, 2);  // the literal 0
    for (std::uint32_t i = 0; i < matches; ++i) {
        bits.code(0, 1);  // length 258
        bits.code(0, 1);  // distance 1
    }
    bits.code(3, 2);  // the end of the block
    // The Adler-32 of n zero bytes: 1, and n in its high half.
    const std::uint32_t size = 1 + 258 * matches;
    return std::string("\x78\x01", 2) + bits.bytes() + bigEndian32((size % 65521) << 16 | 1);
}

std::string tileWithData(const std::string& data, const std::vector<PngChunk>& before = {})
{
    std::vector<PngChunk> chunks{{"IHDR", ihdr(24, 24, 8, 2)}};
    chunks.insert(chunks.end(), before.begin(), before.end());
    chunks.push_back({"IDAT", data});
    chunks.push_back({"IEND", ""});
    return pngOfChunks(chunks);
}

// The PNG with one byte changed at `at`, its checksums left as they were.
std::string withByteChanged(std::string png, size_t at)
{
    png[at] = static_cast<char>(png[at] ^ 0x10);
    return png;
}

const size_t kSignatureAndHeader = 8 + 25;

}  // namespace

void PrintTo(const ImageFileCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string tileOfTheCases()
{
    return PngFixture{PngColour::Rgb, 8}.png();
}

std::vector<ImageFileCase> damagedAndOddPngs()
{
    const std::string png = tileOfTheCases();
    const std::string header = png.substr(0, kSignatureAndHeader);
    const std::string imageData = png.substr(0, png.size() - 12);  // without its end chunk
    const size_t secondImageData = png.find("IDAT", png.find("IDAT") + 1);
    // The tile's rows, compressed by zlib.
    const std::string rows = rowsOf(png);
    const std::string stream = compressed(rows);
    std::vector<ImageFileCase> cases;

    // A chunk before the image data that claims far more than the file
    // holds: the decoder would warn without end, or take gigabytes.
    for (const char* type : {"bKGD", "cHRM", "gAMA", "pHYs", "sRGB", "tEXt", "tIME", "zTXt", "iTXt", "pCAL", "sCAL",
                             "sPLT", "PLTE", "tRNS", "IDAT"}) {
        cases.push_back({std::string(type) + "ClaimsFarPastTheEnd", pngHeaderThenChunkClaiming(png, type, 0x7ffffff0),
                         std::string("its chunk ") + type + " runs past the end of the file"});
    }
    // The bounds of a chunk's length: 2^31-1 is a length a chunk may have,
    // 2^31 is not; and a chunk that the file ends in.
    cases.push_back({"ChunkClaimsTheLargestLength", pngHeaderThenChunkClaiming(png, "tEXt", 0x7fffffff),
                     "its chunk tEXt runs past the end of the file"});
    cases.push_back({"ChunkClaimsOneMoreThanTheLargestLength", pngHeaderThenChunkClaiming(png, "tEXt", 0x80000000u),
                     "its chunk tEXt claims 2147483648 bytes, more than a PNG chunk can hold"});
    cases.push_back({"TextChunkClaimsMoreThanAChunkMayHold", pngHeaderThenChunkClaiming(png, "tEXt", 0xffffffff),
                     "its chunk tEXt claims 4294967295 bytes, more than a PNG chunk can hold"});
    cases.push_back({"ImageDataClaimsMoreThanAChunkMayHold", withChunkLength(png, "IDAT", 0, 0x80000000u),
                     "its chunk IDAT claims 2147483648 bytes, more than a PNG chunk can hold"});
    cases.push_back({"ImageDataClaims2GBInAFileOf2KB", withChunkLength(png, "IDAT", 0, 2000000000u),
                     "its chunk IDAT runs past the end of the file"});
    cases.push_back({"EndsRightAfterAChunksLengthAndType", png.substr(0, kSignatureAndHeader + 8),
                     "its chunk IDAT runs past the end of the file"});
    cases.push_back({"EndsRightAfterAnEmptyChunksLengthAndType", header + bigEndian32(0) + "tEXt",
                     "its chunk tEXt runs past the end of the file"});
    cases.push_back({"EndsRightAfterAnEmptyChunk", header + pngChunk("tEXt", ""), "it ends before its image data"});
    cases.push_back({"EndsAfterItsHeader", header, "it ends before its image data"});
    cases.push_back({"EndsInAChunkHeaderBeforeItsImageData", png.substr(0, kSignatureAndHeader + 7),
                     "it ends before its image data"});
    cases.push_back({"CutInItsSecondImageDataChunk", png.substr(0, secondImageData + 20),
                     "its chunk IDAT runs past the end of the file"});
    cases.push_back({"CutInTheChecksumOfItsLastImageData", png.substr(0, png.size() - 12 - 2),
                     "its chunk IDAT runs past the end of the file"});
    cases.push_back(
        {"ImageDataChunkOneByteLongerThanTheFile",
         withChunkLength(imageData, "IDAT", 1, static_cast<std::uint32_t>(imageData.size() - secondImageData - 8 + 1)),
         "its chunk IDAT runs past the end of the file"});
    cases.push_back({"EndChunkBeforeItsImageData", header + pngChunk("IEND", ""), "it ends before its image data"});
    // The transparent colour of a 16-bit RGB image is read from a tRNS
    // chunk of six bytes only: an empty one at the very end of the file
    // holds none of them.
    cases.push_back({"SixteenBitRgbEndingInAnEmptyTransparencyChunk",
                     pngOfChunks({{"IHDR", ihdr(24, 24, 16, 2)}, {"tRNS", ""}}), "it ends before its image data"});

    // Chunk types that are not four letters, named by their bytes: each
    // byte in turn just outside the letters.
    cases.push_back({"ChunkOfNoNameClaimsPastTheEnd",
                     pngHeaderThenChunkClaiming(png, std::string("\x01\x02\x7f\xff", 4), 100),
                     "its chunk 0x01027fff runs past the end of the file"});
    const struct {
        const char* name;
        const char* type;
        const char* shown;
    } notLetters[] = {
        {"AtBeforeUpperA", "@KGD", "0x404b4744"},
        {"BracketAfterUpperZ", "b[GD", "0x625b4744"},
        {"BacktickBeforeLowerA", "bK`D", "0x624b6044"},
        {"BraceAfterLowerZ", "bKG{", "0x624b477b"},
    };
    for (const auto& type : notLetters) {
        cases.push_back({std::string("ChunkTypeWith") + type.name,
                         std::string(png).insert(kSignatureAndHeader, pngChunk(type.type, "abcdef")),
                         std::string("its chunk ") + type.shown + " has a type that is not four letters"});
    }

    // Critical chunks that a decoder must know, out of place or unknown.
    cases.push_back({"UnknownCriticalChunk", std::string(png).insert(kSignatureAndHeader, pngChunk("CgBI", "1234")),
                     "its chunk CgBI is critical but not one that PNG defines"});
    cases.push_back({"SecondHeader", std::string(png).insert(kSignatureAndHeader, png.substr(8, 25)),
                     "its chunk IHDR comes more than once"});

    // Headers that PNG does not allow.
    cases.push_back({"ColourTypeFive", pngOfChunks({{"IHDR", ihdr(24, 24, 8, 5)}, {"IDAT", stream}, {"IEND", ""}}),
                     "its chunk IHDR gives colour type 5 at 8 bits a sample, which PNG does not have"});
    cases.push_back({"RgbOfFourBits", pngOfChunks({{"IHDR", ihdr(24, 24, 4, 2)}, {"IDAT", stream}, {"IEND", ""}}),
                     "its chunk IHDR gives colour type 2 at 4 bits a sample, which PNG does not have"});
    cases.push_back({"InterlaceMethodTwo",
                     pngOfChunks({{"IHDR", ihdr(24, 24, 8, 2, 2)}, {"IDAT", stream}, {"IEND", ""}}),
                     "its chunk IHDR gives a compression, filter or interlace method that PNG does not have"});
    cases.push_back({"NoPixelsWide", pngOfChunks({{"IHDR", ihdr(0, 24, 8, 2)}, {"IDAT", stream}, {"IEND", ""}}),
                     "its chunk IHDR gives a size of 0 by 24 pixels"});
    // Each field refused by the reader itself, so that both decoders give
    // the same line.
    cases.push_back({"NoPixelsHigh", pngOfChunks({{"IHDR", ihdr(24, 0, 8, 2)}, {"IDAT", stream}, {"IEND", ""}}),
                     "its chunk IHDR gives a size of 24 by 0 pixels"});
    cases.push_back({"PaletteOf16Bits", pngOfChunks({{"IHDR", ihdr(24, 24, 16, 3)}, {"IDAT", stream}, {"IEND", ""}}),
                     "its chunk IHDR gives colour type 3 at 16 bits a sample, which PNG does not have"});
    cases.push_back({"GreyAlphaOfFourBits", pngOfChunks({{"IHDR", ihdr(24, 24, 4, 4)}, {"IDAT", stream}, {"IEND", ""}}),
                     "its chunk IHDR gives colour type 4 at 4 bits a sample, which PNG does not have"});
    for (const int depth : {1, 2, 32}) {
        cases.push_back({"RgbOf" + std::to_string(depth) + "Bits",
                         pngOfChunks({{"IHDR", ihdr(24, 24, depth, 2)}, {"IDAT", stream}, {"IEND", ""}}),
                         "its chunk IHDR gives colour type 2 at " + std::to_string(depth) +
                             " bits a sample, which PNG does not have"});
    }
    cases.push_back({"CompressionMethodOne",
                     pngOfChunks({{"IHDR", ihdr(24, 24, 8, 2, 0, 1)}, {"IDAT", stream}, {"IEND", ""}}),
                     "its chunk IHDR gives a compression, filter or interlace method that PNG does not have"});
    cases.push_back({"FilterMethodOne",
                     pngOfChunks({{"IHDR", ihdr(24, 24, 8, 2, 0, 0, 1)}, {"IDAT", stream}, {"IEND", ""}}),
                     "its chunk IHDR gives a compression, filter or interlace method that PNG does not have"});

    // Checksums: every chunk's CRC, and the image data's zlib checksum.
    cases.push_back(
        {"HeaderFailsItsCrc", withByteChanged(png, kSignatureAndHeader - 1), "its chunk IHDR fails its CRC check"});
    const std::string withText = std::string(png).insert(kSignatureAndHeader,
                                                         pngChunk("tEXt", std::string("Title\0Tile", 10)));
    cases.push_back({"TextBeforeItsImageDataFailsItsCrc", withByteChanged(withText, kSignatureAndHeader + 10),
                     "its chunk tEXt fails its CRC check"});
    cases.push_back({"ImageDataFailsItsCrc", withCorruptImageData(png), "its chunk IDAT fails its CRC check"});
    cases.push_back(
        {"TextAfterItsImageDataFailsItsCrc",
         withByteChanged(imageData + pngChunk("tEXt", std::string("Title\0Tile", 10)) + pngChunk("IEND", ""),
                         imageData.size() + 10),
         "its chunk tEXt fails its CRC check"});
    std::string wrongAdler = stream;
    wrongAdler.back() = static_cast<char>(wrongAdler.back() ^ 1);
    cases.push_back({"ImageDataFailsItsZlibChecksum", tileWithData(wrongAdler),
                     "its chunk IDAT fails its zlib checksum (Adler-32)"});

    // Image data that inflates to more or fewer bytes than the rows need,
    // or not at all.
    cases.push_back({"DecompressionBomb", tileWithData(zeroesCompressed((64u << 20) / 258)),
                     "its image data inflates past the 1752 bytes that its 24 by 24 pixels need"});
    cases.push_back({"OneByteMoreThanItsRows", tileWithData(compressed(rows + std::string(1, '\0'))),
                     "its image data inflates past the 1752 bytes that its 24 by 24 pixels need"});
    cases.push_back({"OneByteFewerThanItsRows", tileWithData(compressed(rows.substr(0, rows.size() - 1))),
                     "its image data inflates to 1751 bytes, fewer than the 1752 that its 24 by 24 pixels need"});
    cases.push_back({"StreamCutBeforeItsChecksum", tileWithData(stream.substr(0, stream.size() - 4)),
                     "its image data ends before its zlib stream does"});
    cases.push_back({"OnlyEmptyImageDataChunks",
                     pngOfChunks({{"IHDR", ihdr(24, 24, 8, 2)}, {"IDAT", ""}, {"IDAT", ""}, {"IEND", ""}}),
                     "its image data is empty"});
    cases.push_back({"NotAZlibStream", tileWithData(std::string(16, '\xff')),
                     "its chunk IDAT holds data that zlib cannot inflate (incorrect header check)"});
    cases.push_back({"GzipStream", tileWithData(gzipped(rows)),
                     "its chunk IDAT holds data that zlib cannot inflate (incorrect header check)"});
    cases.push_back({"StreamAsksForAPresetDictionary", tileWithData(compressedWithDictionary(rows, "tile")),
                     "its image data asks for a preset zlib dictionary, which PNG does not allow"});
    cases.push_back({"StreamCutInItsRows", tileWithData(stream.substr(0, stream.size() / 2)),
                     "its image data ends before its zlib stream does"});
    // The image data is the first run of its chunks: a stream that goes on
    // in an image data chunk after another chunk cannot go on there.
    cases.push_back({"StreamGoesOnAfterAnotherChunk",
                     pngOfChunks({{"IHDR", ihdr(24, 24, 8, 2)},
                                  {"IDAT", stream.substr(0, stream.size() / 2)},
                                  {"tEXt", "Title"},
                                  {"IDAT", stream.substr(stream.size() / 2)},
                                  {"IEND", ""}}),
                     "its image data ends before its zlib stream does"});
    // Image data is empty by the bytes that came in, not by what they
    // inflated to: a zlib header alone inflates to nothing.
    cases.push_back({"ImageDataOfAZlibHeaderAlone", tileWithData(stream.substr(0, 2)),
                     "its image data ends before its zlib stream does"});
    // Width before height, in an image that is not square.
    cases.push_back(
        {"WideImageInflatesPastItsRow",
         pngOfChunks({{"IHDR", ihdr(256, 1, 8, 2)}, {"IDAT", compressed(std::string(770, '\0'))}, {"IEND", ""}}),
         "its image data inflates past the 769 bytes that its 256 by 1 pixels need"});
    // An image data chunk after the zlib stream has ended is still in the
    // run of image data chunks, which is the image's: damaged, it refuses
    // the file, while a chunk of another type cut short there is drawn
    // (TextAfterItsImageDataClaimsPastTheEnd below).
    cases.push_back({"ImageDataChunkAfterItsZlibStreamCutShort", imageData + bigEndian32(100) + "IDAT" + "xx",
                     "its chunk IDAT runs past the end of the file"});
    cases.push_back({"ImageDataChunkAfterItsZlibStreamClaims2GiB",
                     imageData + bigEndian32(0x80000000u) + "IDAT" + std::string(8, 'x'),
                     "its chunk IDAT claims 2147483648 bytes, more than a PNG chunk can hold"});
    cases.push_back(
        {"ImageDataChunkAfterItsZlibStreamFailsItsCrc",
         withByteChanged(imageData + pngChunk("IDAT", "extra") + pngChunk("IEND", ""), imageData.size() + 9),
         "its chunk IDAT fails its CRC check"});
    // A stream of zeros cut after 32 bytes, all of which zlib takes in as
    // it fills a reader's inflate buffer of 16384 bytes (the two rows) with
    // more output still to come: it inflates past its rows, though cut. Two
    // rows of 8191 pixels, so that every renderer's textures hold them (a
    // web page's WebGL may hold no more than 8192 a side).
    cases.push_back(
        {"CutStreamInflatesPastItsRows",
         pngOfChunks({{"IHDR", ihdr(8191, 2, 8, 0)}, {"IDAT", zeroesCompressed(1000).substr(0, 32)}, {"IEND", ""}}),
         "its image data inflates past the 16384 bytes that its 8191 by 2 pixels need"});
    cases.push_back({"RowOfFilterTypeFive", tileWithData(compressed(std::string(rows).replace(73, 1, 1, '\x05'))),
                     "a row of its image data has filter type 5, which PNG does not have"});

    // Drawn as ever: what follows the image data is not the image's, and
    // decoders have always drawn such files.
    const std::string text = pngChunk("tEXt", "Title");
    cases.push_back({"WithoutItsEndChunk", imageData, ""});
    cases.push_back({"EndChunkCutShort", png.substr(0, png.size() - 5), ""});
    cases.push_back({"BytesAfterItsEndChunk", png + "trailing bytes of no chunk", ""});
    cases.push_back({"TextAfterItsImageDataClaimsPastTheEnd", imageData + text.substr(0, 8) + "Ti", ""});
    cases.push_back({"ChunkAfterItsImageDataClaimsMoreThanAChunkMayHold",
                     imageData + withChunkLength(text, "tEXt", 0, 0xffffffff), ""});
    cases.push_back({"EndChunkOfNonZeroLength", withChunkLength(png, "IEND", 0, 0x7fffffff), ""});
    // stb_image gathered image data chunks wherever they lay: one that
    // claims 1 GiB after a text chunk made it take 2 GiB, one that claims
    // 64 MiB after an empty chunk 128 MiB.
    cases.push_back({"ImageDataClaiming1GiBAfterText",
                     imageData + text + bigEndian32(1u << 30) + "IDAT" + std::string(8, 'x'), ""});
    cases.push_back({"ImageDataClaiming64MiBAfterAnEmptyChunk",
                     imageData + pngChunk("tIME", "") + bigEndian32(64u << 20) + "IDAT" + std::string(8, 'x'), ""});
    cases.push_back(
        {"WholeImageDataChunkAfterText", imageData + text + pngChunk("IDAT", stream) + pngChunk("IEND", ""), ""});
    cases.push_back({"NoChunkAfterItsImageData", imageData + std::string("\0\0\0\x05Ti\x01le\0", 10) + "12345", ""});
    // The walk ends at the end chunk, and at bytes that are no chunk,
    // whatever follows: here a chunk that fails its CRC.
    const std::string textFailingItsCrc = withByteChanged(text, 8);
    cases.push_back({"ChunkFailingItsCrcAfterItsEndChunk", png + textFailingItsCrc, ""});
    cases.push_back({"ChunkFailingItsCrcAfterNoChunk",
                     imageData + pngChunk("\x01\x02\x03\x04", "12345") + textFailingItsCrc + pngChunk("IEND", ""), ""});
    // Empty image data chunks, which no decoder is given, and bytes after
    // the end of the zlib stream.
    cases.push_back({"EmptyFirstImageDataChunk",
                     pngOfChunks({{"IHDR", ihdr(24, 24, 8, 2)}, {"IDAT", ""}, {"IDAT", stream}, {"IEND", ""}}), ""});
    cases.push_back({"EmptyImageDataChunksBetween",
                     pngOfChunks({{"IHDR", ihdr(24, 24, 8, 2)},
                                  {"IDAT", stream.substr(0, 9)},
                                  {"IDAT", ""},
                                  {"IDAT", stream.substr(9)},
                                  {"IDAT", ""},
                                  {"IEND", ""}}),
                     ""});
    cases.push_back({"BytesAfterItsZlibStream", tileWithData(stream + "extra"), ""});
    cases.push_back({"ImageDataChunkAfterItsZlibStream",
                     pngOfChunks({{"IHDR", ihdr(24, 24, 8, 2)}, {"IDAT", stream}, {"IDAT", "extra"}, {"IEND", ""}}),
                     ""});
    // Chunks before the image data that drawing does not need.
    cases.push_back({"UnknownAncillaryChunk", tileWithData(stream, {{"exIf", "not an image's"}}), ""});
    // A, Z, a and z are letters.
    cases.push_back({"ChunkTypesAtTheLetterBoundaries", tileWithData(stream, {{"aAZz", "1"}, {"zZAa", "2"}}), ""});
    cases.push_back({"SuggestedPaletteOfAnRgbImage", tileWithData(stream, {{"PLTE", std::string(6, '\x40')}}), ""});
    cases.push_back({"BackgroundAndTimeBeforeItsImageData",
                     tileWithData(stream, {{"bKGD", std::string(6, '\0')}, {"tIME", std::string(7, '\x01')}}), ""});
    return cases;
}
