#include "present_probe.h"

#include <SDL.h>

#include <utility>

int runTilebloom(int argc, char* argv[]);

extern "C" void __real_SDL_RenderPresent(SDL_Renderer* renderer);

namespace {

struct PresentProbe {
    int presented = 0;
    bool quitPosted = false;
    std::function<bool(int)> watch;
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
    if (p.watch && !p.quitPosted && !p.watch(p.presented)) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        p.quitPosted = true;
    }
}

int runTilebloomWatchingPresents(std::function<bool(int presented)> watch)
{
    PresentProbe& p = probe();
    p.presented = 0;
    p.quitPosted = false;
    p.watch = std::move(watch);
    char name[] = "tilebloom";
    char* argv[] = {name, nullptr};
    const int status = runTilebloom(1, argv);
    p.watch = nullptr;
    return status;
}

int presentCount()
{
    return probe().presented;
}
