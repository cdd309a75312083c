#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Builds Tilebloom's Debian package with Debian's own tools, dpkg-buildpackage
# and debhelper (debian/), in a clean Debian 12 root that holds only
# build-essential and the package's Build-Depends, as Debian's build daemons
# build in clean chroots:
#
#   bash scripts/package-debian.sh
#
# A package built on the oldest Debian release it is for links that
# release's libraries, whose versions every later release has, so the one
# .deb installs on Debian 12 and 13 alike (its dependencies are the shared
# libraries' own, from their shlibs), whatever release this machine runs.
#
# It writes build/debian/tilebloom_<version>_<architecture>.deb, beside
# its -dbgsym package, .buildinfo and .changes, then checks it: lintian (any
# error or warning fails), and desktop-file-validate and appstreamcli
# validate on the desktop entry and metainfo it installs. Its last line is
# the .deb's path. The build root is made once by scripts/debian-root.sh and
# cached; the build runs in an overlay of it (scripts/debian-chroot.sh).
# Needs root, for chroot.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc)

bash scripts/install-deps.sh package
source scripts/debian-chroot.sh
trap debian_chroot_close_all EXIT
trap 'exit 130' INT TERM

# The package's version is the project's.
version=$(dpkg-parsechangelog --file debian/changelog --show-field Version)
project_version=$(sed -n 's/^project(Tilebloom VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ "$version" != "$project_version" ]; then
    echo "debian/changelog is at version $version, the project (CMakeLists.txt) at $project_version" >&2
    exit 1
fi
architecture=$(dpkg --print-architecture)

# The build root: build-essential and the Build-Depends of debian/control,
# each by its name (debhelper-compat is debhelper's).
build_depends=()
while read -r package; do
    build_depends+=("$package")
done < <(sed -n '/^Build-Depends:/,/^[^ ]/{s/^Build-Depends://;/^[^ ]/d;p}' debian/control | tr ',' '\n' |
         sed 's/[([|].*//; s/[[:space:]]//g; s/^debhelper-compat$/debhelper/' | sed '/^$/d')
cached_root=$(bash scripts/debian-root.sh bookworm "$architecture" apt build-essential "${build_depends[@]}" | tail -n 1)

view=$root/build/debian-build-root
debian_chroot_open "$view" "$cached_root" bookworm
# The source: the files git knows of or would add, as a clean clone has them.
source_dir=$view/root/build/tilebloom-$version
mkdir -p "$source_dir"
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        tar --null --files-from=- --ignore-failed-read -cf - | tar -xf - -C "$source_dir"
else
    tar --exclude=./build -cf - . | tar -xf - -C "$source_dir"
fi
echo "== Building the Debian package in a clean Debian 12 root"
debian_chroot "$view" sh -c 'cd "$1" && dpkg-buildpackage --build=binary --no-sign -j"$2"' sh \
    "/build/tilebloom-$version" "$jobs"

out=build/debian
rm -rf "$out"
mkdir -p "$out"
cp "$view/root/build/"*.deb "$view/root/build/"*.buildinfo "$view/root/build/"*.changes "$out/"
debian_chroot_close "$view"
deb=tilebloom_${version}_${architecture}.deb

echo "== Checking the Debian package: lintian, desktop-file-validate, appstreamcli validate"
# lintian as an unprivileged user where this runs as root (it warns
# against root), on a copy it can read.
checks=$(mktemp -d)
trap 'rm -rf "$checks"; debian_chroot_close_all' EXIT
cp "$out/$deb" "$out/tilebloom_${version}_${architecture}.changes" "$out/"*.buildinfo "$out/"*dbgsym*.deb "$checks/"
chmod -R a+rX "$checks"
lintian_command=(lintian --info --display-info --pedantic --fail-on error,warning
                 "$checks/$deb" "$checks/tilebloom_${version}_${architecture}.changes")
if [ "$(id -u)" -eq 0 ]; then
    runuser -u nobody -- env HOME="$checks" "${lintian_command[@]}"
else
    "${lintian_command[@]}"
fi
dpkg-deb --extract "$out/$deb" "$checks/contents"
desktop-file-validate "$checks/contents/usr/share/applications/"*.desktop
appstreamcli validate --no-net "$checks/contents/usr/share/metainfo/"*.metainfo.xml
echo "Debian package: $root/$out/$deb, checked"
echo "$root/$out/$deb"
