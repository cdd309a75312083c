#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Builds the benchmarks in bench/ and runs them, printing their tables: on
# SDL's dummy driver with the software renderer, then on a display with
# SDL's accelerated renderer (the one in DISPLAY, or else a virtual X
# server with Mesa's GL drivers); then Tilebloom's start-up side by side
# with direct SDL, SFML and a bare Xlib+GLX program, on an X server of its
# own, and beside direct SDL on a headless sway, GNOME Shell and KWin; then
# the frames a second through the window systems, side by side with the
# same programs and bare EGL ones, on an X server with a window manager and
# on a headless sway, and then on GNOME Shell and KWin beside those two in
# one run; then builds the web page and measures it in headless chromium
# beside the site as it was built before and a bare WebGL page
# (scripts/bench-web.sh). The start-up and frame-rate comparisons run their
# servers and programs on the cores named by TILEBLOOM_BENCH_CORES (e.g.
# 13,14), by default on the last two cores this command may use.
# Google Benchmark's own output for the frame benchmarks is kept in
# build/bench/frame_bench-*.log.
#
#   bash scripts/bench.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh bench
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTILEBLOOM_BUILD_TESTS=OFF -DTILEBLOOM_BUILD_BENCHMARKS=ON \
      > /dev/null
cmake --build build/bench -j "$(nproc)" > /dev/null
bin=build/bench
image=res/gfx/grassblock.png

run_all() {
    local label=$1 renderer=$2
    echo
    echo "### $label"
    echo
    # The frame pass and the per-sprite runs go in separate processes, so
    # that the short frame passes are not interleaved with long runs of
    # thousands of copies.
    local part
    for part in frame sprites; do
        "$bin/bench/frame_bench" "$image" --benchmark_filter="^$part/" --benchmark_repetitions=20 \
            --benchmark_min_time=0.1 --benchmark_min_warmup_time=0.05 \
            --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
            --benchmark_color=false > "$bin/frame_bench-$renderer-$part.log" 2>&1
        sed -n '/^Renderer:/,$p' "$bin/frame_bench-$renderer-$part.log"
        [ "$part" = sprites ] || echo
    done
    echo
    "$bin/bench/pass_bench" "$image"
    if [ "$renderer" = software ]; then
        echo
        /usr/bin/python3 bench/instructions.py --pass-bench "$bin/bench/pass_bench" --image "$image"
    fi
    echo
    local counted=()
    [ "$renderer" = software ] && counted=(--instructions)
    /usr/bin/python3 bench/startup.py --tilebloom "$bin/tilebloom" --minimal "$bin/bench/minimal_tilebloom" \
        --preload "$bin/bench/libexit_after_first_frame.so" --project-root "$root" "${counted[@]}" 2> /dev/null
}

echo "## Tilebloom benchmarks"
echo
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(uname -sr)"
echo "SDL $(sdl2-config --version), built $(date -u +%Y-%m-%d)"

SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software run_all "Dummy video driver, software renderer" software

xvfb=""
if [ -z "${DISPLAY:-}" ]; then
    exec 3< <(Xvfb -displayfd 1 -screen 0 1600x900x24 -nolisten tcp 2> /dev/null & echo "pid $!")
    read -r _ xvfb <&3
    read -r number <&3 || true
    if [ -z "${number:-}" ]; then
        echo "No display and Xvfb did not start: the accelerated renderer is not measured." >&2
        exit 1
    fi
    export DISPLAY=":$number"
    trap 'kill "$xvfb" 2> /dev/null || true' EXIT
fi
(unset SDL_VIDEODRIVER SDL_RENDER_DRIVER; run_all "X display $DISPLAY, SDL's accelerated renderer" accelerated)

# Start-up side by side, in one interleaved run on an Xvfb of its own, then
# Tilebloom and direct SDL on a headless sway of its own.
echo
echo "### Start-up side by side: Tilebloom, direct SDL, SFML 2.5, Xlib+GLX"
echo
cores=()
[ -n "${TILEBLOOM_BENCH_CORES:-}" ] && cores=(--cores "$TILEBLOOM_BENCH_CORES")
/usr/bin/python3 bench/first_present.py --tilebloom "$bin/tilebloom" --minimal "$bin/bench/minimal_tilebloom" \
    --sfml "$bin/bench/sfml_tilebloom" --glx "$bin/bench/glx_tilebloom" \
    --preload "$bin/bench/libexit_after_first_frame.so" --project-root "$root" --levers --probes "${cores[@]}"
echo
/usr/bin/python3 bench/first_present.py --window-system wayland --tilebloom "$bin/tilebloom" \
    --minimal "$bin/bench/minimal_tilebloom" --preload "$bin/bench/libexit_after_first_frame.so" \
    --project-root "$root" --levers "${cores[@]}"
# And on GNOME Shell and KWin, each on X11 through Xwayland and native Wayland.
for desktop in gnome kwin; do
    echo
    /usr/bin/python3 bench/first_present.py --window-system "$desktop" --tilebloom "$bin/tilebloom" \
        --minimal "$bin/bench/minimal_tilebloom" --preload "$bin/bench/libexit_after_first_frame.so" \
        --project-root "$root" --levers "${cores[@]}"
done

# Frames a second through the window systems, in one interleaved run on each.
echo
echo "### Frames through the window system: Tilebloom, direct SDL, SFML 2.5, bare GL"
for system in x11 wayland; do
    echo
    /usr/bin/python3 bench/frame_rate.py --window-system "$system" --tilebloom "$bin/tilebloom" \
        --minimal "$bin/bench/minimal_tilebloom" --meter "$bin/bench/libmeter_presents.so" \
        --sfml "$bin/bench/sfml_tilebloom" --glx "$bin/bench/glx_tilebloom" --egl-x11 "$bin/bench/egl_x11_tilebloom" \
        --wayland-egl "$bin/bench/wayland_egl_tilebloom" --project-root "$root" "${cores[@]}"
done
# The same frames on GNOME Shell and KWin, each on X11 through Xwayland and
# on native Wayland, beside Xvfb and sway in one interleaved run.
echo
/usr/bin/python3 bench/frame_rate.py --window-system x11,wayland,gnome,kwin --tilebloom "$bin/tilebloom" \
    --minimal "$bin/bench/minimal_tilebloom" --meter "$bin/bench/libmeter_presents.so" \
    --sfml "$bin/bench/sfml_tilebloom" --glx "$bin/bench/glx_tilebloom" \
    --wayland-egl "$bin/bench/wayland_egl_tilebloom" --project-root "$root" --no-levers --rounds 25 "${cores[@]}"

echo
echo "### Web page, headless chromium"
echo
bash scripts/bench-web.sh
