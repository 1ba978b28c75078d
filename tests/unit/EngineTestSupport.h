#pragma once

#include "engine/TarnwickAudioProcessor.h"
#include "../common/TestSignals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>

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

/** One of the engine's modes, as switch values. */
struct Mode
{
    const char* name;
    bool noise, half, quarter, blend;
};

inline constexpr Mode allModes[] = {
    { "off", false, false, false, false },         { "noise", true, false, false, false },
    { "half", false, true, false, false },         { "quarter", false, false, true, false },
    { "half+blend", false, true, false, true },    { "quarter+blend", false, false, true, true },
    { "all on", true, true, true, true },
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

    void setMode (const Mode& mode)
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

/** Uniform random stereo noise in -amplitude .. amplitude. */
inline juce::AudioBuffer<float> randomSignal (int numSamples, float amplitude, unsigned seed)
{
    return tarnwick::testing::makeNoise (numSamples, amplitude, seed);
}

/** A stereo sine (the same on both channels). */
inline juce::AudioBuffer<float> sineSignal (int numSamples, double frequency, double rate, float amplitude)
{
    juce::AudioBuffer<float> signal (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto v = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate);
        signal.setSample (0, i, v);
        signal.setSample (1, i, v);
    }

    return signal;
}

} // namespace tarnwick::enginetest
