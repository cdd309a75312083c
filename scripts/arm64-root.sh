#!/usr/bin/env bash
# Makes the arm64 Debian 12 root that Tilebloom is cross-built against and
# run in under qemu, and prints its path as its last output line.
#
# The root is a cache outside the source tree,
# ${XDG_CACHE_HOME:-$HOME/.cache}/tilebloom/arm64-root/<key>, keyed on the
# package list and the archive it comes from: a later run with the same list
# reuses it, a changed list makes a new one. It is a separate root, never
# multiarch on this machine: adding the arm64 architecture here would
# upgrade amd64 packages, libc6 among them.
set -euo pipefail

# What the cross build links against (the compilers, SDL, SDL_image,
# GoogleTest) and what the program needs at run time under qemu: Mesa's GL
# drivers for X11 and Wayland.
packages=(libc6-dev libstdc++-12-dev libsdl2-dev libsdl2-image-dev libgtest-dev
          libgl1-mesa-dri libglx-mesa0 libegl-mesa0)
suite=bookworm
# The archive this machine's apt uses.
sources=("deb http://deb.debian.org/debian $suite main"
         "deb http://deb.debian.org/debian $suite-updates main"
         "deb http://deb.debian.org/debian-security $suite-security main")

key=$(printf '%s\n' arm64 "$suite" "${packages[@]}" "${sources[@]}" | sha256sum | cut -c1-16)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tilebloom/arm64-root
root=$cache/$key
mkdir -p "$cache"

# One maker at a time; a root is complete once it has its final name.
exec 9>"$cache/.lock"
flock 9
if [ ! -f "$root/.complete" ]; then
    echo "Making the arm64 Debian root $root" >&2
    partial=$cache/.partial-$key
    rm -rf "$partial" "$root"
    # The extract variant unpacks the packages and runs none of their
    # scripts, so no arm64 code runs and no emulation is needed to make it.
    mmdebstrap --quiet --variant=extract --architectures=arm64 --include="$(IFS=,; echo "${packages[*]}")" \
               "$suite" "$partial" "${sources[@]}" >&2
    touch "$partial/.complete"
    mv "$partial" "$root"
fi
echo "$root"
