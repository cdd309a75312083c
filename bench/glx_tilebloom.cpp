// The floor for the start-up comparison: Tilebloom's frame drawn with
// nothing between the program and the window system but Xlib, GLX, legacy
// OpenGL and libpng. A 1280x720 window titled "Tilebloom" that cannot be
// resized, shown and waited for as SDL waits for it, the tile image as a
// texture, ten 24x24 tiles enlarged four times in a row at y = 400 on a
// black background, nearest-neighbour scaling. The run ends at the return
// of the first glXSwapBuffers.

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>
#include <vector>

#include "first_present.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// The tile image as RGBA rows; empty when it cannot be read.
std::vector<unsigned char> readImage(const char* path, int& width, int& height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<unsigned char> pixels;
    if (png_image_begin_read_from_file(&image, path) == 0) {
        return pixels;
    }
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

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (visual == nullptr) {
        std::fprintf(stderr, "no GLX visual\n");
        return 1;
    }
    const Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes windowAttributes{};
    windowAttributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    windowAttributes.event_mask = StructureNotifyMask | ExposureMask;
    const Window window = XCreateWindow(display, root, 0, 0, kWidth, kHeight, 0, visual->depth, InputOutput,
                                        visual->visual, CWColormap | CWEventMask, &windowAttributes);
    XStoreName(display, window, "Tilebloom");
    XSizeHints* sizeHints = XAllocSizeHints();
    sizeHints->flags = PMinSize | PMaxSize;
    sizeHints->min_width = sizeHints->max_width = kWidth;
    sizeHints->min_height = sizeHints->max_height = kHeight;
    XSetWMNormalHints(display, window, sizeHints);
    XFree(sizeHints);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XMapWindow(display, window);
    for (XEvent event; XWindowEvent(display, window, StructureNotifyMask, &event), event.type != MapNotify;) {
    }

    GLXContext context = glXCreateContext(display, visual, nullptr, True);
    glXMakeCurrent(display, window, context);

    int imageWidth = 0;
    int imageHeight = 0;
    const std::vector<unsigned char> pixels = readImage("res/gfx/grassblock.png", imageWidth, imageHeight);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, imageWidth, imageHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.empty() ? nullptr : pixels.data());

    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, kHeight, 0, -1, 1);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!pixels.empty()) {
        // The top-left 24x24 cell of the image, in texture coordinates.
        const float right = 24.0f / static_cast<float>(imageWidth);
        const float bottom = 24.0f / static_cast<float>(imageHeight);
        glEnable(GL_TEXTURE_2D);
        glBegin(GL_QUADS);
        for (int i = 0; i < 10; ++i) {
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
    glXSwapBuffers(display, window);
    endAtFirstPresent();
}
