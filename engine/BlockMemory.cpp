// The engine's block memory: what prepareToPlay reserves, how a new block length is taken within
// the memory held, and how the memory grows when a length needs more.
#include "engine/HostPosition.h"
#include "engine/TarnwickAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <utility>

juce::int32 TarnwickAudioProcessor::capacityFor (juce::int32 length) noexcept
{
    return (juce::int32) std::min ((juce::int64) maximumBlockLength, (juce::int64) length + length / 4);
}

juce::int32 TarnwickAudioProcessor::reservedLengthFor (double rate, double bpm, int numerator, int denominator) noexcept
{
    const auto tempo = bpm > 0.0 && bpm < reservedTempoFloor ? bpm : reservedTempoFloor;
    const auto quotient = numerator > 0 && denominator > 0 ? (double) numerator / (double) denominator : 0.0;
    const auto beats = std::max (4.0, quotient);

    // The block-length formula at that tempo; a length beyond the ceiling reserves the ceiling.
    const auto length = (double) rate * beats / (tempo / 60.0);
    return length < (double) maximumBlockLength ? (juce::int32) length : maximumBlockLength;
}

void TarnwickAudioProcessor::reserveBlockMemory()
{
    // A fresh instance's play head may report nothing here (the framework's VST3 client has no
    // process context before the first callback): the defaults then stand for the host.
    const auto host = readHostPosition (getPlayHead()).value_or (HostPosition {});
    const auto longest = reservedLengthFor ((double) oversamplingFactor * acceptedSampleRate(),
                                            host.bpm, host.numerator, host.denominator);

    if (longest <= 0 || capacityFor (longest) <= blockCapacity)
        return;

    if (! growBlockMemory (capacityFor (longest)) && ! growBlockMemory (longest))
        return; // the callbacks grow the memory when a length needs it, as below the floor

    // The buffers in use were replaced by zeroed memory: they take their length again, as after
    // a change of length.
    if (allocatedBlockLength > 0)
        takeBlockLength (allocatedBlockLength);
}

void TarnwickAudioProcessor::resizeBlockBuffers()
{
    if (! isUsableLength (blockLength))
        return;

    if (std::abs ((juce::int64) blockLength - (juce::int64) allocatedBlockLength) <= 5)
        return;

    if (blockLength > blockCapacity)
    {
        // Memory is allocated only for a length longer than the memory holds (below the tempo
        // floor that prepareToPlay reserved for, or a longer time signature), and then with the
        // headroom. When no memory can be had for the length itself, it is refused like an
        // unusable one: the buffers keep their length.
        if (unobtainableLength > 0 && blockLength >= unobtainableLength)
            return;

        if (! growBlockMemory (capacityFor (blockLength)) && ! growBlockMemory (blockLength))
        {
            unobtainableLength = blockLength;
            return;
        }
    }

    allocatedBlockLength = blockLength;
    takeBlockLength (blockLength);
}

void TarnwickAudioProcessor::takeBlockLength (juce::int32 length) noexcept
{
    // Within the capacity the buffers take the new length without allocating. Their samples are
    // not cleared here, which at long blocks would make this one callback slow: each stream clears
    // its buffer a stretch at a time, the first time it writes or reads there.
    blockBufferA.setSize (2, length, false, false, true);
    blockBufferB.setSize (2, length, false, false, true);
    const auto zeroed = blockMemoryZeroed;
    blockMemoryZeroed = false;

    upsamplerA.setLength (*oversampler2xA, *oversampler4xA, length, zeroed);
    upsamplerB.setLength (*oversampler2xB, *oversampler4xB, length, zeroed);

    // With an odd length stream B's block start falls on its last index, which it writes there,
    // before the block that the sample belongs to is collected.
    upsamplerB.setLastIndexWrittenFirst (length % 2 != 0);

    streamAPrimed = false;
    streamBPrimed = false;
    resyncNeeded.store (true, std::memory_order_relaxed);
}

bool TarnwickAudioProcessor::growBlockMemory (juce::int32 capacity) noexcept
{
    try
    {
        // Everything is built, and every page of it written, before anything in use is replaced:
        // a failure leaves the old buffers as they were. The buffers are sized through setSize,
        // which reckons the bytes as the later setSize calls that must fit into them do. They are
        // zeroed through their write pointers, not clear(): a buffer marked clear would clear its
        // whole memory again at each later setSize.
        juce::AudioBuffer<float> newA, newB;

        for (auto* buffer : { &newA, &newB })
        {
            buffer->setSize (2, capacity);

            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::clear (buffer->getWritePointer (ch), capacity);
        }

        auto storageA = BlockUpsampler::makeStorage (capacity);
        auto storageB = BlockUpsampler::makeStorage (capacity);

        blockBufferA = std::move (newA);
        blockBufferB = std::move (newB);
        upsamplerA.adopt (std::move (storageA));
        upsamplerB.adopt (std::move (storageB));
        blockCapacity = capacity;
        blockMemoryZeroed = true;

        // Until a length is taken the buffers hold none; they keep their memory.
        blockBufferA.setSize (2, 0, false, false, true);
        blockBufferB.setSize (2, 0, false, false, true);
        streamAPrimed = false;
        streamBPrimed = false;
        return true;
    }
    catch (...)
    {
        return false;
    }
}
