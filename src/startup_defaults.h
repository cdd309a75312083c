// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

// A default that brings the first frame sooner, set before SDL starts. It
// leaves the frame and the frame rate as they are, and it yields to the
// user: an environment variable that the user set is left alone.
//
// - XCOMPOSEFILE=/dev/null/Compose, where the user set no XCOMPOSEFILE: the
//   input method that SDL opens on X11 finds no Compose table there and
//   reads none, instead of parsing the locale's whole file. (xkbcommon, on
//   Wayland, then reads the locale's table as it would without it.)
// - In a web page, SDL_EMSCRIPTEN_ASYNCIFY=0: SDL does not yield to the
//   browser after each present, since presentFrame waits for the browser's
//   next frame itself.
//
// SDL's own choices of what draws the frames stay as they are: the ways of
// starting sooner that touched them cost frames afterwards. On X11 SDL
// keeps GLX: with Mesa's software rasteriser, GLX hands each frame to the X
// server in shared memory, where EGL sends it through the X socket. SDL's
// OpenGL renderer keeps its shaders: leaving them out spares their
// compilation at start-up, but on a loaded machine the fixed-function path
// presented fewer frames a second (on a quiet one, as many).
void setQuickStartDefaults();
