# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Cross-compiles for 64-bit ARM Linux (a Raspberry Pi 4 or 5 with a 64-bit
# Debian or Raspberry Pi OS) with Debian's g++-aarch64-linux-gnu, against an
# arm64 Debian root that holds the target's headers and libraries
# (scripts/arm64-root.sh makes one):
#
#   cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#         -DTILEBLOOM_ARM64_ROOT=<root>
#
# The build's own test programs run on this machine under qemu-user, with
# the same root as the place where they find their libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TILEBLOOM_ARM64_ROOT "" CACHE PATH "The arm64 Debian root to build against and run in")
if(NOT TILEBLOOM_ARM64_ROOT)
    message(FATAL_ERROR "Set TILEBLOOM_ARM64_ROOT to an arm64 Debian root (scripts/arm64-root.sh prints one)")
endif()
# try_compile projects read this file again: they take the root from here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TILEBLOOM_ARM64_ROOT)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_SYSROOT ${TILEBLOOM_ARM64_ROOT})

# Headers, libraries and packages come from the root only; programs (the
# build's tools) from this machine.
set(CMAKE_FIND_ROOT_PATH ${TILEBLOOM_ARM64_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu-user runs an arm64 program here; -L makes the root its /, for the
# dynamic loader, the libraries and Mesa's drivers.
find_program(TILEBLOOM_QEMU_AARCH64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TILEBLOOM_QEMU_AARCH64} -L ${TILEBLOOM_ARM64_ROOT})
