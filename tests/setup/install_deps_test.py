#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""scripts/install-deps.sh on systems without apt, and with it.

Each case runs the script for a purpose with a PATH of its own that has no
dpkg and no apt (unless the case brings fake ones): the tools the script
uses, linked from this machine, and fakes of the package managers of other
systems (dnf, zypper, pacman, MSYS2's pacman, Homebrew), which record it if
they are ever run. CMake sees a system of the case's own: a toolchain file
(taken from CMAKE_TOOLCHAIN_FILE) roots its package search in a fresh
directory, so that this machine's SDL is hidden, and SDL2 and SDL2_image
are present there as fake CMake packages, or as modules of a fake
pkg-config, or not at all.

Where what the build needs is there, the script must succeed and run no
package manager; where something is missing, it must fail naming exactly
the packages of the system's own package manager for what is missing, and
still run none. With apt (fake dpkg-query and apt-get) it must install
with apt as before.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

# Tools the scripts run, linked from this machine into each case's PATH.
TOOLS = ("bash", "dirname", "mktemp", "rm", "cat", "tail", "grep", "make")

RECORDING_FAKE = """#!/bin/sh
echo "$0 $*" >> "%s"
exit 1
"""

FAKE_ID = """#!/bin/sh
echo %d
"""

# A pkg-config that knows the modules listed in the file beside it, each
# with no flags, as far as CMake's FindPkgConfig asks.
FAKE_PKG_CONFIG = """#!/bin/sh
known=" $(cat "${0%/*}/pkg-config-modules") "
modversion=
for argument in "$@"; do
    case "$argument" in
        --version) echo 0.29.2; exit 0 ;;
        --modversion) modversion=1 ;;
        --*) ;;
        *) case "$known" in *" $argument "*) ;; *) echo "Package $argument was not found" >&2; exit 1 ;; esac ;;
    esac
done
[ -z "$modversion" ] || echo 2.26.5
exit 0
"""

# dpkg-query that reports every package installed, or none.
FAKE_DPKG_QUERY = """#!/bin/sh
[ %d = 1 ] && printf 'install ok installed'
exit 0
"""
FAKE_APT_GET = """#!/bin/sh
echo "apt-get $*" >> "%s"
exit 0
"""

CMAKE_PACKAGE = {
    "SDL2": "if(NOT TARGET SDL2::SDL2)\n  add_library(SDL2::SDL2 INTERFACE IMPORTED)\nendif()\n",
    "SDL2_image": "if(NOT TARGET SDL2_image::SDL2_image)\n"
                  "  add_library(SDL2_image::SDL2_image INTERFACE IMPORTED)\nendif()\n",
}
PKG_CONFIG_MODULE = {"SDL2": "sdl2", "SDL2_image": "SDL2_image"}

NEEDS = "Building Tilebloom needs CMake, a C++ compiler, SDL2, SDL2_image and zlib; not found here: "
SDL2 = "SDL2 (its development files)"
SDL2_IMAGE = "SDL2_image (its development files)"
ZLIB = "zlib (its development files)"
MSYS2_PREFIX = "mingw-w64-ucrt-x86_64"

# name, {option: value}, expected status, the missing needs as named, the install command line.
# Options: managers (fake ones on PATH), uid, cmake_packages / pc_modules (SDL2, SDL2_image
# present that way), without (tools left off PATH), env, purpose, apt (None, "installed", "missing"),
# no_zlib (zlib's header absent from the case's system; present otherwise).
CASES = [
    ("Fedora, no SDL", dict(managers=["dnf"]), 1, [SDL2, SDL2_IMAGE],
     "sudo dnf install SDL2-devel SDL2_image-devel"),
    ("Fedora as root, no SDL", dict(managers=["dnf"], uid=0), 1, [SDL2, SDL2_IMAGE],
     "dnf install SDL2-devel SDL2_image-devel"),
    ("openSUSE, no SDL", dict(managers=["zypper"]), 1, [SDL2, SDL2_IMAGE],
     "sudo zypper install libSDL2-devel libSDL2_image-devel"),
    ("Arch, no SDL", dict(managers=["pacman"]), 1, [SDL2, SDL2_IMAGE],
     "sudo pacman -S --needed sdl2 sdl2_image"),
    ("MSYS2 UCRT64, no SDL", dict(managers=["pacman"], env={"MSYSTEM": "UCRT64", "MINGW_PACKAGE_PREFIX": MSYS2_PREFIX}),
     1, [SDL2, SDL2_IMAGE], "pacman -S --needed %s-SDL2 %s-SDL2_image" % (MSYS2_PREFIX, MSYS2_PREFIX)),
    ("MSYS2, no CMake, no compiler", dict(managers=["pacman"], without=["cmake", "c++"], cmake_packages=["SDL2", "SDL2_image"],
                                          env={"MSYSTEM": "UCRT64", "MINGW_PACKAGE_PREFIX": MSYS2_PREFIX}),
     1, ["CMake with make or ninja", "a C++ compiler", SDL2, SDL2_IMAGE],
     "pacman -S --needed {0}-cmake {0}-ninja {0}-toolchain {0}-SDL2 {0}-SDL2_image".format(MSYS2_PREFIX)),
    ("Homebrew, no compiler, no SDL", dict(managers=["brew"], without=["c++"]), 1,
     ["a C++ compiler", SDL2, SDL2_IMAGE], "brew install sdl2 sdl2_image"),
    ("Fedora, no CMake", dict(managers=["dnf"], without=["cmake"], pc_modules=["SDL2", "SDL2_image"]), 1,
     ["CMake with make or ninja", SDL2, SDL2_IMAGE], "sudo dnf install cmake make SDL2-devel SDL2_image-devel"),
    ("Fedora, no make", dict(managers=["dnf"], without=["make"], cmake_packages=["SDL2", "SDL2_image"]), 1,
     ["CMake with make or ninja", SDL2, SDL2_IMAGE], "sudo dnf install cmake make SDL2-devel SDL2_image-devel"),
    ("Fedora, SDL2 by its CMake package, no SDL2_image", dict(managers=["dnf"], cmake_packages=["SDL2"]), 1,
     [SDL2_IMAGE], "sudo dnf install SDL2_image-devel"),
    ("openSUSE, SDL2_image by pkg-config, no SDL2", dict(managers=["zypper"], pc_modules=["SDL2_image"]), 1,
     [SDL2], "sudo zypper install libSDL2-devel"),
    ("a system with no package manager known", dict(), 1, [SDL2, SDL2_IMAGE], None),
    ("Fedora, SDL present, no zlib", dict(managers=["dnf"], cmake_packages=["SDL2", "SDL2_image"], no_zlib=True), 1,
     [ZLIB], "sudo dnf install zlib-devel"),
    ("Arch, no SDL, no zlib", dict(managers=["pacman"], no_zlib=True), 1, [SDL2, SDL2_IMAGE, ZLIB],
     "sudo pacman -S --needed sdl2 sdl2_image zlib"),
    ("Arch, SDL by CMake packages", dict(managers=["pacman"], cmake_packages=["SDL2", "SDL2_image"]), 0, None, None),
    ("Fedora, SDL by pkg-config", dict(managers=["dnf"], pc_modules=["SDL2", "SDL2_image"]), 0, None, None),
    ("Homebrew, SDL2 by CMake, SDL2_image by pkg-config",
     dict(managers=["brew"], cmake_packages=["SDL2"], pc_modules=["SDL2_image"]), 0, None, None),
    ("Fedora, SDL present, the compiler named by CXX", dict(managers=["dnf"], without=["c++"], env={"CXX": "clang++ -O2"},
                                                            cmake_packages=["SDL2", "SDL2_image"], fake_tools=["clang++"]),
     0, None, None),
]


class Case:
    """A case's directory: its bin/ (the PATH), its CMake system, its fakes' log."""

    def __init__(self, work, options):
        self.dir = tempfile.mkdtemp(prefix="case-", dir=work)
        self.bin = os.path.join(self.dir, "bin")
        self.log = os.path.join(self.dir, "package-managers.log")
        os.mkdir(self.bin)
        without = set(options.get("without", ()))
        for tool in TOOLS + ("cmake", "c++"):
            if tool not in without:
                real = shutil.which(tool)
                if real is None:
                    raise SystemExit("this machine has no %s, which the test links into its PATH" % tool)
                os.symlink(real, os.path.join(self.bin, tool))
        self.write("id", FAKE_ID % options.get("uid", 1000))
        for manager in options.get("managers", ()):
            self.write(manager, RECORDING_FAKE % self.log)
        for tool in options.get("fake_tools", ()):
            self.write(tool, "#!/bin/sh\nexit 0\n")
        if options.get("apt"):
            self.write("dpkg-query", FAKE_DPKG_QUERY % (options["apt"] == "installed"))
            self.write("apt-get", FAKE_APT_GET % self.log)
        self.write("pkg-config", FAKE_PKG_CONFIG)
        with open(os.path.join(self.bin, "pkg-config-modules"), "w") as modules:
            modules.write(" ".join(PKG_CONFIG_MODULE[name] for name in options.get("pc_modules", ())))

        system = os.path.join(self.dir, "system")
        for name in options.get("cmake_packages", ()):
            package = os.path.join(system, "usr", "lib", "cmake", name)
            os.makedirs(package)
            with open(os.path.join(package, name + "Config.cmake"), "w") as config:
                config.write(CMAKE_PACKAGE[name])
        os.makedirs(system, exist_ok=True)
        if not options.get("no_zlib"):
            include = os.path.join(system, "usr", "include")
            os.makedirs(include)
            with open(os.path.join(include, "zlib.h"), "w") as header:
                header.write("/* zlib's header, as far as the check looks for it */\n")
        self.toolchain = os.path.join(self.dir, "system.cmake")
        with open(self.toolchain, "w") as toolchain:
            toolchain.write('set(CMAKE_FIND_ROOT_PATH "%s")\nset(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)\n'
                            'set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)\n' % system)

    def write(self, name, text):
        path = os.path.join(self.bin, name)
        with open(path, "w") as script:
            script.write(text)
        os.chmod(path, 0o755)

    def run(self, project_root, options):
        environment = {"PATH": self.bin, "HOME": self.dir, "TMPDIR": self.dir, "LC_ALL": "C",
                       "CMAKE_TOOLCHAIN_FILE": self.toolchain}
        environment.update(options.get("env", {}))
        try:
            return subprocess.run([shutil.which("bash"), os.path.join(project_root, "scripts", "install-deps.sh"),
                                   options.get("purpose", "run")],
                                  cwd=self.dir, env=environment, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        except subprocess.TimeoutExpired:
            raise Failure("still running after 120 s")

    def package_manager_runs(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as log:
            return log.read().splitlines()


class Failure(Exception):
    pass


def check(work, project_root, options, status, missing, command):
    case = Case(work, options)
    result = case.run(project_root, options)
    out, err = result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace")
    said = "status %d; stdout %r; stderr %r" % (result.returncode, out, err)
    runs = case.package_manager_runs()
    if runs:
        raise Failure("a package manager was run: %s; %s" % (runs, said))
    if result.returncode != status:
        raise Failure("expected status %d: %s" % (status, said))
    if status == 0:
        if out or err:
            raise Failure("expected no output: %s" % said)
        return
    lines = err.splitlines()
    if NEEDS + ", ".join(missing) + "." not in lines:
        raise Failure("expected the line %r: %s" % (NEEDS + ", ".join(missing) + ".", said))
    commands = [line for line in lines if line.startswith("  ")]
    expected = [] if command is None else ["  " + command]
    if commands != expected:
        raise Failure("expected the install command %r, found %r: %s" % (expected, commands, said))
    if command is None and "Install them with this system's package manager, then run this command again." not in lines:
        raise Failure("expected to be told to use the system's package manager: %s" % said)


def check_other_purpose(work, project_root):
    """A purpose beyond building and running needs Debian's packages: it fails naming them."""
    options = dict(managers=["dnf"], purpose="test", cmake_packages=["SDL2", "SDL2_image"])
    case = Case(work, options)
    result = case.run(project_root, options)
    err = result.stderr.decode(errors="replace")
    if case.package_manager_runs() or result.returncode != 1 or "googletest" not in err or "no apt" not in err:
        raise Failure("status %d, package manager runs %s, stderr %r"
                      % (result.returncode, case.package_manager_runs(), err))


def check_apt(work, project_root):
    """With apt the script installs as it always did, and asks CMake nothing."""
    installed = dict(apt="installed", without=["cmake"], uid=0)
    case = Case(work, installed)
    result = case.run(project_root, installed)
    if result.returncode != 0 or case.package_manager_runs():
        raise Failure("all installed: status %d, runs %s, stderr %r"
                      % (result.returncode, case.package_manager_runs(), result.stderr))
    missing = dict(apt="missing", without=["cmake"], uid=0)
    case = Case(work, missing)
    result = case.run(project_root, missing)
    runs = case.package_manager_runs()
    expected = ("apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "
                "cmake g++ make libsdl2-dev libsdl2-image-dev zlib1g-dev")
    if result.returncode != 0 or expected not in runs:
        raise Failure("none installed, as root: status %d, apt-get runs %s (expected %r), stderr %r"
                      % (result.returncode, runs, expected, result.stderr))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--project-root", required=True)
    args = parser.parse_args()
    project_root = os.path.abspath(args.project_root)
    work = tempfile.mkdtemp(prefix="tilebloom-install-deps-")
    failed = []
    try:
        checks = [(name, lambda o=options, s=status, m=missing, c=command: check(work, project_root, o, s, m, c))
                  for name, options, status, missing, command in CASES]
        checks += [("another purpose beyond Debian", lambda: check_other_purpose(work, project_root)),
                   ("with apt", lambda: check_apt(work, project_root))]
        for name, run in checks:
            try:
                run()
            except Failure as failure:
                failed.append(name)
                print("FAIL %s: %s" % (name, failure), flush=True)
            else:
                print("PASS %s" % name, flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failed:
        print("failed: %s" % ", ".join(failed), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
