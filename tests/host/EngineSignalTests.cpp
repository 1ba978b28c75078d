#include "EngineTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

using namespace tarnwick::testing;

namespace
{
constexpr double rate = 48000.0;
constexpr int hostBlock = 512;
constexpr int blockLength = 12000; // 8th at 120 bpm, 48 kHz

/** The start of stream A's first block after preparing at position 0 with the default offset. */
int firstStart()
{
    return firstBlockStart (0.0, 120.0, 0.5, fadeOffsetSeconds (0.31), rate);
}

struct Switches
{
    bool noise = false, half = false, quarter = false, blend = false;
};

void setSwitches (HostedPlugin& plugin, Switches s)
{
    plugin.setParameter ("Noise & Clicks", s.noise ? 1.0f : 0.0f);
    plugin.setParameter ("Half Speed", s.half ? 1.0f : 0.0f);
    plugin.setParameter ("Quarter Speed", s.quarter ? 1.0f : 0.0f);
    plugin.setParameter ("Blend", s.blend ? 1.0f : 0.0f);
}

/** Loads the plug-in at 48 kHz, 120 bpm, 4/4, "8th", position 0, stopped, with the switches set. */
std::unique_ptr<HostedPlugin> load (Switches s, int block = hostBlock)
{
    auto plugin = std::make_unique<HostedPlugin> (rate, block);

    if (plugin->isLoaded())
    {
        setSwitches (*plugin, s);
        deliverParametersAndPrepare (*plugin, rate, block);
    }

    return plugin;
}

float noiseFormula (float x, float previous)
{
    const auto diff = juce::jlimit (-1.5708f, 1.5708f, (x - previous) * 25.0f);
    return std::sin (diff) * 0.5f;
}
} // namespace

TEST (EngineSignal, NoiseAndClicksFollowsItsFormula)
{
    auto plugin = load ({ true });
    ASSERT_TRUE (plugin->isLoaded());

    auto signal = makeNoise (20000, 0.08f, 3);
    const auto input = signal;
    plugin->processInBlocks (signal, hostBlock);

    int saturated = 0;

    for (int ch = 0; ch < 2; ++ch)
    {
        float previous = 0.0f;

        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const auto x = input.getSample (ch, i);
            const auto expected = noiseFormula (x, previous);
            previous = x;
            ASSERT_NEAR (signal.getSample (ch, i), expected, 1.0e-7f) << "channel " << ch << " sample " << i;
            saturated += std::abs (expected) == 0.5f ? 1 : 0;
        }
    }

    EXPECT_GT (saturated, 1000); // the signal exercises the saturation as well

    // A difference of 0.0629 saturates, one of 0.0628 stays below the limit.
    const float stepInput[] = { 0.0f, 0.0629f, 0.0f, 0.0628f };
    auto steps = makeSignal (4, [&] (int i) { return stepInput[i]; });
    auto stepPlugin = load ({ true });
    stepPlugin->process (steps);
    EXPECT_EQ (steps.getSample (0, 1), 0.5f);
    EXPECT_EQ (steps.getSample (0, 2), -0.5f);
    EXPECT_LT (steps.getSample (0, 3), 0.5f);
    EXPECT_GT (steps.getSample (0, 3), 0.4999f);
}

TEST (EngineSignal, SlowedSinePlaysAtHalfOrQuarterFrequencyOneBlockLate)
{
    struct Case
    {
        bool quarter;
        double divisor;
        int fadeLength;
    };

    for (const auto& c : { Case { false, 2.0, 500 }, Case { true, 4.0, 1000 } })
    {
        SCOPED_TRACE (c.quarter ? "quarter speed" : "half speed");
        auto plugin = load ({ false, ! c.quarter, c.quarter, false });
        ASSERT_TRUE (plugin->isLoaded());

        // A sine recorded only during stream A's second block.
        const auto start = firstStart();
        const auto toneStart = start + blockLength;
        const double f = 1000.0;
        auto signal = makeSignal (start + 4 * blockLength, [&] (int i)
                                  {
                                      if (i < toneStart || i >= toneStart + blockLength)
                                          return 0.0f;
                                      return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * f * i / rate);
                                  });
        plugin->processInBlocks (signal, hostBlock);

        const auto recorded = energy (signal, toneStart, blockLength);
        const auto played = energy (signal, toneStart + blockLength, blockLength);
        const auto after = energy (signal, toneStart + 2 * blockLength + 200, blockLength - 400);
        EXPECT_LT (recorded, played * 1.0e-6);
        EXPECT_LT (after, played * 1.0e-4);

        // Inside the fades the played block holds the slowed tone and hardly any of the original.
        const auto inner = toneStart + blockLength + c.fadeLength + 200;
        const auto innerLength = blockLength - 2 * c.fadeLength - 400;
        const auto slowed = toneLevel (signal, inner, innerLength, f / c.divisor, rate);
        const auto original = toneLevel (signal, inner, innerLength, f, rate);
        EXPECT_NEAR (slowed, 0.5, 0.01);
        EXPECT_LT (original, 0.005);
    }
}

TEST (EngineSignal, FadesRiseAndFallOverTheBlockEdges)
{
    struct Case
    {
        bool quarter;
        double k;
    };

    for (const auto& c : { Case { false, 0.002 }, Case { true, 0.001 } })
    {
        SCOPED_TRACE (c.quarter ? "quarter speed" : "half speed");
        auto plugin = load ({ false, ! c.quarter, c.quarter, false });
        ASSERT_TRUE (plugin->isLoaded());

        auto signal = makeSignal (firstStart() + 4 * blockLength, [] (int) { return 0.5f; });
        plugin->processInBlocks (signal, hostBlock);

        // The third block plays a steady level: its envelope is the fade gain.
        const auto blockStart = firstStart() + 2 * blockLength;
        const auto level = signal.getSample (0, blockStart + blockLength / 2);
        EXPECT_NEAR (level, 0.5f, 0.01f);

        for (const int r : { 0, 1, 100, 250, 499, 500, 501, 999, 1000, 1001, 6000, 11000, 11500, 11900, 11999 })
        {
            const auto m = juce::jmin (r, blockLength - r);
            const auto expectedGain = juce::jmin (1.0, m * c.k);
            // The upsampled level itself ripples by a few parts in ten thousand from sample to sample.
            EXPECT_NEAR (signal.getSample (0, blockStart + r), level * expectedGain, 1.0e-3 * level * expectedGain + 1.0e-7)
                << "r = " << r;
        }
    }
}

TEST (EngineSignal, BlendHasNoJumpsAtBlockStartsOrWraps)
{
    for (const bool quarter : { false, true })
    {
        SCOPED_TRACE (quarter ? "quarter speed" : "half speed");
        auto plugin = load ({ false, ! quarter, quarter, true });
        ASSERT_TRUE (plugin->isLoaded());

        // Taps half (a quarter) of a block apart are 6000 (3000) input samples apart: at 160 Hz
        // they hold whole periods and add up instead of cancelling.
        const double f = 160.0;
        auto signal = makeSine (firstStart() + 6 * blockLength, f, rate, 0.5f);
        plugin->processInBlocks (signal, hostBlock);

        // From the third block on both streams play recorded audio. The largest step between two
        // samples anywhere in the steady output bounds the steps at the special places.
        const auto from = firstStart() + 2 * blockLength;
        const auto to = signal.getNumSamples();
        const auto* out = signal.getReadPointer (0);
        double largestStep = 0.0, peak = 0.0, trough = 1.0e9;

        for (int i = from + 1; i < to; ++i)
            largestStep = juce::jmax (largestStep, (double) std::abs (out[i] - out[i - 1]));

        const auto slowSlope = 2.0 * 2.0 * juce::MathConstants<double>::pi * f / (quarter ? 4.0 : 2.0) / rate;

        for (int b = 0; b < 4; ++b)
        {
            for (const int at : { 0, blockLength / 4, blockLength / 2, 3 * blockLength / 4 })
            {
                const auto i = from + b * blockLength + at;

                if (i + 1 >= to)
                    continue;

                // Stream A starts at 0, stream B at N/2; B's taps wrap at N/4 and 3N/4 (a quarter).
                EXPECT_LT (std::abs (out[i] - out[i - 1]), 2.0 * slowSlope + 1.0e-3) << "block " << b << " at " << at;
            }
        }

        // The level ripple of a sine through the blend depends on its frequency: measured, not
        // asserted. The envelope is taken over windows of one output period.
        const auto period = (int) (rate / (f / (quarter ? 4.0 : 2.0)));

        for (int i = from; i + period < to; i += period / 4)
        {
            double windowPeak = 0.0;
            for (int j = i; j < i + period; ++j)
                windowPeak = juce::jmax (windowPeak, (double) std::abs (out[j]));
            peak = juce::jmax (peak, windowPeak);
            trough = juce::jmin (trough, windowPeak);
        }

        EXPECT_GT (peak, 0.5); // the taps add up: the test above is not looking at silence

        RecordProperty (quarter ? "quarterBlendRippleDb" : "halfBlendRippleDb",
                        juce::String (20.0 * std::log10 (peak / trough), 2).toStdString());
        std::printf ("  blend %s: %g Hz sine at 0.5, output peak %.4f, trough %.4f (ripple %.2f dB), largest step %.5f\n",
                     quarter ? "quarter" : "half", f, peak, trough, 20.0 * std::log10 (peak / trough), largestStep);
    }
}

TEST (EngineSignal, QuarterSpeedWinsOverHalfSpeed)
{
    for (const bool blend : { false, true })
    {
        SCOPED_TRACE (blend ? "blend" : "fades");
        auto both = load ({ false, true, true, blend });
        auto quarterOnly = load ({ false, false, true, blend });
        ASSERT_TRUE (both->isLoaded() && quarterOnly->isLoaded());

        auto a = makeNoise (5 * blockLength, 0.5f, 11);
        auto b = a;
        both->processInBlocks (a, hostBlock);
        quarterOnly->processInBlocks (b, hostBlock);

        int differences = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                differences += a.getSample (ch, i) != b.getSample (ch, i) ? 1 : 0;

        EXPECT_EQ (differences, 0);
    }
}

TEST (EngineSignal, SwitchChangesMidBlockStayBoundedAndFinite)
{
    auto plugin = load ({});
    ASSERT_TRUE (plugin->isLoaded());

    auto signal = makeNoise (40 * blockLength, 1.0f, 5);
    const char* names[] = { "Noise & Clicks", "Half Speed", "Quarter Speed", "Blend" };
    juce::Random random (17);
    const auto numBlocks = signal.getNumSamples() / hostBlock;

    for (int b = 0; b < numBlocks; ++b)
    {
        if (random.nextInt (7) == 0)
            plugin->setParameter (names[random.nextInt (4)], random.nextBool() ? 1.0f : 0.0f);

        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, b * hostBlock, hostBlock);
        plugin->process (block);
    }

    EXPECT_TRUE (allFinite (signal, 0, signal.getNumSamples()));
    EXPECT_LE (signal.findMinMax (0, 0, signal.getNumSamples()).getEnd(), 9.9f);
    EXPECT_GE (signal.findMinMax (1, 0, signal.getNumSamples()).getStart(), -9.9f);
}

TEST (EngineSignal, BlockOfOneSample)
{
    for (const bool blend : { false, true })
    {
        SCOPED_TRACE (blend ? "blend" : "fades");
        auto plugin = load ({ false, true, false, blend });
        ASSERT_TRUE (plugin->isLoaded());

        auto warmUp = makeNoise (3 * blockLength, 0.5f, 1);
        plugin->processInBlocks (warmUp, hostBlock);

        // "16th" at 720000 bpm and 48 kHz: 48000 x 0.25 / 12000 = 1 sample per block.
        plugin->setParameter ("Block Size", 1.0f);
        plugin->playHead.position.setBpm (720000.0);
        auto signal = makeNoise (4096, 0.5f, 2);
        plugin->processInBlocks (signal, hostBlock);

        EXPECT_TRUE (allFinite (signal, 0, signal.getNumSamples()));

        if (! blend)
            for (int i = hostBlock; i < signal.getNumSamples(); ++i)
                ASSERT_EQ (signal.getSample (0, i), 0.0f) << i; // the fade gain is 0 at every block start
    }
}

TEST (EngineSignal, NotANumberAndInfinityStayContained)
{
    struct Case
    {
        Switches switches;
        const char* label;
        int recoverAfter; // samples after the bad input from which the output must be finite
    };

    const Case cases[] = {
        { { true, false, false, false }, "noise", 2 },
        { { false, true, false, false }, "half", 3 * blockLength },
        { { false, false, true, true }, "quarter blend", 3 * blockLength },
        { { true, true, false, true }, "noise half blend", 3 * blockLength },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto plugin = load (c.switches);
        ASSERT_TRUE (plugin->isLoaded());

        auto signal = makeNoise (8 * blockLength, 0.3f, 9);
        const auto bad = 2 * blockLength + 1234;
        signal.setSample (0, bad, std::numeric_limits<float>::quiet_NaN());
        signal.setSample (1, bad, std::numeric_limits<float>::quiet_NaN());
        signal.setSample (0, bad + 5000, std::numeric_limits<float>::infinity());
        signal.setSample (1, bad + 5001, -std::numeric_limits<float>::infinity());
        plugin->processInBlocks (signal, hostBlock);

        EXPECT_TRUE (allFinite (signal, 0, bad));
        EXPECT_TRUE (allFinite (signal, bad + c.recoverAfter, signal.getNumSamples()));

        if (c.switches.noise && ! c.switches.half)
        {
            EXPECT_TRUE (std::isnan (signal.getSample (0, bad)));
            EXPECT_TRUE (std::isnan (signal.getSample (0, bad + 1)));
            // Infinity is clamped by the input stage: the transform saturates.
            EXPECT_EQ (signal.getSample (0, bad + 5000), 0.5f);
        }
    }
}
