#include "present_probe.h"

#include <SDL.h>

#include <utility>

extern "C" void __real_SDL_RenderPresent(SDL_Renderer* renderer);

namespace {

struct PresentProbe {
    int presented = 0;
    std::function<void(int)> hook;
};

PresentProbe& probe()
{
    static PresentProbe instance;
    return instance;
}

}  // namespace

extern "C" void __wrap_SDL_RenderPresent(SDL_Renderer* renderer)
{
    __real_SDL_RenderPresent(renderer);
    PresentProbe& p = probe();
    ++p.presented;
    if (p.hook) {
        p.hook(p.presented);
    }
}

void onEveryPresent(std::function<void(int presented)> hook)
{
    probe().hook = std::move(hook);
}

int presentCount()
{
    return probe().presented;
}
