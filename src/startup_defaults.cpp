#include "startup_defaults.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef __linux__
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace {

#ifdef __linux__
bool isSet(const char* variable)
{
    return std::getenv(variable) != nullptr;
}

// Whether a vendor file names Mesa's EGL library. The files are a few lines
// of JSON whose one library path is what counts.
bool namesMesasEglLibrary(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        return false;
    }
    char text[4096];
    const size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[length] = '\0';
    return std::strstr(text, "\"libEGL_mesa.so.0\"") != nullptr;
}

// EGL is taken on X11 only where nothing but Mesa can answer for it: Mesa
// is the one EGL vendor installed, the user steers neither libglvnd's nor
// SDL's choice of library, and NVIDIA's kernel driver (whose X driver serves
// GLX with NVIDIA's library, not Mesa's) is not loaded. On Mesa, EGL and GLX
// drive the same GPU driver the same way, and EGL is what Firefox uses on
// X11 with Mesa by default; elsewhere EGL on X11 may be missing, or be
// Mesa's software rasteriser where GLX would be the GPU's.
bool mesaServesEglOnX11()
{
    // SDL 3 names SDL 2's SDL_VIDEO_GL_DRIVER and SDL_VIDEO_EGL_DRIVER
    // SDL_OPENGL_LIBRARY and SDL_EGL_LIBRARY; under sdl2-compat either counts.
    const char* const steering[] = {"__EGL_VENDOR_LIBRARY_FILENAMES", "__EGL_VENDOR_LIBRARY_DIRS",
                                     "__GLX_VENDOR_LIBRARY_NAME",      "SDL_VIDEO_GL_DRIVER",
                                     "SDL_VIDEO_EGL_DRIVER",           "SDL_OPENGL_LIBRARY",
                                     "SDL_EGL_LIBRARY"};
    for (const char* variable : steering) {
        if (isSet(variable)) {
            return false;
        }
    }
    struct stat status {};
    if (stat("/proc/driver/nvidia", &status) == 0) {
        return false;
    }
    return mesaIsTheOnlyEglVendor(defaultEglVendorDirectories());
}
#endif

}  // namespace

std::vector<std::string> defaultEglVendorDirectories()
{
    return {"/etc/glvnd/egl_vendor.d", "/usr/share/glvnd/egl_vendor.d"};
}

bool mesaIsTheOnlyEglVendor(const std::vector<std::string>& vendorDirectories)
{
#ifdef __linux__
    bool mesa = false;
    for (const std::string& directory : vendorDirectories) {
        DIR* listing = opendir(directory.c_str());
        if (listing == nullptr) {
            continue;
        }
        while (const dirent* entry = readdir(listing)) {
            const size_t length = std::strlen(entry->d_name);
            if (length < 5 || std::strcmp(entry->d_name + length - 5, ".json") != 0) {
                continue;
            }
            if (!namesMesasEglLibrary(directory + "/" + entry->d_name)) {
                closedir(listing);
                return false;
            }
            mesa = true;
        }
        closedir(listing);
    }
    return mesa;
#else
    static_cast<void>(vendorDirectories);
    return false;
#endif
}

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

#ifdef __linux__
    // Only SDL's X11 driver reads this hint (sdl2-compat passes it to SDL 3
    // as SDL_VIDEO_FORCE_EGL, which on Linux also concerns X11 alone; on
    // Wayland SDL always uses EGL). At the default priority the user's
    // SDL_VIDEO_X11_FORCE_EGL wins, in either direction.
    if (mesaServesEglOnX11()) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEO_X11_FORCE_EGL, "1", SDL_HINT_DEFAULT);
    }
#endif
}
