// Engine cost per mode and engine block length, driven as a host would drive it: 48 kHz, host
// callbacks of 512 and of 64 samples. Reports the mean cost per sample and the slowest single
// callback, each against the all-off mode, the mean callback and the callback's real-time budget,
// for the product's engine ("spread": blocks oversampled while they are recorded) and for the
// first design kept in the test code ("burst": each block oversampled in one call at its start).
//
// Each configuration is run several times over the same signal and positions, the two engines'
// runs taking turns so that both see the same load of the machine; a callback's cost is the least
// of its runs, which removes the machine's preemptions and keeps the engine's own cost. The
// slowest callback of any single run is reported beside it.
//
// Then the tables of the engine's memory (EngineMemoryBench.cpp; "--memory-only" prints just
// those) and of what users do on a fresh instance (EngineActionsBench.cpp; "--actions-only").
// The table of the transport's jumps (EngineTransportBench.cpp) runs for many minutes and is
// printed only with "--transport-only" (optionally followed by the rates to run).
#include "EngineActionsBench.h"
#include "EngineBurstReference.h"
#include "EngineMemoryBench.h"
#include "EngineTestSupport.h"
#include "EngineTransportBench.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace tarnwick::enginetest;

namespace
{
constexpr double rate = 48000.0;
constexpr int repeats = 5;

struct Measurement
{
    double nsPerSample = 0.0;
    double meanCallbackNs = 0.0;
    double slowestCallbackNs = 0.0;    // the least of the runs, per callback
    double slowestAnyRunNs = 0.0;      // including the machine's own interruptions
};

enum class Engine
{
    burst,
    spread
};

const char* engineName (Engine e) { return e == Engine::burst ? "burst" : "spread"; }

using Key = std::tuple<Engine, std::string, int, int>; // engine, mode, block length, callback size
std::map<Key, Measurement> results;

/** Every mode but "all on", which costs what "quarter+blend" costs plus the noise transform. */
std::vector<EngineMode> measuredModes()
{
    std::vector<EngineMode> modes;

    for (const auto& mode : engineModes)
        if (std::string (mode.name) != "all on")
            modes.push_back (mode);

    return modes;
}

const auto benchModes = measuredModes();

const int blockLengths[] = { 12000, 117600, 576000 };
const int callbackSizes[] = { 512, 64 };

/** Sets tempo and "Block Size" so that the engine block is exactly the given length at 48 kHz. */
void setGrid (ProcessorRig& rig, int length)
{
    if (length == 12000)
    {
        rig.processor->blockSizeParam->setValueNotifyingHost (0.75f); // "8th" at 120 bpm
        rig.playHead.position.setBpm (120.0);
        return;
    }

    // "bar": 48000 x 4 x 60 / bpm samples; aim half a sample above the length.
    rig.processor->blockSizeParam->setValueNotifyingHost (0.0f);
    rig.playHead.position.setBpm (rate * 4.0 * 60.0 / (length + 0.5));
}

/** The cost of every callback of one run, in nanoseconds. */
std::vector<double> runOnce (Engine engine, const EngineMode& mode, int length, int callbackSize)
{
    std::unique_ptr<TarnwickAudioProcessor> processor;

    if (engine == Engine::burst)
        processor = std::make_unique<BurstReferenceProcessor>();

    ProcessorRig rig (rate, callbackSize, std::move (processor));
    rig.setMode (mode);
    setGrid (rig, length);
    rig.prepare();

    // Steady state: from the second engine block after priming on. The measured signal is made
    // first so that the warm-up leaves the caches as a running host would.
    const auto measured = std::max (2 * length, 96000);
    auto signal = makeNoise (measured, 0.5f, 2);
    auto warmUp = makeNoise (3 * length + callbackSize, 0.5f, 1);
    rig.process (warmUp);

    juce::MidiBuffer midi;
    std::vector<double> costs;
    costs.reserve ((size_t) (measured / callbackSize));

    for (int start = 0; start + callbackSize <= measured; start += callbackSize)
    {
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, callbackSize);
        const auto t0 = std::chrono::steady_clock::now();
        rig.processor->processBlock (block, midi);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (block.getReadPointer (0)[0]);
        rig.playHead.advance (callbackSize, rate);
        costs.push_back (std::chrono::duration<double, std::nano> (t1 - t0).count());
    }

    return costs;
}

/** Both engines, their runs interleaved so that both see the same load of the machine. */
void measureBoth (const EngineMode& mode, int length, int callbackSize)
{
    for (const auto engine : { Engine::burst, Engine::spread })
        results.erase ({ engine, mode.name, length, callbackSize });

    std::vector<double> least[2];
    double slowestAnyRun[2] = {};

    for (int run = 0; run < repeats; ++run)
    {
        for (const auto engine : { Engine::burst, Engine::spread })
        {
            const auto e = (size_t) engine;
            const auto costs = runOnce (engine, mode, length, callbackSize);

            if (least[e].empty())
                least[e] = costs;

            for (size_t i = 0; i < costs.size(); ++i)
            {
                least[e][i] = std::min (least[e][i], costs[i]);
                slowestAnyRun[e] = std::max (slowestAnyRun[e], costs[i]);
            }
        }
    }

    for (const auto engine : { Engine::burst, Engine::spread })
    {
        const auto e = (size_t) engine;
        Measurement m;
        double total = 0.0;

        for (const auto c : least[e])
        {
            total += c;
            m.slowestCallbackNs = std::max (m.slowestCallbackNs, c);
        }

        m.meanCallbackNs = total / (double) least[e].size();
        m.nsPerSample = m.meanCallbackNs / callbackSize;
        m.slowestAnyRunNs = slowestAnyRun[e];
        results[{ engine, mode.name, length, callbackSize }] = m;
    }
}

void engineBenchmark (benchmark::State& state, EngineMode mode, int length, int callbackSize)
{
    for (auto _ : state)
        measureBoth (mode, length, callbackSize);

    const auto budgetNs = callbackSize / rate * 1.0e9;

    for (const auto engine : { Engine::burst, Engine::spread })
    {
        const auto& m = results[{ engine, mode.name, length, callbackSize }];
        const std::string prefix = engineName (engine);
        state.counters[prefix + "_ns_per_sample"] = m.nsPerSample;
        state.counters[prefix + "_slowest_us"] = m.slowestCallbackNs / 1000.0;
        state.counters[prefix + "_slowest_of_budget_pct"] = 100.0 * m.slowestCallbackNs / budgetNs;
        state.counters[prefix + "_slowest_over_mean"] = m.slowestCallbackNs / m.meanCallbackNs;
    }
}

void printTable (Engine engine)
{
    std::printf ("\n%s design\n\n", engine == Engine::burst ? "Before: burst" : "After: spread");
    std::printf ("| mode | block | ns/sample | x off | slowest 512 (us) | x off | x mean | of budget | slowest 64 (us) | x off | x mean | of budget | slowest 64, any run (us) |\n");
    std::printf ("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");

    for (const auto length : blockLengths)
    {
        for (const auto& mode : benchModes)
        {
            const auto& a = results[{ engine, mode.name, length, 512 }];
            const auto& b = results[{ engine, mode.name, length, 64 }];
            const auto& offA = results[{ engine, "off", length, 512 }];
            const auto& offB = results[{ engine, "off", length, 64 }];
            std::printf ("| %s | %d | %.1f | %.1f | %.1f | %.1f | %.2f | %.1f%% | %.2f | %.1f | %.2f | %.1f%% | %.1f |\n",
                         mode.name, length, a.nsPerSample, a.nsPerSample / offA.nsPerSample,
                         a.slowestCallbackNs / 1000.0, a.slowestCallbackNs / offA.slowestCallbackNs,
                         a.slowestCallbackNs / a.meanCallbackNs, 100.0 * a.slowestCallbackNs / (512 / rate * 1.0e9),
                         b.slowestCallbackNs / 1000.0, b.slowestCallbackNs / offB.slowestCallbackNs,
                         b.slowestCallbackNs / b.meanCallbackNs, 100.0 * b.slowestCallbackNs / (64 / rate * 1.0e9),
                         b.slowestAnyRunNs / 1000.0);
        }
    }
}

void printComparison()
{
    std::printf ("\nMean cost per sample, spread / burst (callbacks of 512 and 64)\n\n| mode | block | 512 | 64 |\n|---|---:|---:|---:|\n");

    for (const auto length : blockLengths)
        for (const auto& mode : benchModes)
            std::printf ("| %s | %d | %.2f | %.2f |\n", mode.name, length,
                         results[{ Engine::spread, mode.name, length, 512 }].nsPerSample / results[{ Engine::burst, mode.name, length, 512 }].nsPerSample,
                         results[{ Engine::spread, mode.name, length, 64 }].nsPerSample / results[{ Engine::burst, mode.name, length, 64 }].nsPerSample);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    // --memory-only: just the tables of reallocating callbacks and fresh instances.
    if (argc > 1 && std::strcmp (argv[argc - 1], "--memory-only") == 0)
    {
        printMemoryTables();
        return 0;
    }

    // --actions-only: just the tables of user actions and of prepareToPlay's reservation.
    if (argc > 1 && std::strcmp (argv[argc - 1], "--actions-only") == 0)
    {
        printUserActionTables();
        return 0;
    }

    // --transport-only [rate...]: just the table of the transport's jumps, at the rates given
    // (every rate of the table without).
    if (argc > 1 && std::strcmp (argv[1], "--transport-only") == 0)
    {
        std::vector<double> rates;

        for (int i = 2; i < argc; ++i)
            rates.push_back (std::atof (argv[i]));

        printTransportTable (rates);
        return 0;
    }

    for (const auto length : blockLengths)
        for (const auto& mode : benchModes)
            for (const auto size : callbackSizes)
                benchmark::RegisterBenchmark ((std::string ("engine/") + mode.name + "/" + std::to_string (length) + "/" + std::to_string (size)).c_str(),
                                              engineBenchmark, mode, length, size)
                    ->Iterations (1)
                    ->Unit (benchmark::kMillisecond);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    printTable (Engine::burst);
    printTable (Engine::spread);
    printComparison();
    printMemoryTables();
    printUserActionTables();
    return 0;
}
