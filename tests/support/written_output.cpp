// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "written_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "scratch_dir.h"

namespace {

// Reads by explicit offset with pread, because the descriptor shares its file position with the
// redirected standard output, and moving it would misplace later writes.
std::string contentOf(int descriptor)
{
    std::string content;
    char buffer[4096];
    off_t at = 0;
    for (;;) {
        const ssize_t got = pread(descriptor, buffer, sizeof buffer, at);
        if (got <= 0) {
            return content;
        }
        content.append(buffer, static_cast<size_t>(got));
        at += got;
    }
}

}  // namespace

WrittenOutput standardOutputOf(const std::function<void()>& call)
{
    ScratchDir scratch;
    const std::string path = (scratch.path() / "stdout.txt").string();
    const int file = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (file < 0) {
        ADD_FAILURE() << "cannot make " << path;
        return {};
    }
    // Text buffered before the call must go to the original output, or it would count as the
    // call's.
    std::fflush(stdout);
    const int original = dup(STDOUT_FILENO);
    dup2(file, STDOUT_FILENO);

    call();
    WrittenOutput output;
    output.written = contentOf(file);
    std::fflush(stdout);
    // The file now holds both parts: if "a" was there before the flush and "ab" after, unflushed
    // is "b".
    output.unflushed = contentOf(file).substr(output.written.size());

    dup2(original, STDOUT_FILENO);
    close(original);
    close(file);
    return output;
}
