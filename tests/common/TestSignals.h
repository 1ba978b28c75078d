#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <random>

namespace tarnwick::testing
{

/** Uniform random noise in -amplitude .. amplitude on each channel, the same for the same seed. */
inline juce::AudioBuffer<float> makeNoise (int numSamples, float amplitude, unsigned seed, int numChannels = 2)
{
    juce::AudioBuffer<float> signal (numChannels, numSamples);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            signal.setSample (ch, i, dist (rng));

    return signal;
}

/** A stereo sine, the same on both channels. */
inline juce::AudioBuffer<float> makeSine (int numSamples, double frequency, double rate, float amplitude)
{
    juce::AudioBuffer<float> signal (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto v = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate);
        signal.setSample (0, i, v);
        signal.setSample (1, i, v);
    }

    return signal;
}

} // namespace tarnwick::testing
