// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "egl_config.h"

#include <cstddef>
#include <vector>

// Collects every config that EGL matches to the attributes, then takes the first whose channel
// sizes are exactly right. The display must already be initialised, and `chosen` is written only
// when the result is true.
bool chooseOpaqueConfig(EGLDisplay display, EGLConfig& chosen)
{
    // clang-format off
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,     8,              EGL_GREEN_SIZE,      8,
                                 EGL_BLUE_SIZE,    8,              EGL_NONE};
    // clang-format on
    EGLint count = 0;
    // With a null buffer EGL only reports how many configs match, which sizes the vector for the
    // second call.
    if (eglChooseConfig(display, attributes, nullptr, 0, &count) == EGL_FALSE || count == 0) {
        return false;
    }
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    eglChooseConfig(display, attributes, configs.data(), count, &count);
    for (EGLConfig config : configs) {
        EGLint red = 0;
        EGLint green = 0;
        EGLint blue = 0;
        EGLint alpha = 0;
        eglGetConfigAttrib(display, config, EGL_RED_SIZE, &red);
        eglGetConfigAttrib(display, config, EGL_GREEN_SIZE, &green);
        eglGetConfigAttrib(display, config, EGL_BLUE_SIZE, &blue);
        eglGetConfigAttrib(display, config, EGL_ALPHA_SIZE, &alpha);
        // EGL treats the requested sizes as minimums, so a 10-bit config or one with alpha can
        // also match; only this test rules them out.
        if (red == 8 && green == 8 && blue == 8 && alpha == 0) {
            chosen = config;
            return true;
        }
    }
    return false;
}
