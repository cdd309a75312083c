#!/usr/bin/env bash
# Builds the fuzz target of the image file reader with clang's libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs it for a bounded
# time from a seed corpus of the suite's PNG fixtures. Any crash, leak,
# input that takes over 2 s, or growth past 512 MiB (or one allocation past
# 128 MiB) fails the run; the input is kept in build/fuzz/artifacts/ and
# belongs in the suite: in tests/fuzz/found/, where the reader's tests read
# it and later runs start from it.
#
#     TILEBLOOM_FUZZ_SECONDS=3600 bash scripts/fuzz.sh    # an hour instead of a minute
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
seconds=${TILEBLOOM_FUZZ_SECONDS:-60}
build=build/fuzz

bash scripts/install-deps.sh test
# The release's default clang (Debian's clang package, clang-14 on Debian 12,
# clang-19 on Debian 13), whose libFuzzer libclang-rt-dev brings.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DTILEBLOOM_FUZZ=ON -DTILEBLOOM_BUILD_TESTS=OFF -DTILEBLOOM_WARNINGS_AS_ERRORS=ON > /dev/null
cmake --build "$build" -j "${TILEBLOOM_JOBS:-$(nproc)}" --target image_file_fuzz write_fuzz_seeds > /dev/null

# A fresh corpus each run, grown from the seeds, so that a run is the same
# wherever it starts.
rm -rf "$build/seeds" "$build/corpus" "$build/artifacts"
mkdir -p "$build/corpus" "$build/artifacts"
"$build/tests/fuzz/write_fuzz_seeds" "$build/seeds"
cp tests/fuzz/found/* "$build/seeds/"

# libpng warns on standard error about what it decodes, thousands of lines
# a second: the target's standard error is closed (-close_fd_mask=2), while
# libFuzzer and the sanitizers report to a copy of it, kept in the log.
log="$build/fuzz.log"
status=0
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
"$build/tests/fuzz/image_file_fuzz" -max_total_time="$seconds" -timeout=2 -rss_limit_mb=512 \
    -malloc_limit_mb=128 -close_fd_mask=2 -dict=tests/fuzz/png.dict -artifact_prefix="$build/artifacts/" -print_final_stats=1 \
    "$build/corpus" "$build/seeds" > "$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo "The fuzzer found a fault (status $status); the input: $(ls "$build/artifacts")" >&2
    exit 1
fi
grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^#[0-9]+.*DONE' "$log" || true
echo "Fuzzed the image file reader for $seconds s: no crash, leak, slow input or excess memory."
