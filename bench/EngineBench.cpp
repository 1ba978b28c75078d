// Engine cost per mode and engine block length, driven as a host would drive it: 48 kHz, host
// callbacks of 512 and of 64 samples. Reports the mean cost per sample and the slowest single
// callback, each against the all-off mode and against the callback's real-time budget.
#include "EngineTestSupport.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace tarnwick::enginetest;

namespace
{
constexpr double rate = 48000.0;

struct Measurement
{
    double nsPerSample = 0.0;
    double meanCallbackNs = 0.0;
    double slowestCallbackNs = 0.0;
};

using Key = std::tuple<std::string, int, int>; // mode, engine block length, callback size
std::map<Key, Measurement> results;

/** The modes of the table (the six of the engine's switch combinations that matter). */
const Mode benchModes[] = {
    { "off", false, false, false, false },      { "noise", true, false, false, false },
    { "half", false, true, false, false },      { "quarter", false, false, true, false },
    { "half+blend", false, true, false, true }, { "quarter+blend", false, false, true, true },
};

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

Measurement measure (const Mode& mode, int length, int callbackSize)
{
    ProcessorRig rig (rate, callbackSize);
    rig.setMode (mode);
    setGrid (rig, length);
    rig.prepare();

    // Steady state: from the second engine block after priming on.
    auto warmUp = randomSignal (3 * length + callbackSize, 0.5f, 1);
    rig.process (warmUp);

    const auto measured = std::max (2 * length, 96000);
    auto signal = randomSignal (measured, 0.5f, 2);
    juce::MidiBuffer midi;
    double total = 0.0, slowest = 0.0;
    int callbacks = 0;

    for (int start = 0; start + callbackSize <= measured; start += callbackSize)
    {
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, callbackSize);
        const auto t0 = std::chrono::steady_clock::now();
        rig.processor->processBlock (block, midi);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (block.getReadPointer (0)[0]);
        rig.playHead.advance (callbackSize, rate);

        const auto ns = std::chrono::duration<double, std::nano> (t1 - t0).count();
        total += ns;
        slowest = std::max (slowest, ns);
        ++callbacks;
    }

    Measurement m;
    m.meanCallbackNs = total / callbacks;
    m.nsPerSample = m.meanCallbackNs / callbackSize;
    m.slowestCallbackNs = slowest;
    return m;
}

void engineBenchmark (benchmark::State& state, Mode mode, int length, int callbackSize)
{
    Measurement m;

    for (auto _ : state)
        m = measure (mode, length, callbackSize);

    results[{ mode.name, length, callbackSize }] = m;
    const auto budgetNs = callbackSize / rate * 1.0e9;
    state.counters["ns_per_sample"] = m.nsPerSample;
    state.counters["slowest_us"] = m.slowestCallbackNs / 1000.0;
    state.counters["slowest_of_budget_pct"] = 100.0 * m.slowestCallbackNs / budgetNs;
    state.counters["slowest_over_mean"] = m.slowestCallbackNs / m.meanCallbackNs;
}

void printTables()
{
    std::printf ("\n| mode | block | ns/sample | x off | slowest 512 (us) | x off | of budget | x mean | slowest 64 (us) | x off | of budget | x mean |\n");
    std::printf ("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");

    for (const auto length : blockLengths)
    {
        for (const auto& mode : benchModes)
        {
            const auto& m512 = results[{ mode.name, length, 512 }];
            const auto& m64 = results[{ mode.name, length, 64 }];
            const auto& off512 = results[{ "off", length, 512 }];
            const auto& off64 = results[{ "off", length, 64 }];
            std::printf ("| %s | %d | %.1f | %.1f | %.1f | %.1f | %.1f%% | %.1f | %.1f | %.1f | %.1f%% | %.1f |\n",
                         mode.name, length, m512.nsPerSample, m512.nsPerSample / off512.nsPerSample,
                         m512.slowestCallbackNs / 1000.0, m512.slowestCallbackNs / off512.slowestCallbackNs,
                         100.0 * m512.slowestCallbackNs / (512 / rate * 1.0e9), m512.slowestCallbackNs / m512.meanCallbackNs,
                         m64.slowestCallbackNs / 1000.0, m64.slowestCallbackNs / off64.slowestCallbackNs,
                         100.0 * m64.slowestCallbackNs / (64 / rate * 1.0e9), m64.slowestCallbackNs / m64.meanCallbackNs);
        }
    }
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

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
    printTables();
    return 0;
}
