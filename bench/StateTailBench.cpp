// The cost of loading component states whose framework tail has the costliest shapes that the
// patched VST3 client accepts or refuses (cmake/patches): the time of IComponent::setState on the
// built bundle's component, and the heap in use at the peak of that call above what it was before.
// A host hands the state as a memory stream; the client copies the whole state once (that copy is
// part of the peak), walks the private data in its tail and builds the "Bypass" value only when it
// is a scalar.
//
// Each state carries the product's own block and a private tail of the given size. Every shape is
// also checked: the walk must reach (or refuse) what the shape says, which the bypass after the
// load shows.
//
//   tarnwick_state_tail_bench [Google Benchmark options]
//
// TARNWICK_VST3_BUNDLE names the bundle (by default the one this build makes).
#include "HeapPeak.h"
#include "TestHost.h"
#include "tests/common/StateTailCases.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

//==============================================================================
namespace
{
namespace tail = tarnwick::testing::tail;
using tarnwick::testing::HostedPlugin;

/** A tail shape: its private data of about the given size, and the bypass after loading it from a
    state whose bypass is on. */
struct Shape
{
    const char* name;
    std::function<juce::MemoryBlock (size_t)> privateData;
    bool bypassAfter;
};

const tail::VarWriter bypassOff = [] (auto& out) { tail::writeBoolVar (out, false); };

/** A property before "Bypass" (off) whose value has the given size: the walk must pass all of it. */
juce::MemoryBlock beforeBypass (const tail::VarWriter& value)
{
    return tail::privateProperties ({ { "x", value }, { "Bypass", bypassOff } });
}

/** Arrays nested as deep as the walk takes them, side by side until the size is used: each item of
    the outer array (level 1) is a chain of 31 more arrays of one item (levels 2 to 32), the last
    of which holds one item without value. */
void writeDeepArrays (juce::MemoryOutputStream& out, size_t size)
{
    constexpr int levels = 31;
    constexpr size_t chainBytes = levels * 5 + 1; // each level: size (2 bytes), marker, count (2 bytes)
    const auto numChains = (uint32_t) (size / chainBytes);

    juce::MemoryOutputStream body;
    tail::writeCompressed (body, numChains);

    for (uint32_t c = 0; c < numChains; ++c)
    {
        for (int level = 0; level < levels; ++level)
        {
            tail::writeCompressed (body, 1); // a size above 0, which the readers do not check further
            body.writeByte (7);
            tail::writeCompressed (body, 1);
        }

        body.writeByte (0);
    }

    tail::writeCompressed (out, (uint32_t) (1 + body.getDataSize()));
    out.writeByte (7);
    out << body.getMemoryBlock();
}

/** Properties whose names and values come from the writer, until the size is used, then "Bypass". */
juce::MemoryBlock manyProperties (size_t size, size_t bytesEach, const std::function<void (juce::MemoryOutputStream&)>& writeOne)
{
    const auto count = (uint32_t) (size / bytesEach);

    return tail::privateRoot ([&] (auto& out)
    {
        tail::writeCompressed (out, count + 1);

        for (uint32_t i = 0; i < count; ++i)
            writeOne (out);

        tail::writeText (out, "Bypass");
        bypassOff (out);
        tail::writeCompressed (out, 0);
    });
}

const Shape shapes[] = {
    { "Bypass: an array of void items", [] (size_t size)
      {
          return tail::privateProperties ({ { "Bypass", [size] (auto& out) { tail::writeVoidArrayVar (out, (uint32_t) size); } } });
      }, true },
    { "an array of void items, then Bypass", [] (size_t size)
      {
          return beforeBypass ([size] (auto& out) { tail::writeVoidArrayVar (out, (uint32_t) size); });
      }, false },
    { "arrays nested 32 deep side by side, then Bypass", [] (size_t size)
      {
          return beforeBypass ([size] (auto& out) { writeDeepArrays (out, size); });
      }, false },
    { "properties named \"a\" without value, then Bypass", [] (size_t size)
      {
          return manyProperties (size, 3, [] (auto& out) { out.write ("a\0", 3); });
      }, false },
    { "properties without name, then Bypass", [] (size_t size)
      {
          return manyProperties (size, 1, [] (auto& out) { out.writeByte (0); });
      }, false },
    { "one name of the whole size, then Bypass", [] (size_t size)
      {
          return tail::privateRoot ([size] (auto& out)
          {
              tail::writeCompressed (out, 2);
              out.writeRepeatedByte ('n', size);
              out.writeByte (0);
              bypassOff (out);
              tail::writeText (out, "Bypass");
              bypassOff (out);
              tail::writeCompressed (out, 0);
          });
      }, false },
};

const size_t tailSizes[] = { 5'000'000, 40'000'000 };
constexpr int runs = 5;

struct Result
{
    size_t stateBytes = 0;
    double leastMs = 1.0e30;
    double meanMs = 0.0;
    long long peakHeapBytes = 0;
};

std::map<std::pair<std::string, size_t>, Result> results;
double amplifiedBuildMs = 0.0;
long long amplifiedBuildPeak = 0;

std::unique_ptr<HostedPlugin> plugin;

/** The hosted plug-in's VST3 component, the object whose IComponent::setState a host calls. */
Steinberg::Vst::IComponent* component()
{
    struct Finder final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { found = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* found = nullptr;
    };

    Finder finder;
    plugin->get().getExtensions (finder);
    return finder.found;
}

bool setState (const juce::MemoryBlock& state)
{
    Steinberg::MemoryStream stream (const_cast<void*> (state.getData()), (Steinberg::TSize) state.getSize());
    return component()->setState (&stream) == Steinberg::kResultTrue;
}

/** The bypass in the private tail of the state that the component writes. */
bool savedBypass()
{
    Steinberg::MemoryStream stream;
    component()->getState (&stream);
    const auto* bytes = static_cast<const char*> (stream.getData());
    const auto size = (size_t) stream.getSize();
    jassert (size >= 31 && std::memcmp (bytes + size - 15, "JUCEPrivateData", 15) == 0);
    const auto privateSize = (size_t) juce::ByteOrder::littleEndianInt64 (bytes + size - 23);
    return (bool) juce::ValueTree::readFromData (bytes + size - 23 - privateSize, privateSize).getProperty ("Bypass", false);
}

void loadTail (benchmark::State& state, const Shape& shape, size_t tailSize)
{
    const auto loaded = tail::componentState (tail::productBlock (true), shape.privateData (tailSize));
    const auto initial = tail::initialState (true);
    auto& result = results[{ shape.name, tailSize }];
    result.stateBytes = loaded.getSize();
    double totalMs = 0.0;

    for (auto _ : state)
    {
        setState (initial);

        const tarnwick::bench::ScopedHeapPeak heap;
        const auto t0 = std::chrono::steady_clock::now();
        const auto accepted = setState (loaded);
        const auto t1 = std::chrono::steady_clock::now();
        const auto peak = (long long) heap.bytes();

        const auto ms = std::chrono::duration<double, std::milli> (t1 - t0).count();
        state.SetIterationTime (ms / 1000.0);
        totalMs += ms;
        result.leastMs = std::min (result.leastMs, ms);
        result.peakHeapBytes = std::max (result.peakHeapBytes, peak);

        if (! accepted || savedBypass() != shape.bypassAfter)
        {
            state.SkipWithError ("the load did not end where the shape says");
            return;
        }
    }

    result.meanMs = totalMs / (double) state.iterations();
    state.counters["state_MB"] = (double) loaded.getSize() / 1.0e6;
    state.counters["peak_heap_MB"] = (double) result.peakHeapBytes / 1.0e6;
}

/** What the framework's var reader alone costs on the amplifying shape: the step that the earlier
    patch took after its walk, building the "Bypass" value whatever it held. */
void buildAmplifyingValue (benchmark::State& state, size_t tailSize)
{
    const auto value = tail::bytesOf ([tailSize] (auto& out) { tail::writeVoidArrayVar (out, (uint32_t) tailSize); });

    for (auto _ : state)
    {
        const tarnwick::bench::ScopedHeapPeak heap;
        const auto t0 = std::chrono::steady_clock::now();
        {
            juce::MemoryInputStream in (value, false);
            benchmark::DoNotOptimize (juce::var::readFromStream (in));
        }
        const auto t1 = std::chrono::steady_clock::now();
        const auto ms = std::chrono::duration<double, std::milli> (t1 - t0).count();
        state.SetIterationTime (ms / 1000.0);
        amplifiedBuildMs = ms;
        amplifiedBuildPeak = (long long) heap.bytes();
    }

    state.counters["peak_heap_MB"] = (double) amplifiedBuildPeak / 1.0e6;
}

void printTable()
{
    std::printf ("\n| tail shape | private data (bytes) | state (MB) | load, least of %d (ms) | mean (ms) | peak heap (MB) | beyond the state's copy (MB) |\n", runs);
    std::printf ("|---|---:|---:|---:|---:|---:|---:|\n");

    for (const auto size : tailSizes)
        for (const auto& shape : shapes)
        {
            const auto& r = results[{ shape.name, size }];
            std::printf ("| %s | %zu | %.1f | %.2f | %.2f | %.1f | %.2f |\n", shape.name, size, (double) r.stateBytes / 1.0e6,
                         r.leastMs, r.meanMs, (double) r.peakHeapBytes / 1.0e6, (double) (r.peakHeapBytes - (long long) r.stateBytes) / 1.0e6);
        }

    std::printf ("\nBuilding the 5 MB amplifying \"Bypass\" value with var::readFromStream (the earlier patch): %.0f ms, peak heap %.0f MB\n",
                 amplifiedBuildMs, (double) amplifiedBuildPeak / 1.0e6);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    if (juce::SystemStats::getEnvironmentVariable ("TARNWICK_VST3_BUNDLE", {}).isEmpty())
        setenv ("TARNWICK_VST3_BUNDLE", TARNWICK_DEFAULT_BUNDLE, 1);

    plugin = std::make_unique<HostedPlugin>();

    if (! plugin->isLoaded() || component() == nullptr)
    {
        std::fprintf (stderr, "could not load the bundle: %s\n", plugin->loadError.toRawUTF8());
        return 1;
    }

    for (const auto size : tailSizes)
        for (const auto& shape : shapes)
            benchmark::RegisterBenchmark ((std::string ("tail/") + shape.name + "/" + std::to_string (size)).c_str(),
                                          [&shape, size] (benchmark::State& s) { loadTail (s, shape, size); })
                ->Iterations (runs)
                ->UseManualTime()
                ->Unit (benchmark::kMillisecond);

    benchmark::RegisterBenchmark ("earlier patch: var::readFromStream of the 5 MB amplifying Bypass",
                                  [] (benchmark::State& s) { buildAmplifyingValue (s, tailSizes[0]); })
        ->Iterations (1)
        ->UseManualTime()
        ->Unit (benchmark::kMillisecond);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    printTable();
    plugin.reset();
    return 0;
}
