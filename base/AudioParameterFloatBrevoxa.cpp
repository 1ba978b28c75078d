/*
 * Builds a parameter whose host-facing range is always 0..1, and keeps a display range, a display
 * mode, a unit and choice names beside it for building the value text. Both public constructors
 * delegate to the private one, which sets up the framework parameter with a text function. They
 * then fill in the display fields and call finishConstruction, which sends the default to the host
 * and records it. For choice lists, a normalised default is derived from a choice index, and
 * getModeIndex maps a normalised value back to an index.
 */
#include "base/AudioParameterFloatBrevoxa.h"

#include <cmath>

namespace juce
{

namespace
{
float choiceDefault (int defaultChoiceIndex, int32 numberOfChoices)
{
    // Example: index 2 of 5 choices gives 2 / 4 = 0.5; with one choice or none, the default is 0.
    return numberOfChoices > 1 ? (float) defaultChoiceIndex / (float) (numberOfChoices - 1) : 0.0f;
}
} // namespace

// The text function holds a pointer to this parameter; it is only called once construction is done.
AudioParameterFloatBrevoxa::AudioParameterFloatBrevoxa (const String& parameterID, const String& parameterName, float normalisedDefault)
    : AudioParameterFloat (ParameterID { parameterID, 0 },
                           parameterName,
                           NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f, false),
                           normalisedDefault,
                           AudioParameterFloatAttributes().withStringFromValueFunction (
                               [this] (float v, int) { return String::fromUTF8 (valueToText (v).c_str()); }))
{
}

AudioParameterFloatBrevoxa::AudioParameterFloatBrevoxa (const String& parameterID,
                                                        const String& parameterName,
                                                        float minimum,
                                                        float maximum,
                                                        float normalisedDefault,
                                                        int32 mode,
                                                        const std::string& unit)
    : AudioParameterFloatBrevoxa (parameterID, parameterName, normalisedDefault)
{
    // The delegated constructor leaves these fields at their member defaults, so they are set here
    // before the default is pushed.
    displayMode = mode;
    minValue = minimum;
    maxValue = maximum;
    setUnitLabel (unit);
    finishConstruction (normalisedDefault);
}

AudioParameterFloatBrevoxa::AudioParameterFloatBrevoxa (const String& parameterID,
                                                        const String& parameterName,
                                                        float minimum,
                                                        float maximum,
                                                        int defaultChoiceIndex,
                                                        const std::vector<std::string>& choiceNames,
                                                        int32 numberOfChoices)
    : AudioParameterFloatBrevoxa (parameterID, parameterName, choiceDefault (defaultChoiceIndex, numberOfChoices))
{
    displayMode = choiceMode;
    minValue = minimum;
    maxValue = maximum;
    numSteps = numberOfChoices;
    modeNames = choiceNames;
    // Recomputed from the same inputs, so it matches the default already passed to the delegated
    // constructor.
    finishConstruction (choiceDefault (defaultChoiceIndex, numberOfChoices));
}

AudioParameterFloatBrevoxa::~AudioParameterFloatBrevoxa() = default;

void AudioParameterFloatBrevoxa::finishConstruction (float normalisedDefault)
{
    // Sends the value to the host before the default is recorded for getDefault.
    setValueNotifyingHost (normalisedDefault);
    defaultValue = normalisedDefault;
}

void AudioParameterFloatBrevoxa::setUnitLabel (const std::string& unit)
{
    unitLabel = String::fromUTF8 (unit.c_str());
}

int32 AudioParameterFloatBrevoxa::getModeIndex (float normalisedValue) const noexcept
{
    if (displayMode != choiceMode || numSteps <= 1)
        return 0;

    // Example: 5 choices and a value of 0.6 give 4 * 0.6 = 2.4, which lround makes index 2; 0.625
    // gives 2.5, which rounds away from zero to 3.
    const auto product = (float) (numSteps - 1) * normalisedValue;

    // A value that is not a number has no choice: -1 lies outside every list of choices.
    if (! std::isfinite (product))
        return -1;

    return (int32) std::lround (product);
}

} // namespace juce
