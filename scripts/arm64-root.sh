#!/usr/bin/env bash
# Makes the arm64 Debian 12 root that Tilebloom is cross-built against and
# run in under qemu, and prints its path as its last output line. The root
# is cached and keyed on its package list (scripts/debian-root.sh). The
# extract variant unpacks the packages and runs none of their scripts, so no
# arm64 code runs and no emulation is needed to make it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What the cross build links against (the compilers, SDL, SDL_image,
# GoogleTest) and what the program needs at run time under qemu: Mesa's GL
# drivers for X11 and Wayland.
packages=(libc6-dev libstdc++-12-dev libsdl2-dev libsdl2-image-dev libgtest-dev
          libgl1-mesa-dri libglx-mesa0 libegl-mesa0)
bash "$root/scripts/debian-root.sh" bookworm arm64 extract "${packages[@]}"
