#pragma once

#include "../common/HostParameter.h"
#include "../common/StateBlock.h"
#include "base/StateTextGuard.h"

#include <gtest/gtest.h>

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

/** Saves the processor and loads the save into a new processor of the same type: the save is a
    text that the state text check passes, and the new processor holds the same parameter values
    and every non-empty entry of the saved map, byte for byte, besides the parameters' IDs. */
template <typename Processor>
void expectSaveLoadsAgain (Processor& processor, const std::string& label)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 9u) << label;
    EXPECT_TRUE (brevoxa::isStateTextWellShaped ({ static_cast<const char*> (saved.getData()) + 8, saved.getSize() - 9 })) << label;

    Processor reloaded;
    reloaded.setStateInformation (saved.getData(), (int) saved.getSize());

    for (int i = 0; i < processor.getParameters().size(); ++i)
        EXPECT_EQ (reloaded.getParameters()[i]->getValue(), processor.getParameters()[i]->getValue()) << label << ": parameter " << i;

    size_t written = 0;

    for (const auto& [key, value] : processor.settings)
    {
        if (value.isEmpty())
            continue;

        ++written;
        const auto found = reloaded.settings.find (key);
        ASSERT_NE (found, reloaded.settings.end()) << label << ": " << key;
        EXPECT_EQ (found->second.toStdString(), value.toStdString()) << label << ": " << key;
    }

    EXPECT_EQ (reloaded.settings.size(), written + (size_t) processor.getParameters().size()) << label;
}

} // namespace tarnwick::testing
