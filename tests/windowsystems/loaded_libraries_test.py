# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""The SDL libraries that the running program loaded are the ones it was
built against.

Starts the built program on SDL's dummy driver and, once it has presented
its first frame, reads the files the loader mapped into it
(/proc/<pid>/maps): SDL2 and SDL2_image must be the very files the build
linked, and every other SDL library mapped (SDL3, which sdl2-compat loads
with dlopen) must come from the same folders. A program built against one
SDL that runs on another (the system's, found first) fails here. The check
names each library it saw, so the test's output shows what ran.

    pytest loaded_libraries_test.py --program BIN \
        --built-against LIBSDL2 --built-against LIBSDL2_IMAGE
"""

import os
import re
import shutil
import signal

import pytest

import harness
from harness import Failure

SDL_LIBRARY = re.compile(r"/libSDL[^/]*\.so[^/]*$")
# Frames the dummy driver may save before the run is stopped (a few MB each).
MAX_FRAMES = 16


def mapped_sdl_libraries(pid):
    """The SDL library files mapped into the process, by their real paths."""
    with open("/proc/%d/maps" % pid) as maps:
        paths = {line.split(None, 5)[5].strip() for line in maps if len(line.split(None, 5)) == 6}
    return sorted(os.path.realpath(path) for path in paths if SDL_LIBRARY.search(path))


def saved_frames(directory):
    return [name for name in os.listdir(directory) if name.startswith("SDL_window") and name.endswith(".bmp")]


def check_loaded(program_path, built_against):
    built = [os.path.realpath(path) for path in built_against]
    folders = {os.path.dirname(path) for path in built}
    work = harness.scratch_dir("tilebloom-libraries-")
    program = None
    try:
        cwd = harness.working_dir(work, harness.tile_image())
        program = harness.Program([program_path], cwd=cwd, env=harness.clean_environment(
            SDL_VIDEODRIVER="dummy", SDL_RENDER_DRIVER="software", SDL_VIDEO_DUMMY_SAVE_FRAMES="1"))

        def presented():
            program.check_running("before its first frame")
            return saved_frames(cwd)
        harness.wait_for("the first presented frame", 20, presented, interval=0.01)
        loaded = mapped_sdl_libraries(program.pid)
        program.process.send_signal(signal.SIGTERM)
        program.expect_clean_exit(10, "SIGTERM", output=None)
        if len(saved_frames(cwd)) > MAX_FRAMES:
            raise Failure("more than %d frames before the end" % MAX_FRAMES)

        missing = [path for path in built if path not in loaded]
        strangers = [path for path in loaded if os.path.dirname(path) not in folders]
        if missing or strangers:
            raise Failure("loaded %s; built against %s" % (", ".join(loaded) or "no SDL library", ", ".join(built)))
        return "loaded " + ", ".join(loaded)
    finally:
        if program is not None:
            program.stop()
        shutil.rmtree(work, ignore_errors=True)


@pytest.fixture(scope="module")
def built_against(pytestconfig):
    libraries = pytestconfig.getoption("built_against")
    if not libraries:
        pytest.skip("no --built-against given: CTest names the SDL libraries the build linked")
    return libraries


@pytest.mark.timeout(60)
def test_the_program_loads_the_sdl_libraries_it_was_built_against(built, built_against, summary):
    summary(check_loaded(built.program, built_against))
