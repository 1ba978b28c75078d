#include "engine/BlockUpsampler.h"

#include <algorithm>
#include <cstring>

void BlockUpsampler::allocate (juce::dsp::Oversampling<float>& twice, juce::dsp::Oversampling<float>& four, int blockLength)
{
    length = blockLength;
    fedCount = 0;

    twoTimes.oversampler = &twice;
    fourTimes.oversampler = &four;

    // Contents are written before they are read: the played block by startSilent or by a swap
    // after a complete pass, the next block by the pass itself.
    for (auto* f : { &twoTimes, &fourTimes })
        for (auto& block : f->blocks)
            block.setSize (2, blockLength * f->factor);

    history.setSize (2, historyLength);
    history.clear();
    scratch.setSize (2, historyLength);
}

juce::dsp::AudioBlock<float> BlockUpsampler::startSilent (bool quarter)
{
    auto& selected = quarter ? fourTimes : twoTimes;
    selected.played().clear();
    history.clear();
    fedCount = 0;
    return juce::dsp::AudioBlock<float> (selected.played());
}

juce::dsp::AudioBlock<float> BlockUpsampler::startFrom (const juce::AudioBuffer<float>& recorded, bool quarter)
{
    history.clear();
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

    const auto count = (size_t) (to - from);
    const juce::dsp::AudioBlock<const float> input (recorded.getArrayOfReadPointers(), 2, (size_t) from, count);

    for (auto* f : { &twoTimes, &fourTimes })
    {
        if (selectedOnly && (f == &fourTimes) != quarter)
            continue;

        const auto output = f->oversampler->processSamplesUp (input);
        auto& next = f->next();

        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::copy (next.getWritePointer (ch, from * f->factor),
                                               output.getChannelPointer ((size_t) ch),
                                               (int) count * f->factor);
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

    // The oversamplers take at most one block length per call; their output is not needed.
    for (int start = 0; start < historyLength; start += length)
    {
        const auto count = (size_t) std::min (length, historyLength - start);
        const juce::dsp::AudioBlock<const float> input (scratch.getArrayOfReadPointers(), 2, (size_t) start, count);
        twoTimes.oversampler->processSamplesUp (input);
        fourTimes.oversampler->processSamplesUp (input);
    }

    fedCount = index;
}

void BlockUpsampler::keepHistory (const juce::AudioBuffer<float>& recorded)
{
    for (int ch = 0; ch < 2; ++ch)
    {
        auto* h = history.getWritePointer (ch);
        const auto* block = recorded.getReadPointer (ch);

        if (length >= historyLength)
        {
            std::memcpy (h, block + (length - historyLength), sizeof (float) * (size_t) historyLength);
        }
        else
        {
            std::memmove (h, h + length, sizeof (float) * (size_t) (historyLength - length));
            std::memcpy (h + (historyLength - length), block, sizeof (float) * (size_t) length);
        }
    }
}

juce::dsp::AudioBlock<float> BlockUpsampler::swapIn (bool quarter)
{
    auto& selected = quarter ? fourTimes : twoTimes;
    selected.playedIndex = 1 - selected.playedIndex;
    return juce::dsp::AudioBlock<float> (selected.played());
}
