#include "base/AudioProcessorBrevoxa.h"
#include "base/PlatformInfo.h"
#include "base/StateDocument.h"
#include "base/StateTextGuard.h"

#include <cmath>
#include <set>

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
    setSetting ("plugin", JucePlugin_Name);
    setSetting ("pluginversion", String (pluginVersionNumber));
    setSetting ("date_modified", brevoxa::currentUtcTimeText());
    setSetting ("daw", brevoxa::valueWrittenWithin (brevoxa::shortenHostPath (brevoxa::hostExecutablePath()), brevoxa::maxSaveTimeValueTextBytes));
    setSetting ("samplerate", brevoxa::sampleRateText (getSampleRate()));
    setSetting ("username", brevoxa::valueWrittenWithin (brevoxa::currentUserLoginName(), brevoxa::maxSaveTimeValueTextBytes));

    // The attributes in the order of their first setting: the parameters, then the entries of the
    // map. An ID that two parameters share keeps its first place and takes the later value.
    std::vector<std::pair<String, String>> attributes;
    std::map<String, size_t> parameterAttributes;

    for (auto* parameter : getParameters())
    {
        if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
        {
            String text (brevoxa::formatStateValue ((double) parameter->getValue()));
            const auto [found, isNew] = parameterAttributes.emplace (withId->paramID, attributes.size());

            if (isNew)
                attributes.emplace_back (withId->paramID, std::move (text));
            else
                attributes[found->second].second = std::move (text);

            settings.erase (withId->paramID);
        }
    }

    // No key of the map is a parameter's ID any more.
    for (const auto& [key, value] : settings)
        attributes.emplace_back (key, value);

    brevoxa::writeStateBlock ("settings", attributes, destData);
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

/** True when the attribute may enter the settings map: a name and a value that are not empty, a
    name that the parser reads back in every locale, and a value of at most maxSettingValueBytes
    bytes of well-formed UTF-8. The value is judged by all the bytes it holds: a character
    reference beyond U+10FFFF or to a surrogate leaves bytes that are not well-formed UTF-8
    ("&#x80000000;" leaves F0 80 80 80, which the framework's text classes read as the end of the
    text), and the writer would cut them short or change them. */
bool mayEnterTheMap (const String& name, const String& value)
{
    const auto valueBytes = brevoxa::bytesOf (value);

    return ! valueBytes.empty()
           && valueBytes.size() <= brevoxa::maxSettingValueBytes
           && brevoxa::isPortableXmlName (brevoxa::bytesOf (name))
           && brevoxa::isValidUtf8 (valueBytes);
}

/** The entries that every save sets itself. */
const char* const saveTimeKeys[] = { "plugin", "pluginversion", "date_modified", "daw", "samplerate", "username" };
} // namespace

void AudioProcessorBrevoxa::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto element = readStateElement (data, sizeInBytes);
        element != nullptr && brevoxa::equalsIgnoringAsciiCase (brevoxa::bytesOf (element->getTagName()), "settings"))
    {
        // The attributes in document order. Each is taken from the front of the element, which is
        // discarded afterwards, so that reaching it takes constant time however many there are.
        std::vector<std::pair<String, String>> attributes;

        for (auto remaining = element->getNumAttributes(); --remaining >= 0;)
        {
            attributes.emplace_back (element->getAttributeName (0), element->getAttributeValue (0));
            element->removeAttribute (attributes.back().first);
        }

        // The names that the next save writes itself.
        std::set<String> ownNames (std::begin (saveTimeKeys), std::end (saveTimeKeys));

        for (auto* parameter : getParameters())
        {
            auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter);

            if (withId == nullptr)
                continue;

            ownNames.insert (withId->paramID);
            auto value = (double) parameter->getValue();

            for (const auto& [name, text] : attributes)
            {
                if (name == withId->paramID)
                {
                    value = brevoxa::readStateValue (brevoxa::bytesOf (text));
                    break;
                }
            }

            // fmax turns a NaN into 0; an infinity ends at 0 or 1.
            const auto limited = std::fmin (std::fmax ((double) (float) value, 0.0), 1.0);
            parameter->setValue ((float) limited);
        }

        // In document order, a later value replacing an earlier one of the same name. The other
        // names are carried over into every later save: at most maxCarriedSettings of them, within
        // maxCarriedSettingsTextBytes as the writer writes them; an attribute past either limit is
        // left out (one whose name is already in the map keeps the earlier value).
        settings.clear();
        std::map<String, size_t> carriedTextBytes;
        size_t totalCarriedTextBytes = 0;
        brevoxa::StateAttributeWriter writer;

        for (const auto& [name, text] : attributes)
        {
            if (! mayEnterTheMap (name, text))
                continue;

            if (ownNames.count (name) == 0)
            {
                const auto found = carriedTextBytes.find (name);

                if (found == carriedTextBytes.end() && carriedTextBytes.size() >= brevoxa::maxCarriedSettings)
                    continue;

                const auto earlierBytes = found != carriedTextBytes.end() ? found->second : 0;
                const auto bytes = writer.text (name, text).size();

                if (totalCarriedTextBytes - earlierBytes + bytes > brevoxa::maxCarriedSettingsTextBytes)
                    continue;

                totalCarriedTextBytes = totalCarriedTextBytes - earlierBytes + bytes;
                carriedTextBytes[name] = bytes;
            }

            setSetting (name, text);
        }
    }

    // The parsed element, the attributes' copies and the names the map no longer holds are gone.
    brevoxa::releaseUnheldNames();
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
