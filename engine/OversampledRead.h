#pragma once

#include "base/StereoSample.h"

#include <juce_dsp/juce_dsp.h>

/** Where and how the slowed playback reads the streams' oversampled blocks at one sample. */
struct OversampledRead
{
    juce::uint32 position = 0;   // the read position, already reduced below blockSamples
    juce::uint32 blockSamples = 1; // the block buffers' sample count
    double phase = 0.0;          // position / blockSamples
    juce::int32 blockLength = 0; // the grid's block length, which sets the fade slope
    bool quarter = false;        // "Quarter Speed": the fade constant and the tap pattern
    bool blend = false;          // "Blend": both streams' taps instead of stream A's faded sample
    bool streamBPrimed = false;  // whether stream B's block may be read
    bool streamASilent = false;  // stream A's block is silence: its samples read as 0, unread
};

/** The slowed playback's output at one sample, read from the oversampled blocks of streams A and
    B: without "Blend" stream A's sample at the read position with linear fades at the block
    edges; with "Blend" the sum of each stream's taps, half (or a quarter) of its block apart,
    weighted by the two streams' equal-power crossfade. Reads only; not clamped. */
juce::StereoSample readOversampledBlocks (const juce::dsp::AudioBlock<float>& blockA,
                                          const juce::dsp::AudioBlock<float>& blockB,
                                          const OversampledRead& read) noexcept;
