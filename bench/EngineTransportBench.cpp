// The transport's jumps (tests/common/TransportActions.h: loops, locates, play and stop, rewinds,
// a "Block Size" change followed by a locate, the editor's resynchronisation while stopped), each
// row on a fresh instance at 64-sample callbacks: the slowest callback, its share of the budget
// and what happened in it. Every rate, slowed mode, "Block Size" choice and tempo of the table.
//
// What happened in a callback is read from the processor's state before and after it: where the
// positions went against where the callback alone would have taken them (a resynchronisation),
// the block starts that its samples crossed, a new length, grown memory and primed streams.
//
// As for the user actions, the play head reports no tempo in prepareToPlay, and large allocations
// come fresh from the system (a fixed mmap threshold).
#include "EngineTransportBench.h"
#include "EngineTestSupport.h"
#include "FreshInstance.h"
#include "../common/TransportActions.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <malloc.h>
#include <string>
#include <vector>

using namespace tarnwick::enginetest;
using namespace tarnwick::testing;
using tarnwick::bench::FreshInstancePlayHead;
using tarnwick::bench::SlowestCallback;

namespace
{
constexpr int callback = 64;
constexpr int runs = 3;

/** The processor's public state that tells what a callback did. */
struct EngineState
{
    juce::int32 capacity, length, samples, position;
    bool aPrimed, bPrimed;

    static EngineState of (const TarnwickAudioProcessor& p)
    {
        return { p.blockCapacity,   p.allocatedBlockLength, p.blockBufferA.getNumSamples(), p.writePosition,
                 p.streamAPrimed,   p.streamBPrimed };
    }
};

/** A stream's move from one index of its block to another. */
std::string moveText (juce::uint32 from, juce::uint32 to)
{
    if (to == from)
        return "0";

    return to > from ? "forward " + std::to_string (to - from) : "back " + std::to_string (from - to);
}

/** What one callback did, from the engine's state before and after it. */
std::string causeOf (const EngineState& before, const EngineState& after)
{
    std::string cause;
    const auto add = [&cause] (const std::string& text) { cause += (cause.empty() ? "" : ", ") + text; };

    if (after.capacity != before.capacity)
        add ("the block memory grows");

    if (after.length != before.length)
        add ("a new length");

    const auto aFirst = after.aPrimed && ! before.aPrimed;
    const auto bFirst = after.bPrimed && ! before.bPrimed;

    if (after.samples > 0 && after.samples == before.samples && after.length == before.length)
    {
        // The positions step once per sample; a callback that ends elsewhere was moved at its
        // start. Stream A's block index is the write position, stream B's lies half a block on.
        const auto n = (juce::uint32) after.samples;
        const auto half = n / 2;
        const auto from = (juce::uint32) before.position % n;
        const auto end = (juce::uint32) after.position % n;
        auto start = from;

        if (end != (from + callback) % n)
        {
            start = (end + n - (juce::uint32) callback % n) % n;
            add ("a resynchronisation: A " + moveText (from, start) + ", B " + moveText ((from + half) % n, (start + half) % n));
        }

        for (auto q = start; q < start + (juce::uint32) callback; ++q)
        {
            if (q % n == 0 && ! aFirst)
                add ("stream A's block start");
            if (q % n == half && ! bFirst)
                add ("stream B's block start");
        }
    }

    if (aFirst)
        add ("stream A's first block start");

    if (bFirst)
        add ("stream B's first block start");

    return cause.empty() ? "steady" : cause;
}

SlowestCallback measure (const TransportAction& action, const TransportSetting& setting, const EngineMode& mode, double rate)
{
    const auto callbacks = transportCallbacks (action, setting, rate, callback);
    std::vector<double> least (callbacks.size(), 1.0e30);
    std::vector<std::string> causes (callbacks.size());
    const auto input = makeNoise (callback, 0.5f, 1);

    for (int run = 0; run < runs; ++run)
    {
        FreshInstancePlayHead head;
        TarnwickAudioProcessor processor;
        prepareFreshInstance (processor, head, mode, rate, callback);
        head.position.setBpm (setting.bpm);

        juce::AudioBuffer<float> block (2, callback);
        juce::MidiBuffer midi;
        auto blockSize = -1.0f;

        for (size_t i = 0; i < callbacks.size(); ++i)
        {
            const auto& c = callbacks[i];

            if (! juce::exactlyEqual (c.blockSize, blockSize))
                processor.blockSizeParam->setValueNotifyingHost (blockSize = c.blockSize);

            if (c.editorResync)
                processor.resyncNeeded.store (true, std::memory_order_relaxed);

            head.position.setPpqPosition (c.ppq);
            head.position.setIsPlaying (c.playing);
            block.makeCopyOf (input, true);

            const auto before = EngineState::of (processor);
            const auto t0 = std::chrono::steady_clock::now();
            processor.processBlock (block, midi);
            const auto t1 = std::chrono::steady_clock::now();

            least[i] = std::min (least[i], std::chrono::duration<double, std::micro> (t1 - t0).count());

            if (run == 0)
                causes[i] = causeOf (before, EngineState::of (processor));
        }
    }

    return SlowestCallback::of (least, causes);
}
} // namespace

void printTransportTable (const std::vector<double>& rates)
{
    mallopt (M_MMAP_THRESHOLD, 128 * 1024);
    const auto actions = transportActions();

    std::printf ("\nJumps of the transport, on a fresh instance, 64-sample callbacks (least of %d runs per callback)\n\n", runs);
    std::printf ("| rate | action | mode | block size | bpm | slowest callback (us) | of budget | callback | what happened in it |\n");
    std::printf ("|---:|---|---|---|---:|---:|---:|---:|---|\n");
    std::fflush (stdout);

    struct Summary
    {
        double rate = 0.0;
        int rows = 0, overHalf = 0;
        double slowestShare = 0.0;
        std::string slowestRow;
    };

    std::vector<Summary> summaries;

    for (const auto rate : rates.empty() ? std::vector<double> (std::begin (transportRates), std::end (transportRates)) : rates)
    {
        const auto budgetUs = callback / rate * 1.0e6;
        Summary summary;
        summary.rate = rate;

        for (const auto& action : actions)
        {
            for (const auto& mode : slowedModes)
            {
                for (const auto& size : transportBlockSizes)
                {
                    for (const auto bpm : transportTempi)
                    {
                        const auto c = measure (action, { size, bpm }, mode, rate);
                        const auto share = c.us / budgetUs;
                        const auto row = std::to_string ((int) rate) + " | " + action.label + " | " + mode.name + " | " + size.name + " | "
                                         + std::to_string ((int) bpm);

                        std::printf ("| %s | %.1f | %.1f%% | %d | %s |\n", row.c_str(), c.us, 100.0 * share, c.index, c.cause.c_str());
                        std::fflush (stdout);

                        ++summary.rows;
                        summary.overHalf += share > 0.5 ? 1 : 0;

                        if (share > summary.slowestShare)
                        {
                            summary.slowestShare = share;
                            summary.slowestRow = row + ": " + juce::String (c.us, 1).toStdString() + " us, " + c.cause;
                        }
                    }
                }
            }
        }

        summaries.push_back (summary);
    }

    std::printf ("\nPer rate: the slowest row, and the rows whose slowest callback takes more than half its budget\n\n");

    for (const auto& s : summaries)
        std::printf ("- %.0f Hz (budget %.0f us): %d of %d rows above half the budget; the slowest, at %.1f%% of the budget: %s\n", s.rate,
                     callback / s.rate * 1.0e6, s.overHalf, s.rows, 100.0 * s.slowestShare, s.slowestRow.c_str());
}
