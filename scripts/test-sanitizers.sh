#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Builds Tilebloom under AddressSanitizer and UndefinedBehaviorSanitizer
# into build/sanitize/ and runs the test suite there (the soak included;
# memcheck and the allocation counts, which need the allocator the
# sanitizers replace, left out; the web page is tested on its own build).
#
#   bash scripts/test-sanitizers.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc)

bash scripts/install-deps.sh test
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILEBLOOM_WARNINGS_AS_ERRORS=ON \
      -DTILEBLOOM_SANITIZE=ON
cmake --build build/sanitize -j "$jobs"
# Slow unwinding, so that the leak suppressions see the program's own frames
# through SDL's libraries, which have no frame pointers. Stack use after
# return is checked, named here rather than left to the sanitizer
# runtime's default, which differs between releases (off in GCC 12's, on
# in GCC 14's); the soak leaves it out (tests/CMakeLists.txt says why).
export ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0:detect_stack_use_after_return=1
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/sanitize --output-on-failure -j "$jobs" -LE web
