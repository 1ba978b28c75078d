#include "EngineSideBySide.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace tarnwick::enginetest;

namespace
{
/** A write position in a block of n samples: fraction x n, truncated, plus an offset, taken
    modulo n. {0.5, -1} is the sample just before stream B's block start. */
struct Place
{
    double fraction = 0.0;
    int offset = 0;

    int in (int n) const { return (((int) (fraction * n) + offset) % n + n) % n; }
};

/** How a step moves the positions, or what else it changes between two host blocks. */
enum class Move
{
    jump,         // both processors' positions set to the landing place after prepareBlock
    locate,       // playing, the play head moves by `amount` blocks (more than 0.05 beats)
    request,      // the editor requests a resynchronisation while the host plays on: the positions
                  // move by the grid's drift (blocks of N + 0.5 samples on the host's grid)
    stopRequest,  // the host stops, `amount` samples run on, then the editor requests one
    stopStart,    // the host stops, `amount` samples run on, then it plays on from where it stopped
    quarterSpeed, // "Quarter Speed" set to `amount` (1 on, 0 off)
    pausedJump,   // both speed switches off for a host block, in which the positions jump to the
                  // landing place and stand still; then on again
    blockSize     // "Block Size" set to the value `amount`: a new length
};

/** Something that happens once `startsOfA` block starts of stream A have passed since the
    previous step and the write position has then reached `at` (a negative fraction: at once). */
struct Step
{
    int startsOfA;
    Place at;
    Move move;
    Place to {};
    double amount = 0.0;
};

Step jump (int startsOfA, Place at, Place to) { return { startsOfA, at, Move::jump, to }; }
Step locate (int startsOfA, Place at, double blocks) { return { startsOfA, at, Move::locate, {}, blocks }; }
Step request (int startsOfA, Place at) { return { startsOfA, at, Move::request }; }
Step stopThenRequest (int startsOfA, Place at, int samples) { return { startsOfA, at, Move::stopRequest, {}, (double) samples }; }
Step stopThenPlay (int startsOfA, Place at, int samples) { return { startsOfA, at, Move::stopStart, {}, (double) samples }; }
Step quarterSpeed (int startsOfA, Place at, bool on) { return { startsOfA, at, Move::quarterSpeed, {}, on ? 1.0 : 0.0 }; }
Step pausedJump (int startsOfA, Place at, Place to) { return { startsOfA, at, Move::pausedJump, to }; }
Step blockSize (int startsOfA, Place at, float value) { return { startsOfA, at, Move::blockSize, {}, (double) value }; }

constexpr Place now { -1.0, 0 };

struct Mode
{
    bool quarter, blend;
};

constexpr Mode half { false, false }, quarter { true, false }, halfBlend { false, true }, quarterBlend { true, true };

struct Case
{
    std::string label;
    int length; // N
    Mode mode;
    std::vector<Step> steps;
};

/** What one case's run found. */
struct Outcome
{
    juce::int64 samples = 0;
    double largestDifference = 0.0;
};

/** Runs a case with the burst reference and the product side by side (SideBySide compares their
    oversampled blocks at every block start and their outputs at every sample), in host blocks of
    at most 64 samples cut so that every step happens exactly where the case says. After the last
    step it runs on over two block starts of stream A and then stream B's next one, so that every
    block recorded around the steps has been finished, compared and read. */
Outcome runCase (const Case& c, unsigned seed)
{
    // The engine works in samples: the rate only sets the tempo that gives the case's length and
    // the memory that prepareToPlay builds for each of the two instances ("bar" at 60 bpm), at
    // 8 kHz a sixth of that at 48 kHz.
    constexpr int hostBlock = 64;
    constexpr double rate = 8000.0;

    const auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    const auto failuresBefore = result->total_part_count();

    SideBySide run (rate);
    std::mt19937 rng (seed);
    auto& position = run.playHead.position;
    position.setIsPlaying (true);
    position.setBpm (rate * 30.0 / (c.length + 0.5)); // "8th" (half a beat) lasts N + 0.5 samples: blocks of N
    run.setBlockSize (0.75f);
    run.setSwitch (1, true); // "Half Speed"
    run.setSwitch (2, c.mode.quarter);
    run.setSwitch (3, c.mode.blend);

    bool playing = true;
    std::optional<Place> landing;  // a jump that the next host block makes after prepareBlock
    bool expectMove = false;       // the next host block's prepareBlock must move the positions
    int expectedMoves = 0, moves = 0;

    const auto length = [&] { return run.reference.blockBufferA.getNumSamples(); };
    const auto writeIndex = [&] { return (int) ((juce::uint32) run.reference.writePosition % (juce::uint32) length()); };

    const auto processBlock = [&] (int numSamples)
    {
        const auto before = length() > 0 ? writeIndex() : -1;

        run.processBlock (numSamples, rng, [&]
        {
            if (landing.has_value())
                run.moveTo (landing->in (length()));

            if (expectMove && writeIndex() != before)
                ++moves;

            EXPECT_EQ (run.reference.writePosition, run.product.writePosition);
            EXPECT_EQ (run.reference.readPosition, run.product.readPosition);
        });

        landing.reset();
        expectMove = false;

        if (playing)
            run.playHead.advance (numSamples, rate);
    };

    // Host blocks until `starts` block starts of stream A have passed, and then until the write
    // position (or a pending landing) stands at `at`.
    const auto runTo = [&] (int starts, Place at)
    {
        for (;;)
        {
            const auto n = length();
            const auto p = landing.has_value() ? landing->in (n) : writeIndex();
            const auto target = starts > 0 ? 0 : at.in (n);
            const auto distance = (target - p + n) % n;

            if (starts == 0 && (distance == 0 || at.fraction < 0.0))
                return;

            // From p = 0 a block of at most n samples passes exactly one block start of stream A.
            if (distance == 0)
                --starts;

            processBlock (distance == 0 ? juce::jmin (hostBlock, n) : juce::jmin (hostBlock, distance));
        }
    };

    // Before the first block the instance holds the length of prepareToPlay: take the case's.
    processBlock (1);
    EXPECT_EQ (length(), c.length);

    for (const auto& step : c.steps)
    {
        runTo (step.startsOfA, step.at);

        switch (step.move)
        {
            case Move::jump:
                landing = step.to;
                break;

            case Move::locate:
                position.setPpqPosition (*position.getPpqPosition() + step.amount * 0.5); // "8th": half a beat
                expectMove = true;
                ++expectedMoves;
                break;

            case Move::request:
                run.requestResync();
                expectMove = true;
                ++expectedMoves;
                break;

            case Move::stopRequest:
            case Move::stopStart:
                playing = false;
                position.setIsPlaying (false);

                for (int left = (int) step.amount; left > 0; left -= hostBlock)
                    processBlock (juce::jmin (hostBlock, left));

                if (step.move == Move::stopRequest)
                    run.requestResync();
                else
                    position.setIsPlaying (playing = true);

                expectMove = true;
                ++expectedMoves;
                break;

            case Move::quarterSpeed:
                run.setSwitch (2, step.amount > 0.5);
                break;

            case Move::pausedJump:
                run.setSwitch (1, false);
                run.setSwitch (2, false);
                landing = step.to;
                processBlock (hostBlock);
                EXPECT_EQ (writeIndex(), step.to.in (length())) << "the positions stand still";
                run.setSwitch (1, true);
                run.setSwitch (2, c.mode.quarter);
                break;

            case Move::blockSize:
                // The new length takes effect in the next block's prepareBlock; the places of
                // the steps after this one are in that length.
                run.setBlockSize ((float) step.amount);
                processBlock (1);
                break;
        }
    }

    const auto comparedA = run.streamA.comparedStarts;
    const auto comparedB = run.streamB.comparedStarts;
    runTo (2, { 0.5, 1 });

    // The host's moves and the requests resynchronised the positions, and after the last step
    // each stream's block was compared at its start.
    EXPECT_EQ (moves, expectedMoves);
    EXPECT_GT (run.streamA.comparedStarts, comparedA);
    EXPECT_GT (run.streamB.comparedStarts, comparedB);

    EXPECT_EQ (run.unexpectedDifferences, 0);

    if (run.streamA.factorChanges + run.streamB.factorChanges > 0)
    {
        EXPECT_GT (run.blockDifferences, 0) << "the newly selected oversampler's filter memory differs";
    }
    else
    {
        EXPECT_EQ (run.blockDifferences, 0);
        EXPECT_EQ (run.outputDifferences, 0);
    }

    if (result->total_part_count() > failuresBefore)
    {
        const auto& u = run.unexpected;
        std::printf ("  %s: %lld oversampled blocks of another size, %lld oversampled samples differ outside the window "
                     "(the first at stream %s's index %d at %dx), by up to %.3g; %lld outputs differ unexplained, by up to %.3g\n",
                     c.label.c_str(), (long long) u.blockSizes, (long long) u.blockSamples, u.firstStream, u.firstIndex, u.firstFactor,
                     u.largestInBlocks, (long long) u.outputs, u.largestInOutputs);
        report (c.label.c_str(), run);
    }

    return { run.samples, run.largestDifference };
}

/** Jumps of each length L within one stream's block: forward from 20 samples after its block
    start, and back from 2L to L samples after it, so that the filter memory is rebuilt from the
    input before the block and the block's own in every proportion. In stream A's block with an
    even N and without "Blend" (stream A alone is heard), in stream B's with an odd N and "Blend".
    A jump moves both streams' indices: in the other stream's block it is as long, forward or
    backward, or it crosses that stream's block start. */
std::vector<Case> jumpLengthCases()
{
    struct Length
    {
        const char* name;
        Place length;
        Place backLanding; // where the backward jump lands, counted from the stream's block start
    };

    const Length lengths[] = {
        { "1", { 0.0, 1 }, { 0.0, 1 } },        { "31", { 0.0, 31 }, { 0.0, 31 } },
        { "32", { 0.0, 32 }, { 0.0, 32 } },     { "33", { 0.0, 33 }, { 0.0, 33 } },
        { "64", { 0.0, 64 }, { 0.0, 64 } },     { "65", { 0.0, 65 }, { 0.0, 65 } },
        { "255", { 0.0, 255 }, { 0.0, 255 } },  { "256", { 0.0, 256 }, { 0.0, 256 } },
        { "257", { 0.0, 257 }, { 0.0, 257 } },  { "a quarter block", { 0.25, 0 }, { 0.0, 20 } },
        { "most of a block (N - 40)", { 1.0, -40 }, { 0.0, 20 } },
    };

    struct Stream
    {
        const char* name;
        double start; // the stream's block start, as a fraction of the block
        int length;
        Mode forward, backward;
    };

    const Stream streams[] = {
        { "stream A", 0.0, 4000, half, quarter },
        { "stream B", 0.5, 4001, quarterBlend, halfBlend },
    };

    std::vector<Case> cases;

    for (const auto& s : streams)
    {
        for (const auto& l : lengths)
        {
            const Place from { s.start, 20 };
            const Place forwardTo { s.start + l.length.fraction, 20 + l.length.offset };
            const Place backFrom { s.start + l.backLanding.fraction + l.length.fraction, l.backLanding.offset + l.length.offset };
            const Place backTo { s.start + l.backLanding.fraction, l.backLanding.offset };

            cases.push_back ({ std::string ("forward ") + l.name + " in " + s.name + "'s block", s.length, s.forward,
                               { jump (2, from, forwardTo) } });
            cases.push_back ({ std::string ("back ") + l.name + " in " + s.name + "'s block", s.length, s.backward,
                               { jump (2, backFrom, backTo) } });
        }
    }

    return cases;
}

std::vector<Case> jumpCases()
{
    auto cases = jumpLengthCases();

    const Case more[] = {
        // Landing just before a block start, and exactly at one.
        { "lands 1 before stream A's block start", 4000, halfBlend, { jump (2, { 0.25, 0 }, { 1.0, -1 }) } },
        { "lands 2 before stream A's block start", 4001, quarter, { jump (2, { 0.25, 0 }, { 1.0, -2 }) } },
        { "lands 40 before stream A's block start", 4000, half, { jump (2, { 0.25, 0 }, { 1.0, -40 }) } },
        { "lands 1 before stream B's block start", 4001, quarterBlend, { jump (2, { 0.0, 100 }, { 0.5, -1 }) } },
        { "lands 2 before stream B's block start", 4000, halfBlend, { jump (2, { 0.0, 100 }, { 0.5, -2 }) } },
        { "lands 40 before stream B's block start", 4001, quarterBlend, { jump (2, { 0.0, 100 }, { 0.5, -40 }) } },
        { "lands on stream A's block start, from after it", 4000, halfBlend, { jump (2, { 0.25, 0 }, { 0.0, 0 }) } },
        { "lands on stream A's block start, from before it", 4001, quarterBlend, { jump (2, { 0.75, 0 }, { 0.0, 0 }) } },
        { "lands on stream B's block start, from before it", 4000, quarterBlend, { jump (2, { 0.25, 0 }, { 0.5, 0 }) } },
        { "lands on stream B's block start, from after it", 4001, halfBlend, { jump (2, { 0.75, 0 }, { 0.5, 0 }) } },
        { "back across stream A's block start: it comes again", 4000, halfBlend, { jump (2, { 0.0, 10 }, { 1.0, -2 }) } },
        { "back across stream B's block start: it comes again", 4001, quarterBlend, { jump (2, { 0.5, 10 }, { 0.5, -40 }) } },
        { "across stream A's block start, from shortly before to shortly after", 4000, quarterBlend, { jump (2, { 1.0, -10 }, { 0.0, 10 }) } },
        { "across stream B's block start, from shortly before to shortly after", 4001, halfBlend, { jump (2, { 0.5, -10 }, { 0.5, 10 }) } },

        // Two jumps within one block.
        { "back, then forward beyond the furthest point reached", 4000, halfBlend,
          { jump (2, { 0.25, 0 }, { 0.0, 100 }), jump (0, { 0.0, 300 }, { 0.25, 300 }) } },
        { "forward, then forward", 4001, quarterBlend, { jump (2, { 0.0, 100 }, { 0.25, 0 }), jump (0, { 0.25, 50 }, { 0.75, 0 }) } },
        { "forward, then back into the stretch skipped", 4000, quarterBlend,
          { jump (2, { 0.0, 100 }, { 0.25, 0 }), jump (0, { 0.25, 50 }, { 0.0, 200 }) } },
        { "forward, then back before the first jump", 4001, halfBlend, { jump (2, { 0.0, 100 }, { 0.25, 0 }), jump (0, { 0.25, 50 }, { 0.0, 50 }) } },
        { "back, then back", 4000, half, { jump (2, { 0.25, 0 }, { 0.125, 0 }), jump (0, { 0.2, 0 }, { 0.0, 10 }) } },
        { "forward, back into the stretch skipped, then forward beyond the first landing", 4001, quarterBlend,
          { jump (2, { 0.0, 100 }, { 0.25, 0 }), jump (0, { 0.25, 50 }, { 0.125, 0 }), jump (0, { 0.125, 50 }, { 0.375, 0 }) } },

        // "Quarter Speed" changes the factor at the block start after a jump.
        { "back in stream A's block, then 4x from its next start", 4000, halfBlend,
          { jump (2, { 0.0, 300 }, { 0.0, 5 }), quarterSpeed (0, { 0.75, 0 }, true) } },
        { "forward in stream A's block, then 2x from its next start", 4001, quarterBlend,
          { jump (2, { 0.0, 100 }, { 0.25, 0 }), quarterSpeed (0, { 0.75, 0 }, false) } },
        { "back in stream B's block, then 4x from its next start", 4001, halfBlend,
          { jump (2, { 0.5, 300 }, { 0.5, 5 }), quarterSpeed (1, { 0.25, 0 }, true) } },
        { "forward in stream B's block, then 4x from its next start", 4001, halfBlend,
          { jump (2, { 0.5, 20 }, { 0.75, 0 }), quarterSpeed (1, { 0.25, 0 }, true) } },
        { "across stream A's block start, then 4x from stream B's next start", 4000, half,
          { jump (2, { 1.0, -10 }, { 0.0, 10 }), quarterSpeed (0, { 0.25, 0 }, true) } },
        { "4x on before a jump and off again before the next block start: no factor change", 4000, halfBlend,
          { quarterSpeed (2, { 0.1, 0 }, true), jump (0, { 0.2, 0 }, { 0.05, 0 }), quarterSpeed (0, { 0.3, 0 }, false) } },

        // The first pass after a new length: stream A's first block plays silence, stream B's
        // first block is collected from its half-block point on.
        { "first pass: forward before stream B's first start", 4000, halfBlend, { jump (1, { 0.125, 0 }, { 0.375, 0 }) } },
        { "first pass: back before stream B's first start", 4001, quarterBlend, { jump (1, { 0.375, 0 }, { 0.125, 0 }) } },
        { "first pass: forward across stream B's first start", 4000, halfBlend, { jump (1, { 0.25, 0 }, { 0.75, 0 }) } },
        { "first pass: back after stream B's first start", 4001, quarterBlend, { jump (1, { 0.75, 0 }, { 0.625, 0 }) } },
        { "first pass: back across stream B's first start", 4000, halfBlend, { jump (1, { 0.75, 0 }, { 0.25, 0 }) } },
        { "first pass: back across stream A's first start", 4001, quarterBlend, { jump (1, { 0.0, 50 }, { 1.0, -3 }) } },
        { "first pass: forward to just before its end", 4000, half, { jump (1, { 0.625, 0 }, { 1.0, -3 }) } },
        { "a shorter length, then a jump before stream A's first start", 4000, halfBlend,
          { blockSize (2, { 0.3, 0 }, 1.0f), jump (0, now, { 1.0, -40 }) } },
        { "a shorter length, then a jump between the streams' first starts", 4000, quarterBlend,
          { blockSize (2, { 0.3, 0 }, 1.0f), jump (1, { 0.125, 0 }, { 0.375, 0 }) } },
        { "a longer length, then a jump back across stream B's first start", 4000, halfBlend,
          { blockSize (2, { 0.3, 0 }, 0.5f), jump (1, { 0.75, 0 }, { 0.25, 0 }) } },

        // Blocks shorter than a chunk, shorter than the filter memory's history, and long.
        { "N = 7: forward", 7, halfBlend, { jump (3, { 0.0, 2 }, { 0.0, 5 }) } },
        { "N = 7: back, then across stream A's block start", 7, quarterBlend,
          { jump (3, { 0.0, 5 }, { 0.0, 1 }), jump (0, { 0.0, 6 }, { 0.0, 2 }) } },
        { "N = 20: back, then forward", 20, quarter, { jump (3, { 0.0, 15 }, { 0.0, 2 }), jump (0, { 0.0, 8 }, { 0.0, 18 }) } },
        { "N = 20: across stream A's block start, then 4x", 20, halfBlend,
          { jump (3, { 1.0, -2 }, { 0.0, 3 }), quarterSpeed (0, { 0.5, 0 }, true) } },
        { "N = 201: back to index 3", 201, halfBlend, { jump (2, { 0.0, 150 }, { 0.0, 3 }) } },
        { "N = 201: forward, then back in stream B's block", 201, quarterBlend,
          { jump (2, { 0.0, 3 }, { 0.0, 190 }), jump (1, { 0.5, 60 }, { 0.5, 5 }) } },
        { "N = 192000: forward most of a block, then back most of it", 192000, quarterBlend,
          { jump (2, { 0.0, 100 }, { 1.0, -300 }), jump (0, { 1.0, -50 }, { 0.0, 50 }) } },

        // Through the block grid: the host's play head and the editor's request.
        { "the host loops back while playing", 4000, halfBlend, { locate (2, { 0.6, 0 }, -0.35) } },
        { "the host jumps forward while playing", 4001, quarterBlend, { locate (2, { 0.1, 0 }, 0.3) } },
        { "the host locates back across stream A's block start", 4000, half, { locate (2, { 0.1, 0 }, -1.3) } },
        { "the editor's request while playing", 4001, halfBlend, { request (4, { 0.3, 0 }) } },
        { "the editor's request while stopped", 4000, quarterBlend, { stopThenRequest (2, { 0.3, 0 }, 700) } },
        { "a start after a stop, back across stream A's block start", 4001, halfBlend, { stopThenPlay (2, { 0.8, 0 }, 1500) } },
        { "the editor's request while stopped, in the first pass", 4000, quarterBlend, { stopThenRequest (1, { 0.6, 0 }, 300) } },
        { "a jump back while the slowed playback is off", 4000, halfBlend, { pausedJump (2, { 0.6, 0 }, { 0.25, 0 }) } },
        { "a jump forward while the slowed playback is off", 4001, quarter, { pausedJump (2, { 0.25, 0 }, { 1.0, -30 }) } },
    };

    cases.insert (cases.end(), std::begin (more), std::end (more));
    return cases;
}
} // namespace

TEST (EngineJump, JumpsOfTheBlockPositionsGiveTheBurstDesignsOutput)
{
    const auto started = std::chrono::steady_clock::now();
    juce::int64 samples = 0;
    double largestAfterFactorChange = 0.0;
    unsigned seed = 1;

    for (const auto& c : jumpCases())
    {
        SCOPED_TRACE (c.label);
        const auto outcome = runCase (c, seed++);
        samples += outcome.samples;
        largestAfterFactorChange = juce::jmax (largestAfterFactorChange, outcome.largestDifference);
    }

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    std::printf ("  %u cases, %lld samples in %.2f s; outputs after a factor change differ by at most %.3g\n",
                 seed - 1, (long long) samples, seconds, largestAfterFactorChange);
}
