#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# What scripts/install-deps.sh does where there is no apt (Fedora, Arch,
# openSUSE, macOS with Homebrew, MSYS2 on Windows): it installs nothing, but
# checks what building Tilebloom needs, the way the build looks for it:
#
#   bash scripts/build-needs.sh PURPOSE [DEBIAN-PACKAGE...]
#
# For "run" it checks for CMake with a build tool (make or ninja), a C++
# compiler, and SDL2 and SDL2_image as CMake finds them (their CMake
# packages, or else their pkg-config files: cmake/sdl_libraries.cmake).
# When all are there it succeeds; otherwise it names the packages to install
# with the system's own package manager (dnf, zypper, pacman, MSYS2's
# pacman, Homebrew) and fails. The other purposes set up Debian packages
# (the DEBIAN-PACKAGEs), which only apt installs: they fail, naming them.
#
# Written for bash 3.2 as well (macOS): no associative arrays, and no
# expansion of an empty array.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
purpose=${1:-run}
shift || true

if [ "$purpose" != run ]; then
    echo "The '$purpose' set-up installs Debian packages with apt, and this system has no apt: $*" >&2
    echo "Beyond Debian, install-deps.sh checks only what building and running Tilebloom needs ('run')." >&2
    exit 1
fi

have() {
    command -v "$1" > /dev/null 2>&1
}

# The needs not met, as words: cmake, compiler, sdl2, sdl2_image.
missing=""
cmake_runs=1
if ! have cmake || { ! have make && ! have ninja; }; then
    missing="$missing cmake"
    cmake_runs=0
fi
if [ -n "${CXX:-}" ]; then
    # CMake takes the compiler from CXX, which may hold a launcher first.
    compiler=${CXX%% *}
    have "$compiler" || missing="$missing compiler"
elif ! have c++ && ! have g++ && ! have clang++; then
    missing="$missing compiler"
fi

if [ "$cmake_runs" = 1 ]; then
    # A CMake project of its own that finds the two libraries as the build
    # does, and says how it found each.
    probe=$(mktemp -d "${TMPDIR:-/tmp}/tilebloom-build-needs.XXXXXX")
    trap 'rm -rf "$probe"' EXIT
    cat > "$probe/CMakeLists.txt" << 'EOF'
cmake_minimum_required(VERSION 3.16)
project(tilebloom_build_needs NONE)
set(TILEBLOOM_SDL_OPTIONAL ON)
include("${TILEBLOOM_ROOT}/cmake/sdl_libraries.cmake")
message(STATUS "tilebloom-needs SDL2=${TILEBLOOM_SDL_FOUND_BY_SDL2}")
message(STATUS "tilebloom-needs SDL2_image=${TILEBLOOM_SDL_FOUND_BY_SDL2_image}")
# zlib's header stands for its development files: without a language
# enabled, CMake does not know the system's library folders to look in.
find_path(TILEBLOOM_ZLIB_HEADER zlib.h)
message(STATUS "tilebloom-needs zlib=${TILEBLOOM_ZLIB_HEADER}")
EOF
    if probe_log=$(cmake -S "$probe" -B "$probe/build" "-DTILEBLOOM_ROOT=$root" 2>&1); then
        case "$probe_log" in *"tilebloom-needs SDL2=cmake"* | *"tilebloom-needs SDL2=pkg-config"*) ;;
            *) missing="$missing sdl2" ;;
        esac
        case "$probe_log" in *"tilebloom-needs SDL2_image=cmake"* | *"tilebloom-needs SDL2_image=pkg-config"*) ;;
            *) missing="$missing sdl2_image" ;;
        esac
        # macOS has zlib in its SDK, where the compiler finds it.
        if [ "$(uname -s 2>/dev/null)" != Darwin ]; then
            case "$probe_log" in *"tilebloom-needs zlib=TILEBLOOM_ZLIB_HEADER-NOTFOUND"*) missing="$missing zlib" ;; esac
        fi
    else
        missing="$missing sdl2 sdl2_image"
        echo "CMake could not look for SDL2 and SDL2_image:" >&2
        printf '%s\n' "$probe_log" | tail -n 5 >&2
    fi
else
    # Without CMake the libraries cannot be looked for as the build does;
    # they are named too (installing what is there already changes nothing).
    missing="$missing sdl2 sdl2_image"
fi

[ -z "$missing" ] && exit 0

# The package manager of this system, and the names of its packages for each need.
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo "
manager=""
if [ -n "${MSYSTEM:-}" ] && have pacman; then
    # MSYS2: the packages of the shell's environment (UCRT64, MINGW64, CLANG64...).
    prefix=${MINGW_PACKAGE_PREFIX:-mingw-w64-ucrt-x86_64}
    manager=msys2
    command="pacman -S --needed"
elif have dnf; then
    manager=dnf
    command="${sudo}dnf install"
elif have zypper; then
    manager=zypper
    command="${sudo}zypper install"
elif have pacman; then
    manager=pacman
    command="${sudo}pacman -S --needed"
elif have brew; then
    manager=brew
    command="brew install"
fi

packages_for() {
    case "$manager:$1" in
        dnf:cmake | zypper:cmake | pacman:cmake) echo "cmake make" ;;
        dnf:compiler | zypper:compiler) echo "gcc-c++" ;;
        dnf:sdl2) echo "SDL2-devel" ;;
        dnf:sdl2_image) echo "SDL2_image-devel" ;;
        dnf:zlib | zypper:zlib) echo "zlib-devel" ;;
        pacman:zlib) echo "zlib" ;;
        msys2:zlib) echo "$prefix-zlib" ;;
        zypper:sdl2) echo "libSDL2-devel" ;;
        zypper:sdl2_image) echo "libSDL2_image-devel" ;;
        pacman:compiler) echo "gcc" ;;
        pacman:sdl2) echo "sdl2" ;;
        pacman:sdl2_image) echo "sdl2_image" ;;
        msys2:cmake) echo "$prefix-cmake $prefix-ninja" ;;
        msys2:compiler) echo "$prefix-toolchain" ;;
        msys2:sdl2) echo "$prefix-SDL2" ;;
        msys2:sdl2_image) echo "$prefix-SDL2_image" ;;
        brew:cmake) echo "cmake" ;;
        brew:compiler) ;;  # Apple's command line tools: see below
        brew:sdl2) echo "sdl2" ;;
        brew:sdl2_image) echo "sdl2_image" ;;
    esac
}

described=""
packages=""
for need in $missing; do
    case "$need" in
        cmake) what="CMake with make or ninja" ;;
        compiler) what="a C++ compiler" ;;
        sdl2) what="SDL2 (its development files)" ;;
        sdl2_image) what="SDL2_image (its development files)" ;;
        zlib) what="zlib (its development files)" ;;
    esac
    described="${described:+$described, }$what"
    [ -n "$manager" ] && packages="$packages $(packages_for "$need")"
done
packages=$(echo $packages)

echo "Building Tilebloom needs CMake, a C++ compiler, SDL2, SDL2_image and zlib; not found here: $described." >&2
if [ -z "$manager" ]; then
    echo "Install them with this system's package manager, then run this command again." >&2
    exit 1
fi
case "$manager: $missing " in
    *"brew:"*" compiler "*) echo "Install Apple's command line tools (a C++ compiler) with: xcode-select --install" >&2 ;;
esac
if [ -n "$packages" ]; then
    echo "Install them, then run this command again:" >&2
    echo "  $command $packages" >&2
fi
exit 1
