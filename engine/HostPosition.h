#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

/** What the block grid reads from the host's play head, with the values used where the host
    leaves a field out. */
struct HostPosition
{
    double bpm = 120.0;
    int numerator = 4;
    int denominator = 4;
    double ppqPosition = 0.0;
    bool playingOrRecording = false;
};

/** The host position that the play head reports, each field the host leaves out at its default;
    nothing without a play head or a position. */
std::optional<HostPosition> readHostPosition (juce::AudioPlayHead* head);
