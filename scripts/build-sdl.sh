#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Builds one of the SDL configurations that Tilebloom is tested against,
# from the source tarballs in ../shared/vendor, with CMake and Ninja, into a
# prefix outside the source tree, and prints that prefix on standard output
# (what it does goes to standard error):
#
#   bash scripts/build-sdl.sh sdl-2.32      # SDL2 2.32.10 + SDL2_image 2.8.12
#   bash scripts/build-sdl.sh sdl2-compat   # SDL3 3.4.14 + sdl2-compat 2.32.70 + SDL2_image 2.8.12
#   bash scripts/build-sdl.sh sdl2-image-stb-fuzz
#       # SDL2_image 2.8.12 on Debian's SDL2, decoding PNG with its bundled
#       # stb_image: the Windows package's image options, read from
#       # cmake/windows/sdl_sources.cmake; a static library built with
#       # clang, AddressSanitizer, UndefinedBehaviorSanitizer and the
#       # fuzzer's coverage, for the fuzz target of the image file reader
#       # (scripts/fuzz.sh) and nothing else
#
# The prefix is ${XDG_CACHE_HOME:-$HOME/.cache}/tilebloom/sdl-configs/
# <configuration>-<key>, where the key is a hash of the tarballs and of this
# script's commands (which hold every build option), so a later run, or a
# fresh clone of the project, reuses it, and any change of sources or
# options builds anew.
#
# SDL2_image is built on Debian's libpng, as distributions build it, with
# PNG as its only format that needs an outside library. Every library gets
# the prefix's lib folder as its run path: sdl2-compat loads SDL3 with
# dlopen when it starts, and so finds the SDL3 installed beside it without
# LD_LIBRARY_PATH. (An absolute path, not $ORIGIN: glibc's loader expands
# $ORIGIN with a string comparison that valgrind's memcheck reports as an
# invalid read, in every program that loads the library.)
#
# TILEBLOOM_JOBS sets the build's parallel jobs (the number of cores by
# default).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${TILEBLOOM_JOBS:-$(nproc)}

configuration=${1:-}
case "$configuration" in
    sdl-2.32) tarballs=(SDL2-2.32.10 SDL2_image-2.8.12) ;;
    sdl2-compat) tarballs=(SDL3-3.4.14 sdl2-compat-2.32.70 SDL2_image-2.8.12) ;;
    sdl2-image-stb-fuzz) tarballs=(SDL2_image-2.8.12) ;;
    *)
        echo "usage: $0 sdl-2.32|sdl2-compat|sdl2-image-stb-fuzz" >&2
        exit 2
        ;;
esac

bash "$root/scripts/install-deps.sh" sdl >&2
if [ "$configuration" = sdl2-image-stb-fuzz ]; then
    bash "$root/scripts/install-deps.sh" test >&2  # clang
fi
windows_options=$root/cmake/windows/sdl_sources.cmake
vendor=$(bash "$root/scripts/vendor-dir.sh")
sums=()
for tarball in "${tarballs[@]}"; do
    if [ ! -f "$vendor/$tarball.tar.xz" ]; then
        echo "The $configuration configuration needs $tarball.tar.xz, which is not in $vendor." >&2
        echo "Put the SDL source tarballs in ../shared/vendor beside the project root." >&2
        exit 1
    fi
    sums+=("$(sha256sum "$vendor/$tarball.tar.xz" | cut -d ' ' -f 1)")
done
# The Windows package's SDL2_image options, one a word, from the lines of
# their declaration.
stb_image_options=($(sed -n '/^set(TILEBLOOM_WINDOWS_SDL2_IMAGE_OPTIONS/,/)/p' "$windows_options" |
                     grep -o -- '-DSDL2IMAGE_[A-Z0-9_]*=[A-Z]*'))
# The compiler that instruments the stb build for the fuzzer: the release's
# default clang (Debian's clang package), whose sanitizer runtime the fuzz
# target links.
compiler_version=
if [ "$configuration" = sdl2-image-stb-fuzz ]; then
    compiler_version=$(clang --version | head -n 1)
fi
# The key: the tarballs, this script's commands (its comments left out),
# the Windows package's SDL2_image options and the fuzzer's compiler.
key=$( (printf '%s\n' "${sums[@]}"; grep -v '^[[:space:]]*#' "${BASH_SOURCE[0]}"; printf '%s\n' "${stb_image_options[@]}"
        echo "$compiler_version") | sha256sum | cut -c 1-16)
cache=${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/tilebloom/sdl-configs
prefix=$cache/$configuration-$key
mkdir -p "$cache"

# One build per prefix at a time: a second run waits, then finds it made.
exec 9> "$prefix.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
    echo "$configuration: built before, in $prefix" >&2
    echo "$prefix"
    exit 0
fi

# Unpacked and built in a scratch folder beside the prefix. The prefix is
# marked complete only at the end, and removed when the build fails or is
# interrupted, so that no half-built prefix is ever taken for a finished one.
work=$(mktemp -d "$cache/.build-$configuration.XXXXXX")
trap 'rm -rf "$work"; [ -f "$prefix/.complete" ] || rm -rf "$prefix"' EXIT
rm -rf "$prefix"
started=$SECONDS

# build <tarball> [cmake options...]: unpacks, configures, builds, installs
# into the prefix; the log is shown only when a step fails.
build() {
    local tarball=$1
    shift
    local log=$work/$tarball.log
    echo "$configuration: building $tarball" >&2
    tar -xf "$vendor/$tarball.tar.xz" -C "$work"
    if ! { cmake -S "$work/$tarball" -B "$work/$tarball-build" -G Ninja \
                 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$prefix" \
                 -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_INSTALL_RPATH="$prefix/lib" \
                 "$@" &&
           cmake --build "$work/$tarball-build" -j "$jobs" &&
           cmake --install "$work/$tarball-build"; } > "$log" 2>&1; then
        tail -n 60 "$log" >&2
        echo "$configuration: building $tarball failed; its log is above" >&2
        exit 1
    fi
}

sdl2_image_options=(-DBUILD_SHARED_LIBS=ON -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_BACKEND_STB=OFF
                    -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_JXL=OFF
                    -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF)
case "$configuration" in
    sdl-2.32)
        build SDL2-2.32.10 -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=ON -DSDL_TESTS=OFF
        ;;
    sdl2-compat)
        build SDL3-3.4.14 -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST_LIBRARY=OFF -DSDL_TESTS=OFF \
              -DSDL_EXAMPLES=OFF
        build sdl2-compat-2.32.70 -DSDL2COMPAT_TESTS=OFF
        ;;
esac
if [ "$configuration" = sdl2-image-stb-fuzz ]; then
    if [ ${#stb_image_options[@]} -lt 2 ]; then
        echo "$configuration: no SDL2_image options found in $windows_options" >&2
        exit 1
    fi
    sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    build SDL2_image-2.8.12 -DBUILD_SHARED_LIBS=OFF "${stb_image_options[@]}" -DCMAKE_C_COMPILER=clang \
          "-DCMAKE_C_FLAGS=$sanitizers"
else
    build SDL2_image-2.8.12 "${sdl2_image_options[@]}"
fi

touch "$prefix/.complete"

# Earlier builds of this configuration, from other sources or options, are
# removed unless a run is using them now.
for other in "$cache/$configuration"-*.lock; do
    [ "$other" = "$prefix.lock" ] && continue
    (flock -n 9 && rm -rf "${other%.lock}" "$other") 9< "$other" || true
done
echo "$configuration: built in $((SECONDS - started)) s, in $prefix" >&2
echo "$prefix"
