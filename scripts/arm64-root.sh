#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Makes the arm64 Debian root that Tilebloom is cross-built against and
# run in under qemu, and prints its path as its last output line. The root
# is of the Debian release this machine runs (VERSION_CODENAME in
# /etc/os-release): the cross compiler is that release's, and the programs
# it builds need that release's C and C++ libraries (a Debian 13 g++ links
# against symbols that Debian 12's glibc and libstdc++ do not have). The
# root is cached and keyed on its release and package list
# (scripts/debian-root.sh). The extract variant unpacks the packages and
# runs none of their scripts, so no arm64 code runs and no emulation is
# needed to make it.
#
#   root=$(bash scripts/arm64-root.sh | tail -n 1)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bash "$root/scripts/install-deps.sh" arm64

suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
if [ -z "$suite" ]; then
    echo "/etc/os-release names no VERSION_CODENAME: which Debian release is this?" >&2
    exit 1
fi
# The C++ library headers of the cross compiler's own GCC release.
gcc_major=$(aarch64-linux-gnu-g++ -dumpversion | cut -d . -f 1)

# What the cross build links against (the compilers, SDL, SDL_image,
# GoogleTest) and what the program needs at run time under qemu: Mesa's GL
# drivers for X11 and Wayland. base-files gives the root the layout of its
# release: from Debian 13 on, its /lib, /bin and /sbin are links into /usr,
# where that release's packages keep their files, and /lib is where the
# programs' dynamic loader is looked for.
packages=(base-files libc6-dev "libstdc++-$gcc_major-dev" libsdl2-dev libsdl2-image-dev libgtest-dev
          libgl1-mesa-dri libglx-mesa0 libegl-mesa0)
bash "$root/scripts/debian-root.sh" "$suite" arm64 extract "${packages[@]}"
