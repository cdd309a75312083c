// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

// Guards that main runs before SDL starts, so that the process it runs in
// cannot take the window away: a closed or vanished standard stream, or a
// machine with no window system at all.

// Opens any of standard input, output and error that is closed on the null
// device. Otherwise the next descriptor opened (the window system's
// connection) takes its number, and a diagnostic line is written into it.
void openClosedStandardStreams();

// A diagnostic line written to a reader that has gone is dropped instead of
// ending the program.
void ignoreBrokenPipes();

// When SDL_VIDEODRIVER names no driver, leaves SDL's offscreen and dummy
// drivers out of its choice, keeping its order for the others. On a machine
// without a display SDL would otherwise fall back to a window that nobody
// can see or close, and say nothing; now video start-up fails with SDL's
// own text. A driver named in SDL_VIDEODRIVER is used as before.
void leaveHeadlessVideoDriversOutOfSdlsChoice();
