// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

#include <functional>
#include <string>

// What a call writes to standard output, told apart by whether it has been
// written by the time the call returns: `written` reached the descriptor,
// `unflushed` was still in the C library's buffer and only left it when
// this helper flushed it. A diagnostic line must be written at once, so
// that it is seen while the window runs, not when the program ends.
//
// Meaningful only while standard output is fully buffered, as the test
// entry makes it (and as it is when the program writes into a pipe).
struct WrittenOutput {
    std::string written;
    std::string unflushed;
};

WrittenOutput standardOutputOf(const std::function<void()>& call);
