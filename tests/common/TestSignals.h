#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <random>

namespace tarnwick::testing
{

/** Uniform random stereo noise in -amplitude .. amplitude, the same for the same seed. */
inline juce::AudioBuffer<float> makeNoise (int numSamples, float amplitude, unsigned seed)
{
    juce::AudioBuffer<float> signal (2, numSamples);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            signal.setSample (ch, i, dist (rng));

    return signal;
}

} // namespace tarnwick::testing
