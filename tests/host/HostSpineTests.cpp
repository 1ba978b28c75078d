/*
 * Checks the plug-in as a host sees it through HostedPlugin: the parameter list and its defaults,
 * the bus layout rule, exact passthrough with every switch off, clamping of bad input and
 * framework bypass. Each test makes its own HostedPlugin and asserts isLoaded before anything
 * else, so a failed load stops that test early. Layout changes happen on a released plug-in, which
 * is prepared again before it processes. Output is compared with input by exact float equality,
 * not within a tolerance.
 */
#include "TestHost.h"
#include "../common/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tarnwick::testing::HostedPlugin;
using tarnwick::testing::makeNoise;
using juce::AudioChannelSet;

namespace
{
// The ASSERT_EQs stop at the first mismatch and return from this helper only, reporting channel
// and sample; the calling test goes on afterwards.
void expectEqualBuffers (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels());
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "channel " << ch << " sample " << i;
}

// One input and one output bus, matching the plug-in's single main bus in each direction.
juce::AudioProcessor::BusesLayout layoutOf (AudioChannelSet input, AudioChannelSet output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}
} // namespace

TEST (HostSpine, PublishesSixParametersThenBypass)
{
    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded());

    struct Expected
    {
        const char* name;
        float defaultValue;
    };

    const Expected expected[] = {
        { "Noise & Clicks", 0.0f }, { "Half Speed", 0.0f }, { "Quarter Speed", 0.0f },
        { "Blend", 0.0f },          { "Block Size", 0.75f }, { "Fade Offset", 0.31f },
        { "Bypass", 0.0f },
    };

    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), 7);

    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (params[i]->getName (1024), juce::String (expected[i].name));
        EXPECT_NEAR (params[i]->getDefaultValue(), expected[i].defaultValue, 1.0e-6f);
        // The current value is checked too: a fresh instance holds its defaults.
        EXPECT_NEAR (params[i]->getValue(), expected[i].defaultValue, 1.0e-6f);
    }

    EXPECT_EQ (plugin->getBypassParameter(), params[6]);
}

TEST (HostSpine, StereoBusesAndLayoutRule)
{
    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded());

    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), AudioChannelSet::stereo());

    struct Case
    {
        AudioChannelSet input, output;
        bool accepted;
        const char* label;
    };

    // The rule as tested: input and output must have the same channel set, and mono and stereo are
    // each accepted.
    const Case cases[] = {
        { AudioChannelSet::mono(), AudioChannelSet::stereo(), false, "mono to stereo" },
        { AudioChannelSet::stereo(), AudioChannelSet::mono(), false, "stereo to mono" },
        { AudioChannelSet::mono(), AudioChannelSet::mono(), true, "mono to mono" },
        { AudioChannelSet::stereo(), AudioChannelSet::stereo(), true, "stereo to stereo" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Only accepted cases check the current layout, so no case depends on what an earlier,
        // refused case left behind.
        plugin->releaseResources();
        EXPECT_EQ (plugin->setBusesLayout (layoutOf (c.input, c.output)), c.accepted);

        if (c.accepted)
        {
            EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), c.input);
            EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), c.output);
        }
    }
}

TEST (HostSpine, PassesSignalUnchangedWithEverySwitchOff)
{
    // 24000 samples is a multiple of 1, 64 and 3000 but not of 512: 46 × 512 = 23552, which leaves
    // 448.
    for (int blockSize : { 1, 64, 512, 3000 })
    {
        SCOPED_TRACE (blockSize);
        HostedPlugin plugin (48000.0, blockSize);
        ASSERT_TRUE (plugin.isLoaded());

        const auto input = makeNoise (24000, 1.0f, 42);
        auto output = input;
        plugin.processInBlocks (output, blockSize);
        expectEqualBuffers (output, input);
    }
}

TEST (HostSpine, MonoPassesUnchanged)
{
    HostedPlugin plugin (44100.0, 256);
    ASSERT_TRUE (plugin.isLoaded());
    plugin->releaseResources();
    ASSERT_TRUE (plugin->setBusesLayout (layoutOf (AudioChannelSet::mono(), AudioChannelSet::mono())));
    // Prepared again after the layout change, so the processing below runs with the mono layout.
    plugin.prepare (44100.0, 256);

    const auto input = makeNoise (4096, 1.0f, 42, 1);
    auto output = input;
    plugin.processInBlocks (output, 256);
    expectEqualBuffers (output, input);
}

TEST (HostSpine, HostBlockLongerThanTheOversamplingCapIsProcessedInFull)
{
    // 600000 samples is 12.5 s at 48 kHz, handed over as one host block that must come back whole
    // and unchanged.
    constexpr int length = 600000;
    HostedPlugin plugin (48000.0, length);
    ASSERT_TRUE (plugin.isLoaded());

    const auto input = makeNoise (length, 1.0f, 42);
    auto output = input;
    plugin.process (output);
    expectEqualBuffers (output, input);
}

TEST (HostSpine, BadInputIsClampedOrPassedWithoutCrash)
{
    HostedPlugin plugin (48000.0, 8);
    ASSERT_TRUE (plugin.isLoaded());

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    juce::AudioBuffer<float> block (2, 4);
    const float left[] = { inf, -inf, nan, 25.0f };
    const float right[] = { -inf, inf, nan, -25.0f };

    for (int i = 0; i < 4; ++i)
    {
        block.setSample (0, i, left[i]);
        block.setSample (1, i, right[i]);
    }

    plugin.process (block);

    // Positive infinity, negative infinity on the right channel and ±25 all come out at ±20, while
    // NaN passes through as NaN.
    EXPECT_EQ (block.getSample (0, 0), 20.0f);
    EXPECT_EQ (block.getSample (1, 0), -20.0f);
    EXPECT_EQ (block.getSample (0, 1), -30.0f);
    EXPECT_EQ (block.getSample (1, 1), 20.0f);
    EXPECT_TRUE (std::isnan (block.getSample (0, 2)));
    EXPECT_TRUE (std::isnan (block.getSample (1, 2)));
    EXPECT_EQ (block.getSample (0, 3), 20.0f);
    EXPECT_EQ (block.getSample (1, 3), -20.0f);

    // A zero-length block has no expectation: reaching the next step without a crash is the check.
    juce::AudioBuffer<float> empty (2, 0);
    plugin.process (empty);

    juce::AudioBuffer<float> single (2, 1);
    single.setSample (0, 0, 0.5f);
    single.setSample (1, 0, -0.5f);
    // A single in-range sample right after the NaN block comes out exactly as it went in, so the
    // earlier bad input leaves nothing behind in later output.
    plugin.process (single);
    EXPECT_EQ (single.getSample (0, 0), 0.5f);
    EXPECT_EQ (single.getSample (1, 0), -0.5f);
}

TEST (HostSpine, FrameworkBypassLeavesTheInputInPlace)
{
    HostedPlugin plugin (48000.0, 64);
    ASSERT_TRUE (plugin.isLoaded());
    plugin.setParameter ("Bypass", 1.0f);

    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    block.setSample (0, 10, 25.0f); // would be clamped to 20 by the plug-in's own processing
    plugin.process (block);

    // Sample 10 keeps its 25, so with "Bypass" on the plug-in's own clamping did not touch the
    // block.
    EXPECT_EQ (block.getSample (0, 10), 25.0f);
}
