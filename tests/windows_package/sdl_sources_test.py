#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""The Windows package build (cmake/windows/) chooses where the SDL2 and
SDL2_image sources come from when it is configured: a local copy named by a
variable, the release's tarball in the vendor folder, or a clone of the
release tag. When there is no source for a
library, configuring stops with a message that names what is missing and how
to supply it; with sources, it goes on.

Only the configure step runs: it needs neither the Windows compilers nor the
network (the repositories it cannot reach are folders that do not exist).
zlib, which the package build also brings, comes from a local copy in
every case: its sources are not what this test is about, and the clone it
would fall back to needs git, which a machine may not have.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import unittest

ARGS = None

SDL2 = dict(name="SDL2", version="2.32.10", variable="TILEBLOOM_SDL2_SOURCE",
            repository="https://github.com/libsdl-org/SDL.git", tag="release-2.32.10")
SDL2_IMAGE = dict(name="SDL2_image", version="2.8.12", variable="TILEBLOOM_SDL2_IMAGE_SOURCE",
                  repository="https://github.com/libsdl-org/SDL_image.git", tag="release-2.8.12")


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def sdl2_tree(folder, version):
    """A folder with what identifies an SDL2 source tree: its CMakeLists.txt
    and the version macros of SDL_version.h."""
    major, minor, patch = version.split(".")
    write(os.path.join(folder, "CMakeLists.txt"), "")
    write(os.path.join(folder, "include", "SDL_version.h"),
          "#define SDL_MAJOR_VERSION   %s\n#define SDL_MINOR_VERSION   %s\n#define SDL_PATCHLEVEL      %s\n"
          % (major, minor, patch))
    return folder


def sdl2_image_tree(folder, version):
    major, minor, patch = version.split(".")
    write(os.path.join(folder, "CMakeLists.txt"), "")
    write(os.path.join(folder, "include", "SDL_image.h"),
          "#define SDL_IMAGE_MAJOR_VERSION %s\n#define SDL_IMAGE_MINOR_VERSION %s\n#define SDL_IMAGE_PATCHLEVEL    %s\n"
          % (major, minor, patch))
    return folder


class SdlSourcesTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="tilebloom-sdl-sources-")
        self.work = self.scratch.name
        self.good_sdl2 = sdl2_tree(os.path.join(self.work, "SDL2-2.32.10"), "2.32.10")
        self.good_sdl2_image = sdl2_image_tree(os.path.join(self.work, "SDL2_image-2.8.12"), "2.8.12")
        self.zlib = os.path.join(self.work, "zlib-1.3.1.tar.xz")
        write(self.zlib, "")
        self.runs = 0

    def tearDown(self):
        self.scratch.cleanup()

    def configure(self, variables, environment=None):
        """Configures the package build in a fresh folder; returns its exit
        status and its output with the line breaks of CMake's message layout
        taken out."""
        self.runs += 1
        env = {k: v for k, v in os.environ.items() if not k.startswith("TILEBLOOM_")}
        env.update(environment or {})
        env.setdefault("TILEBLOOM_ZLIB_SOURCE", self.zlib)
        command = [ARGS.cmake, "-S", os.path.join(ARGS.project_root, "cmake", "windows"),
                   "-B", os.path.join(self.work, "build-%d" % self.runs)]
        command += ["-D%s=%s" % item for item in variables.items()]
        run = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=240, universal_newlines=True)
        return run.returncode, re.sub(r"\s+", " ", run.stdout)

    def assertMentions(self, output, fragments):
        for fragment in fragments:
            self.assertIn(fragment, output)

    def how_to_supply(self, library):
        """What every message for a missing library says about supplying it."""
        return ["%s %s sources not found" % (library["name"], library["version"]),
                "Set %s (a CMake variable or an environment variable)" % library["variable"],
                "the tree of %s at tag %s" % (library["repository"], library["tag"]),
                "with internet access, to clone that tag"]

    def test_missing_sources_stop_configuring_with_what_is_missing_and_how_to_supply_it(self):
        missing = os.path.join(self.work, "nowhere", "sources.tar.xz")
        unreachable = os.path.join(self.work, "no-repository.git")
        other_version = sdl2_tree(os.path.join(self.work, "SDL2-2.0.20"), "2.0.20")
        not_a_tree = os.path.join(self.work, "empty")
        os.makedirs(not_a_tree)
        cases = [
            ("SDL2: a copy that does not exist", SDL2,
             {"TILEBLOOM_SDL2_SOURCE": missing}, None,
             ["TILEBLOOM_SDL2_SOURCE names %s, which does not exist" % missing]),
            ("SDL2: a copy named in the environment that does not exist", SDL2,
             {}, {"TILEBLOOM_SDL2_SOURCE": missing},
             ["the environment variable TILEBLOOM_SDL2_SOURCE names %s, which does not exist" % missing]),
            ("SDL2: no copy, and the repository cannot be reached", SDL2,
             {"TILEBLOOM_SDL2_SOURCE_GIT_REPOSITORY": unreachable}, None,
             ["TILEBLOOM_SDL2_SOURCE is not set, and", unreachable]),
            ("SDL2: a tree of another version", SDL2,
             {"TILEBLOOM_SDL2_SOURCE": other_version}, None,
             ["%s holds SDL2 2.0.20" % other_version]),
            ("SDL2: a folder that is no source tree", SDL2,
             {"TILEBLOOM_SDL2_SOURCE": not_a_tree}, None,
             ["%s holds no CMakeLists.txt and include/SDL_version.h" % not_a_tree]),
            ("SDL2_image: a copy that does not exist", SDL2_IMAGE,
             {"TILEBLOOM_SDL2_SOURCE": self.good_sdl2, "TILEBLOOM_SDL2_IMAGE_SOURCE": missing}, None,
             ["TILEBLOOM_SDL2_IMAGE_SOURCE names %s, which does not exist" % missing]),
            ("SDL2_image: no copy, and the repository cannot be reached", SDL2_IMAGE,
             {"TILEBLOOM_SDL2_SOURCE": self.good_sdl2, "TILEBLOOM_SDL2_IMAGE_SOURCE_GIT_REPOSITORY": unreachable},
             None,
             ["TILEBLOOM_SDL2_IMAGE_SOURCE is not set, and", unreachable]),
        ]
        for title, library, variables, environment, fragments in cases:
            with self.subTest(title):
                status, output = self.configure(variables, environment)
                self.assertNotEqual(status, 0, output)
                self.assertMentions(output, self.how_to_supply(library) + fragments)

    def test_local_copies_are_taken_from_variables_or_the_environment(self):
        tarball = os.path.join(self.work, "SDL2_image-2.8.12.tar.xz")
        write(tarball, "")
        vendor = os.path.join(self.work, "vendor")
        for name in ("SDL2-2.32.10.tar.xz", "SDL2_image-2.8.12.tar.xz", "SDL2-2.26.5.tar.xz"):
            write(os.path.join(vendor, name), "")
        cases = [
            ("both from the vendor folder, in the declared releases", {"TILEBLOOM_SDL_VENDOR_DIR": vendor}, None,
             ["SDL2 2.32.10: sources from %s" % os.path.join(vendor, "SDL2-2.32.10.tar.xz"),
              "SDL2_image 2.8.12: sources from %s" % os.path.join(vendor, "SDL2_image-2.8.12.tar.xz")]),
            ("a named tree before the vendor folder", {"TILEBLOOM_SDL_VENDOR_DIR": vendor},
             {"TILEBLOOM_SDL2_SOURCE": self.good_sdl2},
             ["SDL2 2.32.10: sources in %s" % self.good_sdl2,
              "SDL2_image 2.8.12: sources from %s" % os.path.join(vendor, "SDL2_image-2.8.12.tar.xz")]),
            ("both as unpacked trees", {"TILEBLOOM_SDL2_SOURCE": self.good_sdl2,
                                        "TILEBLOOM_SDL2_IMAGE_SOURCE": self.good_sdl2_image}, None,
             ["SDL2 2.32.10: sources in %s" % self.good_sdl2,
              "SDL2_image 2.8.12: sources in %s" % self.good_sdl2_image]),
            ("one named in the environment, one a tarball", {"TILEBLOOM_SDL2_IMAGE_SOURCE": tarball},
             {"TILEBLOOM_SDL2_SOURCE": self.good_sdl2},
             ["SDL2 2.32.10: sources in %s" % self.good_sdl2,
              "SDL2_image 2.8.12: sources from %s" % tarball]),
        ]
        for title, variables, environment, fragments in cases:
            with self.subTest(title):
                status, output = self.configure(variables, environment)
                self.assertEqual(status, 0, output)
                self.assertMentions(output, fragments)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--project-root", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
