#pragma once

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
//
// On X11 SDL keeps its own choice of OpenGL interface, GLX: with Mesa's
// software rasteriser, GLX hands each frame to the X server in shared
// memory, where EGL sends it through the X socket, which costs more every
// frame than EGL saves once at start-up.
void setQuickStartDefaults();
