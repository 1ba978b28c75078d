#pragma once

#include <cstdint>
#include <malloc.h>

namespace tarnwick::testing
{

/** The bytes of the C library's heap in use by the whole process, in every arena and in blocks of
    their own mapping (a loaded bundle's allocations included). */
inline std::int64_t heapInUseBytes()
{
    const auto info = mallinfo2();
    return (std::int64_t) info.uordblks + (std::int64_t) info.hblkhd;
}

} // namespace tarnwick::testing
