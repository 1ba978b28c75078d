#include "engine/PagedBlockPair.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
constexpr int pageLength = PagedBlock::pageLength;

/** The page that every silent page of a played block reads from. */
alignas (64) const float silentPage[pageLength] {};
} // namespace

PagedBlockPair::Storage PagedBlockPair::makeStorage (int newCapacity)
{
    jassert (newCapacity > 0);
    Storage s;
    const auto pages = (size_t) ((newCapacity + pageLength - 1) / pageLength);

    for (auto& buffer : s.memory)
    {
        // Whole pages, so that the last page of a block has the room of any other. Writing every
        // page now takes the cost of its first touch out of the callbacks.
        buffer.setSize (2, (int) pages * pageLength);
        buffer.clear();
    }

    s.playedSlot.assign (pages, 0);
    s.nextState.assign (pages, own);
    s.playedZero.assign (pages, 1);

    for (auto& table : s.playedPages)
        table.assign (pages, silentPage);

    return s;
}

void PagedBlockPair::adopt (Storage&& newStorage) noexcept
{
    storage = std::move (newStorage);

    for (int b = 0; b < 2; ++b)
        for (int ch = 0; ch < 2; ++ch)
            memory[b][ch] = storage.memory[b].getNumChannels() > ch ? storage.memory[b].getWritePointer (ch) : nullptr;

    capacity = storage.memory[0].getNumSamples();
    length = 0;
    pagesInUse = 0;
}

int PagedBlockPair::pagesOf (int samples) const noexcept
{
    return (samples + pageLength - 1) / pageLength;
}

void PagedBlockPair::setLength (int samples) noexcept
{
    jassert (samples >= 0 && samples <= capacity);
    length = juce::jlimit (0, capacity, samples);
    pagesInUse = pagesOf (length);

    for (int i = 0; i < pagesInUse; ++i)
    {
        storage.playedSlot[(size_t) i] = 0;
        storage.nextState[(size_t) i] = own;
        storage.playedZero[(size_t) i] = 1;
        updatePlayedPage (i);
    }
}

PagedBlock PagedBlockPair::played() const noexcept
{
    return PagedBlock (storage.playedPages[0].data(), storage.playedPages[1].data(), (size_t) length);
}

float* PagedBlockPair::ownPage (int channel, int page) const noexcept
{
    return memory[1 - storage.playedSlot[(size_t) page]][channel] + (size_t) page * pageLength;
}

const float* PagedBlockPair::playedPage (int channel, int page) const noexcept
{
    return storage.playedPages[(size_t) channel][(size_t) page];
}

void PagedBlockPair::updatePlayedPage (int page) noexcept
{
    const auto i = (size_t) page;

    for (int ch = 0; ch < 2; ++ch)
        storage.playedPages[(size_t) ch][i] = storage.playedZero[i] != 0 ? silentPage
                                                                         : memory[storage.playedSlot[i]][ch] + i * (size_t) pageLength;
}

float PagedBlockPair::nextSample (int channel, int index) const noexcept
{
    const auto page = index / pageLength;
    const auto offset = index % pageLength;

    switch (storage.nextState[(size_t) page])
    {
        case shared: return playedPage (channel, page)[offset];
        case zero: return 0.0f;
        default: return ownPage (channel, page)[offset];
    }
}

void PagedBlockPair::fillNextPage (int page) noexcept
{
    // The page's own samples take what it stands for, so that a write into part of it leaves the
    // rest as it was.
    const auto state = storage.nextState[(size_t) page];

    if (state == own)
        return;

    for (int ch = 0; ch < 2; ++ch)
    {
        auto* dest = ownPage (ch, page);

        if (state == shared)
            std::memcpy (dest, playedPage (ch, page), sizeof (float) * (size_t) pageLength);
        else
            juce::FloatVectorOperations::clear (dest, pageLength);
    }

    storage.nextState[(size_t) page] = own;
}

void PagedBlockPair::writeNext (const float* left, const float* right, int index, int count) noexcept
{
    jassert (index >= 0 && index + count <= length);
    const float* source[2] = { left, right };

    while (count > 0)
    {
        const auto page = index / pageLength;
        const auto offset = index % pageLength;
        const auto n = std::min (count, pageLength - offset);

        fillNextPage (page);

        for (int ch = 0; ch < 2; ++ch)
            std::memcpy (ownPage (ch, page) + offset, source[ch], sizeof (float) * (size_t) n);

        source[0] += n;
        source[1] += n;
        index += n;
        count -= n;
    }
}

void PagedBlockPair::shareNext (int from, int to) noexcept
{
    jassert (from >= 0 && to <= length);
    from = std::max (from, 0);
    to = std::min (to, length);

    while (from < to)
    {
        const auto page = from / pageLength;
        const auto offset = from % pageLength;
        const auto n = std::min (to - from, pageLength - offset);

        if (n == pageLength)
        {
            storage.nextState[(size_t) page] = shared;
        }
        else if (storage.nextState[(size_t) page] != shared)
        {
            // Part of a page: its samples are copied.
            fillNextPage (page);

            for (int ch = 0; ch < 2; ++ch)
                std::memcpy (ownPage (ch, page) + offset, playedPage (ch, page) + offset, sizeof (float) * (size_t) n);
        }

        from += n;
    }
}

void PagedBlockPair::silenceNext() noexcept
{
    std::fill_n (storage.nextState.begin(), pagesInUse, (juce::uint8) zero);
}

void PagedBlockPair::silenceBoth() noexcept
{
    // The next block first: none of its pages stands for the played block any more.
    silenceNext();

    for (int i = 0; i < pagesInUse; ++i)
    {
        storage.playedZero[(size_t) i] = 1;
        updatePlayedPage (i);
    }
}

void PagedBlockPair::swap() noexcept
{
    for (int i = 0; i < pagesInUse; ++i)
    {
        const auto idx = (size_t) i;

        switch (storage.nextState[idx])
        {
            case shared:
                // The played page already holds these samples: it stays, and so does the next
                // block's own page, whose samples are undefined from now on.
                break;
            case zero:
                storage.playedZero[idx] = 1;
                break;
            default:
                storage.playedSlot[idx] = (juce::uint8) (1 - storage.playedSlot[idx]);
                storage.playedZero[idx] = 0;
                break;
        }

        storage.nextState[idx] = own;
        updatePlayedPage (i);
    }
}
