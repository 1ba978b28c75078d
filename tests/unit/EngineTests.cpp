#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwick::enginetest;

namespace
{
constexpr int blockLength = 12000;

/** A processor at 48 kHz, 120 bpm, "8th", with both streams primed in the given mode. */
std::unique_ptr<ProcessorRig> primedRig (const EngineMode& mode)
{
    auto rig = std::make_unique<ProcessorRig> (48000.0, 512);
    rig->setMode (mode);
    auto signal = makeNoise (3 * blockLength, 0.5f, 7);
    rig->process (signal);
    return rig;
}

/** Output of one sample of a constant input at a given read position. */
float outputAt (TarnwickAudioProcessor& p, int position, float input)
{
    p.writePosition = p.readPosition = position;
    return p.processStereoSample ({ input, input }).left;
}
} // namespace

TEST (Engine, BlendGainsHaveEqualPower)
{
    for (const auto quarter : { false, true })
    {
        SCOPED_TRACE (quarter ? "quarter" : "half");
        auto rig = primedRig ({ "blend", false, ! quarter, quarter, true });
        auto& p = *rig->processor;
        ASSERT_TRUE (p.streamAPrimed && p.streamBPrimed);

        // Stand-in oversampled blocks: one stream holds ones, the other zeros, so that the output
        // is the tap count times the stream's gain times the tap weight.
        const auto size = (quarter ? 4 : 2) * blockLength;
        juce::AudioBuffer<float> ones (2, size), zeros (2, size);
        ones.clear();
        zeros.clear();
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (ones.getWritePointer (ch), 1.0f, size);

        const PagedStandIn onesBlock (ones), zerosBlock (zeros);
        const auto tapWeight = quarter ? 4.0 * 0.5 : 2.0 * (double) 0.707f;
        double largestError = 0.0;

        // Positions away from the two block starts, which would oversample the real blocks again.
        for (int r = 1; r < blockLength; r += 37)
        {
            if (r == blockLength / 2)
                continue;

            p.oversampledBlockA = onesBlock.block();
            p.oversampledBlockB = zerosBlock.block();
            const auto gainA = outputAt (p, r, 0.0f) / tapWeight;
            p.oversampledBlockA = zerosBlock.block();
            p.oversampledBlockB = onesBlock.block();
            const auto gainB = outputAt (p, r, 0.0f) / tapWeight;

            largestError = juce::jmax (largestError, std::abs (gainA * gainA + gainB * gainB - 1.0));

            const auto d = (double) r / blockLength;
            EXPECT_NEAR (gainA, std::sqrt (juce::jmin (1.0, 2.0 * juce::jmin (d, 1.0 - d))), 1.0e-6) << r;
            EXPECT_NEAR (gainB, std::sqrt (juce::jmin (1.0, 2.0 * std::abs (d - 0.5))), 1.0e-6) << r;
        }

        EXPECT_LT (largestError, 1.0e-6);

        // At a quarter block both gains are the square root of one half.
        p.oversampledBlockA = onesBlock.block();
        p.oversampledBlockB = zerosBlock.block();
        EXPECT_NEAR (outputAt (p, blockLength / 4, 0.0f) / tapWeight, std::sqrt (0.5), 1.0e-6);
    }
}

TEST (Engine, FadeUsesTheBufferLengthAfterARefusedLength)
{
    auto rig = primedRig ({ "half", false, true, false, false });
    auto& p = *rig->processor;

    // Stand-in oversampled block of ones: the output is the fade gain.
    juce::AudioBuffer<float> ones (2, 2 * blockLength);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (ones.getWritePointer (ch), 1.0f, 2 * blockLength);

    struct Case
    {
        juce::int32 length;
        int position;
        float expected;
        const char* label;
    };

    const Case cases[] = {
        { -12000, 250, 0.5f, "negative length: the buffers' 12000 set the slope" },
        { 0, 250, 0.5f, "zero length: the buffers' 12000 set the slope" },
        { 12005, 250, (float) (12005.0 * (250.0 / 12000.0) * (double) 0.002f), "within the hysteresis: 12005 / 12000 of the slope" },
        { 12000, 11900, (float) (12000.0 * (100.0 / 12000.0) * (double) 0.002f), "falling edge" },
        { 12000, 3000, 1.0f, "middle" },
    };

    const PagedStandIn onesBlock (ones);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        p.blockLength = c.length;
        p.oversampledBlockA = onesBlock.block();
        EXPECT_NEAR (outputAt (p, c.position, 0.0f), c.expected, 1.0e-6f);
    }
}

TEST (Engine, UnprimedStreamPassesTheInputClampedAndNoiseKeepsItsMemory)
{
    ProcessorRig rig (48000.0);
    auto& p = *rig.processor;
    rig.setMode ({ "half", false, true, false, false });
    ASSERT_FALSE (p.streamAPrimed);

    const auto position = p.writePosition;
    ASSERT_NE (position, 0);
    const auto out = p.processStereoSample ({ 15.0f, -12.5f });
    EXPECT_EQ (out.left, 9.9f);
    EXPECT_EQ (out.right, -9.9f);
    EXPECT_EQ (p.writePosition, position + 1);
    EXPECT_EQ (p.blockBufferA.getSample (0, position), 0.0f); // nothing recorded yet

    // The noise transform compares with the input last seen while it was on.
    rig.setMode ({ "noise", true, false, false, false });
    p.processStereoSample ({ 0.01f, 0.0f });
    rig.setMode ({ "off", false, false, false, false });
    p.processStereoSample ({ 0.5f, 0.5f });
    rig.setMode ({ "noise", true, false, false, false });
    const auto next = p.processStereoSample ({ 0.02f, 0.0f });
    EXPECT_FLOAT_EQ (next.left, std::sin (0.25f) * 0.5f);
    EXPECT_EQ (next.right, 0.0f);
}
