#include "engine/HostPosition.h"
#include "engine/TarnwickAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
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
