// libFuzzer target: any bytes, read by the image file reader as if they
// were the tile image. A crash, a leak, an input that takes too long or a
// process that grows too large is a fault (the limits are set where the
// fuzzer is run, in scripts/fuzz.sh).

#include <SDL.h>

#include <cstddef>
#include <cstdint>

#include "image_file.h"

namespace {

// Small enough that an image the header may claim stays far below the
// memory limit of a run, so that what the limit catches is a fault.
constexpr ImageLimits kFuzzLimits{1024, 1024};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SDL_RWops* source = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (source == nullptr) {
        return 0;
    }
    SDL_FreeSurface(readImage(source, "input.png", kFuzzLimits));
    SDL_RWclose(source);
    return 0;
}
