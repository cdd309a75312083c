// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// Preloaded into the program (LD_PRELOAD) by the window-system tests: at
// the first presented frame it writes the name and flags of the renderer
// that drew it, as SDL reports them, to the file named by
// TILEBLOOM_RENDERER_REPORT, then the start-up settings in force and the
// kind of OpenGL context that is current, one line each:
//
//     name opengl
//     flags accelerated targettexture
//     SDL_RENDER_OPENGL_SHADERS (unset)
//     SDL_VIDEO_X11_FORCE_EGL 1
//     XCOMPOSEFILE /dev/null/Compose
//     context egl
//
// A setting is SDL's value for a hint (the user's environment or the
// program's default) and the process's environment for XCOMPOSEFILE;
// "(unset)" where there is none. The context is "egl", "glx" or "none".
// The frame is then presented as usual and the program goes on.

#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char* orUnset(const char* value)
{
    return value != nullptr ? value : "(unset)";
}

// A function of a GL library that SDL has loaded; SDL loads them locally,
// so they are looked up in the loaded library itself.
void* loadedFunction(const char* library, const char* name)
{
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return nullptr;
    }
    void* function = dlsym(handle, name);
    dlclose(handle);
    return function;
}

const char* currentContextKind()
{
    using CurrentContext = void* (*)();
    if (const auto egl = reinterpret_cast<CurrentContext>(loadedFunction("libEGL.so.1", "eglGetCurrentContext"))) {
        if (egl() != nullptr) {
            return "egl";
        }
    }
    for (const char* library : {"libGLX.so.0", "libGL.so.1"}) {
        if (const auto glx = reinterpret_cast<CurrentContext>(loadedFunction(library, "glXGetCurrentContext"))) {
            if (glx() != nullptr) {
                return "glx";
            }
        }
    }
    return "none";
}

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
        for (const char* hint : {SDL_HINT_RENDER_OPENGL_SHADERS, SDL_HINT_VIDEO_X11_FORCE_EGL}) {
            std::fprintf(file, "%s %s\n", hint, orUnset(SDL_GetHint(hint)));
        }
        std::fprintf(file, "XCOMPOSEFILE %s\n", orUnset(std::getenv("XCOMPOSEFILE")));
        std::fprintf(file, "context %s\n", currentContextKind());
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
