#pragma once

#include "../common/HostParameter.h"
#include "../common/StateBlock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <utility>
#include <vector>

namespace tarnwick::testing
{

/** A block holding the element <settings ATTRIBUTES/> after the usual declaration. */
inline juce::MemoryBlock makeSettingsBlock (const std::string& attributes, const std::string& tag = "settings")
{
    return makeStateBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + tag + " " + attributes + "/>");
}

/** The attributes of a saved state block, in document order. */
inline std::vector<std::pair<juce::String, juce::String>> savedAttributes (const juce::MemoryBlock& block)
{
    std::vector<std::pair<juce::String, juce::String>> attributes;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
        for (int i = 0; i < xml->getNumAttributes(); ++i)
            attributes.emplace_back (xml->getAttributeName (i), xml->getAttributeValue (i));

    return attributes;
}

} // namespace tarnwick::testing
