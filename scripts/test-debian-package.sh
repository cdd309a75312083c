#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Tests the Debian package end to end in clean Debian 12 and Debian 13 roots:
#
#   bash scripts/test-debian-package.sh [PACKAGE.deb]
#
# (without an argument, scripts/package-debian.sh builds the package first).
# In each root, an overlay of a cached root of Debian's required packages
# and apt alone (scripts/debian-root.sh, scripts/debian-chroot.sh), it
#   - installs the package as a user does, `apt-get install ./tilebloom_*.deb`,
#     which must bring every library the program needs;
#   - starts Tilebloom as a desktop does, with its desktop entry's Exec line,
#     as a user of the root in their home folder, in an X server of our own
#     (Xvfb, outside the root; tests/windowsystems/desktop_entry_test.py):
#     the window must show the scene pixel for pixel, and the program must
#     end with status 0 when the window is closed;
#   - removes it with `apt-get remove --purge`, after which no file or
#     folder of the package may be left, nor anything named after it.
# The same .deb goes into both roots: built on Debian 12, its dependencies
# are the shared libraries' own (shlibs), which Debian 13 has too.
# Needs root, for chroot.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh package
if [ $# -ge 1 ]; then
    package=$(realpath "$1")
else
    mkdir -p build
    bash scripts/package-debian.sh | tee build/package-debian.log
    package=$(tail -n 1 build/package-debian.log)
fi
name=$(dpkg-deb --field "$package" Package)
architecture=$(dpkg-deb --field "$package" Architecture)

source scripts/debian-chroot.sh
trap debian_chroot_close_all EXIT
trap 'exit 130' INT TERM

# What a root holds, outside the folders that change with any use of apt
# or that are not the root's own: one path a line.
root_files() {
    (cd "$1" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./tmp -o -path ./run \
                                 -o -path ./var/cache/apt/archives \) -prune -o -print | LC_ALL=C sort)
}

for suite in ${TILEBLOOM_DEBIAN_SUITES:-bookworm trixie}; do
    echo "== The Debian package in a clean $suite root"
    cached_root=$(bash scripts/debian-root.sh "$suite" "$architecture" apt | tail -n 1)
    view=$root/build/debian-package-$suite
    debian_chroot_open "$view" "$cached_root" "$suite"
    chroot_root=$view/root
    cp "$package" "$chroot_root/tmp/"
    deb=/tmp/$(basename "$package")

    debian_chroot "$view" apt-get update -qq
    root_files "$chroot_root" > "$view/before-install"
    debian_chroot "$view" sh -c 'cd /tmp && apt-get install -y -q "./$1"' sh "$(basename "$package")"
    debian_chroot "$view" dpkg-query --listfiles "$name" | LC_ALL=C sort > "$view/package-paths"

    /usr/bin/python3 -B -m pytest tests/windowsystems/desktop_entry_test.py --project-root "$root" --root "$chroot_root"

    debian_chroot "$view" apt-get remove --purge -y -q "$name"
    if debian_chroot "$view" dpkg-query --show --showformat='${Status}' "$name" 2> /dev/null | grep -q .; then
        echo "dpkg still knows $name after apt-get remove --purge:" >&2
        debian_chroot "$view" dpkg-query --show --showformat='${Status}\n' "$name" >&2
        exit 1
    fi
    # No path of the package is left, but the folders that were there
    # before it came (/usr/share, say) or that an installed package shares
    # (/usr/share/icons/hicolor, say); nor is anything named after it,
    # but the .deb itself and the record of apt's and dpkg's doings.
    left=()
    while read -r path; do
        [ "$path" = /. ] && continue  # the root folder itself
        [ -e "$chroot_root$path" ] || [ -L "$chroot_root$path" ] || continue
        if [ -d "$chroot_root$path" ] && ! [ -L "$chroot_root$path" ]; then
            # A folder that was there before, or that a package still installed shares.
            grep -qxF ".$path" "$view/before-install" && continue
            debian_chroot "$view" dpkg-query --search "$path" > /dev/null 2>&1 && continue
        fi
        left+=("$path")
    done < "$view/package-paths"
    while read -r path; do
        case "$path" in "$deb" | /var/log/* | /var/cache/apt/*.bin) continue ;; esac
        left+=("$path")
    done < <(cd "$chroot_root" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev \) -prune -o \
                 -name "*$name*" -print | sed 's|^\.||')
    if [ ${#left[@]} -gt 0 ]; then
        echo "Left in the $suite root after apt-get remove --purge $name:" >&2
        printf '  %s\n' "${left[@]}" >&2
        exit 1
    fi
    echo "$suite: installed with its dependencies, started from its desktop entry, removed without a trace"
    debian_chroot_close "$view"
done
