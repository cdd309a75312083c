// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

// Names Tilebloom's window after its desktop entry, set before SDL starts,
// so that docks, task switchers and window lists pair the window with the
// entry's icon and name: Wayland's app id and X11's WM_CLASS class become
// the entry's id, whether Tilebloom was started from its launcher or from
// a build tree. Without it SDL names the window after the executable
// ("tilebloom"), which no entry is called. It yields to the user: where the
// environment names the window's class in any of SDL's ways
// (SDL_VIDEO_X11_WMCLASS, SDL_VIDEO_WAYLAND_WMCLASS, or SDL3's SDL_APP_ID
// under sdl2-compat), that setting is left to stand.
void nameWindowAfterDesktopEntry();
