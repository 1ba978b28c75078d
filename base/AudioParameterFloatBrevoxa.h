#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

/** The number of choices of a choice list, with its plain accessor getNumSteps.

    It is a base class of its own because a getNumSteps declared in the parameter class itself
    would override the framework's virtual step count of the same name. The parameter keeps the
    framework's step count (a continuous parameter towards the host and through the framework's
    parameter types); this one is read through the parameter's own type only, by the knob and the
    block grid.
*/
class BrevoxaChoiceCount
{
public:
    juce::int32 getNumSteps() const noexcept { return numSteps; }

protected:
    juce::int32 numSteps = 0;
};

namespace juce
{

/** The maker's float parameter: a plain 0..1 parameter towards the host, with a display
    description of its own (display mode, display range, unit, choice names) from which its value
    text is built.

    All members are written only while the parameter is constructed; afterwards they are read-only,
    so any thread may read them.
*/
class AudioParameterFloatBrevoxa : public AudioParameterFloat,
                                   private BrevoxaChoiceCount
{
public:
    /** Display mode of a choice list. */
    static constexpr int32 choiceMode = 10;

    /** Display mode of a duration. */
    static constexpr int32 durationMode = 13;

    /** Value form: a display range, a normalised default, a display mode and a unit. */
    AudioParameterFloatBrevoxa (const String& parameterID,
                                const String& parameterName,
                                float minimum,
                                float maximum,
                                float normalisedDefault,
                                int32 displayMode,
                                const std::string& unit);

    /** Choice form: a display range, the index of the default choice and the choice names. */
    AudioParameterFloatBrevoxa (const String& parameterID,
                                const String& parameterName,
                                float minimum,
                                float maximum,
                                int defaultChoiceIndex,
                                const std::vector<std::string>& choiceNames,
                                int32 numberOfChoices);

    ~AudioParameterFloatBrevoxa() override;

    int32 getDisplayMode() const noexcept { return displayMode; }
    int32 getModeIndex() const noexcept { return getModeIndex (get()); }
    int32 getModeIndex (float normalisedValue) const noexcept;
    using BrevoxaChoiceCount::getNumSteps; // the choice count, not the framework's step count
    float getMinValue() const noexcept { return minValue; }
    float getMaxValue() const noexcept { return maxValue; }
    float getDefault() const noexcept { return defaultValue; }
    std::vector<std::string> getModeNames() const { return modeNames; }
    String getUnitLabel() const { return unitLabel; }
    void setUnitLabel (const std::string& unit);

    /** The value text of a normalised value, built from the display description. */
    std::string valueToText (float normalisedValue) const;

private:
    AudioParameterFloatBrevoxa (const String& parameterID, const String& parameterName, float normalisedDefault);
    void finishConstruction (float normalisedDefault);

    int32 displayMode = 0;
    float defaultValue = 0.0f;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    std::vector<std::string> modeNames;
    String unitLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioParameterFloatBrevoxa)
};

/** A duration in seconds as a short text in its largest non-zero unit, such as "4 ms" or "1 hour". */
std::string durationToText (double seconds);

} // namespace juce
