#pragma once

#include "engine/TarnwickAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::enginetest
{

/** The slowed playback as first designed: each stream's whole block is oversampled in one call
    at that stream's block start, by the oversampler that "Quarter Speed" selects then. Kept here
    as the reference that the product's spread upsampling must match, and as the "before" of the
    benchmark. The block grid (block length, buffers, positions) is the product's own. */
class BurstReferenceProcessor : public TarnwickAudioProcessor
{
public:
    juce::StereoSample processStereoSample (juce::StereoSample input) override
    {
        if (noiseParam->get())
        {
            input.left = noise (input.left, previousLeft);
            input.right = noise (input.right, previousRight);
        }

        if (halfSpeedParam->get() || quarterSpeedParam->get())
            return slowed (input);

        return input;
    }

private:
    static float noise (float x, float& previous)
    {
        auto diff = (x - previous) * 25.0f;
        previous = x;
        diff = juce::jlimit (-1.5708f, 1.5708f, diff);
        return std::sin (diff) * 0.5f;
    }

    static juce::StereoSample clampOutput (juce::StereoSample s)
    {
        s.left = juce::jlimit (-9.9f, 9.9f, s.left);
        s.right = juce::jlimit (-9.9f, 9.9f, s.right);
        return s;
    }

    void startBurst (juce::dsp::Oversampling<float>& twice, juce::dsp::Oversampling<float>& fourTimes,
                     juce::AudioBuffer<float>& recorded, juce::dsp::AudioBlock<float>& oversampled, bool& primed)
    {
        const auto length = (size_t) recorded.getNumSamples();

        if (! primed)
        {
            twice.reset();
            fourTimes.reset();
            twice.initProcessing (length);
            fourTimes.initProcessing (length);
        }

        auto& chosen = quarterSpeedParam->get() ? fourTimes : twice;
        oversampled = chosen.processSamplesUp (juce::dsp::AudioBlock<const float> (recorded));
        primed = true;
    }

    juce::StereoSample slowed (juce::StereoSample input)
    {
        const auto numSamples = blockBufferA.getNumSamples();

        if (numSamples <= 0)
            return clampOutput (input);

        const auto n = (juce::uint32) numSamples;
        const auto half = n / 2;
        const auto p = (juce::uint32) writePosition % n;
        const auto r = (juce::uint32) readPosition % n;
        writePosition = (juce::int32) p;
        readPosition = (juce::int32) r;

        if (p == 0)
            startBurst (*oversampler2xA, *oversampler4xA, blockBufferA, oversampledBlockA, streamAPrimed);

        auto output = input;

        if (streamAPrimed)
        {
            if (p == half)
                startBurst (*oversampler2xB, *oversampler4xB, blockBufferB, oversampledBlockB, streamBPrimed);

            const auto indexB = (int) ((p + half) % n);
            blockBufferA.setSample (0, (int) p, input.left);
            blockBufferA.setSample (1, (int) p, input.right);
            blockBufferB.setSample (0, indexB, input.left);
            blockBufferB.setSample (1, indexB, input.right);

            const auto d = (double) r / (double) n;
            blockPhase = d;
            const bool quarter = quarterSpeedParam->get();

            if (! blendParam->get())
            {
                const auto k = quarter ? 0.001f : 0.002f;
                const auto m = std::min (d, 1.0 - d);
                const auto slopeLength = blockLength > 0 ? blockLength : numSamples;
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

                auto channel = [&] (int ch)
                {
                    const auto* a = oversampledBlockA.getChannelPointer ((size_t) ch);
                    double out;

                    if (! quarter)
                    {
                        out = (double) (a[r] + a[(r + sizeA / 2) % sizeA]) * (double) (gainA * 0.707f);

                        if (streamBPrimed)
                        {
                            const auto* b = oversampledBlockB.getChannelPointer ((size_t) ch);
                            const auto s = (size_t) r + half;
                            out += (double) (b[s % sizeB] + b[(s + sizeB / 2) % sizeB]) * (double) (gainB * 0.707f);
                        }
                    }
                    else
                    {
                        const auto qa = sizeA / 4;
                        out = (double) (a[r] + a[(r + qa) % sizeA] + a[(r + 2 * qa) % sizeA] + a[(r + 3 * qa) % sizeA])
                              * (double) (gainA * 0.5f);

                        if (streamBPrimed)
                        {
                            const auto* b = oversampledBlockB.getChannelPointer ((size_t) ch);
                            const auto qb = sizeB / 4;
                            const auto s = (size_t) r + half;
                            out += (double) (b[s % sizeB] + b[(s + qb) % sizeB] + b[(s + 2 * qb) % sizeB] + b[(s + 3 * qb) % sizeB])
                                   * (double) (gainB * 0.5f);
                        }
                    }

                    return (float) out;
                };

                output.left = channel (0);
                output.right = channel (1);
            }
        }

        writePosition = (juce::int32) (p + 1);
        readPosition = (juce::int32) (r + 1);
        return clampOutput (output);
    }
};

} // namespace tarnwick::enginetest
