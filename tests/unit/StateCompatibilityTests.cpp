#include "StateTestSupport.h"
#include "engine/TarnwickAudioProcessor.h"

using tarnwick::testing::raw;

#include <gtest/gtest.h>

// tests/fixtures/state-307.bin is the component state that version 307 saved (the plug-in's
// binary XML block followed by the framework's private block with the bypass value). Every later
// build must load it to the same parameter values.
TEST (StateCompatibility, StateSavedByVersion307LoadsToTheSameValues)
{
    const auto fixture = juce::File (TARNWICK_FIXTURES_DIR).getChildFile ("state-307.bin");
    juce::MemoryBlock block;
    ASSERT_TRUE (fixture.loadFileAsData (block)) << fixture.getFullPathName();

    TarnwickAudioProcessor processor;
    processor.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (raw (processor.noiseParam).getValue(), 1.0f);
    EXPECT_EQ (raw (processor.halfSpeedParam).getValue(), 0.0f);
    EXPECT_EQ (raw (processor.quarterSpeedParam).getValue(), 1.0f);
    EXPECT_EQ (raw (processor.blendParam).getValue(), 1.0f);
    EXPECT_EQ (raw (processor.blockSizeParam).getValue(), 0.25f);
    EXPECT_EQ (raw (processor.fadeOffsetParam).getValue(), 0.1235f);

    EXPECT_EQ (processor.settings.at ("plugin"), "Brevoxa Tarnwick");
    EXPECT_EQ (processor.settings.at ("pluginversion"), "307");
    EXPECT_EQ (processor.settings.at ("zoom"), "2");
}
