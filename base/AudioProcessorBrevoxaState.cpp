#include "base/AudioProcessorBrevoxa.h"

namespace juce
{

void AudioProcessorBrevoxa::setSetting (String key, String value)
{
    settings[key] = std::move (value);
}

void AudioProcessorBrevoxa::getStateInformation (MemoryBlock& destData)
{
    XmlElement element ("settings");

    for (auto* p : getParameters())
        if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (p))
            element.setAttribute (withId->paramID, String::formatted ("%.4f", (double) p->getValue()));

    copyXmlToBinary (element, destData);
}

void AudioProcessorBrevoxa::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
    {
        if (xml->hasTagName ("settings"))
        {
            for (auto* p : getParameters())
                if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (p))
                    if (xml->hasAttribute (withId->paramID))
                        p->setValue ((float) jlimit (0.0, 1.0, xml->getDoubleAttribute (withId->paramID)));
        }
    }

    updatePending.store (true, std::memory_order_relaxed);
}

} // namespace juce
