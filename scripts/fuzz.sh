#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Builds the fuzz target of the image file reader with clang's libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, twice: on Debian's
# SDL2_image, which decodes PNG with libpng, and on SDL2_image 2.8.12 with
# the Windows package's image options, which decodes it with its bundled
# stb_image (built by scripts/build-sdl.sh, cached, and instrumented like
# the target). Each runs once over every fixture of the suite (the PNG of
# every kind, the damaged and odd files, what fuzzing found before), then
# for a bounded time from a seed corpus of them, with the same limits, the
# two side by side. Any crash, leak, sanitizer report, input that takes
# over 2 s, or growth past 512 MiB (or one allocation past 128 MiB) fails
# the run; the input is kept in build/fuzz-<decoder>/artifacts/ and belongs
# in the suite: in tests/fuzz/found/, where the reader's tests read it and
# later runs start from it.
#
#     TILEBLOOM_FUZZ_SECONDS=3600 bash scripts/fuzz.sh    # an hour on each decoder instead of a minute
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
seconds=${TILEBLOOM_FUZZ_SECONDS:-60}
jobs=${TILEBLOOM_JOBS:-$(nproc)}

bash scripts/install-deps.sh test
stb_prefix=$(bash scripts/build-sdl.sh sdl2-image-stb-fuzz)

# build_target <decoder> [cmake options...]: builds the target into
# build/fuzz-<decoder> and its seed corpus.
build_target() {
    local decoder=$1
    shift
    local build=build/fuzz-$decoder
    # The release's default clang (Debian's clang package, clang-14 on
    # Debian 12, clang-19 on Debian 13), whose libFuzzer libclang-rt-dev brings.
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
          -DTILEBLOOM_FUZZ=ON -DTILEBLOOM_BUILD_TESTS=OFF -DTILEBLOOM_WARNINGS_AS_ERRORS=ON "$@" > /dev/null
    cmake --build "$build" -j "$jobs" --target image_file_fuzz write_fuzz_seeds > /dev/null

    # A fresh corpus each run, grown from the seeds, so that a run is the
    # same wherever it starts.
    rm -rf "$build/seeds" "$build/corpus" "$build/artifacts"
    mkdir -p "$build/corpus" "$build/artifacts"
    "$build/tests/fuzz/write_fuzz_seeds" "$build/seeds"
    cp tests/fuzz/found/*.png "$build/seeds/"
}

# fuzz <decoder>: runs the built target over every fixture, then fuzzes; its
# output goes to build/fuzz-<decoder>/fuzz.log, and its status is the run's.
fuzz() {
    local build=build/fuzz-$1
    # libpng warns on standard error about what it decodes, thousands of
    # lines a second: the target's standard error is closed (-close_fd_mask=2),
    # while libFuzzer and the sanitizers report to a copy of it, kept in the log.
    local options=(-timeout=2 -rss_limit_mb=512 -malloc_limit_mb=128 -close_fd_mask=2
                   -artifact_prefix="$build/artifacts/")
    local log=$build/fuzz.log
    export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # Every fixture once, then the fuzzing.
    "$build/tests/fuzz/image_file_fuzz" "${options[@]}" -runs=0 "$build/seeds" > "$log" 2>&1 &&
        "$build/tests/fuzz/image_file_fuzz" "${options[@]}" -max_total_time="$seconds" -dict=tests/fuzz/png.dict \
            -print_final_stats=1 "$build/corpus" "$build/seeds" >> "$log" 2>&1
}

# report <decoder> <status>: what the fuzzer found, or its figures.
report() {
    local build=build/fuzz-$1
    if [ "$2" -ne 0 ]; then
        tail -n 60 "$build/fuzz.log"
        echo "The fuzzer found a fault on $1 (status $2); the input: $(ls "$build/artifacts")" >&2
        return 1
    fi
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^#[0-9]+.*DONE' "$build/fuzz.log" || true
    echo "Fuzzed the image file reader on $1 for $seconds s: no crash, leak, slow input or excess memory."
}

build_target libpng
build_target stb -DCMAKE_PREFIX_PATH="$stb_prefix"
# The two decoders side by side, each on a core of its own where there are two.
libpng_status=0
stb_status=0
fuzz libpng &
libpng_fuzzer=$!
# Should this script end first, the fuzzer goes with the shell that runs it.
trap 'kill $(pgrep -P "$libpng_fuzzer") "$libpng_fuzzer" 2> /dev/null || true' EXIT
fuzz stb || stb_status=$?
wait "$libpng_fuzzer" || libpng_status=$?
report libpng "$libpng_status" && report stb "$stb_status"
