#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Cross-builds Tilebloom for 64-bit ARM Linux with Debian's
# g++-aarch64-linux-gnu into build/arm64/ (the program at
# build/arm64/tilebloom) and runs the whole test suite there under
# qemu-user: the in-process tests, the child-process tests, the soak, and
# the program on X11 (Xvfb) and Wayland (sway), with arm64 Mesa.
#
# The arm64 Debian root it builds against and runs in is made once by
# scripts/arm64-root.sh and cached outside the source tree.
#
# valgrind's memcheck is left out: it runs the program it is given on its
# own CPU, and cannot follow into the arm64 program that qemu runs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc)

bash scripts/install-deps.sh test
bash scripts/install-deps.sh arm64

# The root's last output line is its path.
cached_root=$(bash scripts/arm64-root.sh | tail -n 1)

# The build and the programs under qemu use the root through a view of it
# in build/: as root, the Wayland test runs the program as the user nobody,
# who cannot reach a cache in root's home. Hard links make the view at
# once; a cache on another file system is copied. Where nobody cannot reach
# this checkout either (a clone in root's home), the view goes to /var/tmp.
mkdir -p build
view=$root/build/arm64-root
if [ "$(id -u)" -eq 0 ] && ! runuser -u nobody -- test -x "$root/build" 2> /dev/null; then
    view=/var/tmp/tilebloom-arm64-root
fi
key=$(basename "$cached_root")
if [ ! -f "$view/.view-of-$key" ]; then
    rm -rf "$view" "$view.partial"
    cp -al "$cached_root" "$view.partial" 2> /dev/null || { rm -rf "$view.partial"; cp -a "$cached_root" "$view.partial"; }
    touch "$view.partial/.view-of-$key"
    mv "$view.partial" "$view"
fi

echo "== Cross build for arm64"
cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
      -DTILEBLOOM_ARM64_ROOT="$view" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILEBLOOM_WARNINGS_AS_ERRORS=ON
cmake --build build/arm64 -j "$jobs"
machine=$(readelf --file-header build/arm64/tilebloom | sed -n 's/^ *Machine: *//p')
if [ "$machine" != AArch64 ]; then
    echo "build/arm64/tilebloom is not an AArch64 program: machine '$machine'" >&2
    exit 1
fi

echo "== Tests of the arm64 build under qemu (memcheck left out: valgrind cannot follow into qemu's guest)"
ctest --test-dir build/arm64 --output-on-failure -j "$jobs" -LE web
