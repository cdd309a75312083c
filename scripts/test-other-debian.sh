#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
#
# Runs the test suite on the Debian release this machine does not run, as
# root: on Debian 12 (bookworm) in a Debian 13 (trixie) root, on Debian 13
# in a Debian 12 root, so that the test command covers both releases that
# Tilebloom's users have, whichever of them it runs on. The release comes
# from /etc/os-release (VERSION_CODENAME). On any other system the stage
# says so and is skipped: the releases it knows are those two, and the
# rest of the test command is written for them too.
# TILEBLOOM_OTHER_DEBIAN=bookworm or trixie names the release to test
# instead, on any machine.
#
# The root is an amd64 root of that release that holds what
# `scripts/install-deps.sh test` and `scripts/install-deps.sh sdl` name
# (made once by scripts/debian-root.sh with mmdebstrap, cached outside the
# source tree and keyed on its package list), entered with chroot, with the
# vendored SDL sources mounted read-only beside the checkout (the fuzzer's
# stb_image build needs them). There, from a fresh copy of this checkout:
#
#   - the quick form of the test command, as a machine of that release runs
#     it (`TILEBLOOM_QUICK=1 bash scripts/test.sh`: install-deps finds all
#     it needs, the fuzzer is built with the release's clang, the suite with
#     its GCC against its SDL2 and SDL2_image, X11 on Xvfb, Wayland on a
#     headless sway and valgrind's memcheck included), its layout checked
#     with the release's clang-format and the program's own code with its
#     clang-tidy (the tests' share of clang-tidy, most of its time, runs
#     once, on this machine: TILEBLOOM_TIDY=program),
#   - the soak, which with the quick form makes the ordinary suite;
#   - with TILEBLOOM_OTHER_DEBIAN_SANITIZERS=1, also the suite under
#     AddressSanitizer and UndefinedBehaviorSanitizer
#     (scripts/test-sanitizers.sh), with the release's sanitizer runtime.
#     The test command runs them once, on this machine's release: in the
#     root they would add some five minutes on two cores to a run that
#     must stay within the hour there;
#   - with TILEBLOOM_OTHER_DEBIAN_WEB=1, also the web page, built with the
#     release's Emscripten and tested in its chromium (the root then also
#     holds what `scripts/install-deps.sh web` names). The first build of
#     SDL for the web with Debian 13's Emscripten takes some twenty
#     minutes, so it is kept outside the root, in
#     ${XDG_CACHE_HOME:-$HOME/.cache}/tilebloom/debian<version>-web-sdl,
#     and the stage leaves the web page out unless asked.
#
# Each run starts from the cached root as it was made: the root is the
# lower layer of an overlay whose upper layer (the copy of the checkout,
# the build folders, whatever the tests write) is new each run and removed
# at the end. The overlay, /proc, /sys (read-only) and /dev/shm are
# mounted in a mount and PID namespace of the run's own (unshare), so that
# they, and every process of the run, end with it on every exit path, even
# when the run is killed.
# The run's folder is first bound onto itself and made private, and the
# namespace copies the mounts' propagation unchanged: that keeps the run's
# mounts out of every other namespace, and needs no mount at / (a chroot,
# as build daemons and schroot run in, has none there, and unshare's
# default of making / private fails in it).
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
        # /sys, read-only, as a machine of the release has it: GNOME Shell
        # 48 looks up its own systemd unit before it sets up Xwayland's X11
        # display, and without /sys that lookup fails and takes the
        # display with it.
        mount -t sysfs -o ro,nosuid,nodev,noexec sysfs "$merged/sys"
        mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$merged/dev/shm"
        # The SDL sources, read-only, beside the checkout's copy.
        mkdir -p "$merged/shared/vendor"
        mount --bind -o ro "$4" "$merged/shared/vendor"
        if [ "${TILEBLOOM_OTHER_DEBIAN_WEB:-0}" = 1 ]; then
            # The web SDL's cache where the web build looks for it.
            mkdir -p "$merged/root/.cache/tilebloom/web-sdl"
            mount --bind "$5" "$merged/root/.cache/tilebloom/web-sdl"
        fi
        # The binds of folders from outside keep their sources' propagation:
        # none of the root's mounts is shared with anything outside it.
        mount --make-rprivate "$merged"
        # The environment of a root login on a machine of that release, with
        # this run's cores.
        exec chroot "$merged" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
             HOME=/root LANG=C.UTF-8 TERM=dumb "TILEBLOOM_OTHER_DEBIAN_WEB=${TILEBLOOM_OTHER_DEBIAN_WEB:-0}" \
             "TILEBLOOM_OTHER_DEBIAN_SANITIZERS=${TILEBLOOM_OTHER_DEBIAN_SANITIZERS:-0}" \
             /bin/bash /tilebloom/scripts/test-other-debian.sh --inside
        ;;
    --inside)
        # In the root. A machine of that release has a machine id; a root
        # made by mmdebstrap has an empty /etc/machine-id, and libdbus ends
        # a program that connects to a session bus without one (SDL does,
        # on the desktops' buses), so the root's view gets one of its own.
        if [ ! -s /etc/machine-id ]; then
            od -An -N16 -tx1 /dev/urandom | tr -d ' \n' > /etc/machine-id
        fi
        cd /tilebloom
        release="Debian $(. /etc/os-release && echo "$VERSION_ID")"
        echo "== $release: $(. /etc/os-release && echo "$PRETTY_NAME"), the quick form of the test command"
        TILEBLOOM_QUICK=1 TILEBLOOM_TIDY=program bash scripts/test.sh
        echo "== $release: the soak"
        ctest --test-dir build/test --output-on-failure -j "$(nproc)" -L soak
        if [ "$TILEBLOOM_OTHER_DEBIAN_SANITIZERS" = 1 ]; then
            echo "== $release: the suite under AddressSanitizer and UndefinedBehaviorSanitizer"
            bash scripts/test-sanitizers.sh
        fi
        if [ "$TILEBLOOM_OTHER_DEBIAN_WEB" = 1 ]; then
            echo "== $release: the web page, tested in headless chromium"
            bash scripts/package-web.sh
            TILEBLOOM_WEB_SITE_REQUIRED=1 ctest --test-dir build/test --output-on-failure --no-tests=error -L web
        fi
        exit 0
        ;;
esac

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# The release to test: the other one of a machine's os-release file (or
# the one TILEBLOOM_OTHER_DEBIAN names), or "skip" and why.
other_release() {
    local host name
    if [ -n "${TILEBLOOM_OTHER_DEBIAN:-}" ]; then
        echo "$TILEBLOOM_OTHER_DEBIAN"
        return
    fi
    host=$( (. "$1" && echo "${ID:-}/${VERSION_CODENAME:-}") 2> /dev/null || true)
    case "$host" in
        debian/bookworm) echo trixie ;;
        debian/trixie) echo bookworm ;;
        *)
            name=$( (. "$1" && echo "${PRETTY_NAME:-}") 2> /dev/null || true)
            echo "skip: this machine runs ${name:-a system with no $1}, neither Debian 12 nor Debian 13"
            ;;
    esac
}
if [ "${1:-}" = --choose ]; then
    # For the test of the choice: the release for an os-release file.
    other_release "$2"
    exit 0
fi

suite=$(other_release /etc/os-release)
case "$suite" in
    bookworm) version=12 ;;
    trixie) version=13 ;;
    skip:*)
        echo "The other Debian release: skipped, ${suite#skip: }" \
             "(TILEBLOOM_OTHER_DEBIAN=bookworm or trixie names one to test)"
        exit 0
        ;;
    *)
        echo "TILEBLOOM_OTHER_DEBIAN is $suite: the stage knows bookworm (Debian 12) and trixie (Debian 13)" >&2
        exit 2
        ;;
esac
release="Debian $version ($suite)"

if [ "$(id -u)" -ne 0 ]; then
    echo "The $release stage makes a Debian root and enters it with chroot: run it as root." >&2
    exit 1
fi
bash scripts/install-deps.sh other-debian

mapfile -t packages < <(bash scripts/install-deps.sh test --list; bash scripts/install-deps.sh sdl --list)
vendor=$(bash scripts/vendor-dir.sh)
if [ ! -d "$vendor" ]; then
    echo "The $release stage needs the SDL source tarballs in ../shared/vendor beside the project root." >&2
    exit 1
fi
web_sdl=
if [ "${TILEBLOOM_OTHER_DEBIAN_WEB:-0}" = 1 ]; then
    mapfile -t -O ${#packages[@]} packages < <(bash scripts/install-deps.sh web --list)
    web_sdl=${XDG_CACHE_HOME:-$HOME/.cache}/tilebloom/debian$version-web-sdl
    mkdir -p "$web_sdl"
fi
started=$SECONDS
# The root's last output line is its path.
cached_root=$(bash scripts/debian-root.sh "$suite" amd64 apt "${packages[@]}" | tail -n 1)

# debian_chroot_remove: unmounts whatever a run left under its folder, even
# one that was killed, and removes the folder.
source scripts/debian-chroot.sh
work=$root/build/other-debian
debian_chroot_remove "$work"
trap 'debian_chroot_remove "$work"' EXIT
trap 'exit 130' INT TERM
mkdir -p "$work"
mount --bind "$work" "$work"
mount --make-private "$work"
mkdir -p "$work/upper/tilebloom" "$work/overlay-work" "$work/merged"
# The checkout as it is now, committed or not, without its build folders.
tar -C "$root" --exclude=./build --exclude=./.git -cf - . | tar -C "$work/upper/tilebloom" -xf -

unshare --mount --pid --fork --kill-child --propagation unchanged -- \
        /bin/bash "$root/scripts/test-other-debian.sh" --enter "$cached_root" "$work" "$vendor" "$web_sdl"
echo "$release: the stage passed in $((SECONDS - started)) s, in the root $cached_root"
