/*
 * Unit tests run a RecordingProcessor through processBlock and check three things it records: the
 * order of hook calls, the samples the per-sample hook received, and what ends up in the buffer
 * afterwards. Helpers build stereo blocks filled with a constant, feed a long run of samples in
 * fixed-size blocks, and turn the call log into the sample indices at which parametersChanged ran.
 * Each test builds a fresh processor, so its records start empty unless clearRecords is called.
 */
#include "RecordingProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tarnwick::testing::RecordingProcessor;
using Call = RecordingProcessor::Call;

namespace
{
// Every channel is filled, so each sample starts with a known value that defaults to silence.
juce::AudioBuffer<float> makeBlock (int channels, int samples, float value = 0.0f)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, samples);

    return buffer;
}

void process (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    // processBlock needs a MIDI buffer; these tests only look at the audio, so an empty one is
    // passed.
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

/** Indices (in processed samples) of the samples before which parametersChanged ran. */
std::vector<int> updateSampleIndices (const RecordingProcessor& processor)
{
    std::vector<int> indices;
    int sample = 0;

    // An update is logged at the index of the sample that follows it, and prepareBlock entries are
    // skipped. For example, prepareBlock, parametersChanged and three processStereoSample calls
    // give {0}.
    for (auto call : processor.calls)
    {
        if (call == Call::parametersChanged)
            indices.push_back (sample);
        else if (call == Call::processStereoSample)
            ++sample;
    }

    return indices;
}

void processSamples (RecordingProcessor& processor, int total, int blockSize)
{
    // The last block holds only what is left over. For 600000 samples in blocks of 4096, that is
    // 146 full blocks and then one of 1984.
    for (int done = 0; done < total; done += blockSize)
    {
        auto block = makeBlock (2, std::min (blockSize, total - done), 0.1f);
        process (processor, block);
    }
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
} // namespace

TEST (BlockLoop, FirstSampleUpdatesThenProcesses)
{
    RecordingProcessor processor;
    auto block = makeBlock (2, 3);
    process (processor, block);

    const std::vector<Call> expected { Call::prepareBlock, Call::parametersChanged, Call::processStereoSample,
                                       Call::processStereoSample, Call::processStereoSample };
    EXPECT_EQ (processor.calls, expected);
    EXPECT_FALSE (processor.updatePending.load());
    EXPECT_EQ (processor.updateCounter, 3); // 1 after the update, then one step per later sample
}

TEST (BlockLoop, PeriodicUpdateEvery262143Samples)
{
    RecordingProcessor processor;
    processSamples (processor, 600000, 4096);

    // Updates land at whole multiples of 262143 (0, 262143, 524286). That step is not a multiple
    // of 4096, so later updates fall inside blocks rather than at their starts. A fourth update
    // would come at 786429, past the 600000 samples fed.
    EXPECT_EQ (updateSampleIndices (processor), (std::vector<int> { 0, 262143, 524286 }));
}

TEST (BlockLoop, RaiseTakesEffectAtNextSampleAndRestartsThePeriod)
{
    RecordingProcessor processor;
    processor.raiseAtSample = 1000; // raised while sample 1000 is processed, inside a block
    processSamples (processor, 300000, 4096);

    // The raise during sample 1000 moves the update to just before sample 1001, and the next one
    // follows a full period later at 263144. The one after that would be past the 300000 samples
    // fed.
    EXPECT_EQ (updateSampleIndices (processor), (std::vector<int> { 0, 1001, 1001 + 262143 }));
}

TEST (BlockLoop, EmptyBlockCallsOnlyPrepareBlockAndKeepsPendingUpdate)
{
    RecordingProcessor processor;
    auto block = makeBlock (2, 0);
    process (processor, block);

    // With no samples, prepareBlock runs with a count of 0 and no parametersChanged runs, so the
    // update is still pending afterwards.
    EXPECT_EQ (processor.calls, (std::vector<Call> { Call::prepareBlock }));
    EXPECT_EQ (processor.preparedCounts, (std::vector<int> { 0 }));
    EXPECT_TRUE (processor.updatePending.load());
}

TEST (BlockLoop, InputClamps)
{
    struct Case
    {
        float inLeft, inRight, outLeft, outRight;
        const char* label;
    };

    // From these cases, left is clamped to [-30, 20] and right to [-20, 20]. For example, -25
    // stays on the left but becomes -20 on the right, and the infinities land on the bounds.
    const Case cases[] = {
        { 25.0f, 25.0f, 20.0f, 20.0f, "above both upper bounds" },
        { -25.0f, -25.0f, -25.0f, -20.0f, "left lower bound is -30, right -20" },
        { -35.0f, -35.0f, -30.0f, -20.0f, "below both lower bounds" },
        { kInf, -kInf, 20.0f, -20.0f, "infinities" },
        { -kInf, kInf, -30.0f, 20.0f, "infinities swapped" },
        { 0.5f, -0.25f, 0.5f, -0.25f, "in range passes unchanged" },
        { 20.0f, -20.0f, 20.0f, -20.0f, "bounds pass unchanged" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        RecordingProcessor processor;
        auto block = makeBlock (2, 1);
        block.setSample (0, 0, c.inLeft);
        block.setSample (1, 0, c.inRight);
        process (processor, block);

        ASSERT_EQ (processor.inputs.size(), 1u);
        // Exact equality is fine here, because a clamped value is the bound itself and an in-range
        // value is untouched.
        EXPECT_EQ (processor.inputs[0].left, c.outLeft);
        EXPECT_EQ (processor.inputs[0].right, c.outRight);
        // The hook's result is written back unchanged.
        EXPECT_EQ (block.getSample (0, 0), c.outLeft);
        EXPECT_EQ (block.getSample (1, 0), c.outRight);
    }
}

TEST (BlockLoop, NaNPassesTheClamp)
{
    RecordingProcessor processor;
    auto block = makeBlock (2, 1, kNaN);
    process (processor, block);

    ASSERT_EQ (processor.inputs.size(), 1u);
    // The test checks that NaN reaches the hook as NaN, not moved to a bound.
    EXPECT_TRUE (std::isnan (processor.inputs[0].left));
    EXPECT_TRUE (std::isnan (processor.inputs[0].right));
}

TEST (BlockLoop, MonoOutputFeedsLeftTwiceAndWritesOnlyChannelZero)
{
    RecordingProcessor processor (RecordingProcessor::Layout::mono);
    // The hook halves left and sets right to 7. Only channel 0 is written back, so the 7 never
    // shows up in the buffer.
    processor.transform = [] (juce::StereoSample s) { return juce::StereoSample { s.left * 0.5f, 7.0f }; };

    auto block = makeBlock (1, 2);
    block.setSample (0, 0, -25.0f);
    block.setSample (0, 1, 25.0f);
    process (processor, block);

    ASSERT_EQ (processor.inputs.size(), 2u);
    // The single input is fed as both left and right after the left clamp: -25 stays -25 (not the
    // right bound -20), and 25 becomes 20. The outputs are then 25 * -0.5 ... that is, -12.5 and
    // 10.
    EXPECT_EQ (processor.inputs[0].left, -25.0f);
    EXPECT_EQ (processor.inputs[0].right, -25.0f);
    EXPECT_EQ (processor.inputs[1].left, 20.0f);
    EXPECT_EQ (processor.inputs[1].right, 20.0f);
    EXPECT_EQ (block.getSample (0, 0), -12.5f);
    EXPECT_EQ (block.getSample (0, 1), 10.0f);
}

TEST (BlockLoop, OutputWithoutInputIsClearedBeforePrepareBlock)
{
    RecordingProcessor processor (RecordingProcessor::Layout::monoInStereoOut);
    auto block = makeBlock (2, 4, 0.75f);
    process (processor, block);

    // Channel 1 has no input, so its 0.75 is cleared before prepareBlock sees it, and every right
    // input is 0.
    EXPECT_EQ (processor.firstSampleOfLastChannelAtPrepare, 0.0f);
    ASSERT_EQ (processor.inputs.size(), 4u);

    for (const auto& in : processor.inputs)
    {
        EXPECT_EQ (in.left, 0.75f);
        EXPECT_EQ (in.right, 0.0f);
    }
}

TEST (BlockLoop, FactorOneProcessesInPlaceWithoutOversampler)
{
    RecordingProcessor processor;
    auto block = makeBlock (2, 64, 0.25f);
    process (processor, block);

    // At the default factor of 1, no oversampler is built and no latency is reported.
    EXPECT_EQ (processor.oversampler, nullptr);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.preparedCounts, (std::vector<int> { 64 }));
    EXPECT_EQ (processor.countCalls (Call::processStereoSample), 64);
}

TEST (BlockLoop, HostBlockLongerThanTheCapIsProcessedInFullInPlace)
{
    constexpr int length = 600000;
    RecordingProcessor processor;
    processor.transform = [] (juce::StereoSample s) { return juce::StereoSample { -s.left, -s.right }; };

    auto block = makeBlock (2, length);

    for (int i = 0; i < length; ++i)
    {
        block.setSample (0, i, (float) (i % 100) * 0.01f);
        block.setSample (1, i, (float) (i % 50) * -0.01f);
    }

    process (processor, block);

    EXPECT_EQ (processor.oversampler, nullptr);
    EXPECT_EQ (processor.preparedCounts, (std::vector<int> { length }));
    EXPECT_EQ (processor.countCalls (Call::processStereoSample), length);

    // The indices on either side of 524288 (2^19) check that samples both before and after that
    // point were negated in place. For example, i = 524288 gives -0.88 on the left.
    for (int i : { 0, 524287, 524288, length - 1 })
    {
        EXPECT_EQ (block.getSample (0, i), -(float) (i % 100) * 0.01f) << i;
        EXPECT_EQ (block.getSample (1, i), (float) (i % 50) * 0.01f) << i;
    }
}

TEST (BlockLoop, FactorTwoBuildsOneStageOversamplerAndBackToOne)
{
    RecordingProcessor processor;
    processor.oversamplingFactor = 2;

    auto block = makeBlock (2, 256, 0.1f);
    process (processor, block);

    // At factor 2, the 256 host samples become 512 calls to the hook, and the reported latency is
    // the oversampler's own.
    ASSERT_NE (processor.oversampler, nullptr);
    EXPECT_EQ (processor.oversampler->getOversamplingFactor(), 2u);
    EXPECT_EQ (processor.factorInUse, 2.0f);
    EXPECT_GT (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.getLatencySamples(), (int) processor.oversampler->getLatencyInSamples());
    EXPECT_EQ (processor.preparedCounts, (std::vector<int> { 512 }));
    EXPECT_EQ (processor.countCalls (Call::processStereoSample), 512);

    processor.clearRecords();
    // Going back to factor 1 keeps the oversampler but at factor 1. Latency drops to 0 and
    // processing happens in place again.
    processor.oversamplingFactor = 1;
    auto next = makeBlock (2, 256, 0.1f);
    process (processor, next);

    ASSERT_NE (processor.oversampler, nullptr);
    EXPECT_EQ (processor.oversampler->getOversamplingFactor(), 1u);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.preparedCounts, (std::vector<int> { 256 }));
    EXPECT_EQ (processor.countCalls (Call::processStereoSample), 256);
    EXPECT_EQ (next.getSample (0, 100), 0.1f); // in place again: the identity hook leaves the signal
}

TEST (BlockLoop, DenormalsOffInsideAndCallersModeRestored)
{
    RecordingProcessor processor;
    // Denormals are switched on first, so the test can tell both that processing turned them off
    // and that the caller's mode was restored afterwards.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);
    ASSERT_FALSE (juce::FloatVectorOperations::areDenormalsDisabled());

    auto block = makeBlock (2, 8);
    process (processor, block);

    EXPECT_TRUE (processor.denormalsWereOff);
    EXPECT_FALSE (juce::FloatVectorOperations::areDenormalsDisabled());
}

TEST (BlockLoop, BlockWithoutChannelsIsHarmless)
{
    RecordingProcessor processor;
    // With zero channels, prepareBlock still sees 16 samples, but no stereo sample is ever formed
    // for the hook.
    juce::AudioBuffer<float> block (0, 16);
    process (processor, block);

    EXPECT_EQ (processor.preparedCounts, (std::vector<int> { 16 }));
    EXPECT_EQ (processor.countCalls (Call::processStereoSample), 0);
}
