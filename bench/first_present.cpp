// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "first_present.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

// Takes the time before touching the environment or the file, so that neither delays the reading,
// then ends the process.
void endAtFirstPresent()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* log = std::getenv("TILEBLOOM_FIRST_PRESENT_LOG");
    if (log != nullptr && *log != '\0') {
        if (FILE* file = std::fopen(log, "w")) {
            std::fprintf(file, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fclose(file);
        }
    }
    // Skips exit handlers and stdio flushing, so the log must already be closed here.
    _exit(0);
}
