#pragma once

// Counts the heap allocations and the mutex locks of one thread, and can make its large
// allocations fail, by interposing the C allocator and the POSIX mutex and read-write lock
// calls. Every allocation of the process goes through
// these definitions, including those of the standard library's operator new and those of shared
// libraries loaded later (a plug-in bundle among them), because the executable's symbols come
// first in the dynamic linker's search order.
//
// Include this header from exactly one source file of an executable: it defines the allocator
// entry points.

#include "LibcAllocator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <pthread.h>

extern "C"
{
// The C library's own entry points, under their versioned internal names.
int tarnwickRealMutexLock (pthread_mutex_t*) noexcept;
int tarnwickRealMutexTryLock (pthread_mutex_t*) noexcept;
int tarnwickRealRwLockRead (pthread_rwlock_t*) noexcept;
int tarnwickRealRwLockWrite (pthread_rwlock_t*) noexcept;
__asm__ (".symver tarnwickRealMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__ (".symver tarnwickRealMutexTryLock, __pthread_mutex_trylock@GLIBC_2.2.5");
__asm__ (".symver tarnwickRealRwLockRead, __pthread_rwlock_rdlock@GLIBC_2.2.5");
__asm__ (".symver tarnwickRealRwLockWrite, __pthread_rwlock_wrlock@GLIBC_2.2.5");
}

namespace tarnwick::testing
{

struct AllocationCounter
{
    /** Allocations counted on the thread that started counting. */
    static inline thread_local bool counting = false;
    static inline thread_local std::int64_t count = 0;
    static inline thread_local std::int64_t locks = 0;
    /** Allocations of at least this many bytes on this thread fail (return null); 0: none fail. */
    static inline thread_local std::size_t failFromBytes = 0;

    static bool refuses (std::size_t size) noexcept { return failFromBytes != 0 && size >= failFromBytes; }

    static void note() noexcept
    {
        if (counting)
            ++count;
    }

    static void noteLock() noexcept
    {
        if (counting)
            ++locks;
    }
};

/** Counts the allocations of the calling thread while it lives. */
struct ScopedAllocationCount
{
    ScopedAllocationCount() noexcept
    {
        AllocationCounter::count = 0;
        AllocationCounter::locks = 0;
        AllocationCounter::counting = true;
    }

    ~ScopedAllocationCount() noexcept { AllocationCounter::counting = false; }

    std::int64_t allocations() const noexcept { return AllocationCounter::count; }
    std::int64_t locks() const noexcept { return AllocationCounter::locks; }
};

/** Makes the calling thread's allocations of at least a number of bytes fail while it lives. */
struct ScopedAllocationFailure
{
    explicit ScopedAllocationFailure (std::size_t fromBytes) noexcept { AllocationCounter::failFromBytes = fromBytes; }
    ~ScopedAllocationFailure() noexcept { AllocationCounter::failFromBytes = 0; }
};

} // namespace tarnwick::testing

extern "C"
{
void* malloc (size_t size) noexcept
{
    tarnwick::testing::AllocationCounter::note();

    if (tarnwick::testing::AllocationCounter::refuses (size))
        return nullptr;

    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size) noexcept
{
    tarnwick::testing::AllocationCounter::note();

    if (tarnwick::testing::AllocationCounter::refuses (count * size))
        return nullptr;

    return __libc_calloc (count, size);
}

void* realloc (void* pointer, size_t size) noexcept
{
    tarnwick::testing::AllocationCounter::note();

    if (tarnwick::testing::AllocationCounter::refuses (size))
        return nullptr;

    return __libc_realloc (pointer, size);
}

void* memalign (size_t alignment, size_t size) noexcept
{
    tarnwick::testing::AllocationCounter::note();

    if (tarnwick::testing::AllocationCounter::refuses (size))
        return nullptr;

    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size) noexcept
{
    tarnwick::testing::AllocationCounter::note();

    if (tarnwick::testing::AllocationCounter::refuses (size))
        return nullptr;

    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size) noexcept
{
    tarnwick::testing::AllocationCounter::note();
    auto* p = tarnwick::testing::AllocationCounter::refuses (size) ? nullptr : __libc_memalign (alignment, size);

    if (p == nullptr)
        return 12; // ENOMEM

    *result = p;
    return 0;
}

int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    tarnwick::testing::AllocationCounter::noteLock();
    return tarnwickRealMutexLock (mutex);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
{
    tarnwick::testing::AllocationCounter::noteLock();
    return tarnwickRealMutexTryLock (mutex);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
{
    tarnwick::testing::AllocationCounter::noteLock();
    return tarnwickRealRwLockRead (lock);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
{
    tarnwick::testing::AllocationCounter::noteLock();
    return tarnwickRealRwLockWrite (lock);
}
}
