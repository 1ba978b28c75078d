#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** A read-only view of an oversampled block held in pages of pageLength samples: sample i of a
    channel lies at offset i % pageLength of page i / pageLength of that channel. Pages need not
    be contiguous, so a block can be put together from pages of different buffers (and from a
    shared page of zeros) without moving samples.

    The view does not own the page tables it points to; they stay valid as long as the storage
    that made the view keeps its memory.
*/
struct PagedBlock
{
    static constexpr int pageShift = 10;
    static constexpr int pageLength = 1 << pageShift;
    static constexpr juce::uint32 pageMask = (juce::uint32) pageLength - 1;

    PagedBlock() = default;

    PagedBlock (const float* const* left, const float* const* right, size_t samples) noexcept
        : numSamples (samples)
    {
        pages[0] = left;
        pages[1] = right;
    }

    float getSample (int channel, int index) const noexcept
    {
        const auto i = (juce::uint32) index;
        return pages[channel][i >> pageShift][i & pageMask];
    }

    size_t getNumSamples() const noexcept { return numSamples; }
    size_t getNumChannels() const noexcept { return pages[0] != nullptr ? 2 : 0; }

    const float* const* pages[2] = { nullptr, nullptr };
    size_t numSamples = 0;
};
