// The engine's memory on the audio thread: the cost of a callback in which the block length
// changes (a tempo change), and the slowest small callback of a freshly created instance, with the
// page faults taken inside its callbacks.
//
// Large allocations are made fresh from the system here (a fixed mmap threshold), as they are for
// a plug-in instance that a host creates: otherwise the allocator hands a later run the pages that
// an earlier run already touched, which hides the cost of a first touch.
#include "EngineMemoryBench.h"
#include "EngineTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <sys/resource.h>
#include <utility>
#include <vector>

using namespace tarnwick::enginetest;

namespace
{
constexpr double rate = 48000.0;
constexpr int runs = 5;

long minorFaultsOfThisThread()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

double nanosecondsOf (const std::function<void()>& work)
{
    const auto t0 = std::chrono::steady_clock::now();
    work();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano> (t1 - t0).count();
}

/** "bar" at a tempo that makes the block the given length at 48 kHz (half a sample above it). */
double bpmForLength (int length)
{
    return rate * 4.0 * 60.0 / (length + 0.5);
}

struct ReallocationCost
{
    double withinCapacityUs = 1.0e30; // the callback that meets a length the memory holds
    double slowestAfterUs = 1.0e30;   // the slowest callback of the two engine blocks after it
    long faultsAfter = 0;             // page faults in those callbacks
    double newLongestUs = 1.0e30;     // the callback that meets a length longer than the memory holds
};

/** 512-sample callbacks in "Half Speed" while the block length changes by 6 samples back and
    forth, each change followed by two engine blocks: the least of the runs. */
ReallocationCost measureReallocation (int length)
{
    ReallocationCost cost;

    for (int run = 0; run < runs; ++run)
    {
        // Prepared for half the length: the memory then holds less than the length.
        ProcessorRig rig (rate, 512);
        rig.setMode ({ "half", false, true, false, false });
        rig.processor->blockSizeParam->setValueNotifyingHost (0.0f);
        rig.playHead.position.setIsPlaying (true);
        rig.playHead.position.setBpm (bpmForLength (length / 2));
        rig.prepare();

        const auto input = makeNoise (512, 0.5f, 1);
        juce::AudioBuffer<float> signal (2, 512);
        juce::MidiBuffer midi;

        auto callbackAt = [&] (int newLength)
        {
            // The signal's pages are touched before the callback.
            for (int ch = 0; ch < 2; ++ch)
                signal.copyFrom (ch, 0, input, ch, 0, 512);

            rig.playHead.position.setBpm (bpmForLength (newLength));
            const auto faults = minorFaultsOfThisThread();
            const auto ns = nanosecondsOf ([&] { rig.processor->processBlock (signal, midi); });
            rig.playHead.advance (512, rate);
            return std::make_pair (ns, minorFaultsOfThisThread() - faults);
        };

        for (int i = 0; i < 20; ++i)
            callbackAt (length / 2);

        cost.newLongestUs = std::min (cost.newLongestUs, callbackAt (length).first / 1000.0);
        const auto blockCallbacks = 2 * length / 512;

        for (int i = 0; i < blockCallbacks; ++i)
            callbackAt (length);

        double slowestAfter = 0.0;
        long faultsAfter = 0;

        for (int change = 0; change < 4; ++change)
        {
            const auto next = change % 2 == 0 ? length - 6 : length;
            cost.withinCapacityUs = std::min (cost.withinCapacityUs, callbackAt (next).first / 1000.0);

            for (int i = 0; i < blockCallbacks; ++i)
            {
                const auto [ns, faults] = callbackAt (next);
                slowestAfter = std::max (slowestAfter, ns / 1000.0);
                faultsAfter += faults;
            }
        }

        cost.slowestAfterUs = std::min (cost.slowestAfterUs, slowestAfter);
        cost.faultsAfter = run == 0 ? faultsAfter / 4 : std::min (cost.faultsAfter, faultsAfter / 4);
    }

    return cost;
}

struct FreshInstanceCost
{
    double meanUs = 0.0;
    double slowestUs = 0.0;
    long faults = 0; // page faults inside the callbacks from the third engine block on, per run
};

/** 64-sample callbacks of a fresh instance from its third engine block on: the least of the runs
    per callback, so that the machine's preemptions fall away and the engine's own cost stays. */
FreshInstanceCost measureFreshInstance (const EngineMode& mode, int length)
{
    constexpr int callback = 64;
    const auto total = 5 * length;
    const auto from = 2 * length;
    std::vector<double> least;
    long faults = 0;

    auto signal = makeNoise (total, 0.5f, 3);

    for (int run = 0; run < runs; ++run)
    {
        ProcessorRig rig (rate, callback);
        rig.setMode (mode);
        rig.processor->blockSizeParam->setValueNotifyingHost (0.0f);
        rig.playHead.position.setIsPlaying (true);
        rig.playHead.position.setBpm (bpmForLength (length));
        rig.prepare();

        // One host buffer, used for every callback as a host uses its own.
        juce::AudioBuffer<float> block (2, callback);
        juce::MidiBuffer midi;
        std::vector<double> costs;
        costs.reserve ((size_t) ((total - from) / callback + 1));
        long runFaults = 0;

        for (int start = 0; start + callback <= total; start += callback)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, signal, ch, start, callback);

            const auto before = minorFaultsOfThisThread();
            const auto ns = nanosecondsOf ([&] { rig.processor->processBlock (block, midi); });
            rig.playHead.advance (callback, rate);

            if (start >= from)
            {
                costs.push_back (ns);
                runFaults += minorFaultsOfThisThread() - before;
            }
        }

        faults = run == 0 ? runFaults : std::min (faults, runFaults);

        if (least.empty())
            least = costs;

        for (size_t i = 0; i < costs.size(); ++i)
            least[i] = std::min (least[i], costs[i]);
    }

    FreshInstanceCost cost;
    double sum = 0.0;

    for (const auto c : least)
    {
        sum += c;
        cost.slowestUs = std::max (cost.slowestUs, c / 1000.0);
    }

    cost.meanUs = sum / (double) least.size() / 1000.0;
    cost.faults = faults;
    return cost;
}
} // namespace

void printMemoryTables()
{
    mallopt (M_MMAP_THRESHOLD, 128 * 1024);

    const auto budget512Us = 512.0 / rate * 1.0e6;
    const auto budget64Us = 64.0 / rate * 1.0e6;

    std::printf ("\nCallbacks of 512 samples while the block length changes by 6 samples (Half Speed, 48 kHz)\n\n");
    std::printf ("| block | the changing callback (us) | of budget | slowest of the next two blocks (us) | of budget | page faults in them | a length longer than the memory holds (us) | of budget |\n");
    std::printf ("|---:|---:|---:|---:|---:|---:|---:|---:|\n");

    for (const auto length : { 96000, 576000 })
    {
        const auto c = measureReallocation (length);
        std::printf ("| %d | %.1f | %.1f%% | %.1f | %.1f%% | %ld | %.1f | %.1f%% |\n", length, c.withinCapacityUs,
                     100.0 * c.withinCapacityUs / budget512Us, c.slowestAfterUs, 100.0 * c.slowestAfterUs / budget512Us,
                     c.faultsAfter, c.newLongestUs, 100.0 * c.newLongestUs / budget512Us);
    }

    // "off" shows the page faults that the callbacks take without the engine's memory.
    std::printf ("\nFresh instance, 64-sample callbacks from its third engine block on (block 576000, 48 kHz)\n\n");
    std::printf ("| mode | mean (us) | slowest (us) | x mean | of budget | page faults in these callbacks |\n");
    std::printf ("|---|---:|---:|---:|---:|---:|\n");

    const EngineMode modes[] = {
        { "off", false, false, false, false },        { "half", false, true, false, false },
        { "quarter", false, false, true, false },     { "half+blend", false, true, false, true },
        { "quarter+blend", false, false, true, true },
    };

    for (const auto& mode : modes)
    {
        const auto c = measureFreshInstance (mode, 576000);
        std::printf ("| %s | %.2f | %.2f | %.1f | %.1f%% | %ld |\n", mode.name, c.meanUs, c.slowestUs,
                     c.slowestUs / c.meanUs, 100.0 * c.slowestUs / budget64Us, c.faults);
    }
}
