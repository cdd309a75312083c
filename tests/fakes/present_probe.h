// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

#include <functional>

// Linked with -Wl,--wrap=SDL_RenderPresent into a test that has the
// program's main under the name runTilebloom: every present is passed on to
// SDL, then counted.

// Runs the program's main in this process. After each present, `watch` is
// given the number of presents so far (an empty watch always goes on); once
// it answers false, the quit request that closing the window sends is
// posted. Gives main's result.
//
// A run presents at most `maxPresents` frames: a program that does not end
// at the quit request would otherwise draw (and, when the dummy driver
// saves frames, write) for ever. The next present stops the run; the test
// fails with a message saying so, SDL is shut down, and -1 is given.
int runTilebloomWatchingPresents(std::function<bool(int presented)> watch, int maxPresents);

int presentCount();
