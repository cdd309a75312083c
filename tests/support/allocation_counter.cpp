// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "allocation_counter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

// glibc's own entry points, which its malloc and friends are aliases of.
extern "C" {
// Replaces the process's malloc family and operator new with versions that bump a counter and then
// let glibc do the work. The C functions count in mallocCalls alone, while operator new goes
// through newOrThrow or newOrNull and counts in both. The two counters only ever grow, so a caller
// measures a stretch of code by taking allocationsSoFar before and after it and subtracting.
// Releasing memory is not counted.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

// Relaxed atomics: SDL's drivers may allocate on threads of their own.
std::atomic<std::uint64_t> mallocCalls{0};
std::atomic<std::uint64_t> newCalls{0};

void* countedMalloc(std::size_t size)
{
    mallocCalls.fetch_add(1, std::memory_order_relaxed);
    // Calling malloc here would come back to the replacement below and recurse without end.
    return __libc_malloc(size);
}

void* newOrThrow(std::size_t size)
{
    newCalls.fetch_add(1, std::memory_order_relaxed);
    // A request for zero bytes must still yield a distinct non-null pointer, so it asks for 1.
    // Thus new char[0] allocates one byte and adds one to each counter.
    void* pointer = countedMalloc(size == 0 ? 1 : size);
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    return pointer;
}

void* newOrNull(std::size_t size) noexcept
{
    newCalls.fetch_add(1, std::memory_order_relaxed);
    // Failure comes back as null, as the nothrow forms promise, and the failed call has still been
    // counted.
    return countedMalloc(size == 0 ? 1 : size);
}

}  // namespace

AllocationCount allocationsSoFar()
{
    // The two loads are separate, so while other threads allocate the pair may not belong to one
    // instant.
    return AllocationCount{mallocCalls.load(std::memory_order_relaxed), newCalls.load(std::memory_order_relaxed)};
}

// glibc's <stdlib.h> names the parameters of malloc's family with reserved
// names (__nmemb, __ptr), which the definitions here cannot take.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C" {

void* malloc(std::size_t size)
{
    return countedMalloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    mallocCalls.fetch_add(1, std::memory_order_relaxed);
    // Counted here and not through countedMalloc, because glibc's calloc also does the zeroing and
    // the overflow check on count times size.
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size)
{
    // Counts one call whether the block grows in place, moves or is new.
    mallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    mallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    mallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    mallocCalls.fetch_add(1, std::memory_order_relaxed);
    // The alignment must be a multiple of the pointer size and a power of two. With 8-byte
    // pointers, 24 passes the first test but fails the second, as 24 & 23 is 16.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void* pointer = __libc_memalign(alignment, size);
    // Errors are returned as the result, and *result is written only on success.
    if (pointer == nullptr) {
        return ENOMEM;
    }
    *result = pointer;
    return 0;
}

}  // extern "C"
// NOLINTEND(readability-inconsistent-declaration-parameter-name)

void* operator new(std::size_t size)
{
    return newOrThrow(size);
}

void* operator new[](std::size_t size)
{
    return newOrThrow(size);
}

void* operator new(std::size_t size, const std::nothrow_t& /*nothrow*/) noexcept
{
    return newOrNull(size);
}

void* operator new[](std::size_t size, const std::nothrow_t& /*nothrow*/) noexcept
{
    return newOrNull(size);
}

void operator delete(void* pointer) noexcept
{
    // free is not replaced, so blocks obtained through the __libc_ functions return to the
    // allocator they came from.
    std::free(pointer);
}

void operator delete[](void* pointer) noexcept
{
    std::free(pointer);
}

void operator delete(void* pointer, std::size_t /*size*/) noexcept
{
    std::free(pointer);
}

void operator delete[](void* pointer, std::size_t /*size*/) noexcept
{
    std::free(pointer);
}
