#include "engine/TarnwickAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace
{
/** What the block grid reads from the host's play head, with the values used where the host
    leaves a field out. */
struct HostPosition
{
    double bpm = 120.0;
    int numerator = 4;
    int denominator = 4;
    double ppqPosition = 0.0;
    bool playingOrRecording = false;
};

/** Truncates toward zero; a value that is not a number or lies outside the 32-bit range counts as
    the most negative length, which the reallocation refuses. */
juce::int32 truncateLength (double length)
{
    constexpr auto lowest = std::numeric_limits<juce::int32>::min();

    if (! (length > (double) lowest && length < (double) std::numeric_limits<juce::int32>::max() + 1.0))
        return lowest;

    return (juce::int32) length;
}

/** The host position that the play head reports, each field the host leaves out at its default;
    nothing without a play head or a position. */
std::optional<HostPosition> readHostPosition (juce::AudioPlayHead* head)
{
    if (head == nullptr)
        return {};

    const auto info = head->getPosition();

    if (! info.hasValue())
        return {};

    HostPosition host;

    if (const auto bpm = info->getBpm())
        host.bpm = *bpm;

    if (const auto signature = info->getTimeSignature())
    {
        host.numerator = signature->numerator;
        host.denominator = signature->denominator;
    }

    if (const auto ppq = info->getPpqPosition())
        host.ppqPosition = *ppq;

    host.playingOrRecording = info->getIsPlaying() || info->getIsRecording();
    return host;
}

/** Block length times phase, truncated toward zero; 0 where the product is not a number. */
juce::int32 positionFromPhase (juce::int32 length, double phase)
{
    const auto product = (double) length * phase;

    if (std::isnan (product))
        return 0;

    return truncateLength (product);
}
} // namespace

void TarnwickAudioProcessor::prepareToPlay (double, int)
{
    lastPpqPosition = -10000.0;
    lastBlockBeats = 0.0;
    unobtainableLength = 0;
    resyncNeeded.store (true, std::memory_order_relaxed);
    reserveBlockMemory();
    updateBlockLength (0);

    // The first callback that plays or records after this counts as a start.
    lastBlockPlaying = false;
}

void TarnwickAudioProcessor::prepareBlock (juce::AudioBuffer<float>&, int numSamples)
{
    updateBlockLength (numSamples);
}

double TarnwickAudioProcessor::beatsPerBlockFor (int choiceIndex, int numerator, int denominator)
{
    switch (choiceIndex)
    {
        case 0: return 4.0;
        case 1: return 2.0;
        default: break;
    }

    if (choiceIndex < 2 || choiceIndex > 4)
        return 1.0;

    // The shorter choices scale with the time signature; a meaningless signature counts as 4/4.
    const auto q = (numerator > 0 && denominator > 0) ? (double) numerator / (double) denominator : 1.0;

    if (choiceIndex == 2)
        return q;

    return choiceIndex == 3 ? q * 0.5 : q * 0.25;
}

float TarnwickAudioProcessor::fadeOffsetSeconds (float normalisedValue)
{
    const auto lowest = std::log (0.00010001f);
    const auto highest = std::log (0.20001f);
    return std::exp (lowest + normalisedValue * (highest - lowest));
}

double TarnwickAudioProcessor::acceptedSampleRate() const noexcept
{
    const auto rate = getSampleRate();
    return rate > 999.0 && rate < 10000000001.0 ? rate : sampleRate;
}

void TarnwickAudioProcessor::updateBlockLength (int numSamples)
{
    const auto position = readHostPosition (getPlayHead());

    if (! position.has_value())
        return;

    const auto& host = *position;

    const auto beatsPerBlock = beatsPerBlockFor (blockSizeParam->getModeIndex(), host.numerator, host.denominator);
    const auto offsetSeconds = fadeOffsetSeconds (fadeOffsetParam->get());
    const auto beatsPerSecond = host.bpm / 60.0;

    const auto g = (double) offsetSeconds * beatsPerSecond + host.ppqPosition / beatsPerBlock;
    const auto phase = g - std::floor (g);
    writePhase = phase;
    readPhase = phase;

    sampleRate = acceptedSampleRate();

    blockLength = truncateLength ((double) oversamplingFactor * sampleRate * beatsPerBlock / beatsPerSecond);

    resizeBlockBuffers();

    // A jump is measured against where the previous callback leads to, so that a long callback
    // or a host whose position wobbles by a sample does not count as one. A start of playback or
    // recording resynchronises too: while stopped the positions ran on freely.
    const auto expectedPpq = lastPpqPosition + lastBlockBeats;
    const auto jumped = host.playingOrRecording && std::abs (expectedPpq - host.ppqPosition) > 0.05;
    const auto started = host.playingOrRecording && ! lastBlockPlaying;

    if (resyncNeeded.load (std::memory_order_relaxed) || jumped || started)
    {
        resyncNeeded.store (false, std::memory_order_relaxed);
        writePosition = positionFromPhase (blockLength, writePhase);
        readPosition = positionFromPhase (blockLength, readPhase);
    }

    lastPpqPosition = host.ppqPosition;
    lastBlockPlaying = host.playingOrRecording;

    // The processed samples run at the oversampling factor times the rate.
    const auto beats = (double) numSamples * beatsPerSecond / ((double) oversamplingFactor * sampleRate);
    lastBlockBeats = std::isfinite (beats) ? beats : 0.0;
}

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
    // not cleared here, which at long blocks would make this one callback slow: the engine clears
    // them a stretch at a time just before it records there (clearBlockBuffersBefore).
    blockBufferA.setSize (2, length, false, false, true);
    blockBufferB.setSize (2, length, false, false, true);
    clearedPositions = blockMemoryZeroed ? length : 0;
    blockMemoryZeroed = false;

    upsamplerA.setLength (*oversampler2xA, *oversampler4xA, length);
    upsamplerB.setLength (*oversampler2xB, *oversampler4xB, length);

    streamAPrimed = false;
    streamBPrimed = false;
    resyncNeeded.store (true, std::memory_order_relaxed);
}

void TarnwickAudioProcessor::clearBlockBuffersBefore (juce::int32 position) noexcept
{
    // Write position q records into stream A's buffer at q and stream B's at (q + n/2) mod n.
    // Clearing runs in that order, always ahead of the samples recorded since the new length,
    // and a stretch at a time.
    constexpr juce::int32 stretch = 1024;
    const auto n = blockBufferA.getNumSamples();
    const auto from = clearedPositions;
    const auto to = std::min (n, std::max (position, from + stretch));

    if (to <= from)
        return;

    const auto half = n / 2;

    for (int ch = 0; ch < 2; ++ch)
    {
        juce::FloatVectorOperations::clear (blockBufferA.getWritePointer (ch, from), to - from);

        // Stream B's indices for these positions: from + half up to the end, then from the start.
        const auto startB = (from + half) % n;
        const auto first = std::min (to - from, n - startB);
        juce::FloatVectorOperations::clear (blockBufferB.getWritePointer (ch, startB), first);
        juce::FloatVectorOperations::clear (blockBufferB.getWritePointer (ch, 0), (to - from) - first);
    }

    clearedPositions = to;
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
