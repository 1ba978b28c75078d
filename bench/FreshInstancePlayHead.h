#pragma once

#include "EngineTestSupport.h"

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

} // namespace tarnwick::bench
