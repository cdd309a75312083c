#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Builds Tilebloom and starts it from the project root, where res/ is:
#
#   bash scripts/run.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh run
# nproc is GNU's; macOS and the BSDs name the processors through getconf.
jobs=$(nproc 2> /dev/null || getconf _NPROCESSORS_ONLN 2> /dev/null || echo 2)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTILEBLOOM_BUILD_TESTS=OFF
cmake --build build/release --target tilebloom -j "$jobs"
exec build/release/tilebloom "$@"
