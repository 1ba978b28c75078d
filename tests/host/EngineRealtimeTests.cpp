// Counts the heap allocations made while the hosted bundle processes audio. The counter replaces
// the C allocator of this executable, which the loaded bundle uses as well.
#include "../unit/EngineAllocationCounter.h"
#include "EngineTestSignals.h"

#include <gtest/gtest.h>

using namespace tarnwick::testing;
using tarnwick::enginetest::ScopedAllocationCount;

namespace
{
struct ModeCase
{
    const char* name;
    float noise, half, quarter, blend;
};

std::unique_ptr<HostedPlugin> loadPlaying (const ModeCase& m)
{
    auto plugin = std::make_unique<HostedPlugin> (48000.0, 512);

    if (plugin->isLoaded())
    {
        plugin->setParameter ("Noise & Clicks", m.noise);
        plugin->setParameter ("Half Speed", m.half);
        plugin->setParameter ("Quarter Speed", m.quarter);
        plugin->setParameter ("Blend", m.blend);
        plugin->playHead.position.setIsPlaying (true);
    }

    return plugin;
}
} // namespace

TEST (EngineRealtime, CounterSeesAnAllocationInsideTheBundle)
{
    auto plugin = loadPlaying ({ "half", 0, 1, 0, 0 });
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
    const ModeCase modes[] = {
        { "off", 0, 0, 0, 0 },         { "noise", 1, 0, 0, 0 },         { "half", 0, 1, 0, 0 },
        { "quarter", 0, 0, 1, 0 },     { "half+blend", 0, 1, 0, 1 },    { "quarter+blend", 0, 0, 1, 1 },
        { "all on", 1, 1, 1, 1 },
    };

    // The framework's wrapper and the host side lock around each callback; the engine adds no
    // lock of its own, so every mode takes as many locks as the all-off mode.
    std::int64_t locksWhenOff = -1;

    for (const auto& m : modes)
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
