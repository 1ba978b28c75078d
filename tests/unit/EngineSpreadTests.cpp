#include "EngineBurstReference.h"
#include "EngineTestSupport.h"
#include "engine/BlockUpsampler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace tarnwick::enginetest;

namespace
{
/** Samples after a stream's block start in which the spread design may differ from the burst
    design: only after a block start whose factor differs from the one that stream's previous
    block start chose, since the unselected oversampler's filter memory now runs on, and only
    while that memory lasts (which can span several short blocks). Four times the history covers
    the 4x output. */
constexpr int differenceWindow = 4 * BlockUpsampler::historyLength;

struct StreamTrack
{
    bool lastQuarter = false;
    bool started = false;
    int sinceChange = -1; // samples from the factor change to the current block start, or -1

    bool allows (int offset) const { return sinceChange >= 0 && sinceChange + offset < differenceWindow; }
};

/** Runs the burst reference and the product side by side, sample by sample through the same
    block loop, and compares their outputs bit for bit. */
struct SideBySide
{
    SideBySide()
    {
        for (auto* p : { static_cast<TarnwickAudioProcessor*> (&reference), &product })
        {
            p->setPlayHead (&playHead);
            p->setRateAndBufferSizeDetails (48000.0, 512);
            p->prepareToPlay (48000.0, 512);
        }
    }

    void setSwitch (int index, bool on)
    {
        ProcessorRig::set (reference.buttonParams[(size_t) index], on);
        ProcessorRig::set (product.buttonParams[(size_t) index], on);
    }

    void setBlockSize (float value)
    {
        reference.blockSizeParam->setValueNotifyingHost (value);
        product.blockSizeParam->setValueNotifyingHost (value);
    }

    void requestResync()
    {
        reference.resyncNeeded.store (true);
        product.resyncNeeded.store (true);
    }

    /** One host block of random input. */
    void processBlock (int numSamples, std::mt19937& rng)
    {
        juce::AudioBuffer<float> empty (2, 0);
        reference.prepareBlock (empty, numSamples);
        product.prepareBlock (empty, numSamples);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

        for (int i = 0; i < numSamples; ++i)
        {
            const juce::StereoSample in { dist (rng), dist (rng) };
            noteBlockStarts();
            const auto expected = reference.processStereoSample (in);
            const auto actual = product.processStereoSample (in);
            ++samples;

            if (std::memcmp (&expected, &actual, sizeof (expected)) == 0)
                continue;

            const auto n = reference.blockBufferA.getNumSamples();

            if (n <= 0)
            {
                ++unexpectedDifferences;
                continue;
            }

            const auto r = (int) (((juce::uint32) reference.readPosition + (juce::uint32) n - 1) % (juce::uint32) n);
            const auto sinceB = (r + n - n / 2) % n;
            const bool inA = streamA.allows (r);
            const bool inB = reference.blendParam->get() && streamB.allows (sinceB);

            if (inA || inB)
            {
                ++allowedDifferences;
                largestOffset = juce::jmax (largestOffset, inA ? streamA.sinceChange + r : streamB.sinceChange + sinceB);
                largestDifference = juce::jmax (largestDifference,
                                                (double) std::abs (expected.left - actual.left),
                                                (double) std::abs (expected.right - actual.right));
            }
            else
            {
                ++unexpectedDifferences;
            }
        }
    }

    void noteBlockStarts()
    {
        const auto n = reference.blockBufferA.getNumSamples();

        if (n <= 0 || ! (reference.halfSpeedParam->get() || reference.quarterSpeedParam->get()))
            return;

        const auto p = (juce::uint32) reference.writePosition % (juce::uint32) n;
        const bool quarter = reference.quarterSpeedParam->get();

        auto note = [quarter, n] (StreamTrack& s, bool primed)
        {
            if (primed && s.started && s.lastQuarter != quarter)
                s.sinceChange = 0;
            else if (s.sinceChange >= 0)
                s.sinceChange = s.sinceChange + n < differenceWindow ? s.sinceChange + n : -1;

            s.started = true;
            s.lastQuarter = quarter;
        };

        if (p == 0)
            note (streamA, reference.streamAPrimed);

        if (reference.streamAPrimed && p == (juce::uint32) n / 2)
            note (streamB, reference.streamBPrimed);
    }

    BurstReferenceProcessor reference;
    TarnwickAudioProcessor product;
    UnitPlayHead playHead;
    StreamTrack streamA, streamB;
    juce::int64 samples = 0, allowedDifferences = 0, unexpectedDifferences = 0;
    int largestOffset = 0;
    double largestDifference = 0.0;
};
} // namespace

TEST (EngineSpread, MatchesTheBurstDesignBitForBit)
{
    struct Scenario
    {
        const char* label;
        unsigned seed;
        bool switchFactors;
        std::vector<double> tempi;
    };

    // "16th" at 720000 / (n + 0.5) bpm and 48 kHz gives blocks of n samples: shorter than a chunk
    // and than the filter memory's history, odd and even, down to a single sample.
    const auto shortBlocks = [] (std::initializer_list<int> lengths)
    {
        std::vector<double> tempi;
        for (auto n : lengths)
            tempi.push_back (720000.0 / (n + 0.5));
        return tempi;
    };

    const Scenario scenarios[] = {
        { "steady factors", 1, false, { 120.0, 97.0, 140.5, 60.0, 250.0 } },
        { "factor changes", 2, true, { 120.0, 97.0, 140.5, 60.0, 250.0 } },
        { "short blocks", 3, true, shortBlocks ({ 301, 7, 1, 33, 200, 2, 64 }) },
    };

    for (const auto& s : scenarios)
    {
        SCOPED_TRACE (s.label);
        SideBySide run;
        std::mt19937 rng (s.seed);
        std::uniform_int_distribution<int> blockSizes (1, 2048);
        run.playHead.position.setIsPlaying (true);

        const auto& tempi = s.tempi;
        const bool shortOnly = s.tempi.front() > 1000.0;
        const float blockSizeValues[] = { 0.75f, 1.0f, 0.5f, 0.25f };
        juce::int64 processed = 0;
        int blocks = 0;

        while (processed < 48000 * (shortOnly ? 8 : 40))
        {
            const auto n = blockSizes (rng);
            const auto event = blocks % 97;

            if (blocks == 0 && shortOnly)
                run.setBlockSize (1.0f);

            if (event == 5)
                run.playHead.position.setBpm (tempi[(size_t) (blocks / 97) % tempi.size()]);
            else if (event == 40 && ! shortOnly)
                run.setBlockSize (blockSizeValues[(size_t) (blocks / 97) % std::size (blockSizeValues)]);
            else if (event == 60) // the host loops back
                run.playHead.position.setPpqPosition (*run.playHead.position.getPpqPosition() - 1.3);
            else if (event == 70)
                run.requestResync();

            if (blocks % 13 == 0)
                run.setSwitch (3, rng() % 2 == 0); // "Blend"
            if (blocks % 17 == 0)
                run.setSwitch (0, rng() % 3 == 0); // "Noise & Clicks"
            if (blocks % 23 == 0)
                run.setSwitch (1, rng() % 4 != 0); // "Half Speed"
            if (s.switchFactors && blocks % 29 == 0)
                run.setSwitch (2, rng() % 2 == 0); // "Quarter Speed"
            else if (! s.switchFactors && blocks == 0)
                run.setSwitch (1, true);

            run.processBlock (n, rng);
            run.playHead.advance (n, 48000.0);
            processed += n;
            ++blocks;
        }

        EXPECT_EQ (run.unexpectedDifferences, 0);

        if (! s.switchFactors)
        {
            EXPECT_EQ (run.allowedDifferences, 0);
        }

        std::printf ("  %s: %lld samples, %lld differ after a factor change, all within %d samples from the stream's block start with the new factor, by at most %.3g\n",
                     s.label, (long long) run.samples, (long long) run.allowedDifferences, run.largestOffset + 1, run.largestDifference);
    }
}

TEST (EngineSpread, HistoryCoversTheOversamplersFilterMemory)
{
    // The 4x chain's memory in input samples: half the first stage's taps, plus half the second
    // stage's taps in first-stage samples, i.e. a quarter of them in input samples.
    const auto first = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (0.06f, -70.0f);
    const auto second = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (0.12f, -62.0f);
    const auto memory = (int) (first->getFilterOrder() + 1) / 2 + (int) (second->getFilterOrder() + 1) / 4 + 2;
    std::printf ("  4x filter memory: %d input samples; history %d\n", memory, BlockUpsampler::historyLength);
    EXPECT_LT (memory, BlockUpsampler::historyLength);
}
