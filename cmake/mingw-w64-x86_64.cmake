# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Cross-compiles for 64-bit Windows with Debian's mingw-w64 toolchain
# (package g++-mingw-w64-x86-64).
#
# The win32 thread model compilers are used: their C++ runtime needs no
# libwinpthread-1.dll, and the program starts no threads of its own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TILEBLOOM_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TILEBLOOM_MINGW_TRIPLE}-gcc-win32)
set(CMAKE_CXX_COMPILER ${TILEBLOOM_MINGW_TRIPLE}-g++-win32)
set(CMAKE_RC_COMPILER ${TILEBLOOM_MINGW_TRIPLE}-windres)

# The compiler runtime goes into each binary, so that a Windows user needs
# no libgcc_s_seh-1.dll or libstdc++-6.dll beside the program and SDL.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Headers, libraries and packages come from the Windows side only: the
# toolchain's own tree and whatever prefixes the caller adds to
# CMAKE_FIND_ROOT_PATH (the SDL builds). Programs run on this machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TILEBLOOM_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
