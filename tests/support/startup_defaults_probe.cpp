// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// Sets the start-up defaults as the program does before SDL starts, then
// prints the settings in force, as SDL answers for its hints and as the
// process's environment holds XCOMPOSEFILE, one "name value" line each
// ("(unset)" for none). Started with a user's environment, it shows what a
// user's run of Tilebloom gets.

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "startup_defaults.h"

int main([[maybe_unused]] int argc, [[maybe_unused]] char* argv[])
{
    setQuickStartDefaults();
    for (const char* hint : {SDL_HINT_RENDER_OPENGL_SHADERS, SDL_HINT_VIDEO_X11_FORCE_EGL}) {
        const char* value = SDL_GetHint(hint);
        std::printf("%s %s\n", hint, value != nullptr ? value : "(unset)");
    }
    const char* compose = std::getenv("XCOMPOSEFILE");
    std::printf("XCOMPOSEFILE %s\n", compose != nullptr ? compose : "(unset)");
    return 0;
}
