#pragma once

// The C library's own allocator entry points, for the programs that interpose malloc and its
// relatives (tests/common/AllocationCounter.h, bench/HeapPeak.h) and hand each call on to them.

#include <cstddef>

extern "C"
{
void* __libc_malloc (size_t) noexcept;
void* __libc_calloc (size_t, size_t) noexcept;
void* __libc_realloc (void*, size_t) noexcept;
void* __libc_memalign (size_t, size_t) noexcept;
void __libc_free (void*) noexcept;
}
