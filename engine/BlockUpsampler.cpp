#include "engine/BlockUpsampler.h"

#include <algorithm>
#include <cstring>
#include <utility>

BlockUpsampler::BlockUpsampler()
{
    history.setSize (2, historyLength);
    history.clear();
    scratch.setSize (2, historyLength);
    scratch.clear();
}

BlockUpsampler::Storage BlockUpsampler::makeStorage (int newCapacity)
{
    jassert (newCapacity > 0);
    Storage storage;
    storage.twice = PagedBlockPair::makeStorage (newCapacity * 2);
    storage.fourTimes = PagedBlockPair::makeStorage (newCapacity * 4);
    storage.cleared.assign ((size_t) (newCapacity / clearStretch + 1), 1);
    storage.capacity = newCapacity;
    return storage;
}

void BlockUpsampler::adopt (Storage&& storage) noexcept
{
    twoTimes.blocks.adopt (std::move (storage.twice));
    fourTimes.blocks.adopt (std::move (storage.fourTimes));
    cleared = std::move (storage.cleared);
    capacity = storage.capacity;
    length = 0;
    fedCount = writtenCount = passHigh = 0;
    silent = false;
    collecting = false;
}

void BlockUpsampler::setLength (juce::dsp::Oversampling<float>& twice, juce::dsp::Oversampling<float>& four, int blockLength,
                                bool recordedIsClear) noexcept
{
    jassert (blockLength > 0 && blockLength <= capacity);
    length = juce::jlimit (0, capacity, blockLength);
    fedCount = writtenCount = passHigh = 0;
    silent = false;
    collecting = false;
    lastWrittenFirst = false;

    twoTimes.oversampler = &twice;
    fourTimes.oversampler = &four;
    twoTimes.blocks.setLength (length * 2);
    fourTimes.blocks.setLength (length * 4);

    std::fill_n (cleared.begin(), (length + clearStretch - 1) / clearStretch, (juce::uint8) (recordedIsClear ? 1 : 0));
    history.clear();
}

void BlockUpsampler::clearStretchOf (juce::AudioBuffer<float>& recorded, int index) noexcept
{
    const auto stretch = index / clearStretch;
    const auto from = stretch * clearStretch;
    const auto to = std::min (length, from + clearStretch);

    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::clear (recorded.getWritePointer (ch, from), to - from);

    cleared[(size_t) stretch] = 1;
}

void BlockUpsampler::prepareRead (juce::AudioBuffer<float>& recorded, int from, int to) noexcept
{
    for (auto stretch = from / clearStretch; stretch * clearStretch < to; ++stretch)
        if (cleared[(size_t) stretch] == 0)
            clearStretchOf (recorded, stretch * clearStretch);
}

void BlockUpsampler::startCollecting() noexcept
{
    // Nothing of the new block is fed yet; the last block (silence) stands in both next blocks.
    twoTimes.blocks.silenceNext();
    fourTimes.blocks.silenceNext();
    twoTimes.nextHoldsLast = fourTimes.nextHoldsLast = true;
    history.clear();
}

PagedBlock BlockUpsampler::startSilent (bool quarter)
{
    startCollecting();
    fedCount = writtenCount = passHigh = 0;
    collecting = false;
    silent = true;

    auto& selected = quarter ? fourTimes : twoTimes;
    selected.blocks.silenceBoth();
    return selected.blocks.played();
}

void BlockUpsampler::startAfterSilence (int startIndex) noexcept
{
    jassert (startIndex >= 0 && startIndex < length);
    startCollecting();
    fedCount = writtenCount = passHigh = juce::jlimit (0, length, startIndex);
    collecting = true;
}

PagedBlock BlockUpsampler::finishAfterSilence (juce::AudioBuffer<float>& recorded, bool quarter)
{
    jassert (collecting);
    feed (recorded, fedCount, length);

    // Only the selected factor oversamples this block in a single call at the block start: the
    // other factor's oversampler is left as a reset leaves it. Its collected block stays, as the
    // last block's samples where the next pass skips them.
    (quarter ? twoTimes : fourTimes).oversampler->reset();

    keepHistory (recorded);
    collecting = false;
    return swapIn (quarter);
}

PagedBlock BlockUpsampler::finishBlock (juce::AudioBuffer<float>& recorded, bool quarter)
{
    feed (recorded, fedCount, length);
    keepHistory (recorded);
    return swapIn (quarter);
}

void BlockUpsampler::written (juce::AudioBuffer<float>& recorded, int finishedCount)
{
    writtenCount = finishedCount;

    if (finishedCount - fedCount >= chunkSize)
        feed (recorded, fedCount, finishedCount);
}

void BlockUpsampler::moved (juce::AudioBuffer<float>& recorded, int target)
{
    target = juce::jlimit (0, length, target);

    if (target < writtenCount)
    {
        // Back: what was written is fed first, so that everything fed since the block start
        // reaches as far as anything written; the samples from the target on are written again.
        feed (recorded, fedCount, writtenCount);
        rebuildMemoryBefore (recorded, target);
        writtenCount = target;
        return;
    }

    // Forward: the samples within reach of the last one written change their oversampled samples;
    // they are fed.
    const auto reached = std::min (target, writtenCount + reachLength);
    feed (recorded, fedCount, reached);
    auto from = std::max (passHigh, reached);

    // Up to passHigh the next blocks hold this pass's oversampled samples already. Past it, the
    // samples within reach of the ones this pass wrote before going back are fed again.
    if (from > reached && from < target)
    {
        rebuildMemoryBefore (recorded, from);
        const auto to = std::min (target, from + reachLength);
        feed (recorded, from, to);
        from = to;
    }

    // The rest is the last block's: taken over where the next block does not hold it already. The
    // last index of a block that is written first changed since; it is fed.
    const auto takenUpTo = lastWrittenFirst && target == length ? length - 1 : target;

    if (from < takenUpTo)
    {
        for (auto* f : { &twoTimes, &fourTimes })
            if (! f->nextHoldsLast)
                f->blocks.shareNext (from * f->factor, takenUpTo * f->factor);

        from = takenUpTo;
    }

    if (fedCount != target)
    {
        const auto resume = std::min (from, target);
        rebuildMemoryBefore (recorded, resume);
        feed (recorded, resume, target);
    }

    fedCount = writtenCount = target;
    passHigh = std::max (passHigh, target);
}

void BlockUpsampler::feed (juce::AudioBuffer<float>& recorded, int from, int to)
{
    if (to <= from)
        return;

    fedCount = to;
    passHigh = std::max (passHigh, to);

    prepareRead (recorded, from, to);

    // The oversamplers are prepared for maximumFeed samples a call; they run sequentially, so
    // feeding a range in pieces gives the same samples as one call over all of it.
    for (auto start = from; start < to; start += maximumFeed)
    {
        const auto count = std::min (maximumFeed, to - start);
        const juce::dsp::AudioBlock<const float> input (recorded.getArrayOfReadPointers(), 2, (size_t) start, (size_t) count);

        for (auto* f : { &twoTimes, &fourTimes })
        {
            const auto output = f->oversampler->processSamplesUp (input);
            f->blocks.writeNext (output.getChannelPointer (0), output.getChannelPointer (1), start * f->factor, count * f->factor);
        }
    }
}

void BlockUpsampler::rebuildMemoryBefore (juce::AudioBuffer<float>& recorded, int index)
{
    // The historyLength inputs that precede index: the end of the history, then the block.
    const auto fromBlock = std::min (index, historyLength);
    const auto fromHistory = historyLength - fromBlock;
    prepareRead (recorded, index - fromBlock, index);

    for (int ch = 0; ch < 2; ++ch)
    {
        auto* dest = scratch.getWritePointer (ch);
        std::memcpy (dest, history.getReadPointer (ch, historyLength - fromHistory), sizeof (float) * (size_t) fromHistory);
        std::memcpy (dest + fromHistory, recorded.getReadPointer (ch, index - fromBlock), sizeof (float) * (size_t) fromBlock);
    }

    // Their oversampled samples are not needed: the filters' memory afterwards is what counts.
    const juce::dsp::AudioBlock<const float> input (scratch.getArrayOfReadPointers(), 2, 0, (size_t) historyLength);
    twoTimes.oversampler->processSamplesUp (input);
    fourTimes.oversampler->processSamplesUp (input);
    fedCount = index;
}

void BlockUpsampler::keepHistory (juce::AudioBuffer<float>& recorded)
{
    const auto taken = juce::jmin (length, historyLength);
    const auto blockStart = length - taken;
    const auto historyStart = historyLength - taken;
    prepareRead (recorded, blockStart, length);

    for (int ch = 0; ch < 2; ++ch)
    {
        auto* h = history.getWritePointer (ch);

        if (historyStart > 0)
            std::memmove (h, h + taken, sizeof (float) * (size_t) historyStart);

        std::memcpy (h + historyStart, recorded.getReadPointer (ch, blockStart), sizeof (float) * (size_t) taken);
    }
}

PagedBlock BlockUpsampler::swapIn (bool quarter)
{
    auto& selected = quarter ? fourTimes : twoTimes;
    auto& other = quarter ? twoTimes : fourTimes;

    // The selected factor's next block is played from now on; the other factor's next block keeps
    // the block just finished.
    selected.blocks.swap();
    selected.nextHoldsLast = false;
    other.nextHoldsLast = true;

    fedCount = writtenCount = passHigh = 0;
    silent = false;
    return selected.blocks.played();
}
