// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "process_guards.h"

#include <SDL.h>

#include <string>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

void openClosedStandardStreams()
{
#ifndef _WIN32
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lower numbers are open by now, so the null device takes this one.
        const int opened = open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != stream) {
            dup2(opened, stream);
            close(opened);
        }
    }
#endif
}

void ignoreBrokenPipes()
{
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

void leaveHeadlessVideoDriversOutOfSdlsChoice()
{
    const char* named = SDL_getenv("SDL_VIDEODRIVER");
    if (named != nullptr && *named != '\0') {
        return;
    }
    // "evdev" is the dummy driver with Linux input devices.
    std::string candidates;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* driver = SDL_GetVideoDriver(i);
        if (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0 ||
            SDL_strcasecmp(driver, "evdev") == 0) {
            continue;
        }
        candidates += candidates.empty() ? "" : ",";
        candidates += driver;
    }
    if (!candidates.empty()) {
        // SDL tries a list of drivers in its order. Override, so that an empty
        // SDL_VIDEODRIVER does not bring back the full list.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, candidates.c_str(), SDL_HINT_OVERRIDE);
    }
}
