/*
 * Computes one stereo sample of the slowed playback from two oversampled blocks, of either block
 * type. Without Blend, stream A's sample at the read position is scaled by a gain that rises from
 * zero at each block edge and caps at 1. With Blend, each channel sums evenly spaced taps of
 * stream A and, once stream B is primed, of stream B half a block later. Each stream is weighted
 * by a crossfade gain taken from the phase.
 */
#include "engine/OversampledRead.h"

#include <algorithm>
#include <cmath>

template <typename Block>
juce::StereoSample readOversampledBlocks (const Block& blockA, const Block& blockB, const OversampledRead& read) noexcept
{
    const auto r = read.position;
    const auto d = read.phase;
    const auto quarter = read.quarter;
    juce::StereoSample output;

    if (! read.blend)
    {
        const auto k = quarter ? 0.001f : 0.002f;
        const auto m = std::min (d, 1.0 - d);
        // After a refused length (unusable, or its memory could not be had) the buffers keep
        // their own length, which then sets the slope; an accepted one lies within 5 of it.
        const auto slopeLength = std::abs ((juce::int64) read.blockLength - (juce::int64) read.blockSamples) <= 5
                                     ? (juce::int64) read.blockLength
                                     : (juce::int64) read.blockSamples;
        // Example: slopeLength 48000, k 0.002, d 0.005 gives 48000·0.005·0.002 = 0.48. The gain is
        // 1 from m = 1/96 up to the block's middle.
        const auto gain = std::min ((double) slopeLength * m * (double) k, 1.0);

        output.left = (float) ((double) blockA.getSample (0, (int) r) * gain);
        output.right = (float) ((double) blockA.getSample (1, (int) r) * gain);
        return output;
    }

    // This is half of blockSamples, not of stream B's size; stream B's taps start this far past
    // the read position.
    const auto half = read.blockSamples / 2;
    // gainA² + gainB² = 1 for any phase in [0,1]. At d = 0.25 both are √0.5; at d = 0, A is silent
    // and B full; at d = 0.5 it is the reverse.
    const auto gainA = std::sqrt ((float) std::min (2.0 * std::min (d, 1.0 - d), 1.0));
    const auto gainB = std::sqrt ((float) std::min (2.0 * std::abs (d - 0.5), 1.0));
    const auto sizeA = (juce::uint32) blockA.getNumSamples();
    const auto sizeB = (juce::uint32) blockB.getNumSamples();

    auto blendChannel = [&] (int ch)
    {
        const auto a = [&] (juce::uint32 i) { return blockA.getSample (ch, (int) i); };
        // Stream B's start can pass its end, so its index wraps here, computed in 64 bits.
        const auto b = [&] (juce::uint64 i) { return blockB.getSample (ch, (int) (i % sizeB)); };
        double out;

        if (! quarter)
        {
            const auto taps = a (r) + a ((r + sizeA / 2) % sizeA);
            out = (double) taps * (double) (gainA * 0.707f);

            if (read.streamBPrimed)
            {
                const auto start = (juce::uint64) r + half;
                const auto tapsB = b (start) + b (start + sizeB / 2);
                out += (double) tapsB * (double) (gainB * 0.707f);
            }
        }
        else
        {
            const auto stepA = sizeA / 4;
            // Four taps a quarter of stream A's block apart, each wrapped into the block.
            const auto taps = a (r) + a ((r + stepA) % sizeA) + a ((r + 2 * stepA) % sizeA) + a ((r + 3 * stepA) % sizeA);
            out = (double) taps * (double) (gainA * 0.5f);

            if (read.streamBPrimed)
            {
                const auto stepB = (juce::uint64) sizeB / 4;
                const auto start = (juce::uint64) r + half;
                const auto tapsB = b (start) + b (start + stepB) + b (start + 2 * stepB) + b (start + 3 * stepB);
                out += (double) tapsB * (double) (gainB * 0.5f);
            }
        }

        return (float) out;
    };

    output.left = blendChannel (0);
    output.right = blendChannel (1);
    return output;
}

// These are the instantiations the header declares extern, so other files link to these instead of
// instantiating their own.
template juce::StereoSample readOversampledBlocks (const PagedBlock&, const PagedBlock&, const OversampledRead&) noexcept;
template juce::StereoSample readOversampledBlocks (const juce::dsp::AudioBlock<float>&,
                                                   const juce::dsp::AudioBlock<float>&,
                                                   const OversampledRead&) noexcept;
