// Counts the heap allocations made while the hosted bundle processes audio. The counter replaces
// the C allocator of this executable, which the loaded bundle uses as well.
#include "../common/AllocationCounter.h"
#include "../common/EngineModes.h"
#include "../common/TransportActions.h"
#include "../common/UserActions.h"
#include "EngineTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

using namespace tarnwick::testing;

namespace
{
std::unique_ptr<HostedPlugin> loadPlaying (const EngineMode& m)
{
    auto plugin = std::make_unique<HostedPlugin> (48000.0, 512);

    if (plugin->isLoaded())
    {
        plugin->setParameter ("Noise & Clicks", m.noise ? 1.0f : 0.0f);
        plugin->setParameter ("Half Speed", m.half ? 1.0f : 0.0f);
        plugin->setParameter ("Quarter Speed", m.quarter ? 1.0f : 0.0f);
        plugin->setParameter ("Blend", m.blend ? 1.0f : 0.0f);
        plugin->playHead.position.setIsPlaying (true);
    }

    return plugin;
}
} // namespace

TEST (EngineRealtime, CounterSeesAnAllocationInsideTheBundle)
{
    auto plugin = loadPlaying ({ "half", false, true, false, false });
    ASSERT_TRUE (plugin->isLoaded());
    auto signal = makeNoise (3 * 12000, 0.5f, 1);
    plugin->processInBlocks (signal, 512);

    // "bar" below 60 bpm needs longer block buffers than prepareToPlay reserved: they grow.
    plugin->setParameter ("Block Size", 0.0f);
    plugin->playHead.position.setBpm (40.0);
    ScopedAllocationCount count;
    plugin->processInBlocks (signal, 512);
    EXPECT_GT (count.allocations(), 0);
}

TEST (EngineRealtime, NoAllocationNorExtraLockThroughTheBundleAfterPriming)
{
    // The framework's wrapper and the host side lock around each callback; the engine adds no
    // lock of its own, so every mode takes as many locks as the all-off mode.
    std::int64_t locksWhenOff = -1;

    for (const auto& m : engineModes)
    {
        SCOPED_TRACE (m.name);
        auto plugin = loadPlaying (m);
        ASSERT_TRUE (plugin->isLoaded());

        auto priming = makeNoise (3 * 12000, 0.5f, 2);
        plugin->processInBlocks (priming, 512);

        auto signal = makeNoise (3 * 48000, 0.5f, 3);
        ScopedAllocationCount count;
        plugin->processInBlocks (signal, 512);
        EXPECT_EQ (count.allocations(), 0);

        if (locksWhenOff < 0)
        {
            locksWhenOff = count.locks();
            EXPECT_GE (locksWhenOff, signal.getNumSamples() / 512); // the counter sees the callback lock
        }

        EXPECT_EQ (count.locks(), locksWhenOff);
    }
}

TEST (EngineRealtime, TempoRampThroughTheBundleAllocatesOnlyForALengthBeyondTheHeldMemory)
{
    // "bar" at 60 bpm, 48 kHz: 192000 samples, the longest block that prepareToPlay reserves
    // memory for (with a quarter more: 240000); a tempo step of 0.001 bpm moves it by 3 samples.
    HostedPlugin plugin (48000.0, 512);
    ASSERT_TRUE (plugin.isLoaded());
    plugin.setParameter ("Half Speed", 1.0f);
    plugin.setParameter ("Block Size", 0.0f);
    plugin.playHead.position = TestPlayHead::makePosition (60.0, 4, 4, 0.0, true);
    deliverParametersAndPrepare (plugin, 48000.0, 512);

    auto signal = makeNoise (512, 0.5f, 4);
    double bpm = 60.0;

    /** Processes callbacks while the tempo moves by a step per callback; returns the number of
        callbacks that allocated. */
    auto ramp = [&] (int callbacks, double step)
    {
        int allocating = 0;

        for (int i = 0; i < callbacks; ++i)
        {
            bpm += step;
            plugin.playHead.position.setBpm (bpm);
            ScopedAllocationCount count;
            plugin.process (signal);
            allocating += count.allocations() > 0 ? 1 : 0;
            plugin.playHead.position.setPpqPosition (*plugin.playHead.position.getPpqPosition() + 512 / 48000.0 * bpm / 60.0);
        }

        return allocating;
    };

    // From prepareToPlay on, at a steady tempo: nothing at all, priming included.
    EXPECT_EQ (ramp (3 * 192000 / 512, 0.0), 0) << "steady tempo";

    // Slowing down below the floor, from 60 to 45 bpm (192000 to 256000 samples, a reallocation
    // at every callback): the memory grows once, where the length passes the 240000 reserved,
    // and then holds a quarter more again. Then ramps of 0.001 bpm per callback within that.
    EXPECT_EQ (ramp (600, -0.025), 1) << "slowing down: lengths beyond the held memory";
    EXPECT_EQ (ramp (1200, 0.001), 0) << "speeding up: shorter lengths";
    EXPECT_EQ (ramp (1200, -0.001), 0) << "slowing down again, within the held memory";

    // A length above 2^21 samples, one of a billion and one beyond 32 bits are refused: nothing
    // is allocated and the buffers keep playing.
    for (const auto refused : { 11520000.0 / 2097153.5, 0.01, 0.001 })
    {
        SCOPED_TRACE (refused);
        bpm = refused;
        plugin.playHead.position.setBpm (bpm);
        EXPECT_EQ (ramp (4, 0.0), 0);
        EXPECT_TRUE (allFinite (signal, 0, 512));
    }

    bpm = 59.9;
    EXPECT_EQ (ramp (4, 0.0), 0) << "back within the held memory";
}

TEST (EngineRealtime, UserActionsThroughTheBundleAllocateNothingFromTheFirstCallback)
{
    // What users do, each row on a fresh instance: the host prepares it before its first
    // callback, when the framework's VST3 client has no tempo to report yet, and the project's
    // tempo, "Block Size" and transport arrive with the callbacks.
    struct Mode
    {
        const char* name;
        bool quarter, blend;
    };

    for (const auto& mode : { Mode { "Half Speed", false, false }, Mode { "Quarter Speed + Blend", true, true } })
    {
        for (const auto& row : userActions())
        {
            SCOPED_TRACE (std::string (mode.name) + ", " + row.label);
            HostedPlugin plugin (48000.0, 512);
            ASSERT_TRUE (plugin.isLoaded());
            plugin.setParameter ("Half Speed", mode.quarter ? 0.0f : 1.0f);
            plugin.setParameter ("Quarter Speed", mode.quarter ? 1.0f : 0.0f);
            plugin.setParameter ("Blend", mode.blend ? 1.0f : 0.0f);

            const auto source = makeNoise (512, 0.5f, 9);
            juce::AudioBuffer<float> block (2, 512);
            int callback = 0, allocating = 0, firstAllocating = -1;

            for (const auto& phase : row.phases)
            {
                plugin.setParameter ("Block Size", phase.blockSize);
                plugin.playHead.position.setIsPlaying (phase.playing);
                const auto count = phase.callbacks (512, 48000.0);

                for (int i = 0; i < count; ++i, ++callback)
                {
                    const auto bpm = phase.bpmAt (i, count);
                    plugin.playHead.position.setBpm (bpm);
                    block.makeCopyOf (source, true);

                    {
                        ScopedAllocationCount count;
                        plugin.process (block);

                        if (count.allocations() > 0 && allocating++ == 0)
                            firstAllocating = callback;
                    }

                    if (phase.playing)
                        plugin.playHead.position.setPpqPosition (*plugin.playHead.position.getPpqPosition() + 512 / 48000.0 * bpm / 60.0);
                }
            }

            EXPECT_EQ (allocating, 0) << "the first in callback " << firstAllocating << " of " << callback;
        }
    }
}

TEST (EngineRealtime, TransportJumpsThroughTheBundleAllocateNothingFromTheFirstCallback)
{
    // Every transport action that a host drives (the editor's request is the processor's own), at
    // every rate in every slowed mode, each row on a fresh instance. "Block Size" and tempo turn
    // with the row, so that at every rate each pair of "Block Size" and tempo occurs at least twice
    // and each action meets four of the five choices (all five over the three rates); a quarter of
    // the rows run callbacks of 4096 samples, the others of 512.
    std::vector<TransportAction> actions;

    for (const auto& action : transportActions())
        if (! action.needsTheProcessor())
            actions.push_back (action);

    for (int r = 0; r < (int) std::size (transportRates); ++r)
    {
        for (int a = 0; a < (int) actions.size(); ++a)
        {
            for (int m = 0; m < (int) std::size (slowedModes); ++m)
            {
                const auto rate = transportRates[r];
                const auto& mode = slowedModes[m];
                const TransportSetting setting { transportBlockSizes[(size_t) (a + m + r) % std::size (transportBlockSizes)], transportTempi[(a + r) % 2] };
                const auto callbackSize = (m + 2 * a + r) % 4 == 0 ? 4096 : 512;

                SCOPED_TRACE (juce::String (rate) + " Hz, " + actions[(size_t) a].label + ", " + mode.name + ", "
                              + setting.blockSize.name + " at " + juce::String (setting.bpm) + " bpm, callbacks of "
                              + juce::String (callbackSize));

                const auto callbacks = transportCallbacks (actions[(size_t) a], setting, rate, callbackSize);
                HostedPlugin plugin (rate, callbackSize);
                ASSERT_TRUE (plugin.isLoaded());
                plugin.setParameter ("Half Speed", mode.half ? 1.0f : 0.0f);
                plugin.setParameter ("Quarter Speed", mode.quarter ? 1.0f : 0.0f);
                plugin.setParameter ("Blend", mode.blend ? 1.0f : 0.0f);
                plugin.playHead.position.setBpm (setting.bpm);

                const auto source = makeNoise (callbackSize, 0.5f, 10);
                juce::AudioBuffer<float> block (2, callbackSize);
                auto blockSize = -1.0f;
                int allocating = 0, firstAllocating = -1;

                for (int i = 0; i < (int) callbacks.size(); ++i)
                {
                    const auto& c = callbacks[(size_t) i];

                    if (! juce::exactlyEqual (c.blockSize, blockSize))
                        plugin.setParameter ("Block Size", blockSize = c.blockSize);

                    plugin.playHead.position.setPpqPosition (c.ppq);
                    plugin.playHead.position.setIsPlaying (c.playing);
                    block.makeCopyOf (source, true);

                    ScopedAllocationCount count;
                    plugin.process (block);

                    if (count.allocations() > 0 && allocating++ == 0)
                        firstAllocating = i;
                }

                EXPECT_EQ (allocating, 0) << "the first in callback " << firstAllocating << " of " << callbacks.size();
            }
        }
    }
}
