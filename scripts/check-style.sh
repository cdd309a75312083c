#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Checks the C++ code's style: every tracked *.cpp and *.h laid out as
# .clang-format says (clang-format --dry-run --Werror), and the C++ files
# of src/, tests/ and tools/ clean of the clang-tidy checks that .clang-tidy
# names, every warning an error. Debian's clang-format and clang-tidy, the
# release's own (14 on Debian 12, 19 on Debian 13); install-deps.sh's
# "test" purpose installs them.
#
#   bash scripts/check-style.sh [BUILD_FOLDER]
#
# clang-tidy reads each file's compile command from BUILD_FOLDER's
# compile_commands.json (default build/test, which scripts/test.sh
# configures and builds first). The fuzz target's files, which only the fuzz
# build compiles, are checked with build/fuzz-libpng's commands where
# scripts/fuzz.sh has made that build (scripts/test.sh does, before).
#
# TILEBLOOM_TIDY=program runs clang-tidy on the program's own code alone
# (src/ and tools/), for a second run of the check that need not repeat the
# tests' share, which takes most of its time: the other Debian release's
# stage runs it so.
#
# To lay a file out anew: clang-format -i FILE.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build=${1:-build/test}
jobs=$(nproc)

# The C++ files: git's tracked files in a checkout, otherwise (a copy of
# the tree without .git, as in the Debian 13 stage) those of the tree
# outside its build folders.
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find . -path './build*' -prune -o -path './.git' -prune -o \
                              -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)
fi

echo "clang-format: ${#files[@]} files ($(clang-format --version))"
clang-format --dry-run --Werror "${files[@]}"

if [ ! -f "$build/compile_commands.json" ]; then
    echo "No $build/compile_commands.json: configure the build first (scripts/test.sh does)." >&2
    exit 1
fi
case "${TILEBLOOM_TIDY:-all}" in
    all) tidied="src|tests|tools" tidied_names="src/, tests/ and tools/" ;;
    program) tidied="src|tools" tidied_names="src/ and tools/" ;;
    *)
        echo "TILEBLOOM_TIDY is ${TILEBLOOM_TIDY}: it may be all (the default) or program" >&2
        exit 2
        ;;
esac
echo "clang-tidy: $tidied_names as $build compiles them ($(clang-tidy --version | grep -m 1 version))"
run-clang-tidy -quiet -j "$jobs" -p "$build" "^$root/($tidied)/" > "$build/clang-tidy.log" 2>&1 || {
    grep -v -e '^clang-tidy-[0-9]* ' -e '^[0-9]* warnings\? generated' -e '^Suppressed ' -e '^Use -header-filter' \
        "$build/clang-tidy.log" >&2 || true
    echo "clang-tidy found the above (its whole output: $build/clang-tidy.log)" >&2
    exit 1
}
if [ "${TILEBLOOM_TIDY:-all}" = program ]; then
    echo "clang-tidy: tests/ left out (TILEBLOOM_TIDY=program)"
elif [ -f build/fuzz-libpng/compile_commands.json ]; then
    run-clang-tidy -quiet -j "$jobs" -p build/fuzz-libpng "^$root/tests/fuzz/" > build/fuzz-libpng/clang-tidy.log 2>&1 || {
        cat build/fuzz-libpng/clang-tidy.log >&2
        echo "clang-tidy found the above in the fuzz target" >&2
        exit 1
    }
else
    echo "clang-tidy: tests/fuzz/ left out, as there is no fuzz build (bash scripts/fuzz.sh makes it)"
fi
echo "Style: clean"
