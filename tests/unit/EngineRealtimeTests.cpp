#include "../common/AllocationCounter.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace tarnwick::enginetest;
using tarnwick::testing::AllocationCounter;
using tarnwick::testing::ScopedAllocationCount;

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
