#include "engine/TarnwickAudioProcessor.h"

#include <gtest/gtest.h>

using juce::AudioChannelSet;

TEST (ProductProcessor, SixParametersInOrder)
{
    struct Expected
    {
        const char* id;
        const char* name;
        float defaultValue;
    };

    const Expected expected[] = {
        { "noise", "Noise & Clicks", 0.0f }, { "speedh", "Half Speed", 0.0f },  { "speedq", "Quarter Speed", 0.0f },
        { "speedblend", "Blend", 0.0f },     { "bloksize", "Block Size", 0.75f }, { "xfade", "Fade Offset", 0.31f },
    };

    TarnwickAudioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 6);

    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (expected[i].id);
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), juce::String (expected[i].id));
        EXPECT_EQ (withId->getVersionHint(), 0);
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

    const std::array<juce::AudioParameterBool*, 4> buttons { processor.noiseParam, processor.halfSpeedParam,
                                                             processor.quarterSpeedParam, processor.blendParam };
    EXPECT_EQ (processor.buttonParams, buttons);
}

TEST (ProductProcessor, FloatParametersDescribeTheirDisplay)
{
    TarnwickAudioProcessor processor;

    const std::vector<std::string> names { "bar", "half", "4th", "8th", "16th" };
    EXPECT_EQ (processor.blockSizeChoices, names);
    EXPECT_EQ (processor.blockSizeParam->getModeNames(), names);
    EXPECT_EQ (processor.blockSizeParam->getDisplayMode(), 10);
    EXPECT_EQ (processor.blockSizeParam->getNumSteps(), 5);
    EXPECT_EQ (processor.blockSizeParam->getModeIndex(), 3);

    EXPECT_EQ (processor.fadeOffsetParam->getDisplayMode(), 13);
    EXPECT_EQ (processor.fadeOffsetParam->getMinValue(), 0.00010001f);
    EXPECT_EQ (processor.fadeOffsetParam->getMaxValue(), 0.20001f);
    EXPECT_EQ (processor.fadeOffsetParam->getUnitLabel(), "s");
}

TEST (ProductProcessor, StereoBusesNamedInputAndOutput)
{
    TarnwickAudioProcessor processor;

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
    struct Case
    {
        AudioChannelSet input, output;
        bool accepted;
        const char* label;
    };

    const Case cases[] = {
        { AudioChannelSet::mono(), AudioChannelSet::mono(), true, "mono to mono" },
        { AudioChannelSet::stereo(), AudioChannelSet::stereo(), true, "stereo to stereo" },
        { AudioChannelSet::mono(), AudioChannelSet::stereo(), false, "mono to stereo" },
        { AudioChannelSet::stereo(), AudioChannelSet::mono(), false, "stereo to mono" },
        { AudioChannelSet::create5point1(), AudioChannelSet::create5point1(), false, "more than two channels" },
        { AudioChannelSet::createLCR(), AudioChannelSet::createLCR(), false, "three channels" },
        { AudioChannelSet::stereo(), AudioChannelSet::disabled(), false, "disabled output" },
        { AudioChannelSet::disabled(), AudioChannelSet::stereo(), false, "disabled input" },
        { AudioChannelSet::disabled(), AudioChannelSet::disabled(), false, "both disabled" },
    };

    TarnwickAudioProcessor processor;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted) << c.label;
    }

    juce::AudioProcessor::BusesLayout missingInput;
    missingInput.outputBuses.add (AudioChannelSet::stereo());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (missingInput));

    juce::AudioProcessor::BusesLayout missingOutput;
    missingOutput.inputBuses.add (AudioChannelSet::stereo());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (missingOutput));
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

    EXPECT_EQ (processor.oversampler2xA->getOversamplingFactor(), 2u);
    EXPECT_EQ (processor.oversampler2xB->getOversamplingFactor(), 2u);
    EXPECT_EQ (processor.oversampler4xA->getOversamplingFactor(), 4u);
    EXPECT_EQ (processor.oversampler4xB->getOversamplingFactor(), 4u);
    EXPECT_EQ (processor.oversamplingFactor, 1);
    EXPECT_EQ (processor.oversampler, nullptr);
}

TEST (ProductProcessor, CreatePluginFilterMakesTheProduct)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    ASSERT_NE (dynamic_cast<TarnwickAudioProcessor*> (processor.get()), nullptr);
}
