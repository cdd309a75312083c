// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// The floor for the start-up and frame-rate comparisons: Tilebloom's frame
// drawn with nothing between the program and the window system but Xlib,
// GLX (or EGL, in the build named egl_x11_tilebloom, which defines
// TILEBLOOM_BARE_EGL), legacy OpenGL and libpng. A 1280x720 window
// titled "Tilebloom" that cannot be resized, shown and waited for as SDL
// waits for it, the tile image as a texture, ten 24x24 tiles enlarged four
// times in a row at y = 400 on a black background, nearest-neighbour
// scaling, drawn frame after frame with vsync off. A start-up run
// (TILEBLOOM_FIRST_PRESENT_LOG set) ends at the return of the first swap;
// otherwise every swap is counted by the frame meter.

#ifdef TILEBLOOM_BARE_EGL
#include "egl_config.h"
#endif
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "first_present.h"
#include "frame_meter.h"
#include "gl_scene.h"

namespace {

Window createWindow(Display* display, const XVisualInfo& visual)
{
    const Window root = RootWindow(display, visual.screen);
    XSetWindowAttributes windowAttributes{};
    windowAttributes.colormap = XCreateColormap(display, root, visual.visual, AllocNone);
    windowAttributes.event_mask = StructureNotifyMask | ExposureMask;
    const Window window = XCreateWindow(display, root, 0, 0, kSceneWidth, kSceneHeight, 0, visual.depth, InputOutput,
                                        visual.visual, CWColormap | CWEventMask, &windowAttributes);
    XStoreName(display, window, "Tilebloom");
    XSizeHints* sizeHints = XAllocSizeHints();
    sizeHints->flags = PMinSize | PMaxSize;
    sizeHints->min_width = sizeHints->max_width = kSceneWidth;
    sizeHints->min_height = sizeHints->max_height = kSceneHeight;
    XSetWMNormalHints(display, window, sizeHints);
    XFree(sizeHints);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XMapWindow(display, window);
    for (XEvent event; XWindowEvent(display, window, StructureNotifyMask, &event), event.type != MapNotify;) {
    }
    return window;
}

#ifdef TILEBLOOM_BARE_EGL
constexpr const char* kContextKind = "EGL";

// An EGL surface and context on the window, made current with vsync off;
// false when EGL cannot serve the display.
bool startContext(Display* display, Window& window)
{
    EGLDisplay egl = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(display));
    if (egl == EGL_NO_DISPLAY || eglInitialize(egl, nullptr, nullptr) == EGL_FALSE ||
        eglBindAPI(EGL_OPENGL_API) == EGL_FALSE) {
        return false;
    }
    EGLConfig config = nullptr;
    if (!chooseOpaqueConfig(egl, config)) {
        return false;
    }
    EGLint visualId = 0;
    eglGetConfigAttrib(egl, config, EGL_NATIVE_VISUAL_ID, &visualId);
    XVisualInfo pattern{};
    pattern.visualid = static_cast<VisualID>(visualId);
    int matching = 0;
    XVisualInfo* visual = XGetVisualInfo(display, VisualIDMask, &pattern, &matching);
    if (visual == nullptr) {
        return false;
    }
    window = createWindow(display, *visual);
    XFree(visual);
    EGLSurface surface = eglCreateWindowSurface(egl, config, window, nullptr);
    EGLContext context = eglCreateContext(egl, config, EGL_NO_CONTEXT, nullptr);
    if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT ||
        eglMakeCurrent(egl, surface, surface, context) == EGL_FALSE) {
        return false;
    }
    eglSwapInterval(egl, 0);
    return true;
}

void swap(Display*, Window)
{
    eglSwapBuffers(eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_DRAW));
}
#else
constexpr const char* kContextKind = "GLX";

// What SDL's X11 driver does before it makes its own context, to list
// GLX's extensions: a 32x32 window that is never mapped, a context made
// current on it, the extension string, then both destroyed.
void makeTemporaryContext(Display* display, XVisualInfo* visual)
{
    const Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    const Window window = XCreateWindow(display, root, 0, 0, 32, 32, 0, visual->depth, InputOutput, visual->visual,
                                        CWBackPixel | CWBorderPixel | CWColormap, &attributes);
    GLXContext context = glXCreateContext(display, visual, nullptr, True);
    glXMakeCurrent(display, window, context);
    glXQueryExtensionsString(display, visual->screen);
    glXMakeCurrent(display, None, nullptr);
    glXDestroyContext(display, context);
    XDestroyWindow(display, window);
    XFreeColormap(display, attributes.colormap);
}

// A GLX context on a new window, made current with vsync off; false when
// GLX offers no visual. With TILEBLOOM_GLX_TEMPORARY_CONTEXT=1 the program
// first makes the temporary context that SDL makes, to show what it costs.
bool startContext(Display* display, Window& window)
{
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (visual == nullptr) {
        return false;
    }
    const char* temporary = std::getenv("TILEBLOOM_GLX_TEMPORARY_CONTEXT");
    if (temporary != nullptr && std::string(temporary) == "1") {
        makeTemporaryContext(display, visual);
    }
    window = createWindow(display, *visual);
    GLXContext context = glXCreateContext(display, visual, nullptr, True);
    XFree(visual);
    glXMakeCurrent(display, window, context);
    using SwapInterval = int (*)(unsigned int);
    if (const auto swapInterval = reinterpret_cast<SwapInterval>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")))) {
        swapInterval(0);
    }
    return true;
}

void swap(Display* display, Window window)
{
    glXSwapBuffers(display, window);
}
#endif

}  // namespace

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    Window window = 0;
    if (!startContext(display, window)) {
        std::fprintf(stderr, "no %s context\n", kContextKind);
        return 1;
    }

    int imageWidth = 0;
    int imageHeight = 0;
    const GLuint texture = setUpScene(imageWidth, imageHeight);
    const bool startUpRun = std::getenv("TILEBLOOM_FIRST_PRESENT_LOG") != nullptr;
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage) {
                return 0;
            }
        }
        drawScene(texture, imageWidth, imageHeight);
        swap(display, window);
        if (startUpRun) {
            endAtFirstPresent();
        }
        presented();
    }
}
