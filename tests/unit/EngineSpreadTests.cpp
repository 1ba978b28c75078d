#include "EngineBurstReference.h"
#include "EngineTestSupport.h"
#include "engine/BlockUpsampler.h"
#include "engine/OversampledRead.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

using namespace tarnwick::enginetest;

namespace
{
/** The output samples that one input sample reaches through an oversampler's filters: one past
    the last non-zero output of an impulse, measured on the product's own oversampler. */
int impulseLength (juce::dsp::Oversampling<float>& oversampler, int factor)
{
    constexpr int inputLength = 1024;
    oversampler.initProcessing (inputLength);
    oversampler.reset();

    juce::AudioBuffer<float> impulse (2, inputLength);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);

    const auto output = oversampler.processSamplesUp (juce::dsp::AudioBlock<const float> (impulse));
    int last = -1;

    for (int i = 0; i < (int) output.getNumSamples(); ++i)
        if (! juce::exactlyEqual (output.getSample (0, i), 0.0f))
            last = i;

    // The response must have ended well inside the output, or the measure is cut short.
    EXPECT_LT (last, inputLength * factor / 2) << factor << "x";
    return last + 1;
}

/** Oversampled samples at the start of a stream's block that may differ between the two designs
    after a factor change: those that an input sample before the block start reaches, i.e. every
    output index j with j + factor < impulse length. */
struct DifferenceWindow
{
    DifferenceWindow()
    {
        TarnwickAudioProcessor p;
        twice = impulseLength (*p.oversampler2xA, 2) - 2;
        fourTimes = impulseLength (*p.oversampler4xA, 4) - 4;
    }

    int forFactor (bool quarter) const { return quarter ? fourTimes : twice; }

    int twice = 0, fourTimes = 0;
};

/** One stream, as seen from its block starts: the factor its last block start chose and the
    oversampled samples at the start of its current block that may differ. */
struct StreamTrack
{
    bool lastQuarter = false;
    bool started = false;
    juce::int64 windowLeft = 0;
    juce::int64 differences = 0; // oversampled samples of this stream that differ (inside the window)

    // The reference's current block, with the samples that may differ replaced by NaN: a read
    // that takes any of them gives NaN.
    juce::AudioBuffer<float> marked;
    juce::dsp::AudioBlock<float> markedBlock;

    void noteBlockStart (bool primed, bool quarter, juce::uint32 n, const DifferenceWindow& window)
    {
        const auto factor = quarter ? 4 : 2;

        if (! primed)
            windowLeft = 0; // both designs prime alike: reset, then the whole block at once
        else if (started && lastQuarter != quarter)
            windowLeft = window.forFactor (quarter);
        else
            windowLeft = juce::jmax ((juce::int64) 0, windowLeft - (juce::int64) n * factor);

        started = true;
        lastQuarter = quarter;
    }

    /** After the block start: marks the reference's block. */
    void mark (const juce::dsp::AudioBlock<float>& reference)
    {
        markedBlock = reference;

        if (windowLeft <= 0)
            return;

        const auto size = (int) reference.getNumSamples();
        marked.setSize (2, size, false, false, true);

        for (int ch = 0; ch < 2; ++ch)
        {
            juce::FloatVectorOperations::copy (marked.getWritePointer (ch), reference.getChannelPointer ((size_t) ch), size);
            juce::FloatVectorOperations::fill (marked.getWritePointer (ch), std::numeric_limits<float>::quiet_NaN(),
                                               (int) juce::jmin ((juce::int64) size, windowLeft));
        }

        markedBlock = juce::dsp::AudioBlock<float> (marked);
    }
};

/** Runs the burst reference and the product side by side, sample by sample through the same
    block loop. At every block start it compares the two streams' oversampled blocks, which may
    differ only inside the window after a factor change; at every sample it compares the outputs,
    which may differ only where a read takes one of those samples. */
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
        const auto input = makeNoise (numSamples, 1.0f, (unsigned) rng());

        for (int i = 0; i < numSamples; ++i)
        {
            const juce::StereoSample in { input.getSample (0, i), input.getSample (1, i) };
            const auto starts = noteBlockStarts();

            if (starts.b && ! reference.streamBPrimed)
                firstStartsOfB.push_back (product.streamBCollectsFirstBlock());

            const auto expected = reference.processStereoSample (in);
            const auto actual = product.processStereoSample (in);
            ++samples;

            if (starts.a)
                compareBlocks (reference.burstBlockA, product.oversampledBlockA, streamA, product.streamAPlaysSilence());
            if (starts.b)
                compareBlocks (reference.burstBlockB, product.oversampledBlockB, streamB, false);

            if (std::memcmp (&expected, &actual, sizeof (expected)) != 0)
                explainOutputDifference (expected, actual);
        }
    }

    struct BlockStarts
    {
        bool a = false, b = false;
    };

    BlockStarts noteBlockStarts()
    {
        const auto n = reference.blockBufferA.getNumSamples();

        if (n <= 0 || ! (reference.halfSpeedParam->get() || reference.quarterSpeedParam->get()))
            return {};

        const auto p = (juce::uint32) reference.writePosition % (juce::uint32) n;
        const bool quarter = reference.quarterSpeedParam->get();
        BlockStarts starts;

        if (p == 0)
        {
            streamA.noteBlockStart (reference.streamAPrimed, quarter, (juce::uint32) n, window);
            starts.a = true;
        }

        // Stream B starts only once stream A is primed, which may happen at this very sample.
        if (p == (juce::uint32) n / 2 && (reference.streamAPrimed || p == 0))
        {
            streamB.noteBlockStart (reference.streamBPrimed, quarter, (juce::uint32) n, window);
            starts.b = true;
        }

        return starts;
    }

    /** Compares the two designs' blocks at a block start. A block that the product plays as
        silence (its samples unwritten, read as 0) must be silence in the reference. */
    void compareBlocks (const juce::dsp::AudioBlock<float>& expected, const PagedBlock& actual,
                        StreamTrack& stream, bool actualIsSilence)
    {
        if (! reference.streamAPrimed)
            return;

        if (actualIsSilence)
        {
            ++silentStarts;

            for (size_t ch = 0; ch < 2; ++ch)
                for (size_t i = 0; i < expected.getNumSamples(); ++i)
                    if (const auto e = expected.getSample ((int) ch, (int) i); std::memcmp (&e, &zero, sizeof (e)) != 0)
                        ++unexpectedDifferences;

            stream.mark (expected);
            return;
        }

        if (expected.getNumSamples() != actual.getNumSamples())
        {
            ++unexpectedDifferences;
            return;
        }

        for (size_t ch = 0; ch < 2; ++ch)
        {
            for (size_t i = 0; i < expected.getNumSamples(); ++i)
            {
                const auto e = expected.getSample ((int) ch, (int) i);
                const auto a = actual.getSample ((int) ch, (int) i);

                if (std::memcmp (&e, &a, sizeof (e)) == 0)
                    continue;

                if ((juce::int64) i < stream.windowLeft)
                {
                    ++blockDifferences;
                    ++stream.differences;
                    lastDifferingIndex[stream.lastQuarter ? 1 : 0] = juce::jmax (lastDifferingIndex[stream.lastQuarter ? 1 : 0], (int) i);
                }
                else
                {
                    ++unexpectedDifferences;
                }
            }
        }

        stream.mark (expected);
    }

    /** An output difference is allowed when the same read of the reference's blocks, with the
        samples that may differ marked, gives NaN: it takes one of them. */
    void explainOutputDifference (juce::StereoSample expected, juce::StereoSample actual)
    {
        const auto n = reference.blockBufferA.getNumSamples();

        if (n <= 0 || ! reference.streamAPrimed)
        {
            ++unexpectedDifferences;
            return;
        }

        OversampledRead read;
        read.blockSamples = (juce::uint32) n;
        read.position = ((juce::uint32) reference.readPosition + read.blockSamples - 1) % read.blockSamples;
        read.phase = (double) read.position / (double) n;
        read.blockLength = reference.blockLength;
        read.quarter = reference.quarterSpeedParam->get();
        read.blend = reference.blendParam->get();
        read.streamBPrimed = reference.streamBPrimed;
        const auto marked = readOversampledBlocks (streamA.markedBlock, streamB.markedBlock, read);

        const bool leftExplained = juce::exactlyEqual (expected.left, actual.left) || std::isnan (marked.left);
        const bool rightExplained = juce::exactlyEqual (expected.right, actual.right) || std::isnan (marked.right);

        if (! (leftExplained && rightExplained))
        {
            ++unexpectedDifferences;
            return;
        }

        ++outputDifferences;
        const auto difference = juce::jmax ((double) std::abs (expected.left - actual.left), (double) std::abs (expected.right - actual.right));
        largestDifference = juce::jmax (largestDifference, difference);

        if (keepDifferingReads)
            differingReads.push_back ({ (int) read.position, difference });
    }

    BurstReferenceProcessor reference;
    TarnwickAudioProcessor product;
    UnitPlayHead playHead;
    DifferenceWindow window;
    StreamTrack streamA, streamB;
    juce::int64 samples = 0, blockDifferences = 0, outputDifferences = 0, unexpectedDifferences = 0, silentStarts = 0;
    const float zero = 0.0f;
    int lastDifferingIndex[2] = { -1, -1 }; // 2x, 4x
    double largestDifference = 0.0;
    bool keepDifferingReads = false;
    std::vector<bool> firstStartsOfB; // at each first block start of stream B: was its block collected?
    std::vector<std::pair<int, double>> differingReads; // read position, largest channel difference
};

void report (const char* label, const SideBySide& run)
{
    std::printf ("  %s: %lld samples; %lld oversampled samples differ (last index %d at 2x, %d at 4x; windows %d and %d); "
                 "%lld outputs differ, by at most %.3g\n",
                 label, (long long) run.samples, (long long) run.blockDifferences, run.lastDifferingIndex[0], run.lastDifferingIndex[1],
                 run.window.twice, run.window.fourTimes, (long long) run.outputDifferences, run.largestDifference);
}
} // namespace

TEST (EngineSpread, DiffersFromTheBurstDesignOnlyInTheFilterMemoryAfterAFactorChange)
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

        if (s.switchFactors)
        {
            EXPECT_GT (run.blockDifferences, 0);
        }
        else
        {
            EXPECT_EQ (run.blockDifferences, 0);
            EXPECT_EQ (run.outputDifferences, 0);
        }

        report (s.label, run);
    }
}

TEST (EngineSpread, StreamBsFirstBlockIsCollectedWhileRecordedAndEqualsTheBurst)
{
    enum class Event
    {
        none,
        quarterOnBeforeB,   // "Quarter Speed" on between stream A's first block start and B's
        quarterOnAfterB,    // on after B's first block start: B's second one changes factor
        loopBackBeforeB,    // the host loops back between the two first block starts
        newLengthBeforeB    // the block length changes between them
    };

    struct Case
    {
        const char* label;
        int length;
        Event event;
    };

    const Case cases[] = {
        { "even length", 12346, Event::none },
        { "odd length", 12345, Event::none },
        { "4x chosen at B's first block start only", 12346, Event::quarterOnBeforeB },
        { "factor change at B's second block start, odd length", 12345, Event::quarterOnAfterB },
        { "a loop back before B's start: still collected, from where the positions went", 12346, Event::loopBackBeforeB },
        { "a new length before B's start: collected again for that length", 12346, Event::newLengthBeforeB },
        { "the length of prepareToPlay, in freshly reserved memory", 12000, Event::none },
        { "a block shorter than a chunk", 7, Event::none },
    };

    // "8th" at 48 kHz and 1440000 / (n + 0.5) bpm gives blocks of n samples.
    const auto bpmFor = [] (int n) { return 1440000.0 / (n + 0.5); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        SideBySide run;
        std::mt19937 rng (11);
        run.playHead.position.setIsPlaying (true);
        run.playHead.position.setBpm (bpmFor (c.length));
        run.setSwitch (1, true); // "Half Speed"
        run.setSwitch (3, true); // "Blend"

        constexpr int hostBlock = 64;
        bool eventDone = c.event == Event::none;
        auto n = c.length;

        for (juce::int64 processed = 0; processed < 6 * (juce::int64) c.length + 4096; processed += hostBlock)
        {
            const auto& product = run.product;
            const auto p = product.blockBufferA.getNumSamples() > 0
                               ? (int) ((juce::uint32) product.writePosition % (juce::uint32) product.blockBufferA.getNumSamples())
                               : -1;
            const bool betweenFirstStarts = product.streamAPrimed && ! product.streamBPrimed && p > n / 8 && p < n / 4;

            if (! eventDone)
            {
                switch (c.event)
                {
                    case Event::quarterOnBeforeB:
                        if ((eventDone = betweenFirstStarts))
                            run.setSwitch (2, true);
                        break;
                    case Event::quarterOnAfterB:
                        if ((eventDone = product.streamBPrimed && p > n / 8 && p < n / 4))
                            run.setSwitch (2, true);
                        break;
                    case Event::loopBackBeforeB:
                        if ((eventDone = betweenFirstStarts))
                            run.playHead.position.setPpqPosition (*run.playHead.position.getPpqPosition() - 1.3);
                        break;
                    case Event::newLengthBeforeB:
                        if ((eventDone = betweenFirstStarts))
                            run.playHead.position.setBpm (bpmFor (n = c.length + 200));
                        break;
                    case Event::none:
                        break;
                }
            }

            run.processBlock (hostBlock, rng);
            run.playHead.advance (hostBlock, 48000.0);
        }

        ASSERT_TRUE (eventDone);
        EXPECT_EQ (run.product.blockBufferA.getNumSamples(), n);
        EXPECT_EQ (run.unexpectedDifferences, 0);
        EXPECT_EQ (run.streamB.differences, 0) << "stream B matches the burst from its first block on";

        // A factor change at stream A's block start after the change (stream A's block was
        // collected with both factors) may differ inside the filter-memory window, as anywhere.
        if (c.event != Event::quarterOnAfterB)
        {
            EXPECT_EQ (run.blockDifferences, 0);
            EXPECT_EQ (run.outputDifferences, 0);
        }

        EXPECT_GE (run.silentStarts, 1);
        ASSERT_FALSE (run.firstStartsOfB.empty());

        for (const auto collected : run.firstStartsOfB)
            EXPECT_TRUE (collected);

        report (c.label, run);
    }
}

TEST (EngineSpread, QuarterSpeedOffAndOnWithinABlockDiffersOnlyWhereTapsReachTheChangedBlocksStart)
{
    // With "Blend" and "Half Speed" on, "Quarter Speed" goes off shortly before one stream's block
    // start, which then oversamples 2 times after 4, and on again shortly after it. The
    // quarter-speed taps on that 2x block lie half a block apart, so besides the block's start
    // they reach its first samples again from half a block on (stream A), or at stream A's next
    // block start (stream B), where that stream's gain is full.
    struct Case
    {
        const char* label;
        bool aroundStreamB;
    };

    for (const auto& c : { Case { "around stream A's block start", false }, Case { "around stream B's block start", true } })
    {
        SCOPED_TRACE (c.label);
        SideBySide run;
        std::mt19937 rng (4);
        run.playHead.position.setIsPlaying (true);
        run.setSwitch (1, true);
        run.setSwitch (2, true);
        run.setSwitch (3, true);
        run.keepDifferingReads = true;

        constexpr int hostBlock = 16;
        constexpr int n = 12000; // "8th" at 120 bpm
        const int start = c.aroundStreamB ? n / 2 : 0;
        bool switchedOff = false, switchedOn = false;

        for (juce::int64 processed = 0; processed < 7 * n; processed += hostBlock)
        {
            const auto p = (int) ((juce::uint32) run.reference.writePosition % (juce::uint32) n);
            const auto beforeStart = (start - p + n) % n;
            const auto afterStart = (p - start + n) % n;

            if (processed > 4 * n && ! switchedOff && beforeStart > 0 && beforeStart <= 2 * hostBlock)
            {
                run.setSwitch (2, false);
                switchedOff = true;
            }
            else if (switchedOff && ! switchedOn && afterStart >= hostBlock && afterStart < n / 4)
            {
                run.setSwitch (2, true);
                switchedOn = true;
            }

            run.processBlock (hostBlock, rng);
            run.playHead.advance (hostBlock, 48000.0);
        }

        ASSERT_EQ (run.reference.blockBufferA.getNumSamples(), n);
        ASSERT_TRUE (switchedOn);
        EXPECT_EQ (run.unexpectedDifferences, 0);
        EXPECT_GT (run.blockDifferences, 0);

        // Every differing read lies within a window's length after a block start of stream A (at 0)
        // or B (at n / 2): each stream's taps read the start of its own block there. Besides, the
        // quarter-speed taps on the 2x block reach that block's start from the other half (stream
        // A's from n / 2 on, stream B's from 0 on), where that stream's gain is full: those are
        // the large differences.
        const auto tapsFromOtherHalf = c.aroundStreamB ? 0 : n / 2;
        const auto longest = juce::jmax (run.window.twice, run.window.fourTimes);
        double largestFromOtherHalf = 0.0;

        for (const auto& [r, difference] : run.differingReads)
        {
            EXPECT_TRUE (r < longest || (r >= n / 2 && r < n / 2 + longest)) << r;

            if (r >= tapsFromOtherHalf && r < tapsFromOtherHalf + run.window.twice)
                largestFromOtherHalf = juce::jmax (largestFromOtherHalf, difference);
        }

        EXPECT_GT (largestFromOtherHalf, 0.1);
        std::printf ("  largest difference where the taps reach the block's start from the other half: %.3g\n", largestFromOtherHalf);
        report (c.label, run);
    }
}

TEST (EngineSpread, HistoryCoversTheOversamplersFilterMemory)
{
    // An input sample reaches the next (impulse length - 1) oversampled samples, i.e. that many
    // divided by the factor input samples on: rebuilding the filter memory before an index needs
    // that many preceding inputs.
    TarnwickAudioProcessor p;

    for (const auto& [oversampler, factor] : { std::pair { p.oversampler2xA.get(), 2 }, std::pair { p.oversampler4xA.get(), 4 } })
    {
        const auto memory = (impulseLength (*oversampler, factor) - 1) / factor;
        std::printf ("  %dx filter memory: %d input samples; history %d\n", factor, memory, BlockUpsampler::historyLength);
        EXPECT_GT (memory, 0) << factor << "x";
        EXPECT_LE (memory, BlockUpsampler::historyLength) << factor << "x";
    }
}
