#pragma once

#include "engine/TarnwickAudioProcessor.h"
#include "../common/EngineModes.h"
#include "../common/TestSignals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace tarnwick::enginetest
{

/** A play head for driving the processor directly: answers with the position set here, or with no
    position at all. */
struct UnitPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! answers)
            return {};

        return position;
    }

    static PositionInfo makePosition (double bpm, int numerator, int denominator, double ppq, bool playing)
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, denominator });
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        return info;
    }

    /** Moves the position on by a number of samples at the current tempo. */
    void advance (int numSamples, double rate)
    {
        const auto bpm = position.getBpm().orFallback (120.0);
        position.setPpqPosition (position.getPpqPosition().orFallback (0.0) + numSamples / rate * bpm / 60.0);
    }

    PositionInfo position = makePosition (120.0, 4, 4, 0.0, false);
    bool answers = true;
};

using tarnwick::testing::EngineMode;
using tarnwick::testing::engineModes;
using tarnwick::testing::makeNoise;

/** A contiguous buffer seen as the engine's paged oversampled block: stand-in blocks whose
    samples a test sets directly. Keeps its page tables; the buffer must outlive it. */
struct PagedStandIn
{
    explicit PagedStandIn (const juce::AudioBuffer<float>& buffer)
        : numSamples ((size_t) buffer.getNumSamples())
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); i += PagedBlock::pageLength)
                pages[ch].push_back (buffer.getReadPointer (ch, i));
    }

    PagedBlock block() const { return PagedBlock (pages[0].data(), pages[1].data(), numSamples); }

    std::vector<const float*> pages[2];
    size_t numSamples;
};

/** A processor prepared at a rate with its own play head, processed block by block. */
struct ProcessorRig
{
    explicit ProcessorRig (double rate = 48000.0, int hostBlock = 512,
                           std::unique_ptr<TarnwickAudioProcessor> custom = {})
        : processor (custom != nullptr ? std::move (custom) : std::make_unique<TarnwickAudioProcessor>()),
          sampleRate (rate),
          blockSize (hostBlock)
    {
        processor->setPlayHead (&playHead);
        prepare();
    }

    void prepare()
    {
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
    }

    void setMode (const EngineMode& mode)
    {
        set (processor->noiseParam, mode.noise);
        set (processor->halfSpeedParam, mode.half);
        set (processor->quarterSpeedParam, mode.quarter);
        set (processor->blendParam, mode.blend);
    }

    static void set (juce::AudioParameterBool* param, bool on) { param->setValueNotifyingHost (on ? 1.0f : 0.0f); }

    /** Processes the signal in place in host blocks, moving the play head on after each block;
        beforeBlock runs before each block with the block's first sample index. */
    void process (juce::AudioBuffer<float>& signal, const std::function<void (int)>& beforeBlock = {})
    {
        juce::MidiBuffer midi;

        for (int start = 0; start < signal.getNumSamples(); start += blockSize)
        {
            if (beforeBlock)
                beforeBlock (start);

            const auto length = juce::jmin (blockSize, signal.getNumSamples() - start);
            juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, length);
            processor->processBlock (block, midi);

            if (advancePlayHead)
                playHead.advance (length, sampleRate);
        }
    }

    std::unique_ptr<TarnwickAudioProcessor> processor;
    UnitPlayHead playHead;
    double sampleRate;
    int blockSize;
    bool advancePlayHead = true;
};

} // namespace tarnwick::enginetest
