#pragma once

#include "EngineBurstReference.h"
#include "EngineTestSupport.h"
#include "engine/OversampledRead.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace tarnwick::enginetest
{

/** The output samples that one input sample reaches through an oversampler's filters: one past
    the last non-zero output of an impulse, measured on the product's own oversampler. */
inline int impulseLength (juce::dsp::Oversampling<float>& oversampler, int factor)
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
    juce::int64 comparedStarts = 0; // block starts at which the two designs' blocks were compared
    juce::int64 factorChanges = 0;  // block starts that selected another factor than the one before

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
        {
            windowLeft = window.forFactor (quarter);
            ++factorChanges;
        }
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
    explicit SideBySide (double rate = 48000.0)
    {
        for (auto* p : { static_cast<TarnwickAudioProcessor*> (&reference), &product })
        {
            p->setPlayHead (&playHead);
            p->setRateAndBufferSizeDetails (rate, 512);
            p->prepareToPlay (rate, 512);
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

    /** Sets both processors' write and read positions, as a resynchronisation sets them. */
    void moveTo (juce::int32 position)
    {
        for (auto* p : { static_cast<TarnwickAudioProcessor*> (&reference), &product })
        {
            p->writePosition = position;
            p->readPosition = position;
        }
    }

    /** One host block of random input; afterPrepare runs once both processors have prepared the
        block (taken its length and, where due, resynchronised their positions). */
    void processBlock (int numSamples, std::mt19937& rng, const std::function<void()>& afterPrepare = {})
    {
        juce::AudioBuffer<float> empty (2, 0);
        reference.prepareBlock (empty, numSamples);
        product.prepareBlock (empty, numSamples);

        if (afterPrepare)
            afterPrepare();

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

        ++stream.comparedStarts;

        if (actualIsSilence)
        {
            ++silentStarts;

            for (size_t ch = 0; ch < 2; ++ch)
                for (size_t i = 0; i < expected.getNumSamples(); ++i)
                    if (const auto e = expected.getSample ((int) ch, (int) i); std::memcmp (&e, &zero, sizeof (e)) != 0)
                        noteUnexpectedSample (stream, (int) i, e);

            stream.mark (expected);
            return;
        }

        if (expected.getNumSamples() != actual.getNumSamples())
        {
            ++unexpectedDifferences;
            ++unexpected.blockSizes;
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
                    noteUnexpectedSample (stream, (int) i, e - a);
                }
            }
        }

        stream.mark (expected);
    }

    /** Where the oversampled blocks differ outside the window, for the failure's report. */
    struct Unexpected
    {
        juce::int64 blockSizes = 0, blockSamples = 0, outputs = 0;
        double largestInBlocks = 0.0, largestInOutputs = 0.0;
        const char* firstStream = "";
        int firstIndex = -1, firstFactor = 0; // the first differing oversampled sample in its block
    };

    void noteUnexpectedSample (const StreamTrack& stream, int index, float difference)
    {
        ++unexpectedDifferences;

        if (unexpected.blockSamples++ == 0)
        {
            unexpected.firstStream = &stream == &streamA ? "A" : "B";
            unexpected.firstIndex = index;
            unexpected.firstFactor = stream.lastQuarter ? 4 : 2;
        }

        unexpected.largestInBlocks = juce::jmax (unexpected.largestInBlocks, (double) std::abs (difference));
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
            ++unexpected.outputs;
            unexpected.largestInOutputs = juce::jmax (unexpected.largestInOutputs,
                                                      (double) std::abs (expected.left - actual.left),
                                                      (double) std::abs (expected.right - actual.right));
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
    Unexpected unexpected;
    const float zero = 0.0f;
    int lastDifferingIndex[2] = { -1, -1 }; // 2x, 4x
    double largestDifference = 0.0;
    bool keepDifferingReads = false;
    std::vector<bool> firstStartsOfB; // at each first block start of stream B: was its block collected?
    std::vector<std::pair<int, double>> differingReads; // read position, largest channel difference
};

inline void report (const char* label, const SideBySide& run)
{
    std::printf ("  %s: %lld samples; %lld oversampled samples differ (last index %d at 2x, %d at 4x; windows %d and %d); "
                 "%lld outputs differ, by at most %.3g\n",
                 label, (long long) run.samples, (long long) run.blockDifferences, run.lastDifferingIndex[0], run.lastDifferingIndex[1],
                 run.window.twice, run.window.fourTimes, (long long) run.outputDifferences, run.largestDifference);
}

} // namespace tarnwick::enginetest
