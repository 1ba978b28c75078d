#pragma once

// Measures the most heap memory that a piece of code holds at once, by interposing the C
// allocator (operator new allocates through it). Include from exactly one source file of an
// executable: it defines the allocator entry points.

#include "../tests/common/LibcAllocator.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <malloc.h>

namespace tarnwick::bench
{

/** The bytes of all live heap blocks, and the most they reached. */
struct HeapUse
{
    static inline std::atomic<std::int64_t> current { 0 };
    static inline std::atomic<std::int64_t> peak { 0 };

    static void add (void* block) noexcept
    {
        if (block == nullptr)
            return;

        const auto now = current.fetch_add ((std::int64_t) malloc_usable_size (block)) + (std::int64_t) malloc_usable_size (block);
        auto highest = peak.load();

        while (now > highest && ! peak.compare_exchange_weak (highest, now))
        {
        }
    }

    static void remove (void* block) noexcept
    {
        if (block != nullptr)
            current.fetch_sub ((std::int64_t) malloc_usable_size (block));
    }
};

/** The most heap held at once beyond what was held when the object was made, while it lives. */
class ScopedHeapPeak
{
public:
    ScopedHeapPeak() noexcept : start (HeapUse::current.load())
    {
        HeapUse::peak.store (start);
    }

    std::int64_t bytes() const noexcept { return HeapUse::peak.load() - start; }

private:
    std::int64_t start;
};

} // namespace tarnwick::bench

extern "C"
{
void* malloc (size_t size) noexcept
{
    auto* block = __libc_malloc (size);
    tarnwick::bench::HeapUse::add (block);
    return block;
}

void free (void* block) noexcept
{
    tarnwick::bench::HeapUse::remove (block);
    __libc_free (block);
}

void* calloc (size_t count, size_t size) noexcept
{
    auto* block = __libc_calloc (count, size);
    tarnwick::bench::HeapUse::add (block);
    return block;
}

void* realloc (void* block, size_t size) noexcept
{
    tarnwick::bench::HeapUse::remove (block);
    auto* moved = __libc_realloc (block, size);

    // A failed reallocation leaves the block as it was.
    tarnwick::bench::HeapUse::add (moved == nullptr && size != 0 ? block : moved);
    return moved;
}

void* memalign (size_t alignment, size_t size) noexcept
{
    auto* block = __libc_memalign (alignment, size);
    tarnwick::bench::HeapUse::add (block);
    return block;
}

void* aligned_alloc (size_t alignment, size_t size) noexcept
{
    return memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size) noexcept
{
    auto* block = memalign (alignment, size);

    if (block == nullptr)
        return 12; // ENOMEM

    *result = block;
    return 0;
}
}
