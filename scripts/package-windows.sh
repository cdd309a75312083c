#!/usr/bin/env bash
# Cross-compiles Tilebloom for 64-bit Windows and packages it as a ZIP:
#
#   bash scripts/package-windows.sh
#
# builds SDL2 2.26.5 and SDL2_image 2.6.3 for Windows from source (once;
# later runs rebuild only Tilebloom), then Tilebloom against them, and
# writes build/windows/Tilebloom-<version>-win64.zip and the same file as
# build/windows/Tilebloom-win64.zip. Its last line is the ZIP's path.
#
# The sources come from TILEBLOOM_SDL2_SOURCE and TILEBLOOM_SDL2_IMAGE_SOURCE
# (each a source tarball or an unpacked tree) when they are set; otherwise
# from SDL2-2.26.5.tar.xz and SDL2_image-2.6.3.tar.xz in ../shared/vendor
# beside the project root (or beside the local checkout this one was cloned
# from), when they are there; otherwise the release tags
# are cloned from SDL's repositories, which needs internet access.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc)
build=build/windows

bash scripts/install-deps.sh windows

source scripts/sdl-sources.sh
find_sdl_sources "$root"

cmake -S cmake/windows -B "$build" \
      "-DTILEBLOOM_SDL2_SOURCE=$sdl2_source" "-DTILEBLOOM_SDL2_IMAGE_SOURCE=$sdl2_image_source"
cmake --build "$build" -j "$jobs"

for versioned in "$build"/Tilebloom-*.*-win64.zip; do
    echo "Windows package: $root/$versioned, also as:"
done
echo "$root/$build/Tilebloom-win64.zip"
