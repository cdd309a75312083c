#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Measures how much of src/ the ordinary test suite runs: builds Tilebloom
# with GCC's coverage instrumentation (--coverage, unoptimised) into
# build/coverage/, runs the suite there as the quick test command does (the
# soak and the web page left out), and prints gcovr's line and branch
# coverage of src/, file by file, then the totals.
#
#   bash scripts/coverage.sh
#
# A figure to read, not a gate: it fails only when the build or a test
# fails, never on the coverage itself, and the test command does not run
# it. Branches that only exceptions take, and those the compiler proved
# unreachable, are left out of the branch figure. TILEBLOOM_JOBS sets the
# build's and the suite's parallel jobs (the number of cores by default).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=${TILEBLOOM_JOBS:-$(nproc)}

bash scripts/install-deps.sh coverage
cmake -S . -B build/coverage -DCMAKE_BUILD_TYPE=Debug -DTILEBLOOM_WARNINGS_AS_ERRORS=ON \
      -DTILEBLOOM_BUILD_BENCHMARKS=OFF -DCMAKE_CXX_FLAGS="-O0 --coverage" \
      -DCMAKE_EXE_LINKER_FLAGS="--coverage" -DCMAKE_SHARED_LINKER_FLAGS="--coverage"
cmake --build build/coverage -j "$jobs"
# Only the suite's own run counts: not an earlier run's, nor the listing of
# the tests that CTest's test discovery made while building.
find build/coverage -name '*.gcda' -delete
ctest --test-dir build/coverage --output-on-failure -j "$jobs" -LE 'soak|web'

# CMake's own compiler check leaves a counts file of no source of ours.
gcovr_options=(--root "$root" --filter "$root/src/" --object-directory "$root/build/coverage"
               --exclude-directories '.*/CompilerIdCXX' --exclude-throw-branches --exclude-unreachable-branches)
echo "== Lines of src/ run by the suite"
gcovr "${gcovr_options[@]}"
echo "== Branches of src/ taken by the suite"
gcovr "${gcovr_options[@]}" --branches --print-summary
