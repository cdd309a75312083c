// The defaults that start-up sets before SDL: each in force when the user
// sets nothing, each yielding to a value that the user's environment names,
// as SDL itself answers for its hints. And the condition under which EGL is
// chosen on X11: Mesa is the one EGL vendor that libglvnd would load.

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "startup_defaults.h"
#include "support/scratch_dir.h"

namespace {

const char* const kMesaVendor =
    R"({ "file_format_version" : "1.0.0", "ICD" : { "library_path" : "libEGL_mesa.so.0" } })";
const char* const kNvidiaVendor =
    R"({ "file_format_version" : "1.0.0", "ICD" : { "library_path" : "libEGL_nvidia.so.0" } })";

bool mesaMayForceEglHere()
{
    return mesaIsTheOnlyEglVendor(defaultEglVendorDirectories()) && !std::filesystem::exists("/proc/driver/nvidia");
}

// What SDL answers for a hint, with an empty text for none.
std::string hintInForce(const char* name)
{
    const char* value = SDL_GetHint(name);
    return value != nullptr ? value : "";
}

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Each test starts with none of the defaults set and none of the user's
// settings in the environment that they yield to.
class StartupDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SDL_ResetHint(SDL_HINT_RENDER_OPENGL_SHADERS);
        SDL_ResetHint(SDL_HINT_VIDEO_X11_FORCE_EGL);
    }
    void TearDown() override { SetUp(); }

    ScopedVariable shaders{SDL_HINT_RENDER_OPENGL_SHADERS, nullptr};
    ScopedVariable egl{SDL_HINT_VIDEO_X11_FORCE_EGL, nullptr};
    ScopedVariable compose{"XCOMPOSEFILE", nullptr};
    ScopedVariable eglVendorFiles{"__EGL_VENDOR_LIBRARY_FILENAMES", nullptr};
    ScopedVariable eglVendorDirs{"__EGL_VENDOR_LIBRARY_DIRS", nullptr};
    ScopedVariable glxVendor{"__GLX_VENDOR_LIBRARY_NAME", nullptr};
    ScopedVariable glLibrary{"SDL_VIDEO_GL_DRIVER", nullptr};
    ScopedVariable eglLibrary{"SDL_VIDEO_EGL_DRIVER", nullptr};
};

TEST_F(StartupDefaultsTest, InForceWhenTheUserSetsNothing)
{
    setQuickStartDefaults();
    EXPECT_EQ(hintInForce(SDL_HINT_RENDER_OPENGL_SHADERS), "0");
    EXPECT_EQ(variable("XCOMPOSEFILE"), "/dev/null");
    EXPECT_EQ(hintInForce(SDL_HINT_VIDEO_X11_FORCE_EGL), mesaMayForceEglHere() ? "1" : "");
}

TEST_F(StartupDefaultsTest, TheUsersOwnValuesWin)
{
    // Both directions: the user's value is the default's opposite, or the
    // same as SDL's own default, or empty (which SDL reads as its default).
    for (const char* value : {"1", "0", ""}) {
        SCOPED_TRACE(std::string("the user's value \"") + value + "\"");
        SetUp();
        ScopedVariable usersShaders(SDL_HINT_RENDER_OPENGL_SHADERS, value);
        ScopedVariable usersEgl(SDL_HINT_VIDEO_X11_FORCE_EGL, value);
        ScopedVariable usersCompose("XCOMPOSEFILE", value);
        setQuickStartDefaults();
        EXPECT_EQ(hintInForce(SDL_HINT_RENDER_OPENGL_SHADERS), value);
        EXPECT_EQ(hintInForce(SDL_HINT_VIDEO_X11_FORCE_EGL), value);
        EXPECT_EQ(variable("XCOMPOSEFILE"), value);
    }
}

// Whoever steers libglvnd's choice of vendor, or SDL's choice of GL
// library, may be steering away from Mesa: SDL keeps its own choice, GLX.
TEST_F(StartupDefaultsTest, EglIsNotChosenWhereTheUserSteersTheGlLibrary)
{
    for (const char* steering : {"__EGL_VENDOR_LIBRARY_FILENAMES", "__EGL_VENDOR_LIBRARY_DIRS",
                                 "__GLX_VENDOR_LIBRARY_NAME", "SDL_VIDEO_GL_DRIVER", "SDL_VIDEO_EGL_DRIVER"}) {
        SCOPED_TRACE(steering);
        SetUp();
        ScopedVariable steered(steering, "/opt/another-gl/libGL.so.1");
        setQuickStartDefaults();
        EXPECT_EQ(SDL_GetHint(SDL_HINT_VIDEO_X11_FORCE_EGL), nullptr);
        EXPECT_EQ(hintInForce(SDL_HINT_RENDER_OPENGL_SHADERS), "0");
    }
}

struct VendorCase {
    const char* name;
    // Files in the two vendor directories: (directory 0 or 1, file name, contents).
    std::vector<std::tuple<int, const char*, const char*>> files;
    bool mesaOnly;
};

class EglVendorTest : public ::testing::TestWithParam<VendorCase> {};

TEST_P(EglVendorTest, MesaMustBeTheOneVendor)
{
    ScratchDir scratch;
    const std::vector<std::string> directories{(scratch.path() / "etc").string(),
                                               (scratch.path() / "share").string()};
    for (const auto& [index, name, contents] : GetParam().files) {
        std::filesystem::create_directories(directories[index]);
        std::ofstream(std::filesystem::path(directories[index]) / name) << contents;
    }
    EXPECT_EQ(mesaIsTheOnlyEglVendor(directories), GetParam().mesaOnly);
}

INSTANTIATE_TEST_SUITE_P(
    Vendors, EglVendorTest,
    ::testing::Values(VendorCase{"MesaAlone", {{1, "50_mesa.json", kMesaVendor}}, true},
                      VendorCase{"MesaInBoth", {{0, "50_mesa.json", kMesaVendor}, {1, "50_mesa.json", kMesaVendor}},
                                 true},
                      VendorCase{"MesaBesideOtherFiles", {{1, "50_mesa.json", kMesaVendor}, {1, "README", "x"}}, true},
                      VendorCase{"NvidiaBesideMesa",
                                 {{1, "10_nvidia.json", kNvidiaVendor}, {1, "50_mesa.json", kMesaVendor}}, false},
                      VendorCase{"NvidiaInEtc", {{0, "10_nvidia.json", kNvidiaVendor}, {1, "50_mesa.json", kMesaVendor}},
                                 false},
                      VendorCase{"VendorFileOfNoLibrary", {{1, "50_mesa.json", kMesaVendor}, {1, "60_x.json", ""}},
                                 false},
                      VendorCase{"EmptyDirectory", {{1, "README", "x"}}, false},
                      VendorCase{"NoDirectories", {}, false}),
    [](const ::testing::TestParamInfo<VendorCase>& info) { return std::string(info.param.name); });

}  // namespace
