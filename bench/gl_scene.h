// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

#include <GL/gl.h>

// Tilebloom's frame in legacy OpenGL, for the bare GL programs of the
// start-up and frame-rate comparisons.

constexpr int kSceneWidth = 1280;
constexpr int kSceneHeight = 720;

// Reads res/gfx/grassblock.png with libpng into a new texture with
// nearest-neighbour sampling and sets the viewport and projection for a
// kSceneWidth x kSceneHeight window. Gives the texture, or 0 when the image
// cannot be read (the frame is then black).
GLuint setUpScene(int& imageWidth, int& imageHeight);

// Draws the frame: ten 24x24 tiles enlarged four times in a row at y = 400
// on a black background.
void drawScene(GLuint texture, int imageWidth, int imageHeight);
