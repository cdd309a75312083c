// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// libFuzzer target: any bytes, read by the image file reader as if they
// were the tile image. A crash, a leak, an input that takes too long or a
// process that grows too large is a fault (the limits are set where the
// fuzzer is run, in scripts/fuzz.sh).
//
// The PNG unit's verdict on the bytes is also checked on its own, where no
// decoder looks: a refused file gives no stream, and an accepted one a
// stream that starts with the file's signature and header, holds only
// whole chunks with their CRCs right, ends with the end chunk and is no
// longer than the file and that chunk. A breach aborts, as a crash would.
//
// Each input is read twice: as it is, and with its checksums made right
// (the zlib header's check bits and zlib checksum of its image data, then
// every whole chunk's CRC), so that a mutation inside a chunk reaches the
// decoder instead of stopping at the reader's checksum checks.

#include <SDL.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image_file.h"
#include "png_file.h"

namespace {

// Small enough that an image the header may claim stays far below the
// memory limit of a run, so that what the limit catches is a fault.
constexpr ImageLimits kFuzzLimits{1024, 1024};

// What the repair inflates at most, so that a bomb costs it little.
constexpr uLong kLargestRepairedStream = 2u << 20;

void read(const std::uint8_t* data, std::size_t size)
{
    SDL_RWops* source = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (source == nullptr) {
        return;
    }
    SDL_FreeSurface(readImage(source, "input.png", kFuzzLimits));
    SDL_RWclose(source);
}

std::uint32_t bigEndian(const std::uint8_t* bytes)
{
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

void checkTheVerdict(const std::uint8_t* data, std::size_t size)
{
    const PngVerdict verdict = checkPngFile(
        data, size,
        PngLimits{static_cast<std::uint32_t>(kFuzzLimits.maxWidth), static_cast<std::uint32_t>(kFuzzLimits.maxHeight)});
    const std::vector<std::uint8_t>& stream = verdict.stream;
    if (!verdict.accepted()) {
        if (!stream.empty()) {
            std::abort();
        }
        return;
    }
    static const std::uint8_t kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
    const std::size_t start = 8 + 25;  // the signature and the header chunk
    if (stream.size() < start + sizeof kEnd || stream.size() > size + sizeof kEnd ||
        SDL_memcmp(stream.data(), data, start) != 0 ||
        SDL_memcmp(stream.data() + stream.size() - sizeof kEnd, kEnd, sizeof kEnd) != 0) {
        std::abort();
    }
    std::size_t at = 8;
    while (at < stream.size()) {
        if (stream.size() - at < 12) {
            std::abort();
        }
        const std::uint32_t length = bigEndian(&stream[at]);
        if (length > stream.size() - at - 12 ||
            crc32(0L, &stream[at + 4], 4 + length) != bigEndian(&stream[at + 8 + length])) {
            std::abort();
        }
        at += 12 + std::size_t{length};
    }
}

void putBigEndian(std::uint8_t* bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

struct Chunk {
    std::size_t at;  // of its length field
    std::uint32_t length;
};

// The bytes with their checksums made right.
std::vector<std::uint8_t> withChecksumsMadeRight(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> png(data, data + size);
    std::vector<Chunk> chunks;
    for (std::size_t at = 8; at + 12 <= size;) {
        const std::uint32_t length = bigEndian(&png[at]);
        if (length > size - at - 12) {
            break;
        }
        chunks.push_back({at, length});
        at += 12 + std::size_t{length};
    }

    // Where each byte of the first run of image data chunks lies.
    std::vector<std::size_t> imageData;
    bool inRun = false;
    for (const Chunk& chunk : chunks) {
        const bool isImageData = SDL_memcmp(&png[chunk.at + 4], "IDAT", 4) == 0;
        if (inRun && !isImageData) {
            break;
        }
        if (isImageData) {
            inRun = true;
            for (std::uint32_t i = 0; i < chunk.length; ++i) {
                imageData.push_back(chunk.at + 8 + i);
            }
        }
    }
    if (imageData.size() >= 6) {
        std::uint8_t& flags = png[imageData[1]];
        const unsigned method = png[imageData[0]];
        const unsigned check = 31 - (method * 256 + (flags & 0xe0u)) % 31;
        flags = static_cast<std::uint8_t>((flags & 0xe0u) | (check == 31 ? 0 : check));

        std::vector<std::uint8_t> stream;
        for (std::size_t i = 2; i < imageData.size(); ++i) {
            stream.push_back(png[imageData[i]]);
        }
        z_stream inflater{};
        if (inflateInit2(&inflater, -15) == Z_OK) {
            inflater.next_in = stream.data();
            inflater.avail_in = static_cast<uInt>(stream.size());
            uLong adler = adler32(0L, Z_NULL, 0);
            int status = Z_OK;
            while (status == Z_OK && inflater.total_out < kLargestRepairedStream) {
                std::uint8_t out[16384];
                inflater.next_out = out;
                inflater.avail_out = sizeof out;
                status = inflate(&inflater, Z_NO_FLUSH);
                adler = adler32(adler, out, static_cast<uInt>(sizeof out - inflater.avail_out));
            }
            const std::size_t end = 2 + inflater.total_in;
            if (status == Z_STREAM_END && end + 4 <= imageData.size()) {
                std::uint8_t sum[4];
                putBigEndian(sum, static_cast<std::uint32_t>(adler));
                for (int i = 0; i < 4; ++i) {
                    png[imageData[end + i]] = sum[i];
                }
            }
            inflateEnd(&inflater);
        }
    }

    for (const Chunk& chunk : chunks) {
        const uLong crc = crc32(0L, &png[chunk.at + 4], 4 + chunk.length);
        putBigEndian(&png[chunk.at + 8 + chunk.length], static_cast<std::uint32_t>(crc));
    }
    return png;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    checkTheVerdict(data, size);
    read(data, size);
    const std::vector<std::uint8_t> repaired = withChecksumsMadeRight(data, size);
    if (size > 0 && SDL_memcmp(repaired.data(), data, size) != 0) {
        checkTheVerdict(repaired.data(), repaired.size());
        read(repaired.data(), repaired.size());
    }
    return 0;
}
