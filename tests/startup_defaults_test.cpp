// The defaults that start-up sets before SDL: each in force when the user
// sets nothing, each yielding to a value that the user's environment names,
// as SDL itself answers for its hints in a process started with them. And the condition under which EGL is
// chosen on X11: Mesa is the one EGL vendor that libglvnd would load.

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "startup_defaults.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;

const char* const kMesaVendor =
    R"({ "file_format_version" : "1.0.0", "ICD" : { "library_path" : "libEGL_mesa.so.0" } })";
const char* const kNvidiaVendor =
    R"({ "file_format_version" : "1.0.0", "ICD" : { "library_path" : "libEGL_nvidia.so.0" } })";
const char* const kUnset = "(unset)";

bool mesaMayForceEglHere()
{
    return mesaIsTheOnlyEglVendor(defaultEglVendorDirectories()) && !std::filesystem::exists("/proc/driver/nvidia");
}

using Settings = std::map<std::string, std::string>;

// Each test starts the probe the way a user starts the program: with the
// user's settings in the environment from the start (SDL may copy the
// environment once, so setting it later in this process would not count),
// and with nothing else that the defaults yield to.
class StartupDefaultsTest : public ::testing::Test {
protected:
    // The settings in force in a probe started with `environment`.
    Settings inForce(const std::map<std::string, std::string>& environment)
    {
        ChildProcess::Options options;
        options.executable = STARTUP_DEFAULTS_PROBE_EXE;
        options.workingDirectory = scratch.path();
        options.environment = environment;
        ChildProcess probe(options);
        Settings settings;
        for (int i = 0; i < 3; ++i) {
            const auto line = probe.readLine(10s);
            if (!line.has_value() || line->find(' ') == std::string::npos) {
                ADD_FAILURE() << "the probe reported " << i << " settings of 3";
                break;
            }
            settings[line->substr(0, line->find(' '))] = line->substr(line->find(' ') + 1);
        }
        const auto status = probe.waitForExit(10s);
        EXPECT_TRUE(status.has_value() && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        return settings;
    }

    ScratchDir scratch;
    ScopedVariable compose{"XCOMPOSEFILE", nullptr};
    ScopedVariable eglVendorFiles{"__EGL_VENDOR_LIBRARY_FILENAMES", nullptr};
    ScopedVariable eglVendorDirs{"__EGL_VENDOR_LIBRARY_DIRS", nullptr};
    ScopedVariable glxVendor{"__GLX_VENDOR_LIBRARY_NAME", nullptr};
};

TEST_F(StartupDefaultsTest, InForceWhenTheUserSetsNothing)
{
    const Settings expected{{SDL_HINT_RENDER_OPENGL_SHADERS, "0"},
                            {SDL_HINT_VIDEO_X11_FORCE_EGL, mesaMayForceEglHere() ? "1" : kUnset},
                            {"XCOMPOSEFILE", "/dev/null"}};
    EXPECT_EQ(inForce({}), expected);
}

TEST_F(StartupDefaultsTest, TheUsersOwnValuesWin)
{
    // Both directions: the user's value is the default's opposite, or the
    // same as SDL's own default, or empty (which SDL reads as its default).
    for (const char* value : {"1", "0", ""}) {
        SCOPED_TRACE(std::string("the user's value \"") + value + "\"");
        const Settings users{{SDL_HINT_RENDER_OPENGL_SHADERS, value},
                             {SDL_HINT_VIDEO_X11_FORCE_EGL, value},
                             {"XCOMPOSEFILE", value}};
        EXPECT_EQ(inForce(users), users);
    }
}

// Whoever steers libglvnd's choice of vendor, or SDL's choice of GL
// library, may be steering away from Mesa: SDL keeps its own choice, GLX.
TEST_F(StartupDefaultsTest, EglIsNotChosenWhereTheUserSteersTheGlLibrary)
{
    for (const char* steering : {"__EGL_VENDOR_LIBRARY_FILENAMES", "__EGL_VENDOR_LIBRARY_DIRS",
                                 "__GLX_VENDOR_LIBRARY_NAME", "SDL_VIDEO_GL_DRIVER", "SDL_VIDEO_EGL_DRIVER",
                                 "SDL_OPENGL_LIBRARY", "SDL_EGL_LIBRARY"}) {
        SCOPED_TRACE(steering);
        const Settings settings = inForce({{steering, "/opt/another-gl/libGL.so.1"}});
        EXPECT_EQ(settings.at(SDL_HINT_VIDEO_X11_FORCE_EGL), kUnset);
        EXPECT_EQ(settings.at(SDL_HINT_RENDER_OPENGL_SHADERS), "0");
    }
}

struct VendorCase {
    const char* name;
    // Files in the two vendor directories: (directory 0 or 1, file name, contents).
    std::vector<std::tuple<int, const char*, const char*>> files;
    bool mesaOnly;
};

// Named in test output by the case's name rather than its bytes.
void PrintTo(const VendorCase& vendorCase, std::ostream* out)
{
    *out << vendorCase.name;
}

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
