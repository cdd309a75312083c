#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Installs the Debian packages that Tilebloom needs for a purpose, if any is
# missing: "run" (build and start it), "test" (the test suite), "bench"
# (the benchmarks), "windows" (the Windows package, cross-compiled with
# mingw-w64 and made into a ZIP and an installer, and Wine to test them),
# "sdl" (the SDL releases the suite is also run against, built from
# source), "arm64" (the cross build for 64-bit
# ARM Linux, its arm64 Debian root and qemu-user to run it here),
# "other-debian" (the suite run in a root of the Debian release this
# machine does not run), "web" (the web page, built with Emscripten and
# tested in headless chromium), "package" (the
# Debian package, built and installed in clean Debian roots, and the checks
# of its desktop entry and AppStream metainfo) or "coverage" (the test
# suite's coverage of src/, scripts/coverage.sh). As root it uses apt-get;
# otherwise it prints the command to run and fails.
#
# Packages are named as every Debian release names them: clang and
# libclang-rt-dev are the release's default clang (clang-14 on Debian 12,
# clang-19 on Debian 13) and its runtime with libFuzzer.
#
# `bash scripts/install-deps.sh PURPOSE --list` prints the packages of the
# purpose, one a line, and installs nothing (the other Debian release's
# stage makes its root with them).
#
# Where there is no apt (Fedora, Arch, openSUSE, macOS, MSYS2) it installs
# nothing: scripts/build-needs.sh checks what building Tilebloom needs and
# names the packages of the system's own package manager for what is missing.
set -euo pipefail

purpose=${1:-run}
packages=(cmake g++ make libsdl2-dev libsdl2-image-dev zlib1g-dev)
case "$purpose" in
    run) ;;
    test|coverage)
        # The coverage of src/ is the test suite's, summed up by gcovr.
        [ "$purpose" = coverage ] && packages+=(gcovr)
        # pkg-config: the build that finds SDL through it alone (tests/setup/).
        packages+=(pkgconf)
        # reuse: every file's copyright and licence (scripts/check-licences.sh).
        packages+=(reuse)
        # The Markdown parser and its GitHub heading anchors (tests/docs/).
        packages+=(python3-markdown-it python3-mdit-py-plugins)
        # The window-system tests run on pytest, each with its own timeout.
        packages+=(python3-pytest python3-pytest-timeout)
        # The C++ code's layout and its clang-tidy checks (scripts/check-style.sh).
        packages+=(clang-format clang-tidy)
        packages+=(googletest libgtest-dev valgrind xvfb libgl1-mesa-dri libglx-mesa0
                   python3 python3-xlib python3-pil
                   sway grim libegl1 libegl-mesa0 libgl1
                   clang libclang-rt-dev)
        # The desktops: GNOME Shell and KWin with Xwayland, Breeze's title
        # bars for KWin, libdecor's plugin that draws SDL's title bars on
        # GNOME's Wayland, their own D-Bus buses, and Gio to ask them.
        packages+=(gnome-shell kwin-wayland kwin-style-breeze xwayland libdecor-0-plugin-1-cairo dbus-daemon
                   python3-gi)
        ;;
    windows)
        # The cross compiler, NSIS's makensis for the installer, icoutils'
        # icotool for the program's icon (and wrestool, with which the
        # installer's test reads it back), and Wine to test the packages with.
        packages+=(g++-mingw-w64-x86-64 nsis icoutils wine wine64)
        ;;
    sdl)
        # What SDL2 and SDL3 build their X11, Wayland and GL drivers on, and
        # the libpng that SDL2_image decodes PNGs with; xz unpacks the
        # vendored source tarballs.
        packages+=(xz-utils ninja-build libpng-dev libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev
                   libxss-dev libxtst-dev libxinerama-dev libwayland-dev libxkbcommon-dev libegl-dev libgl-dev
                   libdecor-0-dev wayland-protocols libpipewire-0.3-dev)
        ;;
    arm64)
        packages+=(g++-aarch64-linux-gnu mmdebstrap mount qemu-user-static)
        ;;
    other-debian)
        # The other Debian release's stage: mmdebstrap makes its root. The
        # roots' scripts and mmdebstrap mount file systems with mount, which
        # from Debian 13 on is no longer a package every system has (so it
        # is named here, for arm64 and for the package as well).
        packages+=(mmdebstrap mount)
        ;;
    web)
        # gzip and brotli pre-compress the site's files.
        packages+=(emscripten binaryen nodejs chromium chromium-driver python3 python3-selenium python3-pil gzip brotli)
        ;;
    bench)
        packages+=(libbenchmark-dev valgrind hyperfine time python3 xvfb libgl1-mesa-dri libglx-mesa0)
        # The start-up comparison: SFML 2.5, the bare Xlib+GLX program, EGL
        # on X11, a UTF-8 Compose file and a session bus as on a desktop.
        packages+=(libsfml-dev libx11-dev libgl-dev libglx-dev libpng-dev libegl1 libegl-mesa0 libx11-data
                   dbus-daemon)
        # The frame-rate comparison through the window systems: a window
        # manager on Xvfb, a headless sway and grim, the bare EGL programs
        # (on X11 and on Wayland, with xdg-shell), and the captures.
        packages+=(openbox sway grim libegl-dev libwayland-dev wayland-protocols pkg-config python3-xlib
                   python3-pil)
        ;;
    package)
        packages+=(mmdebstrap mount lintian desktop-file-utils appstream xvfb python3 python3-xlib python3-pil
                   python3-pytest python3-pytest-timeout)
        ;;
    *)
        echo "usage: $0 [run|test|bench|windows|sdl|arm64|other-debian|web|package|coverage] [--list]" >&2
        exit 2
        ;;
esac

if [ "${2:-}" = --list ]; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

if ! command -v dpkg-query > /dev/null 2>&1 || ! command -v apt-get > /dev/null 2>&1; then
    exec bash "$(dirname "${BASH_SOURCE[0]}")/build-needs.sh" "$purpose" "${packages[@]}"
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Tilebloom needs these Debian packages: ${missing[*]}" >&2
    echo "Install them as root, then run this command again:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
fi
echo "Installing ${missing[*]}"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
