// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

#include <cstdint>

// Linking allocation_counter.cpp into a program replaces malloc and its
// kin, and operator new, for the whole process (SDL and its drivers
// included) with versions that count each call, then pass it on to glibc's
// allocator. Not for sanitizer builds, which bring an allocator of their own.
struct AllocationCount {
    std::uint64_t mallocFamily;  // malloc, calloc, realloc and the aligned forms
    std::uint64_t operatorNew;   // every form of operator new (each also calls malloc)
};

AllocationCount allocationsSoFar();
