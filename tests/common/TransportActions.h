#pragma once

#include "EngineModes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarnwick::testing
{

/** A "Block Size" choice: its normalised value and its length in beats (4/4). */
struct BlockSizeChoice
{
    const char* name;
    float normalised;
    double beats;
};

/** The dimensions that the transport actions run over: rates, the four slowed modes, "Block Size"
    choices and tempi. */
inline constexpr double transportRates[] = { 48000.0, 96000.0, 192000.0 };

inline constexpr EngineMode slowedModes[] = {
    { "half", false, true, false, false },
    { "quarter", false, false, true, false },
    { "half+blend", false, true, false, true },
    { "quarter+blend", false, false, true, true },
};

inline constexpr BlockSizeChoice transportBlockSizes[] = {
    { "bar", 0.0f, 4.0 },
    { "half", 0.25f, 2.0 },
    { "4th", 0.5f, 1.0 },
    { "8th", 0.75f, 0.5 },
    { "16th", 1.0f, 0.25 },
};

inline constexpr double transportTempi[] = { 60.0, 120.0 };

/** One thing that the host's transport, or the editor, does. Durations in blocks count blocks of
    the "Block Size" in use at that step, at the row's tempo. */
struct TransportStep
{
    enum class Kind
    {
        play,            // plays for the longer of blocks and seconds
        playPastGrid,    // plays until the host position lies phase blocks past the next grid line
        stop,            // stopped for the longer of blocks and seconds: the host position stays,
                         // the callbacks go on
        locate,          // the host position moves by beats before the next callback
        rewindTo,        // the host position becomes beats before the next callback
        loop,            // plays passes of a loop of beats that starts at the current position
        switchBlockSize, // "Block Size" to its neighbour: bar and half, 4th and 8th, 16th and 8th
        editorResync,    // the editor requests a resynchronisation before the next callback
    };

    Kind kind;
    double blocks = 0.0, seconds = 0.0, beats = 0.0, phase = 0.0;
    int passes = 0;
};

inline TransportStep play (double blocks, double seconds = 0.0) { return { TransportStep::Kind::play, blocks, seconds }; }
inline TransportStep playPastGrid (double phase) { return { TransportStep::Kind::playPastGrid, 0.0, 0.0, 0.0, phase }; }
inline TransportStep stop (double blocks, double seconds = 0.0) { return { TransportStep::Kind::stop, blocks, seconds }; }
inline TransportStep locate (double beats) { return { TransportStep::Kind::locate, 0.0, 0.0, beats }; }
inline TransportStep rewindTo (double beats) { return { TransportStep::Kind::rewindTo, 0.0, 0.0, beats }; }
inline TransportStep loop (double beats, int passes) { return { TransportStep::Kind::loop, 0.0, 0.0, beats, 0.0, passes }; }
inline TransportStep switchBlockSize() { return { TransportStep::Kind::switchBlockSize }; }
inline TransportStep editorResync() { return { TransportStep::Kind::editorResync }; }

/** What the transport does to an instance, as a run of steps from host position 0, playing. */
struct TransportAction
{
    const char* label;
    std::vector<TransportStep> steps;

    /** The editor's request can only be raised on the processor itself, not through the bundle. */
    bool needsTheProcessor() const
    {
        for (const auto& s : steps)
            if (s.kind == TransportStep::Kind::editorResync)
                return true;

        return false;
    }
};

/** Jumps of the transport, each row on a fresh instance. Every action plays three blocks before
    its first jump, so that both streams are past their first block starts, and runs two blocks
    or more after its last one. The distances are not whole blocks for any choice (whole blocks
    leave the positions where they are), and the time between jumps is not either, so that they
    land at different points of the block. */
inline std::vector<TransportAction> transportActions()
{
    return {
        { "a loop of 6.25 beats, 3 passes", { play (3), loop (6.25, 3), play (2) } },
        { "3 locates 7.3 beats ahead, playing", { play (3), locate (7.3), play (2.3), locate (7.3), play (2.3), locate (7.3), play (2.3) } },
        { "3 locates 1.3 beats back, playing", { play (3), locate (-1.3), play (2.3), locate (-1.3), play (2.3), locate (-1.3), play (2.3) } },
        // Stops of 1 s would be whole blocks for most choices at 60 and 120 bpm.
        { "play 3 s, stop 1.3, 0.7, 1.1 s",
          { play (3, 3.0), stop (0, 1.3), play (0, 3.0), stop (0, 0.7), play (0, 3.0), stop (0, 1.1), play (2, 3.0) } },
        { "stop, rewind to 0, play; stop, 1.5 beats back, play",
          { play (3), stop (0, 0.6), rewindTo (0.0), play (2.3), stop (0, 0.6), locate (-1.5), play (2) } },
        // A new length starts stream A's blocks at the next grid line and stream B's half a block
        // later: a quarter block past that line, stream B is still collecting its first block.
        { "Block Size changed, 2.7 beats ahead in its first block; changed back, 1.3 beats back",
          { play (3), switchBlockSize(), playPastGrid (0.25), locate (2.7), play (2.3), switchBlockSize(), playPastGrid (0.3),
            locate (-1.3), play (2) } },
        // Stopped, the editor's request sets the positions from the host position, which stays
        // (or moves where the user clicks on the timeline) while the positions run on.
        { "stopped: 4 editor resynchronisations, the position moved twice by 1.3 beats",
          { play (3), stop (0.7), editorResync(), stop (0.6), locate (1.3), stop (0.9), editorResync(), stop (0.3),
            editorResync(), locate (1.3), stop (0.5), editorResync(), stop (2) } },
    };
}

/** A row's "Block Size" and tempo. */
struct TransportSetting
{
    BlockSizeChoice blockSize;
    double bpm;
};

/** What one host callback hands the instance. */
struct TransportCallback
{
    double ppq;          // the host position at the callback's start
    float blockSize;     // "Block Size", normalised
    bool playing;
    bool editorResync;   // the editor raised its request before this callback
};

/** The callbacks of an action for a setting at a rate and callback size. */
inline std::vector<TransportCallback> transportCallbacks (const TransportAction& action, const TransportSetting& setting,
                                                          double rate, int callbackSize)
{
    std::vector<TransportCallback> callbacks;
    auto size = setting.blockSize;
    double ppq = 0.0;
    bool resync = false;

    const auto beatsPerCallback = callbackSize / rate * setting.bpm / 60.0;
    const auto blockSeconds = [&] { return size.beats * 60.0 / setting.bpm; };
    const auto count = [&] (double seconds) { return std::max (1, (int) std::ceil (seconds * rate / callbackSize)); };

    const auto emit = [&] (bool playing)
    {
        callbacks.push_back ({ ppq, size.normalised, playing, resync });
        resync = false;

        if (playing)
            ppq += beatsPerCallback;
    };

    for (const auto& s : action.steps)
    {
        switch (s.kind)
        {
            case TransportStep::Kind::play:
                for (int i = count (std::max (s.blocks * blockSeconds(), s.seconds)); --i >= 0;)
                    emit (true);
                break;

            case TransportStep::Kind::playPastGrid:
            {
                const auto target = (std::floor (ppq / size.beats) + 1.0 + s.phase) * size.beats;

                do
                    emit (true);
                while (ppq < target);

                break;
            }

            case TransportStep::Kind::stop:
                for (int i = count (std::max (s.blocks * blockSeconds(), s.seconds)); --i >= 0;)
                    emit (false);
                break;

            case TransportStep::Kind::locate: ppq += s.beats; break;
            case TransportStep::Kind::rewindTo: ppq = s.beats; break;

            case TransportStep::Kind::loop:
            {
                const auto start = ppq;

                // The host wraps inside a callback: the next one starts as far past the loop's
                // start as the callback ran past its end.
                for (int wraps = 0; wraps < s.passes;)
                {
                    emit (true);

                    if (ppq >= start + s.beats)
                    {
                        ppq -= s.beats;
                        ++wraps;
                    }
                }

                break;
            }

            case TransportStep::Kind::switchBlockSize:
            {
                // bar and half, 4th and 8th: the choice's index with its lowest bit flipped; 16th
                // and 8th.
                const auto index = (int) std::lround (size.normalised * 4.0f);
                size = transportBlockSizes[index == 4 ? 3 : index ^ 1];
                break;
            }

            case TransportStep::Kind::editorResync: resync = true; break;
        }
    }

    return callbacks;
}

} // namespace tarnwick::testing
