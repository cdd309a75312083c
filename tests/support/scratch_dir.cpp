// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "scratch_dir.h"

#include <cstdlib>
#include <string>
#include <system_error>

// Each class changes process or disk state in its constructor and undoes it in its destructor, so
// overlapping scopes must end in reverse order.
ScratchDir::ScratchDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tilebloom-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so root can be taken from the pattern only
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    root = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

WorkingDirectory::WorkingDirectory(const std::filesystem::path& dir)
    : previous(std::filesystem::current_path())
{
    std::filesystem::current_path(dir);
}

WorkingDirectory::~WorkingDirectory()
{
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
}

ScopedVariable::ScopedVariable(const char* name, const char* value)
    : name(name)
{
    // Copied before setenv, which may invalidate getenv's pointer. An empty old value still counts
    // as set and comes back empty.
    if (const char* old = std::getenv(name)) {
        previous = old;
    }
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

ScopedVariable::~ScopedVariable()
{
    if (previous) {
        setenv(name.c_str(), previous->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
}
