#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Builds Tilebloom as a web page:
#
#   bash scripts/package-web.sh
#
# builds SDL2 and SDL2_image for the web with Debian's Emscripten (once:
# they are kept in ${XDG_CACHE_HOME:-~/.cache}/tilebloom/web-sdl/, under a
# key of their sources, options and compiler), then Tilebloom against them,
# and writes the site to build/web/: index.html, tilebloom.js,
# tilebloom.wasm and tilebloom.data (the tile image), each but the tile
# image also compressed beside it for a server to send as it is
# (NAME.gz, gzip -9, and NAME.br, brotli at its best), and the licences
# (LICENSE, licenses/). Beside the site, in build/web-servers/, go the
# set-ups of nginx, apache2 and caddy that send those compressed copies
# (web/nginx.conf, web/apache.conf, web/Caddyfile; docs/web.md says where
# each goes). Its last line is the site folder's path. The SDL
# releases and their sources are those of the Windows package
# (cmake/windows/sdl_sources.cmake): TILEBLOOM_SDL2_SOURCE and
# TILEBLOOM_SDL2_IMAGE_SOURCE, else the vendored tarballs, else the release
# tags.
#
# For the benchmark: TILEBLOOM_WEB_LEAN=0 builds the site as it was built
# before it was built for size (all of SDL, optimised for speed) into
# build/web-former/, and TILEBLOOM_WEB_LTO=1 the lean site with link-time
# optimisation into build/web-lto/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh web

# Debian's Emscripten runs on Debian's python3 and finds its JavaScript
# modules in Debian's node folder, whichever python3 and node come first
# on PATH.
export EMSDK_PYTHON=/usr/bin/python3
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

lean=${TILEBLOOM_WEB_LEAN:-1}
lto=${TILEBLOOM_WEB_LTO:-0}
if [ "$lean" = 0 ]; then
    build=build/web-former-build site=build/web-former
elif [ "$lto" = 1 ]; then
    build=build/web-lto-build site=build/web-lto
else
    build=build/web-build site=build/web
fi
# The sources named on every run, so that a build folder never keeps an
# earlier choice.
cmake -S cmake/web -B "$build" -DTILEBLOOM_EMSCRIPTEN_ROOT="$(em-config EMSCRIPTEN_ROOT)" \
      "-DTILEBLOOM_SDL2_SOURCE=${TILEBLOOM_SDL2_SOURCE:-}" "-DTILEBLOOM_SDL2_IMAGE_SOURCE=${TILEBLOOM_SDL2_IMAGE_SOURCE:-}" \
      "-DTILEBLOOM_SDL_VENDOR_DIR=$(bash scripts/vendor-dir.sh)" "-DTILEBLOOM_WEB_SITE=$root/$site" \
      "-DTILEBLOOM_WEB_LEAN=$([ "$lean" = 0 ] && echo OFF || echo ON)" \
      "-DTILEBLOOM_WEB_LTO=$([ "$lto" = 1 ] && echo ON || echo OFF)"
cmake --build "$build" -j "${TILEBLOOM_JOBS:-6}"

# The files a browser fetches, compressed once here, as a server that sends
# stored compressed files (nginx's gzip_static, say) wants them. The tile
# image is a PNG, already compressed: it is served as it is.
for name in index.html tilebloom.js tilebloom.wasm; do
    gzip -9 -n -k -f "$site/$name"
    brotli -q 11 -k -f "$site/$name"
done

# The servers' set-ups, beside the site rather than in it, so that no
# visitor is sent them.
rm -rf "$site-servers"
mkdir -p "$site-servers"
cp web/nginx.conf web/apache.conf web/Caddyfile "$site-servers/"

echo "Web site (open index.html through a web server, e.g. python3 -m http.server -d $site):"
echo "$root/$site"
