#pragma once

#include "EngineTestSupport.h"

#include <string>
#include <vector>

namespace tarnwick::bench
{

/** Answers no tempo or time signature until the first callback, as the framework's VST3 client
    does for a fresh instance (the host's process context only arrives with the first callback);
    from then on the project's position. */
struct FreshInstancePlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! started)
            return PositionInfo {};

        return position;
    }

    PositionInfo position = tarnwick::enginetest::UnitPlayHead::makePosition (120.0, 4, 4, 0.0, true);
    bool started = false;
};

/** Prepares a fresh instance as a host does before its first callback, in a mode, and lets the
    play head answer from then on. */
inline void prepareFreshInstance (TarnwickAudioProcessor& processor, FreshInstancePlayHead& head,
                                  const tarnwick::testing::EngineMode& mode, double rate, int callbackSize)
{
    using tarnwick::enginetest::ProcessorRig;
    processor.setPlayHead (&head);
    ProcessorRig::set (processor.noiseParam, mode.noise);
    ProcessorRig::set (processor.halfSpeedParam, mode.half);
    ProcessorRig::set (processor.quarterSpeedParam, mode.quarter);
    ProcessorRig::set (processor.blendParam, mode.blend);
    processor.setRateAndBufferSizeDetails (rate, callbackSize);
    processor.prepareToPlay (rate, callbackSize);
    head.started = true;
}

/** The slowest of a run of callbacks (each its least time over the runs) and what happened in it. */
struct SlowestCallback
{
    double us = 0.0;
    int index = -1;
    std::string cause;

    static SlowestCallback of (const std::vector<double>& least, const std::vector<std::string>& causes)
    {
        SlowestCallback slowest;

        for (size_t i = 0; i < least.size(); ++i)
        {
            if (least[i] > slowest.us)
            {
                slowest.us = least[i];
                slowest.index = (int) i;
                slowest.cause = causes[i];
            }
        }

        return slowest;
    }
};

} // namespace tarnwick::bench
