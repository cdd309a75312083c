#pragma once

#include <functional>

// Linked with -Wl,--wrap=SDL_RenderPresent into a test that has the
// program's main under the name runTilebloom: every present is passed on to
// SDL, then counted.

// Runs the program's main in this process. After each present, `watch` is
// given the number of presents so far; once it answers false, the quit
// request that closing the window sends is posted. Gives main's result.
int runTilebloomWatchingPresents(std::function<bool(int presented)> watch);

int presentCount();
