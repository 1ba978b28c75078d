#include "engine/TarnwickAudioProcessor.h"

#include "engine/OversampledRead.h"

#include <cmath>

void TarnwickAudioProcessor::parametersChanged() {}

juce::StereoSample TarnwickAudioProcessor::clampOutput (juce::StereoSample s)
{
    constexpr float outputLimit = 9.9f;
    s.left = juce::jlimit (-outputLimit, outputLimit, s.left);
    s.right = juce::jlimit (-outputLimit, outputLimit, s.right);
    return s;
}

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

juce::StereoSample TarnwickAudioProcessor::readStreams (juce::uint32 r, juce::uint32 n)
{
    OversampledRead read;
    read.position = r;
    read.blockSamples = n;
    read.phase = (double) r / (double) n;
    read.blockLength = blockLength;
    read.quarter = quarterSpeedParam->get();
    read.blend = blendParam->get();
    read.streamBPrimed = streamBPrimed;
    blockPhase = read.phase;

    return readOversampledBlocks (oversampledBlockA, oversampledBlockB, read);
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

        output = readStreams (r, n);
    }

    writePosition = (juce::int32) (p + 1);
    readPosition = (juce::int32) (r + 1);

    return clampOutput (output);
}
