#include "base/AudioParameterFloatBrevoxa.h"

namespace juce
{

std::string AudioParameterFloatBrevoxa::valueToText (float normalisedValue) const
{
    if (displayMode == choiceMode)
    {
        if (modeNames.empty())
            return "Modes not set!";

        const auto index = getModeIndex (normalisedValue);
        return index >= 0 && index < (int32) modeNames.size() ? modeNames[(size_t) index] : std::string();
    }

    return String (normalisedValue, 2).toStdString();
}

std::string durationToText (double seconds)
{
    return String (seconds).toStdString();
}

} // namespace juce
