/*
 * Drives the hosted plug-in in "Half Speed" with 512-sample host blocks over an offset signal, and
 * reads the engine's block grid from where isolated zeros appear. The spacing between zeros gives
 * the block length, the first zero gives the first block start, and passthrough of the input shows
 * when stream A is not yet primed. startHalfSpeed sets the parameters and the stopped play
 * position before the call that delivers them and prepares. The position-step test instead feeds
 * 64-sample blocks by hand and advances the play head after each one.
 */
#include "EngineTestSignals.h"

#include <gtest/gtest.h>

using namespace tarnwick::testing;

namespace
{
constexpr int hostBlock = 512;

/** Prepares the hosted plug-in at a rate and position (stopped), in "Half Speed" without "Blend". */
void startHalfSpeed (HostedPlugin& plugin, double rate, double bpm, int num, int den, float blockSize, double ppq = 0.0)
{
    plugin.setParameter ("Half Speed", 1.0f);
    plugin.setParameter ("Block Size", blockSize);
    plugin.playHead.position = TestPlayHead::makePosition (bpm, num, den, ppq, false);
    deliverParametersAndPrepare (plugin, rate, hostBlock);
}
} // namespace

TEST (EngineGrid, BlockLengthFollowsTempoSignatureAndChoice)
{
    struct Case
    {
        double rate, bpm;
        int num, den;
        float blockSize;
        int expected;
        const char* label;
    };

    // At 120 bpm and 48 kHz a beat is 24000 samples, so an 8th (0.75) is 12000. At 90 bpm and 44.1
    // kHz a 4/4 bar is 4 × 29400 = 117600. The 6/8 row gives 9000, which is 0.75 of the 4/4 8th.
    const Case cases[] = {
        { 48000.0, 120.0, 4, 4, 0.75f, 12000, "8th, 120 bpm, 48 kHz" },
        { 44100.0, 90.0, 4, 4, 0.0f, 117600, "bar, 90 bpm, 44.1 kHz" },
        { 48000.0, 120.0, 3, 4, 0.0f, 96000, "bar in 3/4: 4 beats" },
        { 48000.0, 120.0, 3, 4, 0.25f, 48000, "half in 3/4: 2 beats" },
        { 48000.0, 120.0, 6, 8, 0.75f, 9000, "8th in 6/8: q = 0.75" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        HostedPlugin plugin (c.rate, hostBlock);
        ASSERT_TRUE (plugin.isLoaded());
        startHalfSpeed (plugin, c.rate, c.bpm, c.num, c.den, c.blockSize);

        // Four blocks plus two host blocks of slack, enough for at least the two zeros the
        // assertion needs.
        auto signal = makeOffsetSignal (4 * c.expected + 2 * hostBlock);
        plugin.processInBlocks (signal, hostBlock);

        const auto zeros = isolatedZeros (signal);
        ASSERT_GE (zeros.size(), 2u);

        for (size_t i = 1; i < zeros.size(); ++i)
            EXPECT_EQ (zeros[i] - zeros[i - 1], c.expected);
    }
}

TEST (EngineGrid, BlockStartsFollowPositionAndFadeOffset)
{
    struct Case
    {
        float fadeOffset;
        double ppq;
        const char* label;
    };

    const Case cases[] = {
        { 0.0f, 0.0, "shortest offset" },
        { 1.0f, 0.0, "longest offset" },
        { 0.31f, 0.0, "default offset" },
        { 0.5f, 0.3, "from position 0.3" },
        { 0.31f, 17.1, "from position 17.1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        HostedPlugin plugin (48000.0, hostBlock);
        ASSERT_TRUE (plugin.isLoaded());
        plugin.setParameter ("Fade Offset", c.fadeOffset);
        startHalfSpeed (plugin, 48000.0, 120.0, 4, 4, 0.75f, c.ppq);

        auto signal = makeOffsetSignal (3 * 12000);
        const auto input = signal;
        plugin.processInBlocks (signal, hostBlock);

        // Zero position, 120 bpm, a half-beat (8th) block, the fade offset in seconds and the rate
        // give the sample where stream A's first block starts.
        const auto expectedStart = firstBlockStart (c.ppq, 120.0, 0.5, fadeOffsetSeconds (c.fadeOffset), 48000.0);
        EXPECT_EQ (firstZero (signal), expectedStart);

        // Before stream A's first block start the input passes through; then the cleared block
        // plays (silence) for one block.
        for (int i = 0; i < expectedStart; ++i)
            ASSERT_EQ (signal.getSample (0, i), input.getSample (0, i)) << i;

        for (int i = expectedStart; i < expectedStart + 12000; ++i)
            ASSERT_EQ (signal.getSample (0, i), 0.0f) << i;
    }
}

TEST (EngineGrid, HysteresisKeepsFiveSamplesAndReallocatesSix)
{
    // 8th at 48 kHz: 1440000 / bpm samples; these tempi give 12005.5 and 12006.5, truncated.
    struct Case
    {
        double bpm;
        int newLength;
        bool reallocates;
    };

    // At 48 kHz an 8th lasts 0.5 × 60 / bpm × 48000 = 1440000 / bpm samples. The first tempo gives
    // 12005.5, truncated to 12005, which is 5 from the current 12000 and is kept. The second gives
    // 12006, which is 6 away and reallocates.
    for (const auto& c : { Case { 1440000.0 / 12005.5, 12005, false }, Case { 1440000.0 / 12006.5, 12006, true } })
    {
        SCOPED_TRACE (c.newLength);
        HostedPlugin plugin (48000.0, hostBlock);
        ASSERT_TRUE (plugin.isLoaded());
        startHalfSpeed (plugin, 48000.0, 120.0, 4, 4, 0.75f);

        // The warm-up primes the engine at 12000 before the tempo change, so the second run shows
        // only the change's effect.
        auto warmUp = makeOffsetSignal (3 * 12000);
        plugin.processInBlocks (warmUp, hostBlock);

        plugin.playHead.position.setBpm (c.bpm);
        auto signal = makeOffsetSignal (4 * 12006);
        const auto input = signal;
        plugin.processInBlocks (signal, hostBlock);

        // A reallocation un-primes stream A: the input passes through until its next block start.
        int passedThrough = 0;
        for (int i = 0; i < 512; ++i)
            passedThrough += signal.getSample (0, i) == input.getSample (0, i) ? 1 : 0;

        // Without reallocation, every one of the first 512 samples is processed; with it, all 512
        // pass through.
        EXPECT_EQ (passedThrough, c.reallocates ? 512 : 0);

        const auto zeros = isolatedZeros (signal);
        ASSERT_GE (zeros.size(), 2u);
        // A kept length leaves the grid at 12000; only a reallocation moves it to 12006.
        const auto expectedSpacing = c.reallocates ? 12006 : 12000;

        for (size_t i = 1; i < zeros.size(); ++i)
            EXPECT_EQ (zeros[i] - zeros[i - 1], expectedSpacing);
    }
}

TEST (EngineGrid, PositionStepOfMoreThanAFiftiethOfABeatPastTheExpectedOneResynchronises)
{
    // Blocks of 64 samples last 1/375 beat at 120 bpm; at block 100 the host position lies where
    // block 99 leads, or a little less or a little more than 0.05 beats past it.
    constexpr int smallBlock = 64;
    const auto blockBeats = 64.0 / 48000.0 * 2.0;
    const auto expected = 0.05 + blockBeats;

    auto run = [&] (double jumpTo)
    {
        HostedPlugin plugin (48000.0, smallBlock);
        plugin.setParameter ("Half Speed", 1.0f);
        // The start position is chosen so that block 99 begins at 0.05 beats. Playing is on so the
        // position counts.
        plugin.playHead.position = TestPlayHead::makePosition (120.0, 4, 4, 0.05 - 99 * blockBeats, true);
        deliverParametersAndPrepare (plugin, 48000.0, smallBlock);

        auto signal = makeOffsetSignal (64 * 800);
        const auto numBlocks = signal.getNumSamples() / smallBlock;

        for (int b = 0; b < numBlocks; ++b)
        {
            if (b == 100)
                plugin.playHead.position.setPpqPosition (jumpTo);

            // Wraps the signal's own memory, so processing writes the result in place.
            juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, b * smallBlock, smallBlock);
            plugin.process (block);
            // Advances the position by one block as a host would, so a jump at block 100 carries
            // on from there.
            plugin.playHead.position.setPpqPosition (*plugin.playHead.position.getPpqPosition() + blockBeats);
        }

        return signal;
    };

    // The steady run lands exactly where block 99 leads. A step of 0.049 beats past that must
    // leave the output unchanged, while 0.051 must change it.
    const auto steady = run (expected);
    const auto smallerStep = run (expected + 0.049);
    const auto largerStep = run (expected + 0.051);

    int differencesSmaller = 0, differencesLarger = 0;

    for (int i = 0; i < steady.getNumSamples(); ++i)
    {
        differencesSmaller += steady.getSample (0, i) != smallerStep.getSample (0, i) ? 1 : 0;
        differencesLarger += steady.getSample (0, i) != largerStep.getSample (0, i) ? 1 : 0;
    }

    EXPECT_EQ (differencesSmaller, 0);
    EXPECT_GT (differencesLarger, 0);
}
