// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "gl_scene.h"

#include <png.h>

#include <vector>

namespace {

// The tile image as RGBA rows; empty when it cannot be read.
std::vector<unsigned char> readImage(const char* path, int& width, int& height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<unsigned char> pixels;
    // On failure width and height stay untouched; callers must test for an empty result before
    // using them.
    if (png_image_begin_read_from_file(&image, path) == 0) {
        return pixels;
    }
    // Set between the two libpng calls: it makes libpng convert any PNG to four bytes a pixel, and
    // PNG_IMAGE_SIZE depends on it.
    image.format = PNG_FORMAT_RGBA;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        pixels.clear();
        return pixels;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return pixels;
}

}  // namespace

GLuint setUpScene(int& imageWidth, int& imageHeight)
{
    const std::vector<unsigned char> pixels = readImage("res/gfx/grassblock.png", imageWidth, imageHeight);
    GLuint texture = 0;
    if (!pixels.empty()) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // The default minifying filter expects mipmaps; with only level 0 uploaded, the texture
        // would be incomplete and not be sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // RGBA rows are multiples of four bytes, so the tightly packed pixels suit OpenGL's
        // default unpack alignment.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, imageWidth, imageHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    glViewport(0, 0, kSceneWidth, kSceneHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is given as the height and top as 0, so y grows downwards in window pixels, as in
    // SDL.
    glOrtho(0, kSceneWidth, kSceneHeight, 0, -1, 1);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    return texture;
}

void drawScene(GLuint texture, int imageWidth, int imageHeight)
{
    glClear(GL_COLOR_BUFFER_BIT);
    // Leaves the frame cleared, and returns before the divisions below, as the image sizes may
    // never have been set.
    if (texture == 0) {
        return;
    }
    // The top-left 24x24 cell of the image, in texture coordinates, copied
    // unblended, as SDL copies an image without an alpha channel.
    const float right = 24.0f / static_cast<float>(imageWidth);
    // A fraction of the image's height: for an image 96 pixels high, 24 / 96 = 0.25.
    const float bottom = 24.0f / static_cast<float>(imageHeight);
    glEnable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    for (int i = 0; i < 10; ++i) {
        // Tile 3 spans x 288 to 384, where tile 4 begins.
        const float left = 96.0f * static_cast<float>(i);
        glTexCoord2f(0.0f, 0.0f);
        glVertex2f(left, 400.0f);
        glTexCoord2f(right, 0.0f);
        glVertex2f(left + 96.0f, 400.0f);
        glTexCoord2f(right, bottom);
        glVertex2f(left + 96.0f, 496.0f);
        glTexCoord2f(0.0f, bottom);
        glVertex2f(left, 496.0f);
    }
    glEnd();
}
