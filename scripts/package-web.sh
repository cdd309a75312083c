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
# each goes). Its last line is the site folder's path. The page's
# JavaScript goes through Closure Compiler, installed from npm with
# `npm ci` from web/closure-compiler/'s package.json and package-lock.json
# (once: it is kept in ${XDG_CACHE_HOME:-~/.cache}/tilebloom/, under a key
# of those two files), and used at build time only. The SDL
# releases and their sources are those of the Windows package
# (cmake/windows/sdl_sources.cmake): TILEBLOOM_SDL2_SOURCE and
# TILEBLOOM_SDL2_IMAGE_SOURCE, else the vendored tarballs, else the release
# tags.
#
# The site is built for its download: with link-time optimisation across
# SDL2, SDL2_image, zlib and Tilebloom (where Emscripten links it: below),
# among the rest. For the benchmark:
# TILEBLOOM_WEB_LEAN=0 builds the site as it was built before it was built
# for size (all of SDL, optimised for speed) into build/web-former/, and
# TILEBLOOM_WEB_LTO=0 the lean site without link-time optimisation into
# build/web-nolto/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh web

# Debian's Emscripten runs on Debian's python3 and finds its JavaScript
# modules in Debian's node folder, whichever python3 and node come first
# on PATH.
export EMSDK_PYTHON=/usr/bin/python3
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

emscripten_version=$(emcc --version)
emscripten_version=${emscripten_version%%$'\n'*}
lean=${TILEBLOOM_WEB_LEAN:-1}
# Link-time optimisation where this Emscripten links the site with it:
# Emscripten 3.1.6 (Debian 12's) does; the wasm-ld of Debian 13's 3.1.69
# refuses the C library's bitcode that the optimised code first asks for
# at the link (fileno), so there the site is built without it.
if [ -n "${TILEBLOOM_WEB_LTO:-}" ]; then
    lto=$TILEBLOOM_WEB_LTO
elif [[ "$emscripten_version" == *" 3.1.6 "* ]]; then
    lto=1
else
    lto=0
fi
if [ "$lean" = 0 ]; then
    build=build/web-former-build site=build/web-former
elif [ "${TILEBLOOM_WEB_LTO:-1}" = 0 ]; then
    build=build/web-nolto-build site=build/web-nolto
else
    build=build/web-build site=build/web
fi
# Closure Compiler for the lean site's JavaScript, in the release that the
# lock file names, from the npm registry. Installed beside its final
# folder and moved there once complete, so that an interrupted install
# leaves nothing that a later run would take. Its packages run no install
# scripts: the compiler is a ready binary for the machine (or Java's).
# The release is the one Emscripten 3.1.6 (Debian 12's) was made with,
# whose options and externs it reads; another Emscripten's JavaScript is
# left as that Emscripten writes it.
closure=""
if [ "$lean" != 0 ] && [[ "$emscripten_version" == *" 3.1.6 "* ]]; then
    closure_files=web/closure-compiler
    closure_key=$(cat "$closure_files/package.json" "$closure_files/package-lock.json" | sha256sum | cut -c 1-16)
    closure_dir=${XDG_CACHE_HOME:-$HOME/.cache}/tilebloom/closure-compiler-$closure_key
    closure=$closure_dir/node_modules/.bin/google-closure-compiler
    if [ ! -x "$closure" ]; then
        echo "Installing Closure Compiler from npm into $closure_dir"
        rm -rf "$closure_dir.partial"
        mkdir -p "$closure_dir.partial"
        cp "$closure_files/package.json" "$closure_files/package-lock.json" "$closure_dir.partial/"
        (cd "$closure_dir.partial" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
        rm -rf "$closure_dir"
        mv "$closure_dir.partial" "$closure_dir"
    fi
fi
# The sources named on every run, so that a build folder never keeps an
# earlier choice.
cmake -S cmake/web -B "$build" -DTILEBLOOM_EMSCRIPTEN_ROOT="$(em-config EMSCRIPTEN_ROOT)" \
      "-DTILEBLOOM_SDL2_SOURCE=${TILEBLOOM_SDL2_SOURCE:-}" "-DTILEBLOOM_SDL2_IMAGE_SOURCE=${TILEBLOOM_SDL2_IMAGE_SOURCE:-}" \
      "-DTILEBLOOM_SDL_VENDOR_DIR=$(bash scripts/vendor-dir.sh)" "-DTILEBLOOM_WEB_SITE=$root/$site" \
      "-DTILEBLOOM_WEB_LEAN=$([ "$lean" = 0 ] && echo OFF || echo ON)" \
      "-DTILEBLOOM_WEB_LTO=$([ "$lto" = 1 ] && echo ON || echo OFF)" "-DTILEBLOOM_WEB_CLOSURE_COMPILER=$closure"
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
