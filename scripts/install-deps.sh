#!/usr/bin/env bash
# Installs the Debian packages that Tilebloom needs for a purpose, if any is
# missing: "run" (build and start it), "test" (the test suite), "bench"
# (the benchmarks) or "windows" (the Windows package, cross-compiled with
# mingw-w64). As root it uses apt-get; otherwise it prints the command to
# run and fails.
set -euo pipefail

purpose=${1:-run}
packages=(cmake g++ make libsdl2-dev libsdl2-image-dev)
case "$purpose" in
    run) ;;
    test)
        packages+=(googletest libgtest-dev valgrind xvfb libgl1-mesa-dri libglx-mesa0
                   python3 python3-xlib python3-pil
                   sway grim libegl1 libegl-mesa0 wine wine64 libgl1
                   clang-14 libclang-rt-14-dev)
        ;;
    windows)
        packages+=(g++-mingw-w64-x86-64)
        ;;
    bench)
        packages+=(libbenchmark-dev valgrind hyperfine time python3 xvfb libgl1-mesa-dri libglx-mesa0)
        ;;
    *)
        echo "usage: $0 [run|test|bench|windows]" >&2
        exit 2
        ;;
esac

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Tilebloom needs these Debian packages: ${missing[*]}" >&2
    echo "Install them as root, then run this command again:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
fi
echo "Installing ${missing[*]}"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
