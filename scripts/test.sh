#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Builds Tilebloom with warnings as errors and runs the whole test suite:
# a minute of fuzzing the image file reader on each of its decoders (libpng,
# and stb_image as the Windows package and the web page decode); once in an
# ordinary build (the soak and the valgrind run included), then checks the
# C++ code's layout and runs clang-tidy on it (scripts/check-style.sh,
# beside the stages that follow, at the lowest priority; its verdict comes
# last); then runs the commands that the README and the guides give, in a
# clean copy (tests/docs/commands_test.py); again against SDL2 2.32 and
# against sdl2-compat over SDL3 (built from source), once under
# AddressSanitizer and UndefinedBehaviorSanitizer;
# then cross-builds the Windows package and tests its ZIP and its
# installer under Wine, the table of damaged and odd image files included;
# then cross-builds for 64-bit ARM Linux and runs the suite on that build
# under qemu; then runs the suite on the Debian release this machine does
# not run, in a root of it under chroot (on Debian 12 a Debian 13 root, on
# Debian 13 a Debian 12 root: scripts/test-other-debian.sh), and the
# set-up in a view of that root with dpkg's lock held; then builds
# the Debian package in a clean Debian 12 root and installs, starts and
# removes it in clean Debian 12 and 13 roots; then tests the web page (built
# beside the stages from the style check on, at the lowest priority) in
# headless chromium.
#
# `TILEBLOOM_QUICK=1 bash scripts/test.sh` skips the soak, the other SDL
# releases, the sanitizer build, the cross builds, the other Debian
# release, the Debian package and the web page, and fuzzes for a few
# seconds, for everyday runs; it checks the style as the whole run does.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc)

bash scripts/install-deps.sh test

echo "== Licences"
# Every file declares its copyright and its licence (REUSE).
bash scripts/check-licences.sh

echo "== Fuzzing the image file reader"
# A minute of libFuzzer over the reader on each decoder (a few seconds when
# quick); any fault it finds fails the run. TILEBLOOM_FUZZ_SECONDS sets
# another time.
if [ "${TILEBLOOM_QUICK:-0}" = 1 ]; then
    TILEBLOOM_FUZZ_SECONDS=${TILEBLOOM_FUZZ_SECONDS:-5} bash scripts/fuzz.sh
else
    TILEBLOOM_FUZZ_SECONDS=${TILEBLOOM_FUZZ_SECONDS:-60} bash scripts/fuzz.sh
fi

echo "== Build and tests"
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILEBLOOM_WARNINGS_AS_ERRORS=ON
cmake --build build/test -j "$jobs"
if [ "${TILEBLOOM_QUICK:-0}" = 1 ]; then
    ctest --test-dir build/test --output-on-failure -j "$jobs" -LE 'soak|web'
else
    ctest --test-dir build/test --output-on-failure -j "$jobs" -LE web
fi

echo "== Style: clang-format and clang-tidy"
# The layout of every C++ file, and clang-tidy's checks of src/, tests/ and
# tools/ with the compile commands of the build above (and of the fuzz build).
if [ "${TILEBLOOM_QUICK:-0}" = 1 ]; then
    bash scripts/check-style.sh build/test
    exit 0
fi
# In the whole run the check needs nothing that the later stages make, so it
# runs beside them at the lowest priority: it takes the cores they leave
# idle (while Wine, the window systems, the emulator and the Debian roots
# keep them waiting, and while CMake configures) and slows them little.
# Its verdict closes the run. So is the web page built, for the same
# reason: its first build of SDL for the web configures with one Emscripten
# link a check, one core busy for minutes. What it needs is installed
# first, in turn. When the run ends before them (a stage failed, or it was
# interrupted), it stops them and all they started.
beside=()
stop_beside() {
    local pids=("${beside[@]}") at=0
    while [ "$at" -lt ${#pids[@]} ]; do
        mapfile -t -O ${#pids[@]} pids < <(pgrep -P "${pids[$at]}" || true)
        at=$((at + 1))
    done
    [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2> /dev/null || true
}
trap stop_beside EXIT
trap 'exit 130' INT TERM
nice -n 19 bash scripts/check-style.sh build/test > build/style.log 2>&1 &
style_check=$!
beside+=("$style_check")
echo "The style check runs beside the stages below; its output goes to build/style.log."
bash scripts/install-deps.sh web
nice -n 19 bash scripts/package-web.sh > build/package-web.log 2>&1 &
web_build=$!
beside+=("$web_build")
echo "The web page is built beside the stages below; its output goes to build/package-web.log."

echo "== The guides' commands, as a user types them, in a clean copy"
# The commands of the README and of the install, web and platform guides:
# those this machine can run are run (the build, the start, the install
# from source and its uninstall); the others are named with their reason.
/usr/bin/python3 -B tests/docs/commands_test.py --project-root "$root"

echo "== Build and tests against SDL2 2.32 and against sdl2-compat over SDL3"
# The same suite on the SDL its users have beyond Debian 12: SDL2 2.32.10,
# and SDL2's API as sdl2-compat 2.32.70 gives it over SDL3 3.4.14, each with
# SDL2_image 2.8.12. They are built from the vendored sources once, into a
# cache outside the source tree (scripts/build-sdl.sh); then Tilebloom is
# built against each in a build folder of its own and tested, and the SDL
# libraries the running program loaded are shown.
show_loaded_sdl() {
    ctest --test-dir "build/$1" -R '^sdl\.ProgramLoads' --verbose | sed -n "s/^.*: PASS .*: loaded /$1: loaded /p"
}
show_loaded_sdl test
for configuration in sdl-2.32 sdl2-compat; do
    prefix=$(bash scripts/build-sdl.sh "$configuration")
    cmake -S . -B "build/$configuration" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILEBLOOM_WARNINGS_AS_ERRORS=ON \
          -DCMAKE_PREFIX_PATH="$prefix"
    cmake --build "build/$configuration" -j "$jobs"
    ctest --test-dir "build/$configuration" --output-on-failure -j "$jobs" -LE web
    show_loaded_sdl "$configuration"
done

echo "== Build and tests under AddressSanitizer and UndefinedBehaviorSanitizer"
bash scripts/test-sanitizers.sh

echo "== Windows build, tested under Wine"
# The package script ends by naming the installer and then the ZIP it wrote.
mkdir -p build
bash scripts/package-windows.sh | tee build/package-windows.log
package=$(tail -n 1 build/package-windows.log)
installer=$(tail -n 2 build/package-windows.log | head -n 1)
# Both Wine tests under pytest; the files named here must be there.
/usr/bin/python3 -B -m pytest tests/windowsystems/wine_test.py tests/windowsystems/wine_installer_test.py \
    --windows-package "$package" --windows-installer "$installer" \
    --image-cases-writer build/test/tests/write_image_cases --junitxml=build/windows/wine.xml

echo "== arm64 build, tested under qemu"
bash scripts/test-arm64.sh

echo "== The other Debian release: the suite in a root of the release this machine does not run"
bash scripts/test-other-debian.sh

echo "== Set-up: waiting for a busy apt, in that root"
# install-deps.sh, with dpkg's lock held in a view of the root the stage
# above used, waits for it, and names its holder when the wait runs out.
/usr/bin/python3 -B -m pytest -p no:cacheprovider tests/setup/apt_lock_test.py

echo "== Debian package, built in a clean Debian 12 root, tested in clean Debian 12 and 13 roots"
bash scripts/test-debian-package.sh

echo "== Web page, tested in headless chromium"
# The site was built beside the stages above. The web test skips itself
# where no site was built; here the site must be there, so a missing one
# fails it, as does finding no web test.
if ! wait "$web_build"; then
    tail -n 60 build/package-web.log
    echo "The web page's build failed (the end of its output is above; all of it in build/package-web.log)." >&2
    exit 1
fi
tail -n 2 build/package-web.log
TILEBLOOM_WEB_SITE_REQUIRED=1 ctest --test-dir build/test --output-on-failure --no-tests=error -L web

echo "== Style: the verdict of the check that ran beside the stages above"
if ! wait "$style_check"; then
    cat build/style.log
    echo "The style check failed (its output is above, and in build/style.log)." >&2
    exit 1
fi
cat build/style.log
