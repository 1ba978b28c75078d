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

    auto make = [newCapacity] (juce::AudioBuffer<float>& block, int factor)
    {
        block.setSize (2, newCapacity * factor);
        // Writing every page now takes the cost of its first touch out of the callbacks.
        block.clear();
    };

    for (int i = 0; i < 2; ++i)
    {
        make (storage.twice[i], 2);
        make (storage.fourTimes[i], 4);
    }

    return storage;
}

void BlockUpsampler::adopt (Storage&& storage) noexcept
{
    for (int i = 0; i < 2; ++i)
    {
        twoTimes.blocks[i] = std::move (storage.twice[i]);
        fourTimes.blocks[i] = std::move (storage.fourTimes[i]);
    }

    twoTimes.playedIndex = fourTimes.playedIndex = 0;
    capacity = twoTimes.blocks[0].getNumSamples() / 2;
    length = 0;
    fedCount = 0;
    silent = false;
    collecting = false;
}

void BlockUpsampler::setLength (juce::dsp::Oversampling<float>& twice, juce::dsp::Oversampling<float>& four, int blockLength) noexcept
{
    jassert (blockLength > 0 && blockLength <= capacity);
    length = juce::jlimit (0, capacity, blockLength);
    fedCount = 0;
    silent = false;
    collecting = false;

    twoTimes.oversampler = &twice;
    fourTimes.oversampler = &four;

    // The blocks' contents are written before they are read (the played block by a swap after a
    // complete pass, the next block by the pass itself; a silent played block is not read), so
    // they are not cleared here; only their first length x factor samples are used.
    history.clear();
}

juce::dsp::AudioBlock<float> BlockUpsampler::startSilent (bool quarter)
{
    // Writing a whole block of zeros here would make this one callback pay for it; the readers
    // take the block as silence instead.
    history.clear();
    fedCount = 0;
    collecting = false;
    silent = true;
    return playedBlock (quarter ? fourTimes : twoTimes);
}

void BlockUpsampler::startAfterSilence (int silentLength) noexcept
{
    jassert (silentLength >= 0 && silentLength < length);
    history.clear();
    silentCount = juce::jlimit (0, length, silentLength);
    zeroedCount = 0;
    fedCount = silentCount;
    collecting = true;
}

void BlockUpsampler::collected (const juce::AudioBuffer<float>& recorded, int index)
{
    jassert (collecting && index + 1 > fedCount);
    const auto finishedCount = index + 1;

    if (finishedCount - fedCount >= chunkSize)
    {
        // The silent part is no longer than the recorded part, so zeroing as much of it as is fed
        // finishes it by the block start.
        zeroSilentPart (juce::jmin (silentCount, zeroedCount + (finishedCount - fedCount)));
        feed (recorded, fedCount, finishedCount, false, false);
        fedCount = finishedCount;
    }
}

juce::dsp::AudioBlock<float> BlockUpsampler::finishAfterSilence (const juce::AudioBuffer<float>& recorded, bool quarter)
{
    jassert (collecting);
    zeroSilentPart (silentCount);
    feed (recorded, fedCount, length, true, quarter);

    // Only the selected factor oversamples this block, as in a single call at the block start.
    (quarter ? twoTimes : fourTimes).oversampler->reset();

    keepHistory (recorded, silentCount);
    fedCount = 0;
    collecting = false;
    return swapIn (quarter);
}

void BlockUpsampler::zeroSilentPart (int to)
{
    if (to <= zeroedCount)
        return;

    for (auto* f : { &twoTimes, &fourTimes })
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::clear (f->next().getWritePointer (ch, zeroedCount * f->factor),
                                                (to - zeroedCount) * f->factor);

    zeroedCount = to;
}

juce::dsp::AudioBlock<float> BlockUpsampler::startFrom (const juce::AudioBuffer<float>& recorded, bool quarter)
{
    history.clear();
    collecting = false;
    feed (recorded, 0, length, true, quarter);
    keepHistory (recorded);
    fedCount = 0;
    return swapIn (quarter);
}

juce::dsp::AudioBlock<float> BlockUpsampler::finishBlock (const juce::AudioBuffer<float>& recorded, bool quarter)
{
    feed (recorded, fedCount, length, false, quarter);
    keepHistory (recorded);
    fedCount = 0;
    return swapIn (quarter);
}

void BlockUpsampler::written (const juce::AudioBuffer<float>& recorded, int index, int finishedCount)
{
    if (index < fedCount)
        rebuildMemoryBefore (recorded, index);

    if (finishedCount - fedCount >= chunkSize)
    {
        feed (recorded, fedCount, finishedCount, false, false);
        fedCount = finishedCount;
    }
}

void BlockUpsampler::feed (const juce::AudioBuffer<float>& recorded, int from, int to, bool selectedOnly, bool quarter)
{
    if (to <= from)
        return;

    // The oversamplers are prepared for maximumFeed samples a call; they run sequentially, so
    // feeding a range in pieces gives the same samples as one call over all of it.
    for (auto start = from; start < to; start += maximumFeed)
    {
        const auto count = std::min (maximumFeed, to - start);
        const juce::dsp::AudioBlock<const float> input (recorded.getArrayOfReadPointers(), 2, (size_t) start, (size_t) count);

        for (auto* f : { &twoTimes, &fourTimes })
        {
            if (selectedOnly && (f == &fourTimes) != quarter)
                continue;

            const auto output = f->oversampler->processSamplesUp (input);
            auto& next = f->next();

            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::copy (next.getWritePointer (ch, start * f->factor),
                                                   output.getChannelPointer ((size_t) ch),
                                                   count * f->factor);
        }
    }
}

void BlockUpsampler::rebuildMemoryBefore (const juce::AudioBuffer<float>& recorded, int index)
{
    // The historyLength inputs that precede index: the end of the history, then the block.
    const auto fromBlock = std::min (index, historyLength);
    const auto fromHistory = historyLength - fromBlock;

    for (int ch = 0; ch < 2; ++ch)
    {
        auto* dest = scratch.getWritePointer (ch);
        std::memcpy (dest, history.getReadPointer (ch, historyLength - fromHistory), sizeof (float) * (size_t) fromHistory);
        std::memcpy (dest + fromHistory, recorded.getReadPointer (ch, index - fromBlock), sizeof (float) * (size_t) fromBlock);
    }

    // Pieces of at most one block length (and maximumFeed); their output is not needed.
    for (int start = 0; start < historyLength; start += length)
    {
        const auto count = (size_t) std::min (length, historyLength - start);
        const juce::dsp::AudioBlock<const float> input (scratch.getArrayOfReadPointers(), 2, (size_t) start, count);
        twoTimes.oversampler->processSamplesUp (input);
        fourTimes.oversampler->processSamplesUp (input);
    }

    fedCount = index;
}

void BlockUpsampler::keepHistory (const juce::AudioBuffer<float>& recorded, int silentLength)
{
    // Where the block's samples land in the history; the block's first silentLength samples are
    // silence, whatever the buffer holds there.
    const auto taken = juce::jmin (length, historyLength);
    const auto blockStart = length - taken;
    const auto historyStart = historyLength - taken;
    const auto silentTaken = juce::jlimit (0, taken, silentLength - blockStart);

    for (int ch = 0; ch < 2; ++ch)
    {
        auto* h = history.getWritePointer (ch);
        const auto* block = recorded.getReadPointer (ch);

        if (historyStart > 0)
            std::memmove (h, h + taken, sizeof (float) * (size_t) historyStart);

        std::memcpy (h + historyStart, block + blockStart, sizeof (float) * (size_t) taken);
        juce::FloatVectorOperations::clear (h + historyStart, silentTaken);
    }
}

juce::dsp::AudioBlock<float> BlockUpsampler::swapIn (bool quarter)
{
    auto& selected = quarter ? fourTimes : twoTimes;
    selected.playedIndex = 1 - selected.playedIndex;
    silent = false;
    return playedBlock (selected);
}

juce::dsp::AudioBlock<float> BlockUpsampler::playedBlock (Factor& f)
{
    return juce::dsp::AudioBlock<float> (f.played()).getSubBlock (0, (size_t) (length * f.factor));
}
