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
# Another apt (unattended-upgrades or PackageKit after boot, an apt-get in
# another terminal) may hold dpkg's lock or that of apt's package lists.
# The script then says in one line what it waits for and waits, at most
# TILEBLOOM_APT_LOCK_TIMEOUT seconds (300 by default): for the lists with
# a retry of `apt-get update`, for dpkg's lock with apt's own
# DPkg::Lock::Timeout. If the time runs out it fails with one line that
# names the process holding the lock.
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
        # The keyboard on sway's seat (a virtual keyboard), the system calls
        # that show what the Compose default spares on X11, and a window
        # manager on Xvfb that is asked to maximise and resize the window.
        packages+=(wtype strace openbox)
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
        # gzip and brotli pre-compress the site's files; npm installs
        # Closure Compiler, which Emscripten runs on the page's JavaScript.
        packages+=(emscripten binaryen nodejs npm chromium chromium-driver python3 python3-selenium python3-pil gzip
                   brotli)
        # The test's other engines: Firefox ESR, driven through its own
        # WebDriver BiDi over a WebSocket, and WebKitGTK's MiniBrowser through
        # WebKitWebDriver, each in a window on Xvfb with Mesa's WebGL, and a
        # font for the page's note.
        packages+=(firefox-esr python3-websocket webkit2gtk-driver xvfb python3-xlib libgl1-mesa-dri libglx-mesa0
                   libegl-mesa0 fonts-dejavu-core)
        # The servers that the site ships set-ups for, which the web test
        # serves it through (nginx with its brotli_static module, apache2,
        # caddy), and openssl for the certificate of their HTTPS.
        packages+=(nginx libnginx-mod-http-brotli-static apache2 caddy openssl)
        ;;
    bench)
        packages+=(libbenchmark-dev valgrind hyperfine time python3 xvfb libgl1-mesa-dri libglx-mesa0)
        # The start-up comparison: SFML 2.5, the bare Xlib+GLX program, EGL
        # on X11, a UTF-8 Compose file and a session bus as on a desktop.
        packages+=(libsfml-dev libx11-dev libgl-dev libglx-dev libpng-dev libegl1 libegl-mesa0 libx11-data
                   dbus-daemon)
        # The frame-rate comparison through the window systems: a window
        # manager on Xvfb, a headless sway with its keyboard and grim, the bare EGL programs
        # (on X11 and on Wayland, with xdg-shell), and the captures.
        packages+=(openbox sway grim wtype libegl-dev libwayland-dev wayland-protocols pkg-config python3-xlib
                   python3-pil)
        # The same frames on the desktops: GNOME Shell and KWin with
        # Xwayland, Breeze's title bars for KWin, libdecor's plugin that
        # draws SDL's title bars on GNOME's Wayland, and Gio to ask them.
        packages+=(gnome-shell kwin-wayland kwin-style-breeze xwayland libdecor-0-plugin-1-cairo python3-gi)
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
    # A Node.js of its own (NodeSource's, say) carries its npm, and takes
    # the place of Debian's npm, which it conflicts with.
    if [ "$package" = npm ] && command -v npm > /dev/null 2>&1; then
        continue
    fi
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

lock_timeout=${TILEBLOOM_APT_LOCK_TIMEOUT:-300}
case "$lock_timeout" in
    '' | *[!0-9]*)
        echo "TILEBLOOM_APT_LOCK_TIMEOUT is $lock_timeout: a number of seconds is needed" >&2
        exit 2
        ;;
esac
frontend_lock=/var/lib/dpkg/lock-frontend
apt_locks=("$frontend_lock" /var/lib/dpkg/lock /var/lib/apt/lists/lock)

# "PID (COMMAND)" of a process that holds a lock on the file, if one does:
# from the kernel's table of locks (/proc/locks: "N: POSIX ADVISORY WRITE
# PID MAJOR:MINOR:INODE START END", a waiter's line with "->" after N),
# taken where that process has the file itself open.
lock_holder() {
    local file=$1 inode type pid device fd
    inode=$(stat -L -c %i "$file" 2> /dev/null) || return 1
    [ -r /proc/locks ] || return 1
    while read -r _ type _ _ pid device _; do
        [ "$type" != "->" ] && [ "${device##*:}" = "$inode" ] || continue
        for fd in /proc/"$pid"/fd/*; do
            if [ "$fd" -ef "$file" ]; then
                echo "$pid ($(cat /proc/"$pid"/comm 2> /dev/null || echo unknown))"
                return 0
            fi
        done
    done < /proc/locks
    return 1
}

# The first of apt's locks that another process holds: "FILE PID (COMMAND)".
held_apt_lock() {
    local file holder
    for file in "${apt_locks[@]}"; do
        if holder=$(lock_holder "$file"); then
            echo "$file $holder"
            return 0
        fi
    done
    return 1
}

# Apt's errors for a lock another process holds: "Could not get lock FILE.
# It is held by process PID (COMMAND)", or, once apt has waited for dpkg's
# lock, "Unable to acquire the dpkg frontend lock (FILE), is another
# process using it?".
lock_error='Could not get lock \|Unable to acquire the dpkg .*lock ('

# The one line that ends a wait that ran out, in place of apt's errors:
# the lock and its holder, as apt names them or else the table of locks.
give_up() {
    local said=$1 file holder
    file=$(sed -n -e 's/^.*Could not get lock \([^ ]*\)\. .*$/\1/p' \
                  -e 's/^.*Unable to acquire the dpkg .*lock (\([^)]*\)).*$/\1/p' <<< "$said" | tail -n 1)
    file=${file:-$frontend_lock}
    holder=$(sed -n 's/^.*It is held by process \([0-9]* ([^)]*)\).*$/\1/p' <<< "$said" | tail -n 1)
    [ -n "$holder" ] || holder=$(lock_holder "$file") || holder="that has ended"
    echo "Gave up after $(waited) s waiting for $file, held by process $holder:" \
         "run this command again once it is done (TILEBLOOM_APT_LOCK_TIMEOUT=SECONDS waits longer)" >&2
    exit 1
}

echo "Installing ${missing[*]}"
# The whole seconds waited so far, from the clock's microseconds: bash's
# SECONDS counts the ticks of a second since the shell started, and would
# take a second begun as a second waited.
started=${EPOCHREALTIME//[!0-9]/}
waited() {
    echo $(((${EPOCHREALTIME//[!0-9]/} - started) / 1000000))
}
time_left() {
    local left=$((lock_timeout - $(waited)))
    echo $((left > 0 ? left : 0))
}
held=
if held=$(held_apt_lock); then
    echo "Waiting up to ${lock_timeout} s for ${held%% *}, held by process ${held#* }" >&2
fi
# apt-get update waits for no lock: it is tried again while another apt
# holds the lists' lock.
while ! said=$(apt-get update -qq 2>&1); do
    if ! grep -q "$lock_error" <<< "$said"; then
        printf '%s\n' "$said" >&2
        exit 1
    fi
    [ "$(waited)" -lt "$lock_timeout" ] || give_up "$said"
    sleep 2
done
[ -z "$said" ] || printf '%s\n' "$said" >&2
if [ -z "$held" ] && held=$(held_apt_lock); then
    echo "Waiting up to ${lock_timeout} s for ${held%% *}, held by process ${held#* }" >&2
fi
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
# apt's own wait for dpkg's lock, for the time that is left; asked again if
# apt gives up before the whole time has passed.
while ! DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$(time_left)" \
          install -y -qq --no-install-recommends "${missing[@]}" 2> "$errors"; do
    said=$(cat "$errors")
    if ! grep -q "$lock_error" <<< "$said"; then
        printf '%s\n' "$said" >&2
        exit 1
    fi
    [ "$(waited)" -lt "$lock_timeout" ] || give_up "$said"
    sleep 0.5
done
cat "$errors" >&2
