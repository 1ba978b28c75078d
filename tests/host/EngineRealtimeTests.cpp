// Counts the heap allocations made while the hosted bundle processes audio. The counter replaces
// the C allocator of this executable, which the loaded bundle uses as well.
#include "../common/AllocationCounter.h"
#include "../common/EngineModes.h"
#include "EngineTestSignals.h"

#include <gtest/gtest.h>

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

    // A new tempo reallocates the block buffers inside the plug-in.
    plugin->playHead.position.setBpm (100.0);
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
