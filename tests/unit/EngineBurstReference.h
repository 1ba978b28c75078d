#pragma once

#include "engine/OversampledRead.h"
#include "engine/TarnwickAudioProcessor.h"

namespace tarnwick::enginetest
{

/** The slowed playback as first designed: each stream's whole block is oversampled in one call
    at that stream's block start, by the oversampler that "Quarter Speed" selects then. Kept here
    as the reference that the product's spread upsampling must match, and as the "before" of the
    benchmark. Everything else is the product's own: the block grid (block length, buffers,
    positions), the noise transform, the read of the oversampled blocks and the output clamp. */
class BurstReferenceProcessor : public TarnwickAudioProcessor
{
public:
    juce::StereoSample processStereoSample (juce::StereoSample input) override
    {
        if (noiseParam->get())
        {
            input.left = noiseAndClicks (input.left, previousLeft);
            input.right = noiseAndClicks (input.right, previousRight);
        }

        if (halfSpeedParam->get() || quarterSpeedParam->get())
            return slowed (input);

        return input;
    }

    /** The streams' current oversampled blocks, each as one oversampler call returned it. */
    juce::dsp::AudioBlock<float> burstBlockA, burstBlockB;

private:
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
        {
            // The buffers as a new length leaves them in this design: cleared. Nothing is
            // recorded between a new length and stream A's first block start, so clearing here
            // is the same.
            if (! streamAPrimed)
            {
                blockBufferA.clear();
                blockBufferB.clear();
            }

            startBurst (*oversampler2xA, *oversampler4xA, blockBufferA, burstBlockA, streamAPrimed);
        }

        auto output = input;

        if (streamAPrimed)
        {
            if (p == half)
                startBurst (*oversampler2xB, *oversampler4xB, blockBufferB, burstBlockB, streamBPrimed);

            const auto indexB = (int) ((p + half) % n);
            blockBufferA.setSample (0, (int) p, input.left);
            blockBufferA.setSample (1, (int) p, input.right);
            blockBufferB.setSample (0, indexB, input.left);
            blockBufferB.setSample (1, indexB, input.right);

            output = readOversampledBlocks (burstBlockA, burstBlockB, readAt (r, n));
        }

        writePosition = (juce::int32) (p + 1);
        readPosition = (juce::int32) (r + 1);
        return clampOutput (output);
    }
};

} // namespace tarnwick::enginetest
