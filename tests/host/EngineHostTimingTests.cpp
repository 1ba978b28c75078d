// The block grid under the positions that real hosts report: positions that wobble by a few
// samples around a constant offset, long callbacks, and the ways a host starts, stops, locates and
// loops its transport.
#include "EngineTestSignals.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace tarnwick::testing;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockLength = 12000; // "8th" at 120 bpm, 48 kHz
constexpr double beatsPerSample = 2.0 / rate;

/** Plays a signal through the bundle in callbacks of a size, the play head playing at 120 bpm
    from a constant offset; from the second callback on each reported position is off by a random
    error of up to maxErrorSamples (either way). */
juce::AudioBuffer<float> playWithPositionError (juce::AudioBuffer<float> signal, bool quarterAndBlend, int callback,
                                                double maxErrorSamples)
{
    HostedPlugin plugin (rate, callback);

    if (! plugin.isLoaded())
        return signal;

    plugin.setParameter (quarterAndBlend ? "Quarter Speed" : "Half Speed", 1.0f);
    plugin.setParameter ("Blend", quarterAndBlend ? 1.0f : 0.0f);

    constexpr double offset = 13.37;
    plugin.playHead.position = TestPlayHead::makePosition (120.0, 4, 4, offset, true);
    deliverParametersAndPrepare (plugin, rate, callback);

    std::mt19937 random (7);
    std::uniform_real_distribution<double> error (-maxErrorSamples, maxErrorSamples);

    for (int start = 0; start + callback <= signal.getNumSamples(); start += callback)
    {
        const auto wobble = start == 0 ? 0.0 : error (random);
        plugin.playHead.position.setPpqPosition (offset + (start + wobble) * beatsPerSample);
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, callback);
        plugin.process (block);
    }

    return signal;
}

double rms (const juce::AudioBuffer<float>& out, int start, int end)
{
    return std::sqrt (energy (out, start, end - start) / (end - start));
}
} // namespace

TEST (EngineHostTiming, PositionsThatWobbleAroundAnOffsetKeepTheBlocksWhereTheyAre)
{
    struct Case
    {
        int callback;
        double maxErrorSamples;
    };

    const Case cases[] = { { 64, 0.5 }, { 2048, 0.5 }, { 4096, 0.5 }, { 64, 5.0 }, { 2048, 5.0 }, { 4096, 5.0 } };

    // 5 s of a 1 kHz sine: at quarter speed with "Blend" its four taps lie half periods apart and
    // cancel, as long as nothing breaks the recorded blocks.
    const auto length = 60 * 4096;
    const auto sine = makeSine (length, 1000.0, rate, 0.5f);
    const auto steadyFrom = 3 * blockLength;

    const auto cancelledAt64 = rms (playWithPositionError (sine, true, 64, 0.0), steadyFrom, length);
    EXPECT_LT (cancelledAt64, 1.0e-3);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.callback << "-sample callbacks, error up to " << c.maxErrorSamples << " samples");

        // "Half Speed": the same output, sample for sample, as with exact positions.
        const auto exact = playWithPositionError (sine, false, c.callback, 0.0);
        const auto wobbling = playWithPositionError (sine, false, c.callback, c.maxErrorSamples);
        int differing = 0;

        for (int i = 0; i < length; ++i)
            differing += exact.getSample (0, i) != wobbling.getSample (0, i) ? 1 : 0;

        EXPECT_EQ (differing, 0);

        const auto zeros = isolatedZeros (wobbling, steadyFrom);
        ASSERT_GE (zeros.size(), 2u);

        for (size_t i = 1; i < zeros.size(); ++i)
            EXPECT_EQ (zeros[i] - zeros[i - 1], blockLength);

        // "Quarter Speed" + "Blend" still cancels the sine.
        const auto blended = playWithPositionError (sine, true, c.callback, c.maxErrorSamples);
        EXPECT_LE (rms (blended, steadyFrom, length), cancelledAt64 + 1.0e-5);
    }
}

TEST (EngineHostTiming, BlockEdgesLieOnTheGridAfterEveryWayOfStarting)
{
    struct Segment
    {
        int callbacks;
        double ppq;
        bool playing, advancing;
    };

    struct Sequence
    {
        const char* label;
        double preparedAt;
        std::vector<Segment> segments; // the last one plays on from its position
    };

    constexpr int callback = 512;
    constexpr double callbackBeats = callback * beatsPerSample;

    const Sequence sequences[] = {
        { "stopped, then play at the same position", 3.3, { { 20, 3.3, false, false }, { 80, 3.3, true, true } } },
        { "locate while stopped", 1.0, { { 10, 1.0, false, false }, { 10, 7.3, false, false }, { 80, 7.3, true, true } } },
        { "pre-roll before the play start", 4.0, { { 24, 4.0 - 24 * callbackBeats, false, true }, { 80, 4.0, true, true } } },
        { "loop back while playing", 1.0, { { 40, 1.0, true, true }, { 80, 1.0, true, true } } },
        { "play, stop, play on", 0.0, { { 30, 0.0, true, true }, { 17, 2.2, false, false }, { 80, 2.2, true, true } } },
    };

    const auto offsetSeconds = fadeOffsetSeconds (0.31);

    for (const auto& seq : sequences)
    {
        SCOPED_TRACE (seq.label);
        HostedPlugin plugin (rate, callback);
        ASSERT_TRUE (plugin.isLoaded());
        plugin.setParameter ("Half Speed", 1.0f);
        plugin.playHead.position = TestPlayHead::makePosition (120.0, 4, 4, seq.preparedAt, false);
        deliverParametersAndPrepare (plugin, rate, callback);

        int total = 0;
        for (const auto& s : seq.segments)
            total += s.callbacks * callback;

        auto signal = makeOffsetSignal (total);
        int start = 0, lastStart = 0;

        for (const auto& s : seq.segments)
        {
            lastStart = start;
            plugin.playHead.position.setPpqPosition (s.ppq);
            plugin.playHead.position.setIsPlaying (s.playing);

            for (int c = 0; c < s.callbacks; ++c, start += callback)
            {
                juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, callback);
                plugin.process (block);

                if (s.advancing)
                    plugin.playHead.position.setPpqPosition (*plugin.playHead.position.getPpqPosition() + callbackBeats);
            }
        }

        // Stream A's block starts (isolated zeros of the output) from the last start on: where
        // position / 0.5 + s x 2 is whole, 25 samples before the grid lines for the default offset.
        // (A block start that follows a silent block, as after the priming in prepareToPlay,
        // shows no isolated zero.)
        const auto first = lastStart + firstBlockStart (seq.segments.back().ppq, 120.0, 0.5, offsetSeconds, rate);
        const auto zeros = isolatedZeros (signal, lastStart + 2);
        ASSERT_GE (zeros.size(), 2u);

        for (const auto zero : zeros)
        {
            EXPECT_GE (zero, first);
            EXPECT_EQ ((zero - first) % blockLength, 0) << "block start at " << zero << ", first grid position " << first;
        }
    }
}
