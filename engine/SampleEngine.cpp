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

void TarnwickAudioProcessor::startBlockA()
{
    const bool quarter = quarterSpeedParam->get();

    if (streamAPrimed)
    {
        // The block was oversampled while it was recorded; only its last samples remain.
        oversampledBlockA = upsamplerA.finishBlock (blockBufferA, quarter);
        return;
    }

    // The oversamplers were prepared once, for the few samples that each call hands them (their
    // memory does not depend on the block length); priming only clears their filter memory.
    // Stream A primes on its cleared buffer, which oversamples to silence.
    oversampler2xA->reset();
    oversampler4xA->reset();
    oversampledBlockA = upsamplerA.startSilent (quarter);
    streamAPrimed = true;

    // Stream B primes half a block later, on a buffer that is silent before its half-block point
    // and recorded from there on: its oversamplers start now, and its block is collected while it
    // is recorded.
    if (! streamBPrimed)
    {
        oversampler2xB->reset();
        oversampler4xB->reset();
        upsamplerB.startAfterSilence (blockBufferB.getNumSamples() / 2);
    }
}

void TarnwickAudioProcessor::startBlockB()
{
    const bool quarter = quarterSpeedParam->get();

    if (streamBPrimed)
    {
        oversampledBlockB = upsamplerB.finishBlock (blockBufferB, quarter);
        return;
    }

    // Stream B's first block has been collected since stream A's first block start, wherever
    // the positions went in between.
    jassert (upsamplerB.collectsAfterSilence());
    oversampledBlockB = upsamplerB.finishAfterSilence (blockBufferB, quarter);
    streamBPrimed = true;
}

OversampledRead TarnwickAudioProcessor::readAt (juce::uint32 r, juce::uint32 n)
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
    return read;
}

juce::StereoSample TarnwickAudioProcessor::readStreams (juce::uint32 r, juce::uint32 n)
{
    return readOversampledBlocks (oversampledBlockA, oversampledBlockB, readAt (r, n));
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

    // A resynchronisation moved the positions since the last sample. Each stream's collection
    // moves on to where this sample lands in its block: the block's end where that is the
    // stream's block start. This costs a bounded amount of work, however far the jump.
    if (streamAPrimed && p != (juce::uint32) nextWritePosition)
    {
        upsamplerA.moved (blockBufferA, p == 0 ? numSamples : (int) p);

        if (streamBPrimed || upsamplerB.collectsAfterSilence())
            upsamplerB.moved (blockBufferB, p == half ? numSamples : (int) ((p + half) % n));
    }

    if (p == 0)
        startBlockA();

    auto output = input;

    if (streamAPrimed)
    {
        if (p == half)
            startBlockB();

        const auto indexB = (int) ((p + half) % n);
        upsamplerA.prepareWrite (blockBufferA, (int) p);
        upsamplerB.prepareWrite (blockBufferB, indexB);
        blockBufferA.setSample (0, (int) p, input.left);
        blockBufferA.setSample (1, (int) p, input.right);
        blockBufferB.setSample (0, indexB, input.left);
        blockBufferB.setSample (1, indexB, input.right);

        // Each stream's samples are final, in index order, up to the one just written; with an
        // odd length stream B writes its last index first, at its block start.
        upsamplerA.written (blockBufferA, (int) p + 1);

        if (streamBPrimed)
        {
            const auto sinceStartB = (p + n - half) % n;
            upsamplerB.written (blockBufferB, (int) (n % 2 == 0 ? sinceStartB + 1 : sinceStartB));
        }
        else if (upsamplerB.collectsAfterSilence())
        {
            upsamplerB.written (blockBufferB, indexB + 1);
        }

        output = readStreams (r, n);
    }

    writePosition = (juce::int32) (p + 1);
    readPosition = (juce::int32) (r + 1);
    nextWritePosition = (juce::int32) ((p + 1) % n);

    return clampOutput (output);
}
