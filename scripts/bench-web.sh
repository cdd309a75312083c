#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# The web benchmark, the last part of scripts/bench.sh, which runs it; it
# also runs alone:
#
#   bash scripts/bench-web.sh [--rounds N]
#
# builds the site (build/web), the site as it was built before it was built
# for size (build/web-former) and the site without link-time optimisation
# (build/web-nolto), makes the bare WebGL page of bench/web_floor beside
# its tile image, and sets them side by side in headless chromium
# (bench/web.py), with the site as built before also served as it was,
# without its compressed copies; then the site and the floor in each
# browser engine, chromium, Firefox ESR and WebKitGTK (bench/web.py
# --engines). The package script's output goes to build/bench/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

logs=build/bench
mkdir -p "$logs"
for variant in site:TILEBLOOM_WEB_LEAN=1 former:TILEBLOOM_WEB_LEAN=0 nolto:TILEBLOOM_WEB_LTO=0; do
    log=$logs/package-web-${variant%%:*}.log
    env "${variant#*:}" bash scripts/package-web.sh > "$log" 2>&1 || { cat "$log" >&2; exit 1; }
done
# The site as built before, served as it was: its plain files alone.
plain=build/web-former-plain
rm -rf "$plain"
mkdir -p "$plain"
for name in index.html tilebloom.js tilebloom.wasm tilebloom.data; do
    ln -s "$root/build/web-former/$name" "$plain/$name"
done
floor=build/web-floor
rm -rf "$floor"
mkdir -p "$floor"
cp bench/web_floor/index.html "$floor/index.html"
cp res/gfx/grassblock.png "$floor/tile.png"
# Served compressed as the site is.
gzip -9 -n -k "$floor/index.html"
brotli -q 11 -k "$floor/index.html"

/usr/bin/python3 bench/web.py --project-root "$root" --page "Tilebloom as built before for speed=build/web-former" \
    --page "the same, served uncompressed as before=$plain" --page "Tilebloom=build/web" \
    --page "Tilebloom without link-time optimisation=build/web-nolto" --page "floor=$floor" "$@"
# Tilebloom's page and the floor in each browser engine.
/usr/bin/python3 bench/web.py --project-root "$root" --engines --page "Tilebloom=build/web" --page "floor=$floor" "$@"
