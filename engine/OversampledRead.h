#pragma once

#include "base/StereoSample.h"
#include "engine/PagedBlock.h"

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
};

/** The slowed playback's output at one sample, read from the oversampled blocks of streams A and
    B: without "Blend" stream A's sample at the read position with linear fades at the block
    edges; with "Blend" the sum of each stream's taps, half (or a quarter) of its block apart,
    weighted by the two streams' equal-power crossfade. Reads only; not clamped.

    Block is the engine's PagedBlock or a contiguous juce::dsp::AudioBlock<float>; both give the
    same output for the same samples. */
template <typename Block>
juce::StereoSample readOversampledBlocks (const Block& blockA, const Block& blockB, const OversampledRead& read) noexcept;

extern template juce::StereoSample readOversampledBlocks (const PagedBlock&, const PagedBlock&, const OversampledRead&) noexcept;
extern template juce::StereoSample readOversampledBlocks (const juce::dsp::AudioBlock<float>&,
                                                          const juce::dsp::AudioBlock<float>&,
                                                          const OversampledRead&) noexcept;
