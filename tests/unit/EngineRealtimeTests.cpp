#include "../common/AllocationCounter.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

using namespace tarnwick::enginetest;
using tarnwick::testing::AllocationCounter;
using tarnwick::testing::ScopedAllocationCount;
using tarnwick::testing::ScopedAllocationFailure;

TEST (EngineRealtime, CounterSeesAnAllocationAndALock)
{
    {
        ScopedAllocationCount count;
        juce::CriticalSection section;
        const juce::ScopedLock lock (section);
        EXPECT_GE (count.locks(), 1);
    }

    ProcessorRig rig (48000.0);
    rig.setMode (engineModes[2]);
    auto signal = makeNoise (4096, 0.5f, 1);
    rig.process (signal);

    // A new block length reallocates the block buffers on the audio thread.
    rig.processor->blockSizeParam->setValueNotifyingHost (0.5f);
    ScopedAllocationCount count;
    rig.process (signal);
    EXPECT_GT (count.allocations(), 0);
}

TEST (EngineRealtime, NoAllocationAndNoLockAfterPrimingInAnyMode)
{
    for (const auto& mode : engineModes)
    {
        SCOPED_TRACE (mode.name);
        ProcessorRig rig (48000.0, 512);
        rig.playHead.position.setIsPlaying (true);
        rig.setMode (mode);

        // Three engine blocks prime both streams.
        auto priming = makeNoise (3 * 12000, 0.5f, 2);
        rig.process (priming);

        auto signal = makeNoise (3 * 48000, 0.5f, 3);
        ScopedAllocationCount count;
        rig.process (signal, [&] (int start)
                     {
                         // Switch changes mid-block, as a user or an automation would make them
                         // (on their own thread: their notification locks its listener list).
                         AllocationCounter::counting = false;

                         if (mode.half && start % (7 * 512) == 0)
                             ProcessorRig::set (rig.processor->blendParam, ! rig.processor->blendParam->get());
                         if ((mode.half || mode.quarter) && start % (11 * 512) == 0)
                             ProcessorRig::set (rig.processor->quarterSpeedParam, ! rig.processor->quarterSpeedParam->get());

                         AllocationCounter::counting = true;
                     });
        EXPECT_EQ (count.allocations(), 0);
        EXPECT_EQ (count.locks(), 0);
    }
}

TEST (EngineRealtime, NothingAllocatedFromTheFirstCallbackAfterPreparing)
{
    for (const auto& mode : engineModes)
    {
        SCOPED_TRACE (mode.name);
        ProcessorRig rig (48000.0, 512);
        rig.setMode (mode);
        rig.playHead.position.setIsPlaying (true);
        rig.prepare();

        // Three engine blocks: both streams prime on the audio thread.
        auto signal = makeNoise (3 * 12000, 0.5f, 4);
        ScopedAllocationCount count;
        rig.process (signal);
        EXPECT_EQ (count.allocations(), 0);
    }
}

TEST (EngineRealtime, ALengthWithinTheHeldMemoryReallocatesWithoutAllocating)
{
    struct Step
    {
        float blockSize;
        int expectedLength;
        bool allocates;
        const char* label;
    };

    // At 120 bpm and 48 kHz.
    const Step steps[] = {
        { 0.5f, 24000, true, "4th: beyond the held memory" },
        { 0.75f, 12000, false, "8th" },
        { 1.0f, 6000, false, "16th" },
        { 0.5f, 24000, false, "4th again" },
        { 0.25f, 48000, true, "half: beyond the held memory (30000)" },
        { 0.75f, 12000, false, "8th again" },
    };

    ProcessorRig rig (48000.0, 512);
    rig.setMode (engineModes[4]); // half+blend: both streams record and play
    rig.playHead.position.setIsPlaying (true);
    auto signal = makeNoise (2 * 48000, 0.5f, 5);

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.label);
        rig.processor->blockSizeParam->setValueNotifyingHost (s.blockSize);
        auto copy = signal;
        std::int64_t allocations = 0;

        // The first callback meets the new length; the rest play it, both streams primed.
        rig.process (copy, [&] (int start)
                     {
                         if (start == 512)
                             allocations = std::exchange (AllocationCounter::count, 0);
                         if (start == 0)
                         {
                             AllocationCounter::count = 0;
                             AllocationCounter::counting = true;
                         }
                     });
        AllocationCounter::counting = false;

        EXPECT_EQ (allocations > 0, s.allocates);
        EXPECT_EQ (AllocationCounter::count, 0) << "after the reallocating callback";
        EXPECT_EQ (rig.processor->blockBufferA.getNumSamples(), s.expectedLength);
        EXPECT_EQ (rig.processor->blockBufferB.getNumSamples(), s.expectedLength);
        EXPECT_TRUE (rig.processor->streamBPrimed);
        EXPECT_TRUE (std::isfinite (copy.getSample (0, copy.getNumSamples() - 1)));
    }
}

TEST (EngineRealtime, AFailedAllocationKeepsTheOldBuffersPlaying)
{
    // Allocations from these sizes on fail while the block length grows from 12000 to 24000: the
    // first from the new block buffers (192 kB each) on, the second from the collected blocks
    // (384 kB) on, after the block buffers were built.
    for (const std::size_t failFrom : { std::size_t (150000), std::size_t (300000) })
    {
        SCOPED_TRACE (failFrom);
        auto rig = std::make_unique<ProcessorRig> (48000.0, 512);
        auto& p = *rig->processor;
        rig->setMode (engineModes[4]);
        rig->playHead.position.setIsPlaying (true);

        auto signal = makeNoise (3 * 12000, 0.5f, 6);
        rig->process (signal);
        ASSERT_TRUE (p.streamAPrimed && p.streamBPrimed);
        const auto recorded = p.blockBufferA.getSample (0, 100);
        const auto positionBefore = p.writePosition;

        // A longer length whose memory cannot be had: refused, nothing changes.
        p.blockSizeParam->setValueNotifyingHost (0.5f);
        auto one = makeNoise (1, 0.5f, 7);
        {
            ScopedAllocationFailure failure (failFrom);
            rig->process (one);
        }

        EXPECT_EQ (p.blockLength, 24000);
        EXPECT_EQ (p.allocatedBlockLength, 12000);
        EXPECT_EQ (p.blockBufferA.getNumSamples(), 12000);
        EXPECT_EQ (p.blockBufferB.getNumSamples(), 12000);
        EXPECT_EQ (p.blockBufferA.getSample (0, 100), recorded);
        EXPECT_TRUE (p.streamAPrimed && p.streamBPrimed);
        EXPECT_EQ (p.writePosition % 12000, (positionBefore + 1) % 12000);

        // The old buffers go on playing, and the refused length is not tried again on the audio
        // thread until the next prepareToPlay.
        {
            ScopedAllocationCount count;
            rig->process (signal);
            EXPECT_EQ (count.allocations(), 0);
        }

        EXPECT_EQ (p.blockBufferA.getNumSamples(), 12000);
        EXPECT_TRUE (std::isfinite (signal.getSample (0, signal.getNumSamples() - 1)));
        EXPECT_NE (signal.getSample (0, signal.getNumSamples() - 1), 0.0f);

        rig->prepare();
        EXPECT_EQ (p.blockBufferA.getNumSamples(), 24000);

        rig.reset(); // destroyed cleanly
    }
}
