#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Makes a Debian root with mmdebstrap, cached outside the source tree, and
# prints its path as its last output line:
#
#   bash scripts/debian-root.sh SUITE ARCHITECTURE VARIANT [PACKAGE...]
#
# SUITE is a Debian release (bookworm, trixie), ARCHITECTURE a Debian
# architecture (amd64, arm64) and VARIANT one of mmdebstrap's variants:
# "extract" unpacks the packages and runs none of their scripts, so a root
# of another architecture needs no emulation to be made; "apt" makes a root
# that can be entered with chroot and can install packages itself.
#
# The root is ${XDG_CACHE_HOME:-$HOME/.cache}/tilebloom/debian-roots/
# <suite>-<architecture>-<key>, where the key is a hash of the arguments and
# of the archive the packages come from: a later run with the same arguments
# reuses it, any change makes a new one. A root is complete once it has its
# final name, so an interrupted run never leaves a half-made root behind
# that a later run would take. Roots are separate trees, never multiarch on
# this machine: adding an architecture here would upgrade this machine's own
# packages, libc6 among them.
set -euo pipefail

if [ $# -lt 3 ]; then
    echo "usage: $0 SUITE ARCHITECTURE VARIANT [PACKAGE...]" >&2
    exit 2
fi
suite=$1
architecture=$2
variant=$3
shift 3
packages=("$@")

# The archive this machine's apt uses.
sources=("deb http://deb.debian.org/debian $suite main"
         "deb http://deb.debian.org/debian $suite-updates main"
         "deb http://deb.debian.org/debian-security $suite-security main")

key=$(printf '%s\n' "$suite" "$architecture" "$variant" "${packages[@]}" "${sources[@]}" | sha256sum | cut -c1-16)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tilebloom/debian-roots
root=$cache/$suite-$architecture-$key
mkdir -p "$cache"

# One maker at a time.
exec 9>"$cache/.lock"
flock 9
if [ ! -f "$root/.complete" ]; then
    echo "Making the $suite $architecture Debian root $root" >&2
    partial=$cache/.partial-$suite-$architecture-$key
    rm -rf "$partial" "$root"
    include=()
    if [ ${#packages[@]} -gt 0 ]; then
        include=(--include="$(IFS=,; echo "${packages[*]}")")
    fi
    mmdebstrap --quiet --variant="$variant" --architectures="$architecture" "${include[@]}" \
               "$suite" "$partial" "${sources[@]}" >&2
    touch "$partial/.complete"
    mv "$partial" "$root"
fi
echo "$root"
