// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

#include <EGL/egl.h>

// An EGL config for a window of 8-bit red, green and blue with no alpha
// channel, drawn with desktop OpenGL, as SDL asks for one by default: a
// compositor then copies the frame as opaque instead of blending it.
// Gives false when the display offers none.
bool chooseOpaqueConfig(EGLDisplay display, EGLConfig& chosen);
