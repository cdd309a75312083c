#!/usr/bin/env bash
# Builds Tilebloom with warnings as errors and runs the whole test suite:
# a minute of fuzzing the image file reader; once in an ordinary build (the
# soak and the valgrind run included), once under AddressSanitizer and
# UndefinedBehaviorSanitizer; then cross-builds the Windows package and
# tests it under Wine.
#
# `TILEBLOOM_QUICK=1 bash scripts/test.sh` skips the soak, the sanitizer
# build and the Windows package, and fuzzes for a few seconds, for everyday
# runs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc)

bash scripts/install-deps.sh test

echo "== Fuzzing the image file reader"
# A minute of libFuzzer over the reader (a few seconds when quick); any
# fault it finds fails the run. TILEBLOOM_FUZZ_SECONDS sets another time.
if [ "${TILEBLOOM_QUICK:-0}" = 1 ]; then
    TILEBLOOM_FUZZ_SECONDS=${TILEBLOOM_FUZZ_SECONDS:-5} bash scripts/fuzz.sh
else
    TILEBLOOM_FUZZ_SECONDS=${TILEBLOOM_FUZZ_SECONDS:-60} bash scripts/fuzz.sh
fi

echo "== Build and tests"
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILEBLOOM_WARNINGS_AS_ERRORS=ON
cmake --build build/test -j "$jobs"
if [ "${TILEBLOOM_QUICK:-0}" = 1 ]; then
    ctest --test-dir build/test --output-on-failure -j "$jobs" -LE soak
    exit 0
fi
ctest --test-dir build/test --output-on-failure -j "$jobs"

echo "== Build and tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILEBLOOM_WARNINGS_AS_ERRORS=ON \
      -DTILEBLOOM_SANITIZE=ON
cmake --build build/sanitize -j "$jobs"
# Slow unwinding, so that the leak suppressions see the program's own frames
# through SDL's libraries, which have no frame pointers.
export ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

echo "== Windows build, tested under Wine"
# The package script ends by naming the ZIP it wrote.
mkdir -p build
bash scripts/package-windows.sh | tee build/package-windows.log
package=$(tail -n 1 build/package-windows.log)
/usr/bin/python3 tests/windowsystems/wine_test.py "$package"
