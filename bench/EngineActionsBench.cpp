// What users do, on a fresh instance each time, at 64-sample callbacks: the slowest callback of
// each action, its share of the budget and what happened in it; and what prepareToPlay reserves
// at each rate, and how long it takes.
//
// The play head answers as the framework's VST3 client does for a fresh instance: in
// prepareToPlay it reports a position without tempo or time signature (the host's process
// context only arrives with the first callback), from the first callback on the project's.
//
// Large allocations come fresh from the system (a fixed mmap threshold), as for an instance that
// a host creates.
#include "EngineActionsBench.h"
#include "EngineTestSupport.h"
#include "FreshInstance.h"
#include "../common/UserActions.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <string>
#include <vector>

using namespace tarnwick::enginetest;
using tarnwick::bench::FreshInstancePlayHead;
using tarnwick::bench::SlowestCallback;
using tarnwick::testing::UserAction;
using tarnwick::testing::userActions;

namespace
{
constexpr double rate = 48000.0;
constexpr int callback = 64;
constexpr int runs = 3;

/** What one callback did, from the engine's state before and after it. */
std::string causeOf (const TarnwickAudioProcessor& p, juce::int32 capacityBefore, juce::int32 lengthBefore,
                     bool aPrimedBefore, bool bPrimedBefore, juce::int32 positionBefore)
{
    std::string cause;
    const auto add = [&cause] (const char* text) { cause += (cause.empty() ? "" : ", ") + std::string (text); };

    if (p.blockCapacity != capacityBefore)
        add ("the block memory grows");
    if (p.allocatedBlockLength != lengthBefore)
        add ("a new length");
    if (p.streamAPrimed && ! aPrimedBefore)
        add ("stream A's first block start");
    if (p.streamBPrimed && ! bPrimedBefore)
        add ("stream B's first block start");

    const auto n = p.blockBufferA.getNumSamples();

    if (cause.empty() && n > 0 && aPrimedBefore)
    {
        // Block starts crossed within the callback: stream A's at 0, stream B's at n / 2.
        const auto from = (juce::int64) ((juce::uint32) positionBefore % (juce::uint32) n);

        for (juce::int64 q = from; q < from + callback; ++q)
        {
            if (q % n == 0)
                add ("stream A's block start");
            if (q % n == n / 2)
                add ("stream B's block start");
        }
    }

    return cause.empty() ? "steady" : cause;
}

SlowestCallback measure (const UserAction& action, const EngineMode& mode)
{
    int total = 0;

    for (const auto& phase : action.phases)
        total += phase.callbacks (callback, rate);

    std::vector<double> least ((size_t) total, 1.0e30);
    std::vector<std::string> causes ((size_t) total);
    const auto input = makeNoise (callback, 0.5f, 1);

    for (int run = 0; run < runs; ++run)
    {
        FreshInstancePlayHead head;
        TarnwickAudioProcessor processor;
        prepareFreshInstance (processor, head, mode, rate, callback);

        juce::AudioBuffer<float> block (2, callback);
        juce::MidiBuffer midi;
        int index = 0;

        for (const auto& phase : action.phases)
        {
            processor.blockSizeParam->setValueNotifyingHost (phase.blockSize);
            head.position.setIsPlaying (phase.playing);
            const auto count = phase.callbacks (callback, rate);

            for (int i = 0; i < count; ++i, ++index)
            {
                const auto bpm = phase.bpmAt (i, count);
                head.position.setBpm (bpm);
                block.makeCopyOf (input, true);

                const auto capacity = processor.blockCapacity;
                const auto length = processor.allocatedBlockLength;
                const auto aPrimed = processor.streamAPrimed;
                const auto bPrimed = processor.streamBPrimed;
                const auto position = processor.writePosition;

                const auto t0 = std::chrono::steady_clock::now();
                processor.processBlock (block, midi);
                const auto t1 = std::chrono::steady_clock::now();

                least[(size_t) index] = std::min (least[(size_t) index], std::chrono::duration<double, std::micro> (t1 - t0).count());

                if (run == 0)
                    causes[(size_t) index] = causeOf (processor, capacity, length, aPrimed, bPrimed, position);

                if (phase.playing)
                    head.position.setPpqPosition (*head.position.getPpqPosition() + callback / rate * bpm / 60.0);
            }
        }
    }

    return SlowestCallback::of (least, causes);
}

struct Reservation
{
    double prepareMs = 1.0e30;
    juce::int32 capacity = 0;
    double megabytes = 0.0;
};

Reservation measureReservation (double sampleRate)
{
    Reservation r;

    for (int run = 0; run < runs; ++run)
    {
        FreshInstancePlayHead head;
        TarnwickAudioProcessor processor;
        processor.setPlayHead (&head);
        processor.setRateAndBufferSizeDetails (sampleRate, 512);

        const auto before = mallinfo2();
        const auto t0 = std::chrono::steady_clock::now();
        processor.prepareToPlay (sampleRate, 512);
        const auto t1 = std::chrono::steady_clock::now();
        const auto after = mallinfo2();

        r.prepareMs = std::min (r.prepareMs, std::chrono::duration<double, std::milli> (t1 - t0).count());
        r.capacity = processor.blockCapacity;
        r.megabytes = (double) ((after.hblkhd + after.uordblks) - (before.hblkhd + before.uordblks)) / 1.0e6;
    }

    return r;
}
} // namespace

void printUserActionTables()
{
    mallopt (M_MMAP_THRESHOLD, 128 * 1024);
    const auto budgetUs = callback / rate * 1.0e6;

    const EngineMode modes[] = {
        { "half", false, true, false, false },
        { "quarter+blend", false, false, true, true },
    };

    std::printf ("\nWhat users do, on a fresh instance, 64-sample callbacks at 48 kHz (least of %d runs per callback)\n\n", runs);
    std::printf ("| action | mode | slowest callback (us) | of budget | callback | what happened in it |\n");
    std::printf ("|---|---|---:|---:|---:|---|\n");

    for (const auto& action : userActions())
    {
        for (const auto& mode : modes)
        {
            const auto c = measure (action, mode);
            std::printf ("| %s | %s | %.1f | %.1f%% | %d | %s |\n", action.label, mode.name, c.us,
                         100.0 * c.us / budgetUs, c.index, c.cause.c_str());
        }
    }

    std::printf ("\nprepareToPlay of a fresh instance (least of %d runs)\n\n", runs);
    std::printf ("| rate | memory held (samples) | memory reserved (MB) | prepareToPlay (ms) |\n");
    std::printf ("|---:|---:|---:|---:|\n");

    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        const auto r = measureReservation (sampleRate);
        std::printf ("| %.0f | %d | %.1f | %.1f |\n", sampleRate, r.capacity, r.megabytes, r.prepareMs);
    }
}
