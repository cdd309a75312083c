// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// The floor of the frame-rate comparison on Wayland: Tilebloom's frame drawn
// with nothing between the program and the compositor but libwayland's
// client library, xdg-shell, EGL, legacy OpenGL and libpng. A 1280x720
// xdg-shell window titled "Tilebloom" (app id "tilebloom") that cannot be
// resized, the tile image as a texture, ten 24x24 tiles enlarged four times
// in a row at y = 400 on a black background, drawn frame after frame with
// vsync off (swap interval 0: no wait for the compositor's frame callback).
// Every swap is counted by the frame meter; the compositor's close request
// ends the program.

#include <EGL/egl.h>
#include <wayland-client.h>
#include <wayland-egl.h>

#include <poll.h>

#include <cstdio>
#include <cstring>

#include "egl_config.h"
#include "frame_meter.h"
#include "gl_scene.h"
#include "xdg-shell-client-protocol.h"

namespace {

struct Client {
    wl_compositor* compositor = nullptr;
    xdg_wm_base* shell = nullptr;
    bool configured = false;
    bool closed = false;
};

void announced(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* client = static_cast<Client*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        client->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        client->shell = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    }
}

void withdrawn(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener{announced, withdrawn};

void pinged(void*, xdg_wm_base* shell, uint32_t serial)
{
    xdg_wm_base_pong(shell, serial);
}

const xdg_wm_base_listener kShellListener{pinged};

void surfaceConfigured(void* data, xdg_surface* surface, uint32_t serial)
{
    xdg_surface_ack_configure(surface, serial);
    static_cast<Client*>(data)->configured = true;
}

const xdg_surface_listener kSurfaceListener{surfaceConfigured};

// The window keeps its own size whatever the compositor suggests.
void toplevelConfigured(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}

void toplevelClosed(void* data, xdg_toplevel*)
{
    static_cast<Client*>(data)->closed = true;
}

// The events of later xdg-shell versions are not sent: version 1 is bound.
xdg_toplevel_listener toplevelListener()
{
    xdg_toplevel_listener listener{};
    listener.configure = toplevelConfigured;
    listener.close = toplevelClosed;
    return listener;
}

const xdg_toplevel_listener kToplevelListener = toplevelListener();

// Reads and handles what the compositor has sent, without waiting, as SDL
// pumps its Wayland events once a frame; false when the connection broke.
bool pumpEvents(wl_display* display)
{
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) == -1) {
            return false;
        }
    }
    wl_display_flush(display);
    pollfd socket{wl_display_get_fd(display), POLLIN, 0};
    if (poll(&socket, 1, 0) > 0) {
        if (wl_display_read_events(display) == -1) {
            return false;
        }
    } else {
        wl_display_cancel_read(display);
    }
    return wl_display_dispatch_pending(display) != -1;
}

}  // namespace

int main()
{
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    Client client;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &client);
    wl_display_roundtrip(display);
    if (client.compositor == nullptr || client.shell == nullptr) {
        std::fprintf(stderr, "the compositor offers no xdg-shell\n");
        return 1;
    }
    xdg_wm_base_add_listener(client.shell, &kShellListener, &client);

    wl_surface* surface = wl_compositor_create_surface(client.compositor);
    xdg_surface* shellSurface = xdg_wm_base_get_xdg_surface(client.shell, surface);
    xdg_surface_add_listener(shellSurface, &kSurfaceListener, &client);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(shellSurface);
    xdg_toplevel_add_listener(toplevel, &kToplevelListener, &client);
    xdg_toplevel_set_title(toplevel, "Tilebloom");
    xdg_toplevel_set_app_id(toplevel, "tilebloom");
    xdg_toplevel_set_min_size(toplevel, kSceneWidth, kSceneHeight);
    xdg_toplevel_set_max_size(toplevel, kSceneWidth, kSceneHeight);
    wl_surface_commit(surface);
    while (!client.configured && wl_display_dispatch(display) != -1) {
    }

    EGLDisplay egl = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(display));
    if (egl == EGL_NO_DISPLAY || eglInitialize(egl, nullptr, nullptr) == EGL_FALSE ||
        eglBindAPI(EGL_OPENGL_API) == EGL_FALSE) {
        std::fprintf(stderr, "no EGL on this display\n");
        return 1;
    }
    EGLConfig config = nullptr;
    if (!chooseOpaqueConfig(egl, config)) {
        std::fprintf(stderr, "no EGL config\n");
        return 1;
    }
    wl_egl_window* window = wl_egl_window_create(surface, kSceneWidth, kSceneHeight);
    EGLSurface eglSurface = eglCreateWindowSurface(egl, config, reinterpret_cast<EGLNativeWindowType>(window), nullptr);
    EGLContext context = eglCreateContext(egl, config, EGL_NO_CONTEXT, nullptr);
    if (eglSurface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT ||
        eglMakeCurrent(egl, eglSurface, eglSurface, context) == EGL_FALSE) {
        std::fprintf(stderr, "no EGL context\n");
        return 1;
    }
    eglSwapInterval(egl, 0);

    int imageWidth = 0;
    int imageHeight = 0;
    const GLuint texture = setUpScene(imageWidth, imageHeight);
    while (!client.closed) {
        if (!pumpEvents(display)) {
            return 1;
        }
        drawScene(texture, imageWidth, imageHeight);
        eglSwapBuffers(egl, eglSurface);
        presented();
    }
    return 0;
}
