#pragma once

#include <string>
#include <vector>

// Defaults that bring the first frame sooner, set before SDL starts. Each
// one leaves the frame as it is, and each one yields to the user: an SDL
// hint that the user's environment names keeps the user's value, and an
// environment variable that the user set is left alone.
//
// - SDL_RENDER_OPENGL_SHADERS=0 (a hint at SDL's default priority): SDL's
//   OpenGL renderer draws with the fixed-function pipeline instead of
//   compiling its GLSL programs at renderer creation.
// - XCOMPOSEFILE=/dev/null, where the user set no XCOMPOSEFILE: the input
//   method that SDL opens on X11 (and xkbcommon on Wayland) reads an empty
//   Compose table instead of parsing the locale's whole file.
// - SDL_VIDEO_X11_FORCE_EGL=1 (a hint at SDL's default priority), on Linux
//   only where Mesa is the one OpenGL implementation that can serve it (see
//   mesaIsTheOnlyEglVendor): on X11, SDL makes its OpenGL context through
//   EGL rather than GLX, which spares it a temporary GLX context that it
//   makes only to list GLX's extensions.
void setQuickStartDefaults();

// The EGL vendor directories that libglvnd reads when the environment names
// none, in its order.
std::vector<std::string> defaultEglVendorDirectories();

// Whether the EGL vendor files in these directories (libglvnd's *.json)
// name Mesa's EGL library and nothing else; false when there is none.
bool mesaIsTheOnlyEglVendor(const std::vector<std::string>& vendorDirectories);
