#pragma once

#include "TestHost.h"
#include "../common/TestSignals.h"

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace tarnwick::testing
{

/** Parameter changes reach the plug-in with the next processed block: one sample of silence
    delivers them, then the plug-in is prepared again, which resynchronises its block grid. */
inline void deliverParametersAndPrepare (HostedPlugin& plugin, double rate, int blockSize)
{
    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    plugin.process (one);
    plugin.prepare (rate, blockSize);
}

/** Stereo buffer with the same generated value on both channels. */
inline juce::AudioBuffer<float> makeSignal (int numSamples, const std::function<float (int)>& value)
{
    juce::AudioBuffer<float> signal (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto v = value (i);
        signal.setSample (0, i, v);
        signal.setSample (1, i, v);
    }

    return signal;
}

/** A level that never reaches zero: 0.5 with a slow, small ripple. */
inline juce::AudioBuffer<float> makeOffsetSignal (int numSamples)
{
    return makeSignal (numSamples, [] (int i) { return 0.5f + 0.05f * (float) std::sin (i * 0.001); });
}

/** Indices of exact zeros on the left channel whose two neighbours on each side are not zero: the block starts of
    stream A while a signal without zeros is played without "Blend". */
inline std::vector<int> isolatedZeros (const juce::AudioBuffer<float>& out, int from = 1)
{
    std::vector<int> zeros;
    const auto* x = out.getReadPointer (0);

    // Two neighbours on each side: the oversampler's start-up transient after a silent block
    // holds every other sample at zero.
    for (int i = juce::jmax (2, from); i + 2 < out.getNumSamples(); ++i)
        if (x[i] == 0.0f && x[i - 2] != 0.0f && x[i - 1] != 0.0f && x[i + 1] != 0.0f && x[i + 2] != 0.0f)
            zeros.push_back (i);

    return zeros;
}

/** Index of the first exact zero on the left channel, or -1. */
inline int firstZero (const juce::AudioBuffer<float>& out)
{
    for (int i = 0; i < out.getNumSamples(); ++i)
        if (out.getSample (0, i) == 0.0f)
            return i;

    return -1;
}

/** Power of one frequency in a stretch of the left channel (Goertzel). */
inline double toneLevel (const juce::AudioBuffer<float>& out, int start, int length, double frequency, double rate)
{
    const auto w = 2.0 * juce::MathConstants<double>::pi * frequency / rate;
    const auto coeff = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const auto s0 = out.getSample (0, start + i) + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }

    return std::sqrt (s1 * s1 + s2 * s2 - coeff * s1 * s2) * 2.0 / length;
}

inline double energy (const juce::AudioBuffer<float>& out, int start, int length)
{
    double sum = 0.0;

    for (int i = start; i < start + length; ++i)
        sum += (double) out.getSample (0, i) * out.getSample (0, i);

    return sum;
}

inline bool allFinite (const juce::AudioBuffer<float>& out, int start, int end)
{
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = start; i < end; ++i)
            if (! std::isfinite (out.getSample (ch, i)))
                return false;

    return true;
}

/** The sample at which stream A's first block starts after a resynchronisation at the given host
    position: the first sample at which position / beatsPerBlock + s * beatsPerSecond is whole. */
inline int firstBlockStart (double ppq, double bpm, double beatsPerBlock, double offsetSeconds, double rate)
{
    const auto blockLength = rate * beatsPerBlock / (bpm / 60.0);
    const auto g = ppq / beatsPerBlock + offsetSeconds * bpm / 60.0;
    const auto phase = g - std::floor (g);
    return (int) std::ceil (blockLength * (1.0 - phase));
}

/** "Fade Offset" in seconds: exponential between 0.00010001 and 0.20001 s. */
inline double fadeOffsetSeconds (double normalised)
{
    return 0.00010001 * std::pow (0.20001 / 0.00010001, normalised);
}

} // namespace tarnwick::testing
