// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

// How a frame-rate benchmark run counts its presents. Every program of the
// frame-rate comparison calls presented() right after each present returns.
// When TILEBLOOM_FRAME_METER names a file, the presents after the first
// TILEBLOOM_FRAME_METER_WARMUP are counted until TILEBLOOM_FRAME_METER_PRESENTS
// more have returned; then the wall-clock time they took, the process's CPU
// time over them (all its threads) and that of the window system's servers
// (the processes TILEBLOOM_FRAME_METER_SERVER_PID lists, comma-separated:
// the X server, or Xwayland and its compositor; read from /proc) are written
// to the file, and the program stops drawing with its last frame on the
// window, so that the driver can capture it, until it is killed (or 60 s
// have passed, when it exits). Without TILEBLOOM_FRAME_METER it does nothing.
void presented();
