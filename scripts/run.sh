#!/usr/bin/env bash
# Builds Tilebloom and starts it from the project root, where res/ is.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh run
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTILEBLOOM_BUILD_TESTS=OFF
cmake --build build/release --target tilebloom -j "$(nproc)"
exec build/release/tilebloom "$@"
