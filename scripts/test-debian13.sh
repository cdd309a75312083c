#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Runs the test suite on Debian 13 (trixie), from any Debian machine, as
# root: in a trixie amd64 root that holds what `scripts/install-deps.sh
# test` and `scripts/install-deps.sh sdl` name (made once by
# scripts/debian-root.sh with mmdebstrap, cached outside the source tree and
# keyed on its package list), entered with chroot, with the vendored SDL
# sources mounted read-only beside the checkout (the fuzzer's stb_image
# build needs them). There, from a fresh copy of this checkout:
#
#   - the quick form of the test command, as a Debian 13 machine runs it
#     (`TILEBLOOM_QUICK=1 bash scripts/test.sh`: install-deps finds all it
#     needs, the fuzzer is built with trixie's clang, the suite with GCC 14
#     against trixie's SDL2 and SDL2_image, X11 on Xvfb, Wayland on a
#     headless sway and valgrind's memcheck included),
#   - the soak, which with the quick form makes the ordinary suite,
#   - the suite under AddressSanitizer and UndefinedBehaviorSanitizer
#     (scripts/test-sanitizers.sh), with GCC 14's sanitizer runtime;
#   - with TILEBLOOM_DEBIAN13_WEB=1, also the web page, built with trixie's
#     Emscripten and tested in its chromium (its root then also holds what
#     `scripts/install-deps.sh web` names). The first build of SDL for the
#     web with that Emscripten takes some twenty minutes, so it is kept
#     outside the root, in ${XDG_CACHE_HOME:-$HOME/.cache}/tilebloom/
#     debian13-web-sdl, and the stage leaves the web page out unless asked.
#
# Each run starts from the cached root as it was made: the root is the
# lower layer of an overlay whose upper layer (the copy of the checkout,
# the build folders, whatever the tests write) is new each run and removed
# at the end. The overlay, /proc and /dev/shm are mounted in a mount and PID
# namespace of the run's own (unshare), so that they, and every process of
# the run, end with it on every exit path, even when the run is killed.
set -euo pipefail

case "${1:-}" in
    --enter)
        # In the run's own namespaces: the root's file systems, then chroot.
        lower=$2
        work=$3
        merged=$work/merged
        # Where the checkout lies on a file system that cannot hold an
        # overlay's upper layer (an overlay itself, say), a copy of the root.
        if ! mount -t overlay overlay -o "lowerdir=$lower,upperdir=$work/upper,workdir=$work/overlay-work" \
                   "$merged" 2> /dev/null; then
            echo "No overlay on $work: the root is copied" >&2
            cp -a "$lower/." "$work/upper/." "$merged/"
        fi
        mount -t proc proc "$merged/proc"
        mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$merged/dev/shm"
        # The SDL sources, read-only, beside the checkout's copy.
        mkdir -p "$merged/shared/vendor"
        mount --bind -o ro "$4" "$merged/shared/vendor"
        if [ "${TILEBLOOM_DEBIAN13_WEB:-0}" = 1 ]; then
            # The web SDL's cache where the web build looks for it.
            mkdir -p "$merged/root/.cache/tilebloom/web-sdl"
            mount --bind "$5" "$merged/root/.cache/tilebloom/web-sdl"
        fi
        # The environment of a root login on a Debian 13 machine, with this
        # run's cores.
        exec chroot "$merged" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
             HOME=/root LANG=C.UTF-8 TERM=dumb "TILEBLOOM_DEBIAN13_WEB=${TILEBLOOM_DEBIAN13_WEB:-0}" \
             /bin/bash /tilebloom/scripts/test-debian13.sh --inside
        ;;
    --inside)
        # In the root.
        cd /tilebloom
        echo "== Debian 13: $(. /etc/os-release && echo "$PRETTY_NAME"), the quick form of the test command"
        TILEBLOOM_QUICK=1 bash scripts/test.sh
        echo "== Debian 13: the soak"
        ctest --test-dir build/test --output-on-failure -j "$(nproc)" -L soak
        echo "== Debian 13: the suite under AddressSanitizer and UndefinedBehaviorSanitizer"
        bash scripts/test-sanitizers.sh
        if [ "$TILEBLOOM_DEBIAN13_WEB" = 1 ]; then
            echo "== Debian 13: the web page, tested in headless chromium"
            bash scripts/package-web.sh
            TILEBLOOM_WEB_SITE_REQUIRED=1 ctest --test-dir build/test --output-on-failure --no-tests=error -L web
        fi
        exit 0
        ;;
esac

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
if [ "$(id -u)" -ne 0 ]; then
    echo "The Debian 13 stage makes a Debian root and enters it with chroot: run it as root." >&2
    exit 1
fi
bash scripts/install-deps.sh debian13

mapfile -t packages < <(bash scripts/install-deps.sh test --list; bash scripts/install-deps.sh sdl --list)
vendor=$(bash scripts/vendor-dir.sh)
if [ ! -d "$vendor" ]; then
    echo "The Debian 13 stage needs the SDL source tarballs in ../shared/vendor beside the project root." >&2
    exit 1
fi
web_sdl=
if [ "${TILEBLOOM_DEBIAN13_WEB:-0}" = 1 ]; then
    mapfile -t -O ${#packages[@]} packages < <(bash scripts/install-deps.sh web --list)
    web_sdl=${XDG_CACHE_HOME:-$HOME/.cache}/tilebloom/debian13-web-sdl
    mkdir -p "$web_sdl"
fi
# The root's last output line is its path.
cached_root=$(bash scripts/debian-root.sh trixie amd64 apt "${packages[@]}" | tail -n 1)

work=$root/build/debian13
rm -rf "$work"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/upper/tilebloom" "$work/overlay-work" "$work/merged"
# The checkout as it is now, committed or not, without its build folders.
tar -C "$root" --exclude=./build --exclude=./.git -cf - . | tar -C "$work/upper/tilebloom" -xf -

started=$SECONDS
unshare --mount --pid --fork --kill-child --propagation private -- \
        /bin/bash "$root/scripts/test-debian13.sh" --enter "$cached_root" "$work" "$vendor" "$web_sdl"
echo "Debian 13: the stage passed in $((SECONDS - started)) s, in the root $cached_root"
