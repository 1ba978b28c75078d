#include "engine/TarnwickAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>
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

void TarnwickAudioProcessor::updateBlockLength (int numSamples)
{
    auto* head = getPlayHead();

    if (head == nullptr)
        return;

    const auto info = head->getPosition();

    if (! info.hasValue())
        return;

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

    const auto beatsPerBlock = beatsPerBlockFor (blockSizeParam->getModeIndex(), host.numerator, host.denominator);
    const auto offsetSeconds = fadeOffsetSeconds (fadeOffsetParam->get());
    const auto beatsPerSecond = host.bpm / 60.0;

    const auto g = (double) offsetSeconds * beatsPerSecond + host.ppqPosition / beatsPerBlock;
    const auto phase = g - std::floor (g);
    writePhase = phase;
    readPhase = phase;

    const auto rate = getSampleRate();

    if (rate > 999.0 && rate < 10000000001.0)
        sampleRate = rate;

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

void TarnwickAudioProcessor::resizeBlockBuffers()
{
    if (! isUsableLength (blockLength))
        return;

    if (std::abs ((juce::int64) blockLength - (juce::int64) allocatedBlockLength) <= 5)
        return;

    if (blockLength > blockCapacity)
    {
        // Memory is allocated only for a length longer than the memory holds, and then for a
        // quarter more (up to the ceiling), so that a tempo that keeps slowing down allocates once
        // in a while rather than at every step of 6 samples. When no memory can be had for the
        // length itself, it is refused like an unusable one: the buffers keep their length.
        if (unobtainableLength > 0 && blockLength >= unobtainableLength)
            return;

        const auto withHeadroom = (juce::int32) std::min ((juce::int64) maximumBlockLength,
                                                          (juce::int64) blockLength + blockLength / 4);

        if (! growBlockMemory (withHeadroom) && ! growBlockMemory (blockLength))
        {
            unobtainableLength = blockLength;
            return;
        }
    }

    allocatedBlockLength = blockLength;

    // Within the capacity: the buffers take the new length without allocating.
    blockBufferA.setSize (2, blockLength, false, false, true);
    blockBufferA.clear();
    blockBufferB.setSize (2, blockLength, false, false, true);
    blockBufferB.clear();

    upsamplerA.setLength (*oversampler2xA, *oversampler4xA, blockLength);
    upsamplerB.setLength (*oversampler2xB, *oversampler4xB, blockLength);

    streamAPrimed = false;
    streamBPrimed = false;
    resyncNeeded.store (true, std::memory_order_relaxed);
}

bool TarnwickAudioProcessor::growBlockMemory (juce::int32 capacity) noexcept
{
    try
    {
        // Everything is built, and every page of it touched, before anything in use is replaced:
        // a failure leaves the old buffers as they were. The buffers are sized through setSize,
        // which reckons the bytes as the later setSize calls that must fit into them do.
        juce::AudioBuffer<float> newA, newB;

        for (auto* buffer : { &newA, &newB })
        {
            buffer->setSize (2, capacity);
            buffer->clear();
        }

        auto storageA = BlockUpsampler::makeStorage (capacity);
        auto storageB = BlockUpsampler::makeStorage (capacity);

        blockBufferA = std::move (newA);
        blockBufferB = std::move (newB);
        upsamplerA.adopt (std::move (storageA));
        upsamplerB.adopt (std::move (storageB));
        blockCapacity = capacity;
        return true;
    }
    catch (...)
    {
        return false;
    }
}
