#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tarnwick::testing
{

/** A parameter as a host reaches it: through the framework's parameter interface, whose value
    operations (getValue, setValue, getText, getDefaultValue) the concrete parameter classes keep
    private. */
inline juce::AudioProcessorParameter& raw (juce::AudioProcessorParameter* parameter)
{
    return *parameter;
}

} // namespace tarnwick::testing
