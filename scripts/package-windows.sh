#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Cross-compiles Tilebloom for 64-bit Windows and packages it as a ZIP and
# as an installer:
#
#   bash scripts/package-windows.sh
#
# builds SDL2 and SDL2_image for Windows from source, in the releases that
# cmake/windows/sdl_sources.cmake declares (once; later runs rebuild only
# Tilebloom), then Tilebloom against them, and writes
# build/windows/Tilebloom-<version>-win64.zip, the same file as
# build/windows/Tilebloom-win64.zip, and the installer made with NSIS from
# the same build as build/windows/Tilebloom-<version>-win64-setup.exe and
# build/windows/Tilebloom-win64-setup.exe. Its last two lines are the
# installer's path, then the ZIP's.
#
# The sources come from TILEBLOOM_SDL2_SOURCE and TILEBLOOM_SDL2_IMAGE_SOURCE
# (each a source tarball or an unpacked tree) when they are set; otherwise
# from the release tarballs (SDL2-<version>.tar.xz, SDL2_image-<version>.tar.xz)
# in ../shared/vendor beside the project root (or beside the local checkout
# this one was cloned from), when they are there; otherwise the release tags
# are cloned from SDL's repositories, which needs internet access.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc)
build=build/windows

bash scripts/install-deps.sh windows

# Named on every run, so that a build folder never keeps an earlier choice;
# the vendor folder holds the copies of SDL's source tarballs, when the
# project has them.
cmake -S cmake/windows -B "$build" "-DTILEBLOOM_SDL2_SOURCE=${TILEBLOOM_SDL2_SOURCE:-}" \
      "-DTILEBLOOM_SDL2_IMAGE_SOURCE=${TILEBLOOM_SDL2_IMAGE_SOURCE:-}" \
      "-DTILEBLOOM_SDL_VENDOR_DIR=$(bash scripts/vendor-dir.sh)"
cmake --build "$build" -j "$jobs"

for versioned in "$build"/Tilebloom-*.*-win64-setup.exe; do
    echo "Windows installer: $root/$versioned, also as the next line's"
done
for versioned in "$build"/Tilebloom-*.*-win64.zip; do
    echo "Windows package: $root/$versioned, also as the last line's"
done
echo "$root/$build/Tilebloom-win64-setup.exe"
echo "$root/$build/Tilebloom-win64.zip"
