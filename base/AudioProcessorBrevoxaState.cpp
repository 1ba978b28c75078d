#include "base/AudioProcessorBrevoxa.h"
#include "base/PlatformInfo.h"
#include "base/StateTextGuard.h"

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

void AudioProcessorBrevoxa::setSetting (String key, String value)
{
    settings[key] = std::move (value);
}

void AudioProcessorBrevoxa::getStateInformation (MemoryBlock& destData)
{
    XmlElement element ("settings");

    setSetting ("plugin", JucePlugin_Name);
    setSetting ("pluginversion", String (pluginVersionNumber));
    setSetting ("date_modified", brevoxa::currentUtcTimeText());
    setSetting ("daw", brevoxa::shortenHostPath (brevoxa::hostExecutablePath()));
    setSetting ("samplerate", String ((int64) getSampleRate()));
    setSetting ("username", brevoxa::currentUserLoginName());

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
/** The state element of a block, read as the framework reads its binary XML state (magic, a
    positive length, at most that many bytes of text), with the text parsed once and only when it
    is well shaped (see brevoxa::parseStateText). */
std::unique_ptr<XmlElement> readStateElement (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || ByteOrder::littleEndianInt (data) != 0x21324356)
        return {};

    const auto length = (int) ByteOrder::littleEndianInt (addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    return brevoxa::parseStateText ({ static_cast<const char*> (data) + 8, (size_t) jmin (sizeInBytes - 8, length) });
}

/** True when the writer can write the attribute back so that it loads again as it is: a name the
    framework accepts as an XML name, and both texts well-formed UTF-8. */
bool canBeWrittenBack (const String& name, const String& value)
{
    return XmlElement::isValidXmlName (name)
           && brevoxa::isValidUtf8 ({ name.toRawUTF8(), name.getNumBytesAsUTF8() })
           && brevoxa::isValidUtf8 ({ value.toRawUTF8(), value.getNumBytesAsUTF8() });
}
} // namespace

void AudioProcessorBrevoxa::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto element = readStateElement (data, sizeInBytes); element != nullptr && element->hasTagName ("settings"))
    {
        // The attributes in document order. Each is taken from the front of the element, which is
        // discarded afterwards, so that reaching it takes constant time however many there are.
        std::vector<std::pair<String, String>> attributes;

        for (auto remaining = element->getNumAttributes(); --remaining >= 0;)
        {
            attributes.emplace_back (element->getAttributeName (0), element->getAttributeValue (0));
            element->removeAttribute (attributes.back().first);
        }

        for (auto* parameter : getParameters())
        {
            auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter);

            if (withId == nullptr)
                continue;

            auto value = (double) parameter->getValue();

            for (const auto& [name, text] : attributes)
            {
                if (name == withId->paramID)
                {
                    value = text.getDoubleValue();
                    break;
                }
            }

            // fmax turns a NaN into 0; an infinity ends at 0 or 1.
            const auto limited = std::fmin (std::fmax ((double) (float) value, 0.0), 1.0);
            parameter->setValue ((float) limited);
        }

        settings.clear();

        for (const auto& [name, text] : attributes)
            if (name.isNotEmpty() && text.isNotEmpty() && canBeWrittenBack (name, text))
                setSetting (name, text);
    }

    updatePending.store (true, std::memory_order_relaxed);
}

} // namespace juce

namespace brevoxa
{

juce::String shortenHostPath (const juce::String& hostPath)
{
    const auto parts = juce::splitString (hostPath.replace ("\\", "/").toStdString());
    const auto k = (int) parts.size();
    const auto start = juce::jmax (1, juce::jmin (k / 2, k - 1));

    std::string joined;

    for (auto i = start; i < k; ++i)
    {
        if (i > start)
            joined += '/';

        joined += parts[(size_t) i];
    }

    return juce::String::fromUTF8 (joined.c_str(), (int) joined.size());
}

} // namespace brevoxa
