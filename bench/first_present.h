// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

// How a start-up benchmark run ends: right after the return of its first
// present. When TILEBLOOM_FIRST_PRESENT_LOG names a file, the time of that
// return (CLOCK_MONOTONIC, in nanoseconds, as decimal text) is written there
// first, so that the driver can take the time from its own start of the
// process to the first present, leaving out the process's exit.
[[noreturn]] void endAtFirstPresent();
