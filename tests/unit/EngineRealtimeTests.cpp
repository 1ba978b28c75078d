#include "../common/AllocationCounter.h"
#include "../common/TransportActions.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include <malloc.h>
#include <sys/resource.h>

using namespace tarnwick::enginetest;
using tarnwick::testing::AllocationCounter;
using tarnwick::testing::ScopedAllocationCount;
using tarnwick::testing::ScopedAllocationFailure;

namespace
{
/** The minor page faults of the calling thread so far: each is a page touched for the first time. */
long minorFaultsOfThisThread()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}
} // namespace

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

    // A block longer than the memory reserved in prepareToPlay ("bar" below 60 bpm) grows it on
    // the audio thread.
    rig.processor->blockSizeParam->setValueNotifyingHost (0.0f);
    rig.playHead.position.setBpm (40.0);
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

TEST (EngineRealtime, PrepareReservesTheLongestBlockAtTheFloorTempo)
{
    struct Case
    {
        double rate, bpm;
        int numerator, denominator;
        bool playHeadAnswers;
        juce::int32 expectedCapacity;
        const char* label;
    };

    // "bar" (4 beats, or a longer signature quotient) at 60 bpm or the host's slower tempo, with a
    // quarter of headroom, at most 2^21 samples.
    constexpr auto ceiling = TarnwickAudioProcessor::maximumBlockLength;
    const Case cases[] = {
        { 44100.0, 120.0, 4, 4, true, 220500, "44.1 kHz: 176400 and a quarter" },
        { 48000.0, 120.0, 4, 4, true, 240000, "48 kHz: 192000 and a quarter" },
        { 96000.0, 120.0, 4, 4, true, 480000, "96 kHz" },
        { 192000.0, 120.0, 4, 4, true, 960000, "192 kHz" },
        { 48000.0, 120.0, 4, 4, false, 240000, "no position: the defaults stand for the host" },
        { 48000.0, 40.0, 4, 4, true, 360000, "a slower host tempo: 288000 and a quarter" },
        { 48000.0, 120.0, 17, 4, true, 255000, "17/4: the 4th choice lasts 4.25 beats" },
        { 48000.0, 120.0, 7, 8, true, 240000, "7/8: bar is the longest" },
        { 48000.0, 11520000.0 / 2000000.5, 4, 4, true, ceiling, "the quarter of headroom stops at the ceiling" },
        { 192000.0, 20.0, 4, 4, true, ceiling, "a longest block above the ceiling reserves the ceiling" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto processor = std::make_unique<TarnwickAudioProcessor>();
        UnitPlayHead head;
        head.position = UnitPlayHead::makePosition (c.bpm, c.numerator, c.denominator, 0.0, false);
        head.answers = c.playHeadAnswers;
        processor->setPlayHead (&head);
        processor->setRateAndBufferSizeDetails (c.rate, 512);
        processor->prepareToPlay (c.rate, 512);

        EXPECT_EQ (processor->blockCapacity, c.expectedCapacity);
        EXPECT_LE (processor->blockCapacity, ceiling);

        if (c.playHeadAnswers && c.expectedCapacity < ceiling)
        {
            EXPECT_EQ (processor->blockBufferA.getNumSamples(), processor->blockLength) << "the current length is taken";
        }
    }
}

TEST (EngineRealtime, ALengthWithinTheHeldMemoryReallocatesWithoutAllocating)
{
    struct Step
    {
        double bpm;
        float blockSize;
        int expectedLength;
        juce::int32 expectedCapacity;
        bool allocates;
        const char* label;
    };

    // At 48 kHz prepareToPlay holds 240000 samples: "bar" at 60 bpm and a quarter.
    const Step steps[] = {
        { 120.0, 0.0f, 96000, 240000, false, "bar" },
        { 120.0, 1.0f, 6000, 240000, false, "16th" },
        { 60.0, 0.0f, 192000, 240000, false, "bar at the floor tempo" },
        { 50.0, 0.0f, 230400, 240000, false, "bar at 50 bpm: within the quarter of headroom" },
        { 40.0, 0.0f, 288000, 360000, true, "bar at 40 bpm: beyond the held memory, which grows by a quarter more" },
        { 35.0, 0.0f, 329142, 360000, false, "bar at 35 bpm: within that quarter" },
        { 120.0, 0.75f, 12000, 360000, false, "8th again" },
    };

    ProcessorRig rig (48000.0, 512);
    rig.setMode (engineModes[4]); // half+blend: both streams record and play
    rig.playHead.position.setIsPlaying (true);

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.label);
        rig.processor->blockSizeParam->setValueNotifyingHost (s.blockSize);
        rig.playHead.position.setBpm (s.bpm);
        auto signal = makeNoise (2 * s.expectedLength + 1024, 0.5f, 5);
        std::int64_t allocations = 0;

        // The first callback meets the new length; the rest play it, both streams primed.
        rig.process (signal, [&] (int start)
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
        EXPECT_EQ (rig.processor->blockCapacity, s.expectedCapacity);
        EXPECT_TRUE (rig.processor->streamBPrimed);
        EXPECT_TRUE (std::isfinite (signal.getSample (0, signal.getNumSamples() - 1)));
    }
}

TEST (EngineRealtime, AFailedAllocationKeepsTheOldBuffersPlaying)
{
    // Allocations from these sizes on fail while the block length grows from 12000 to 288000
    // ("bar" at 40 bpm, beyond the 240000 reserved at 48 kHz), with its headroom or without: the
    // first from the new block buffers (2.3 MB or more each) on, the second from the collected
    // blocks (4.6 MB or more) on, after the block buffers were built.
    for (const std::size_t failFrom : { std::size_t (2000000), std::size_t (4000000) })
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
        p.blockSizeParam->setValueNotifyingHost (0.0f);
        rig->playHead.position.setBpm (40.0);
        auto one = makeNoise (1, 0.5f, 7);
        {
            ScopedAllocationFailure failure (failFrom);
            rig->process (one);
        }

        EXPECT_EQ (p.blockLength, 288000);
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
        EXPECT_EQ (p.blockBufferA.getNumSamples(), 288000);

        rig.reset(); // destroyed cleanly
    }
}

TEST (EngineRealtime, NoPageOfTheEnginesMemoryIsFirstTouchedInsideTheCallbacks)
{
    // Large allocations come fresh from the system here (a fixed mmap threshold), as they do for
    // an instance that a host creates: a page of the engine's memory that was allocated but not
    // written in prepareToPlay would be touched for the first time inside a callback.
    mallopt (M_MMAP_THRESHOLD, 128 * 1024);
    long faultsWhenOff = -1;

    for (const auto& mode : engineModes)
    {
        SCOPED_TRACE (mode.name);
        ProcessorRig rig (48000.0, 64);
        rig.setMode (mode);
        rig.playHead.position.setIsPlaying (true);

        // Four engine blocks of "8th" at 120 bpm: both streams prime, collect and play.
        auto signal = makeNoise (4 * 12000, 0.5f, 8);
        const auto before = minorFaultsOfThisThread();
        rig.process (signal);
        const auto faults = minorFaultsOfThisThread() - before;

        if (faultsWhenOff < 0)
            faultsWhenOff = faults;

        // A few pages of stack may be new to a mode; the engine's blocks span hundreds.
        EXPECT_LE (faults, faultsWhenOff + 4) << "the all-off mode took " << faultsWhenOff;
    }
}

TEST (EngineRealtime, EditorResyncWhileStoppedAllocatesNothingAndTakesNoLock)
{
    // Stopped, the editor's request sets the positions from the host position while they ran on:
    // a jump that only the processor itself can be asked for. Each row on a fresh processor from
    // its first callback, in every slowed mode; "bar" at 60 bpm is the longest block that
    // prepareToPlay reserves memory for.
    using namespace tarnwick::testing;

    const auto actions = transportActions();
    const auto editor = std::find_if (actions.begin(), actions.end(), [] (const auto& a) { return a.needsTheProcessor(); });
    ASSERT_NE (editor, actions.end());

    struct Case
    {
        double rate;
        BlockSizeChoice blockSize;
        double bpm;
    };

    const auto bar = transportBlockSizes[0], eighth = transportBlockSizes[3];
    const Case cases[] = { { 48000.0, bar, 60.0 }, { 192000.0, bar, 60.0 }, { 96000.0, eighth, 120.0 } };
    constexpr int callbackSize = 512;

    for (const auto& c : cases)
    {
        for (const auto& mode : slowedModes)
        {
            SCOPED_TRACE (juce::String (c.rate) + " Hz, " + c.blockSize.name + " at " + juce::String (c.bpm) + " bpm, " + mode.name);
            const auto callbacks = transportCallbacks (*editor, { c.blockSize, c.bpm }, c.rate, callbackSize);

            ProcessorRig rig (c.rate, callbackSize);
            auto& p = *rig.processor;
            rig.setMode (mode);
            rig.advancePlayHead = false;
            rig.playHead.position.setBpm (c.bpm);

            const auto source = makeNoise (callbackSize, 0.5f, 11);
            juce::AudioBuffer<float> block (2, callbackSize);
            auto blockSize = -1.0f;
            std::int64_t allocations = 0, locks = 0;
            int moves = 0;

            for (const auto& callback : callbacks)
            {
                if (! juce::exactlyEqual (callback.blockSize, blockSize))
                    p.blockSizeParam->setValueNotifyingHost (blockSize = callback.blockSize);

                if (callback.editorResync)
                    p.resyncNeeded.store (true, std::memory_order_relaxed);

                rig.playHead.position.setPpqPosition (callback.ppq);
                rig.playHead.position.setIsPlaying (callback.playing);
                block.makeCopyOf (source, true);

                const auto n = (juce::uint32) p.blockBufferA.getNumSamples();
                const auto expected = n > 0 ? ((juce::uint32) p.writePosition + callbackSize) % n : 0;

                {
                    ScopedAllocationCount count;
                    rig.process (block);
                    allocations += count.allocations();
                    locks += count.locks();
                }

                if (callback.editorResync && n > 0 && (juce::uint32) p.writePosition % n != expected)
                    ++moves;
            }

            EXPECT_EQ (allocations, 0);
            EXPECT_EQ (locks, 0);
            EXPECT_EQ (moves, 4) << "each request moved the positions";
        }
    }
}
