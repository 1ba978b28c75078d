/*
 * Tests the program list that the base processor keeps for products that do not override the
 * program calls, using a test product with two float parameters that counts state loads and can
 * run one sample through processBlock. The list is built on first use by calls such as
 * getNumPrograms or changeProgramName, but not by getCurrentProgram, and it starts with a single
 * "Default" entry whose text is empty. Each entry pairs a name with attribute text. Selecting a
 * program turns that text into an element, loads it through setStateInformation and sets
 * updatePending. While updatePending is set, a selection only stores its index, and processBlock
 * clears the flag.
 */
#include "base/AudioProcessorBrevoxa.h"
#include "../common/TestProduct.h"

#include <gtest/gtest.h>

namespace
{
/** A product that keeps the base's five program operations. */
struct ProgramProduct : tarnwick::testing::TestProduct
{
    // Only a stereo output bus, which the two-channel buffer in processOneSample matches.
    ProgramProduct() : TestProduct (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        // Both parameters default to 0.5, so a value still at 0.5 after a selection shows that the
        // program did not name that parameter.
        addParameter (gain = new juce::AudioParameterFloat (juce::ParameterID { "gain", 0 }, "Gain", 0.0f, 1.0f, 0.5f));
        addParameter (mix = new juce::AudioParameterFloat (juce::ParameterID { "mix", 0 }, "Mix", 0.0f, 1.0f, 0.5f));
    }


    void setStateInformation (const void* data, int size) override
    {
        // Counts each state load before passing it on, so tests can tell whether a selection
        // actually applied a program.
        ++loads;
        AudioProcessorBrevoxa::setStateInformation (data, size);
    }

    /** What the audio thread does at its next sample: reads and clears the pending update. */
    void processOneSample()
    {
        juce::AudioBuffer<float> buffer (2, 1);
        buffer.clear();
        juce::MidiBuffer midi;
        processBlock (buffer, midi);
    }

    juce::AudioProcessorParameter* gain = nullptr;
    juce::AudioProcessorParameter* mix = nullptr;
    int loads = 0;
};

/** Two programs beside "Default", no update pending. */
void addTwoPrograms (ProgramProduct& p)
{
    // ensureProgramList creates the "Default" entry first, so programs[0] exists before its text
    // is set. Entry 1 names only gain, plus a tag that is not a parameter. Clearing updatePending
    // lets the first selection apply at once.
    p.ensureProgramList();
    p.programs[0].second = "gain=\"0.1\" mix=\"0.2\" tag=\"zero\"";
    p.programs.emplace_back ("Loud", "gain=\"0.9\" tag=\"one\"");
    p.updatePending.store (false);
}
} // namespace

TEST (ProgramList, NewProcessorHasOnlyDefault)
{
    ProgramProduct p;
    EXPECT_TRUE (p.programs.empty());
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_TRUE (p.programs.empty()) << "asking for the current program does not build the list";

    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "Default");
    ASSERT_EQ (p.programs.size(), 1u);
    EXPECT_EQ (p.programs[0].second, "");

    // Renaming is ignored: the only program keeps the name "Default".
    p.changeProgramName (0, "Renamed");
    EXPECT_EQ (p.getProgramName (0), "Default");

    ProgramProduct q;
    q.changeProgramName (0, "Renamed");
    EXPECT_EQ (q.programs.size(), 1u) << "changeProgramName builds the list too";
    EXPECT_EQ (q.getProgramName (0), "Default");
}

TEST (ProgramList, SelectingTheOnlyProgramAppliesNothing)
{
    ProgramProduct p;
    p.gain->setValue (0.3f);
    p.settings = { { "k", "v" } };
    p.updatePending.store (false);

    // Index 0 is already the current program, so nothing loads and lastAppliedProgram stays at -1.
    p.setCurrentProgram (0);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.loads, 0);
    EXPECT_FLOAT_EQ (p.gain->getValue(), 0.3f);
    EXPECT_EQ (p.settings.size(), 1u);
    EXPECT_FALSE (p.updatePending.load());
    EXPECT_EQ (p.lastAppliedProgram, -1);
}

TEST (ProgramList, SelectionAppliesOnceAndWaitsForTheAudioThread)
{
    ProgramProduct p;
    addTwoPrograms (p);

    // Worked case: program 1's text sets gain to 0.9 and leaves mix at 0.5, and settings ends up
    // holding exactly the element's attributes, gain and tag, because the earlier map is replaced
    // rather than merged.
    p.setCurrentProgram (1);
    EXPECT_EQ (p.loads, 1);
    EXPECT_EQ (p.getCurrentProgram(), 1);
    EXPECT_EQ (p.lastAppliedProgram, 1);
    EXPECT_FLOAT_EQ (p.gain->getValue(), 0.9f);
    EXPECT_FLOAT_EQ (p.mix->getValue(), 0.5f) << "a parameter the program does not name stays";
    EXPECT_EQ (p.settings, (std::map<juce::String, juce::String> { { "gain", "0.9" }, { "tag", "one" } }));
    EXPECT_TRUE (p.updatePending.load());

    // The same program again: nothing, even once the update has been taken.
    p.processOneSample();
    // Program 1 is already the last one applied, so the selection is skipped even with no update
    // pending.
    p.setCurrentProgram (1);
    EXPECT_EQ (p.loads, 1);

    // Another program while an update is pending: the index is stored, nothing applied.
    p.updatePending.store (true);
    p.setCurrentProgram (0);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.loads, 1);
    EXPECT_FLOAT_EQ (p.gain->getValue(), 0.9f);

    // Once the audio thread has processed a sample, the selection applies program 0.
    p.processOneSample();
    EXPECT_FALSE (p.updatePending.load());
    p.setCurrentProgram (0);
    EXPECT_EQ (p.loads, 2);
    EXPECT_FLOAT_EQ (p.gain->getValue(), 0.1f);
    EXPECT_FLOAT_EQ (p.mix->getValue(), 0.2f);
    EXPECT_EQ (p.settings.at ("tag"), "zero");
}

TEST (ProgramList, ProgramWithEmptyTextLoadsAnEmptyElement)
{
    ProgramProduct p;
    addTwoPrograms (p);
    // An empty text still loads once, as an element with no attributes: gain keeps 0.7 and
    // settings empties.
    p.programs[0].second = "";
    p.gain->setValue (0.7f);
    p.settings = { { "k", "v" } };

    p.setCurrentProgram (0);
    EXPECT_EQ (p.loads, 1);
    EXPECT_FLOAT_EQ (p.gain->getValue(), 0.7f);
    EXPECT_TRUE (p.settings.empty()) << "an element without attributes empties the map";
}

TEST (ProgramList, ProgramTextThatDoesNotParseAppliesNothing)
{
    // The last text is one on which the framework's XML parser never returns.
    const std::string hang = "gain=\"&\xbb\xab\"";

    // Each text fails to parse. The selection is still recorded, with both current and last
    // applied at 1, but no state loads, no parameter moves and no update is flagged.
    for (const auto& text : { juce::String ("gain=\"0.9"), juce::String ("<<<"), juce::String ("gain=\"0.9\"><x>&#x"),
                              juce::String::fromUTF8 (hang.data(), (int) hang.size()) })
    {
        ProgramProduct p;
        addTwoPrograms (p);
        p.programs[1].second = text;

        p.setCurrentProgram (1);
        EXPECT_EQ (p.getCurrentProgram(), 1) << text;
        EXPECT_EQ (p.lastAppliedProgram, 1) << text;
        EXPECT_EQ (p.loads, 0) << text;
        EXPECT_FLOAT_EQ (p.gain->getValue(), 0.5f) << text;
        EXPECT_FALSE (p.updatePending.load()) << text;
    }
}

TEST (ProgramList, OverriddenProgramCountCounts)
{
    struct SingleProgramProduct : ProgramProduct
    {
        // With the count overridden to 1, index 1 is out of range even though the list holds two
        // entries, so nothing loads; the index is still reported as the current program.
        int getNumPrograms() override { return 1; }
    };

    SingleProgramProduct p;
    addTwoPrograms (p);
    p.setCurrentProgram (1);
    EXPECT_EQ (p.getCurrentProgram(), 1);
    EXPECT_EQ (p.loads, 0);
}
