#include "base/AudioProcessorBrevoxa.h"
#include "base/PlatformInfo.h"
#include "base/XmlParseGuard.h"

#include <cmath>
#include <cstdio>

namespace juce
{

std::vector<std::string> splitString (const std::string& text)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;

    for (;;)
    {
        const auto slash = text.find ('/', start);

        if (slash == std::string::npos)
            break;

        parts.push_back (text.substr (start, slash - start));
        start = slash + 1;
    }

    if (start < text.size())
        parts.push_back (text.substr (start));

    return parts;
}

String shortenHostPath (const String& hostPath)
{
    const auto parts = splitString (hostPath.replace ("\\", "/").toStdString());
    const auto k = (int) parts.size();
    const auto start = jmax (1, jmin (k / 2, k - 1));

    std::string joined;

    for (auto i = start; i < k; ++i)
    {
        if (i > start)
            joined += '/';

        joined += parts[(size_t) i];
    }

    return String::fromUTF8 (joined.c_str(), (int) joined.size());
}

void AudioProcessorBrevoxa::setSetting (String key, String value)
{
    settings[key] = std::move (value);
}

void AudioProcessorBrevoxa::getStateInformation (MemoryBlock& destData)
{
    XmlElement element ("settings");

    setSetting ("plugin", JucePlugin_Name);
    setSetting ("pluginversion", String (pluginVersionNumber));
    setSetting ("date_modified", currentUtcTimeText());
    setSetting ("daw", shortenHostPath (hostExecutablePath()));
    setSetting ("samplerate", String ((int64) getSampleRate()));
    setSetting ("username", currentUserLoginName());

    for (auto* parameter : getParameters())
    {
        if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
        {
            char text[32] = {};
            std::snprintf (text, sizeof (text), "%.4f", (double) parameter->getValue());
            element.setAttribute (withId->paramID, String (text));
            settings.erase (withId->paramID);
        }
    }

    for (const auto& [key, value] : settings)
        element.setAttribute (key, value);

    copyXmlToBinary (element, destData);
}

namespace
{
/** The state element of a block, read as the framework reads its binary XML state, but only when
    the framework's parser can read the text safely (see isXmlTextSafeToParse). */
std::unique_ptr<XmlElement> readStateElement (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || ByteOrder::littleEndianInt (data) != 0x21324356)
        return {};

    const auto length = (int) ByteOrder::littleEndianInt (addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    const auto text = String::fromUTF8 (static_cast<const char*> (data) + 8, jmin (sizeInBytes - 8, length));

    if (! isXmlTextSafeToParse (text))
        return {};

    return AudioProcessor::getXmlFromBinary (data, sizeInBytes);
}
} // namespace

void AudioProcessorBrevoxa::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto element = readStateElement (data, sizeInBytes); element != nullptr && element->hasTagName ("settings"))
    {
        const auto numAttributes = element->getNumAttributes();

        for (auto* parameter : getParameters())
        {
            auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter);

            if (withId == nullptr)
                continue;

            auto value = (double) parameter->getValue();

            for (int i = 0; i < numAttributes; ++i)
            {
                if (element->getAttributeName (i) == withId->paramID)
                {
                    value = element->getAttributeValue (i).getDoubleValue();
                    break;
                }
            }

            // fmax turns a NaN into 0; an infinity ends at 0 or 1.
            const auto limited = std::fmin (std::fmax ((double) (float) value, 0.0), 1.0);
            parameter->setValue ((float) limited);
        }

        settings.clear();

        for (int i = 0; i < numAttributes; ++i)
        {
            const auto name = element->getAttributeName (i);
            const auto text = element->getAttributeValue (i);

            if (name.isNotEmpty() && text.isNotEmpty())
                setSetting (name, text);
        }
    }

    updatePending.store (true, std::memory_order_relaxed);
}

} // namespace juce
