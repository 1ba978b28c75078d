#include "engine/TarnwickAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float outputLimit = 9.9f;

juce::StereoSample clampOutput (juce::StereoSample s)
{
    s.left = juce::jlimit (-outputLimit, outputLimit, s.left);
    s.right = juce::jlimit (-outputLimit, outputLimit, s.right);
    return s;
}
} // namespace

void TarnwickAudioProcessor::parametersChanged() {}

float TarnwickAudioProcessor::noiseAndClicks (float x, float& previous)
{
    auto diff = (x - previous) * 25.0f;
    previous = x;
    diff = juce::jlimit (-1.5708f, 1.5708f, diff);
    return std::sin (diff) * 0.5f;
}

juce::StereoSample TarnwickAudioProcessor::processStereoSample (juce::StereoSample input)
{
    if (noiseParam->get())
    {
        input.left = noiseAndClicks (input.left, previousLeft);
        input.right = noiseAndClicks (input.right, previousRight);
    }

    if (halfSpeedParam->get() || quarterSpeedParam->get())
        return processSlowedSample (input);

    return input;
}

void TarnwickAudioProcessor::startBlock (juce::dsp::Oversampling<float>& twice,
                                         juce::dsp::Oversampling<float>& fourTimes,
                                         BlockUpsampler& upsampler,
                                         const juce::AudioBuffer<float>& recorded,
                                         juce::dsp::AudioBlock<float>& oversampled,
                                         bool& primed,
                                         bool silent)
{
    const bool quarter = quarterSpeedParam->get();

    if (primed)
    {
        // The block was oversampled while it was recorded; only its last samples remain.
        oversampled = upsampler.finishBlock (recorded, quarter);
        return;
    }

    // The oversamplers were prepared once, for the few samples that each call hands them (their
    // memory does not depend on the block length); priming only clears their filter memory.
    twice.reset();
    fourTimes.reset();

    // Stream A primes on its cleared buffer, which oversamples to silence. Stream B primes half
    // a block later on a buffer that already holds audio: that block is oversampled at once.
    oversampled = silent ? upsampler.startSilent (quarter) : upsampler.startFrom (recorded, quarter);
    primed = true;
}

juce::StereoSample TarnwickAudioProcessor::processSlowedSample (juce::StereoSample input)
{
    const auto numSamples = blockBufferA.getNumSamples();

    // Without a block buffer there is nothing to record into or play from.
    if (numSamples <= 0)
        return clampOutput (input);

    const auto n = (juce::uint32) numSamples;
    const auto half = n / 2;
    const auto p = (juce::uint32) writePosition % n;
    const auto r = (juce::uint32) readPosition % n;
    writePosition = (juce::int32) p;
    readPosition = (juce::int32) r;

    if (p == 0)
        startBlock (*oversampler2xA, *oversampler4xA, upsamplerA, blockBufferA, oversampledBlockA, streamAPrimed, true);

    auto output = input;

    if (streamAPrimed)
    {
        if (p == half)
            startBlock (*oversampler2xB, *oversampler4xB, upsamplerB, blockBufferB, oversampledBlockB, streamBPrimed, false);

        const auto indexB = (int) ((p + half) % n);
        blockBufferA.setSample (0, (int) p, input.left);
        blockBufferA.setSample (1, (int) p, input.right);
        blockBufferB.setSample (0, indexB, input.left);
        blockBufferB.setSample (1, indexB, input.right);

        // Each stream's samples are final, in index order, up to the one just written; with an
        // odd length stream B writes its last index first, at its block start.
        upsamplerA.written (blockBufferA, (int) p, (int) p + 1);

        if (streamBPrimed)
        {
            const auto sinceStartB = (p + n - half) % n;
            upsamplerB.written (blockBufferB, indexB, (int) (n % 2 == 0 ? sinceStartB + 1 : sinceStartB));
        }

        const auto d = (double) r / (double) n;
        blockPhase = d;

        const bool quarter = quarterSpeedParam->get();

        if (! blendParam->get())
        {
            const auto k = quarter ? 0.001f : 0.002f;
            const auto m = std::min (d, 1.0 - d);
            // After a refused length (unusable, or its memory could not be had) the buffers keep
            // their own length, which then sets the slope; an accepted one lies within 5 of it.
            const auto slopeLength = std::abs ((juce::int64) blockLength - numSamples) <= 5 ? blockLength : numSamples;
            const auto gain = std::min ((double) slopeLength * m * (double) k, 1.0);

            output.left = (float) ((double) oversampledBlockA.getSample (0, (int) r) * gain);
            output.right = (float) ((double) oversampledBlockA.getSample (1, (int) r) * gain);
        }
        else
        {
            const auto gainA = std::sqrt ((float) std::min (2.0 * std::min (d, 1.0 - d), 1.0));
            const auto gainB = std::sqrt ((float) std::min (2.0 * std::abs (d - 0.5), 1.0));
            const auto sizeA = oversampledBlockA.getNumSamples();
            const auto sizeB = oversampledBlockB.getNumSamples();

            auto blendChannel = [&] (int ch)
            {
                const auto* a = oversampledBlockA.getChannelPointer ((size_t) ch);
                double out;

                if (! quarter)
                {
                    const auto taps = a[r] + a[(r + sizeA / 2) % sizeA];
                    out = (double) taps * (double) (gainA * 0.707f);

                    if (streamBPrimed)
                    {
                        const auto* b = oversampledBlockB.getChannelPointer ((size_t) ch);
                        const auto start = (size_t) r + half;
                        const auto tapsB = b[start % sizeB] + b[(start + sizeB / 2) % sizeB];
                        out += (double) tapsB * (double) (gainB * 0.707f);
                    }
                }
                else
                {
                    const auto stepA = sizeA / 4;
                    const auto taps = a[r] + a[(r + stepA) % sizeA] + a[(r + 2 * stepA) % sizeA] + a[(r + 3 * stepA) % sizeA];
                    out = (double) taps * (double) (gainA * 0.5f);

                    if (streamBPrimed)
                    {
                        const auto* b = oversampledBlockB.getChannelPointer ((size_t) ch);
                        const auto stepB = sizeB / 4;
                        const auto start = (size_t) r + half;
                        const auto tapsB = b[start % sizeB] + b[(start + stepB) % sizeB]
                                           + b[(start + 2 * stepB) % sizeB] + b[(start + 3 * stepB) % sizeB];
                        out += (double) tapsB * (double) (gainB * 0.5f);
                    }
                }

                return (float) out;
            };

            output.left = blendChannel (0);
            output.right = blendChannel (1);
        }
    }

    writePosition = (juce::int32) (p + 1);
    readPosition = (juce::int32) (r + 1);

    return clampOutput (output);
}
