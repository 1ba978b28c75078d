// Cost of loading a saved state, of saving what it loaded and of loading that save again, for the
// product's own state and for crafted states at the limits a load accepts: the longest text, the
// most carried-over settings and the longest values, each filled with what costs the framework's
// parser or writer the most (invalid UTF-8, characters the writer escapes, references, unique
// attribute names). Reports the mean and the slowest single call and the most heap memory held at
// once during a call, beyond what was held before it.
//
// Unique names are a cost the first time the framework's global string pool meets them: each load
// of that shape takes names never seen before. A load hands back the names that nothing holds, and
// the series at the start loads 120 states of 8000 new names each into one instance, one after
// another, with each load's time and the heap held after it: the last load costs what the first
// did, and the heap held does not grow.
#include "HeapPeak.h"
#include "base/StateDocument.h"
#include "base/StateTextGuard.h"
#include "engine/TarnwickAudioProcessor.h"
#include "../tests/common/StateBlock.h"
#include "../tests/common/UniqueNameStates.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

/** A state text: the declaration, then <settings noise="1" xfade="0.25" and attributes made by
    the function for 0, 1, 2, ..., as many as fit into the longest text a load accepts (at most
    `most`). */
std::string fill (const std::function<std::string (int)>& attribute, int most = INT_MAX)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings noise=\"1\" xfade=\"0.25\"";

    for (int i = 0; i < most; ++i)
    {
        const auto next = " " + attribute (i);

        if (text.size() + next.size() + 2 > brevoxa::maxStateTextBytes)
            break;

        text += next;
    }

    return text + "/>";
}

/** Names "a" + four letters, different for each number below 52^4. */
std::string uniqueName (int number)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string name = "a";

    for (int i = 0; i < 4; ++i, number /= 52)
        name += letters[number % 52];

    return name;
}

std::string repeated (const std::string& piece, size_t count)
{
    std::string text;
    text.reserve (piece.size() * count);

    for (size_t i = 0; i < count; ++i)
        text += piece;

    return text;
}

/** One attribute whose value repeats the piece as often as the longest text allows. */
std::string oneValue (const std::string& piece)
{
    const auto empty = fill ([] (int) { return std::string ("v=\"\""); }, 1);
    return fill ([&] (int) { return "v=\"" + repeated (piece, (brevoxa::maxStateTextBytes - empty.size()) / piece.size()) + "\""; }, 1);
}

std::string valuesAtTheLimit (const std::string& piece, size_t count, char quote = '"')
{
    return fill ([&, value = repeated (piece, count)] (int i) { return "v" + std::to_string (i) + "=" + quote + value + quote; });
}

struct Shape
{
    const char* name;
    std::function<std::string (int round)> text; // round: the call's number, for unique names
};

/** The product's own save: the six parameters and the six save-time entries. */
std::string ordinaryState()
{
    TarnwickAudioProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

const std::vector<Shape> shapes {
    { "the product's own state", [] (int) { return ordinaryState(); } },
    { "5951 unique names", [] (int round) { return fill ([=] (int i) { return uniqueName (round * 6000 + i) + "=\"v\""; }); } },
    { "256 settings, 48 KiB as written", [] (int) { return fill ([] (int i) { return "k" + std::to_string (i) + "=\"" + std::string (180, 'v') + "\""; }, 256); } },
    { "0xFF bytes, one value", [] (int) { return oneValue ("\xff"); } },
    { "0xFF bytes, values of 4 KiB", [] (int) { return valuesAtTheLimit ("\xff", 1365); } },
    { "'>', one value", [] (int) { return oneValue (">"); } },
    { "'>', values of 4 KiB", [] (int) { return valuesAtTheLimit (">", 4096); } },
    { "'\"', values of 4 KiB", [] (int) { return valuesAtTheLimit ("\"", 4096, '\''); } },
    { "&amp;, one value", [] (int) { return oneValue ("&amp;"); } },
    { "&amp;, values of 4 KiB", [] (int) { return valuesAtTheLimit ("&amp;", 4096); } },
    { "&#x10FFFF;, values of 4 KiB", [] (int) { return valuesAtTheLimit ("&#x10FFFF;", 1024); } },
    { "a&b; (unknown names), one value", [] (int) { return oneValue ("a&b;"); } },
};

struct Figures
{
    double meanMs = 0.0, slowestMs = 0.0;
    std::int64_t heapPeakBytes = 0;
    size_t textBytes = 0;
};

enum class Step
{
    load,
    save,
    reload
};

std::map<std::pair<std::string, Step>, Figures> results;

juce::MemoryBlock blockOf (const std::string& text)
{
    return tarnwick::testing::makeStateBlock (text);
}

void load (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

void stateBenchmark (benchmark::State& state, const Shape& shape, Step step)
{
    static int round = 0;

    TarnwickAudioProcessor processor, reloader;
    auto block = blockOf (shape.text (round++));
    juce::MemoryBlock saved;
    load (processor, block);
    processor.getStateInformation (saved);

    auto& figures = results[{ shape.name, step }];
    figures.textBytes = (step == Step::load ? block.getSize() : saved.getSize()) - 9;
    double totalMs = 0.0;
    int calls = 0;

    for (auto _ : state)
    {
        if (step == Step::load)
        {
            state.PauseTiming();
            block = blockOf (shape.text (round++));
            state.ResumeTiming();
        }

        const tarnwick::bench::ScopedHeapPeak heap;
        const auto start = Clock::now();

        switch (step)
        {
            case Step::load:   load (processor, block); break;
            case Step::save:   processor.getStateInformation (saved); break;
            case Step::reload: load (reloader, saved); break;
        }

        const auto ms = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
        totalMs += ms;
        ++calls;
        figures.slowestMs = std::max (figures.slowestMs, ms);
        figures.heapPeakBytes = std::max (figures.heapPeakBytes, heap.bytes());
    }

    figures.meanMs = totalMs / std::max (calls, 1);
    state.counters["text KiB"] = (double) figures.textBytes / 1024.0;
}

/** Loads 120 states of 8000 names never seen before (tests/common/UniqueNameStates.h) into one
    instance, then the first again, and prints the time of chosen loads and the heap held after
    them beyond what was held before the first. */
void runNameSeries()
{
    constexpr int loads = 120;
    std::vector<juce::MemoryBlock> blocks;

    for (int series = 0; series < loads; ++series)
        blocks.push_back (blockOf (tarnwick::testing::uniqueNamesStateText (series)));

    TarnwickAudioProcessor processor;
    const auto heapBefore = tarnwick::bench::HeapUse::current.load();

    const auto timedLoad = [&] (const juce::MemoryBlock& block)
    {
        const auto start = Clock::now();
        load (processor, block);
        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    };

    std::printf ("\n| loads so far | that load (ms) | heap held after it (KiB) |\n|---:|---:|---:|\n");

    const auto print = [&] (const char* label, double ms)
    {
        std::printf ("| %s | %.2f | %.1f |\n", label, ms, (double) (tarnwick::bench::HeapUse::current.load() - heapBefore) / 1024.0);
    };

    for (int i = 0; i < loads; ++i)
    {
        const auto ms = timedLoad (blocks[(size_t) i]);

        if (i == 0 || (i + 1) % 20 == 0)
            print (std::to_string (i + 1).c_str(), ms);
    }

    print ("the first state again", timedLoad (blocks.front()));
}

void printTable()
{
    std::printf ("\n| state | text (KiB) | load (ms) | slowest | heap (KiB) | save (ms) | slowest | heap (KiB) | saved (KiB) | reload (ms) | slowest | heap (KiB) |\n"
                 "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");

    for (const auto& shape : shapes)
    {
        const auto& l = results[{ shape.name, Step::load }];
        const auto& s = results[{ shape.name, Step::save }];
        const auto& r = results[{ shape.name, Step::reload }];
        std::printf ("| %s | %.1f | %.2f | %.2f | %.0f | %.2f | %.2f | %.0f | %.1f | %.2f | %.2f | %.0f |\n", shape.name,
                     l.textBytes / 1024.0, l.meanMs, l.slowestMs, l.heapPeakBytes / 1024.0,
                     s.meanMs, s.slowestMs, s.heapPeakBytes / 1024.0, s.textBytes / 1024.0,
                     r.meanMs, r.slowestMs, r.heapPeakBytes / 1024.0);
    }
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    // First, while the pool holds only what the framework put there.
    runNameSeries();

    const std::pair<Step, const char*> steps[] = { { Step::load, "load" }, { Step::save, "save" }, { Step::reload, "reload" } };

    for (const auto& shape : shapes)
        for (const auto& [step, stepName] : steps)
            benchmark::RegisterBenchmark ((std::string ("state/") + shape.name + "/" + stepName).c_str(), stateBenchmark, shape, step)
                ->Unit (benchmark::kMillisecond)
                ->MinTime (0.2);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    printTable();
    return 0;
}
