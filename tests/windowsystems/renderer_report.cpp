// Preloaded into the program (LD_PRELOAD) by the window-system tests: at
// the first presented frame it writes the name and flags of the renderer
// that drew it, as SDL reports them, to the file named by
// TILEBLOOM_RENDERER_REPORT, as two lines:
//
//     name opengl
//     flags accelerated targettexture
//
// The frame is then presented as usual and the program goes on.

#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string flagNames(Uint32 flags)
{
    const struct {
        Uint32 flag;
        const char* name;
    } known[] = {
        {SDL_RENDERER_SOFTWARE, "software"},
        {SDL_RENDERER_ACCELERATED, "accelerated"},
        {SDL_RENDERER_PRESENTVSYNC, "presentvsync"},
        {SDL_RENDERER_TARGETTEXTURE, "targettexture"},
    };
    std::string names;
    for (const auto& entry : known) {
        if ((flags & entry.flag) != 0) {
            names += names.empty() ? "" : " ";
            names += entry.name;
        }
    }
    return names;
}

void report(SDL_Renderer* renderer)
{
    const char* path = std::getenv("TILEBLOOM_RENDERER_REPORT");
    if (path == nullptr) {
        return;
    }
    SDL_RendererInfo info{};
    const bool known = SDL_GetRendererInfo(renderer, &info) == 0;
    // Written whole under a temporary name, then renamed, so that a reader
    // never sees half a report.
    const std::string partial = std::string(path) + ".partial";
    if (FILE* file = std::fopen(partial.c_str(), "w")) {
        if (known) {
            std::fprintf(file, "name %s\nflags %s\n", info.name, flagNames(info.flags).c_str());
        } else {
            std::fprintf(file, "error %s\n", SDL_GetError());
        }
        if (std::fclose(file) == 0) {
            std::rename(partial.c_str(), path);
        }
    }
}

}  // namespace

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer)
{
    using Present = void (*)(SDL_Renderer*);
    static const auto present = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    static bool reported = false;
    if (!reported) {
        reported = true;
        report(renderer);
    }
    present(renderer);
}
