#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""The program builds where SDL2 and SDL2_image have pkg-config files but
no CMake packages, as on some systems beyond Debian: CMake is told to find
no SDL2 or SDL2_image package (CMAKE_DISABLE_FIND_PACKAGE_*), so the build
must find both through pkg-config, and the program it links must need the
same SDL libraries as the one the suite's own build made."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile


def run(argv, timeout, **options):
    try:
        result = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                timeout=timeout, **options)
    except subprocess.TimeoutExpired:
        sys.exit("FAIL: %s still running after %d s" % (argv[:3], timeout))
    text = result.stdout.decode(errors="replace")
    if result.returncode != 0:
        sys.exit("FAIL: %s: status %d\n%s" % (" ".join(argv), result.returncode, text[-4000:]))
    return text


def sdl_libraries(program):
    """The SDL libraries a program needs, by their sonames."""
    text = run(["readelf", "--dynamic", program], 60)
    return sorted(line.split("[", 1)[1].rstrip("]") for line in text.splitlines()
                  if "(NEEDED)" in line and "SDL" in line)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--project-root", required=True)
    parser.add_argument("--cxx-compiler", required=True)
    parser.add_argument("--reference-program", required=True, help="the program as the suite's build linked it")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="tilebloom-pkg-config-build-")
    try:
        configured = run(["cmake", "-S", args.project_root, "-B", work, "-DCMAKE_BUILD_TYPE=Release",
                          "-DCMAKE_CXX_COMPILER=" + args.cxx_compiler, "-DTILEBLOOM_BUILD_TESTS=OFF",
                          "-DTILEBLOOM_BUILD_BENCHMARKS=OFF",
                          "-DCMAKE_DISABLE_FIND_PACKAGE_SDL2=ON", "-DCMAKE_DISABLE_FIND_PACKAGE_SDL2_image=ON"], 300)
        for line in ("SDL2: no CMake package, found by its pkg-config file sdl2.pc",
                     "SDL2_image: no CMake package, found by its pkg-config file SDL2_image.pc"):
            if "-- " + line not in configured.splitlines():
                sys.exit("FAIL: the configure step did not say %r:\n%s" % (line, configured))
        run(["cmake", "--build", work, "--target", "tilebloom", "-j", "2"], 600)
        built, reference = sdl_libraries(os.path.join(work, "tilebloom")), sdl_libraries(args.reference_program)
        if not built or built != reference:
            sys.exit("FAIL: the program built through pkg-config needs %s, the suite's build %s" % (built, reference))
        print("PASS: built through pkg-config alone, needing %s" % ", ".join(built))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
