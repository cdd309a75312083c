#include "startup_defaults.h"

#include <SDL.h>

#include <cstdlib>

void setQuickStartDefaults()
{
    // Tilebloom copies RGB textures, unrotated and unblended, which SDL's
    // fixed-function OpenGL path draws with the same nearest-neighbour
    // sampling as its shaders: the frame is the same pixel for pixel. What
    // is left out are SDL's GLSL programs, all compiled when the renderer is
    // made, which would serve YUV textures and nothing Tilebloom draws. Only
    // SDL 2's "opengl" renderer reads the hint: the others (Direct3D, OpenGL
    // ES, software, and SDL 3's renderers under sdl2-compat) are not
    // affected. At the default priority SDL_RENDER_OPENGL_SHADERS in the
    // environment wins.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_OPENGL_SHADERS, "0", SDL_HINT_DEFAULT);

#if defined(__unix__) && !defined(__EMSCRIPTEN__) && !defined(__ANDROID__)
    // Xlib's input method, opened by SDL's X11 driver, and xkbcommon's
    // compose state, made by its Wayland driver, read the locale's Compose
    // table (half a megabyte for UTF-8) to turn key sequences such as dead
    // keys into text. Tilebloom takes no text input, and the table changes
    // no key event and no pixel; an empty one costs nothing to read. A
    // user's own XCOMPOSEFILE is left as it is. Set before any thread starts
    // and before SDL reads the environment; Tilebloom starts no process
    // that would inherit it.
    setenv("XCOMPOSEFILE", "/dev/null", 0);
#endif
}
