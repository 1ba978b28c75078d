/*
 * Checks the fixed face the processor shows a host: six parameters in a set order with their ids,
 * names and defaults, the display data of the two float parameters, one stereo bus each way, which
 * bus layouts the processor accepts, its fixed answers on name, MIDI, tail and programs, and the
 * four oversamplers it owns. Each test builds its own fresh processor, so no state passes between
 * tests and nothing depends on the order they run in.
 */
#include "engine/TarnwickAudioProcessor.h"

#include <gtest/gtest.h>

#include <vector>

using juce::AudioChannelSet;

// The order is checked twice, against the table and against the processor's named pointers, so
// reordering the parameters fails both checks.
TEST (ProductProcessor, SixParametersInOrder)
{
    struct Expected
    {
        const char* id;
        const char* name;
        // Compared exactly with both getValue and getDefaultValue, so a fresh processor must hold
        // every parameter at its default; these are the normalised values the framework reports.
        float defaultValue;
    };

    const Expected expected[] = {
        { "noise", "Noise & Clicks", 0.0f }, { "speedh", "Half Speed", 0.0f },  { "speedq", "Quarter Speed", 0.0f },
        { "speedblend", "Blend", 0.0f },     { "bloksize", "Block Size", 0.75f }, { "xfade", "Fade Offset", 0.31f },
    };

    TarnwickAudioProcessor processor;
    const auto& params = processor.getParameters();
    // ASSERT rather than EXPECT, because the loop below indexes params[0] to params[5] and would
    // read past the end of a shorter array.
    ASSERT_EQ (params.size(), 6);

    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (expected[i].id);
        // The cast gives null for a parameter made without an id; the ASSERT stops the test before
        // withId is dereferenced.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), juce::String (expected[i].id));
        EXPECT_EQ (withId->getVersionHint(), 0);
        // A limit of 100 characters is longer than every expected name, so each comes back whole.
        EXPECT_EQ (params[i]->getName (100), juce::String (expected[i].name));
        EXPECT_EQ (params[i]->getValue(), expected[i].defaultValue);
        EXPECT_EQ (params[i]->getDefaultValue(), expected[i].defaultValue);
    }

    EXPECT_EQ (params[0], processor.noiseParam);
    EXPECT_EQ (params[1], processor.halfSpeedParam);
    EXPECT_EQ (params[2], processor.quarterSpeedParam);
    EXPECT_EQ (params[3], processor.blendParam);
    EXPECT_EQ (params[4], processor.blockSizeParam);
    EXPECT_EQ (params[5], processor.fadeOffsetParam);

    // std::array compares element by element, so buttonParams must hold exactly the four bool
    // parameters in parameter order; swapping two entries fails.
    const std::array<juce::AudioParameterBool*, 4> buttons { processor.noiseParam, processor.halfSpeedParam,
                                                             processor.quarterSpeedParam, processor.blendParam };
    EXPECT_EQ (processor.buttonParams, buttons);
}

TEST (ProductProcessor, FloatParametersDescribeTheirDisplay)
{
    TarnwickAudioProcessor processor;

    // The choice list and the parameter's mode names must be the same five labels in the same
    // order; the expected step count of 5 equals the number of labels.
    const std::vector<std::string> names { "bar", "half", "4th", "8th", "16th" };
    EXPECT_EQ (processor.blockSizeChoices, names);
    EXPECT_EQ (processor.blockSizeParam->getModeNames(), names);
    EXPECT_EQ (processor.blockSizeParam->getDisplayMode(), 10);
    EXPECT_EQ (processor.blockSizeParam->getNumSteps(), 5);
    EXPECT_EQ (processor.blockSizeParam->getModeIndex(), 3);

    EXPECT_EQ (processor.fadeOffsetParam->getDisplayMode(), 13);
    // Float limits are compared with exact equality, so these literals must match the ones given
    // at construction bit for bit.
    EXPECT_EQ (processor.fadeOffsetParam->getMinValue(), 0.00010001f);
    EXPECT_EQ (processor.fadeOffsetParam->getMaxValue(), 0.20001f);
    EXPECT_EQ (processor.fadeOffsetParam->getUnitLabel(), "s");
}

TEST (ProductProcessor, StereoBusesNamedInputAndOutput)
{
    TarnwickAudioProcessor processor;

    // ASSERT, because getBus (..., 0) is dereferenced below and would be null without a bus.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
}

TEST (ProductProcessor, LayoutRule)
{
    using Sets = std::vector<AudioChannelSet>;

    struct Case
    {
        Sets inputs, outputs;
        bool accepted;
        const char* label;
    };

    const auto mono = AudioChannelSet::mono();
    const auto stereo = AudioChannelSet::stereo();
    const auto off = AudioChannelSet::disabled();

    // Only mono to mono and stereo to stereo main buses pass. Extra buses after the main pair are
    // ignored, and two discrete channels do not count as stereo. For example, inputs { mono,
    // stereo } with outputs { stereo, mono } give a mono main input and a stereo main output, so
    // the layout fails just as "mono to stereo" does.
    const Case cases[] = {
        { { mono }, { mono }, true, "mono to mono" },
        { { stereo }, { stereo }, true, "stereo to stereo" },
        { { mono }, { stereo }, false, "mono to stereo" },
        { { stereo }, { mono }, false, "stereo to mono" },
        { { AudioChannelSet::create5point1() }, { AudioChannelSet::create5point1() }, false, "more than two channels" },
        { { AudioChannelSet::createLCR() }, { AudioChannelSet::createLCR() }, false, "three channels" },
        { { AudioChannelSet::discreteChannels (2) }, { AudioChannelSet::discreteChannels (2) }, false, "two discrete channels are not stereo" },
        { { stereo }, { off }, false, "disabled output" },
        { { off }, { stereo }, false, "disabled input" },
        { { off }, { off }, false, "both disabled" },
        { {}, { stereo }, false, "missing input" },
        { {}, { mono }, false, "missing input, mono output" },
        { { stereo }, {}, false, "missing output" },
        { {}, {}, false, "no buses at all" },
        { { stereo, AudioChannelSet::create5point1() }, { stereo }, true, "only the main buses are looked at (input)" },
        { { mono }, { mono, AudioChannelSet::createLCR() }, true, "only the main buses are looked at (output)" },
        { { mono, stereo }, { stereo, mono }, false, "a second bus does not rescue the main ones" },
    };

    TarnwickAudioProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // A new BusesLayout has no buses, so an empty Sets leaves that side with none, which gives
        // the "missing" cases.
        juce::AudioProcessor::BusesLayout layout;

        for (const auto& set : c.inputs)
            layout.inputBuses.add (set);

        for (const auto& set : c.outputs)
            layout.outputBuses.add (set);

        // The product's own rule, which the framework consults once the bus counts match.
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted);

        // Only with one bus on each side do the counts match the processor's single input and
        // output, so only then does the framework's check come down to the processor's rule and
        // have to agree with it.
        if (c.inputs.size() == 1 && c.outputs.size() == 1)
        {
            EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted) << "as the framework asks it";
        }
    }
}

TEST (ProductProcessor, FixedAnswers)
{
    TarnwickAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Brevoxa Tarnwick");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_EQ (processor.getNumPrograms(), 1);

    // The one program is fixed: whether the index is in range, past the end or negative, selecting
    // leaves the current program at 0, renaming changes nothing, and every name reads as empty.
    for (int index : { 0, 1, 7, -1 })
    {
        processor.setCurrentProgram (index);
        processor.changeProgramName (index, "Renamed");
        EXPECT_EQ (processor.getCurrentProgram(), 0) << index;
        EXPECT_TRUE (processor.getProgramName (index).isEmpty()) << index;
    }
}

TEST (ProductProcessor, OwnsFourEngineOversamplers)
{
    TarnwickAudioProcessor processor;

    // Two 2x and two 4x oversamplers, an A and a B of each; a fresh processor reports a factor of
    // 1 and has none of them selected.
    EXPECT_EQ (processor.oversampler2xA->getOversamplingFactor(), 2u);
    EXPECT_EQ (processor.oversampler2xB->getOversamplingFactor(), 2u);
    EXPECT_EQ (processor.oversampler4xA->getOversamplingFactor(), 4u);
    EXPECT_EQ (processor.oversampler4xB->getOversamplingFactor(), 4u);
    EXPECT_EQ (processor.oversamplingFactor, 1);
    EXPECT_EQ (processor.oversampler, nullptr);
}

TEST (ProductProcessor, CreatePluginFilterMakesTheProduct)
{
    // The test owns the plugin's factory result through unique_ptr and checks only its dynamic
    // type.
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    ASSERT_NE (dynamic_cast<TarnwickAudioProcessor*> (processor.get()), nullptr);
}
