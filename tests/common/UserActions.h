#pragma once

#include <cmath>
#include <vector>

namespace tarnwick::testing
{

/** A stretch of playback at a tempo that may ramp, with one "Block Size" value (normalised) and
    the transport playing or stopped. */
struct ActionPhase
{
    double bpmFrom, bpmTo;
    float blockSize;
    bool playing;
    double seconds;

    /** Callbacks of a size that cover the phase at a rate. */
    int callbacks (int callbackSize, double rate) const { return (int) std::ceil (seconds * rate / callbackSize); }

    /** The tempo at the end of the i-th of count callbacks. */
    double bpmAt (int i, int count) const { return bpmFrom + (bpmTo - bpmFrom) * (i + 1) / count; }
};

/** What a user does to an instance, as a run of phases. */
struct UserAction
{
    const char* label;
    std::vector<ActionPhase> phases;
};

inline constexpr float blockSizeBar = 0.0f, blockSizeEighth = 0.75f;

/** Changes of "Block Size" playing and stopped, projects at other tempi from the first callback,
    and tempo ramps: the actions that the allocation test (through the bundle) and the benchmark
    run on fresh instances. Each steady phase lasts three blocks, so that both streams reach
    their first block starts and one more. */
inline std::vector<UserAction> userActions()
{
    const auto hold = [] (double bpm, float blockSize, bool playing = true)
    {
        const auto beats = blockSize < 0.5f ? 4.0 : 0.5;
        return ActionPhase { bpm, bpm, blockSize, playing, 3.0 * beats * 60.0 / bpm };
    };

    constexpr auto bar = blockSizeBar, eighth = blockSizeEighth;

    return {
        { "8th, bar, 8th, bar at 120 bpm, playing", { hold (120, eighth), hold (120, bar), hold (120, eighth), hold (120, bar) } },
        { "8th, bar, 8th, bar at 120 bpm, stopped",
          { hold (120, eighth, false), hold (120, bar, false), hold (120, eighth, false), hold (120, bar, false) } },
        { "a project at 60 bpm, 8th", { hold (60, eighth) } },
        { "a project at 60 bpm, bar", { hold (60, bar) } },
        { "a project at 90 bpm, 8th", { hold (90, eighth) } },
        { "a project at 90 bpm, bar", { hold (90, bar) } },
        { "a project at 140 bpm, 8th", { hold (140, eighth) } },
        { "a project at 140 bpm, bar", { hold (140, bar) } },
        { "a ramp from 120 to 80 bpm, 8th", { hold (120, eighth), ActionPhase { 120, 80, eighth, true, 9.6 }, hold (80, eighth) } },
        { "a ramp from 120 to 100 and back to 120 bpm, bar",
          { hold (120, bar), ActionPhase { 120, 100, bar, true, 4.8 }, ActionPhase { 100, 120, bar, true, 4.8 }, hold (120, bar) } },
    };
}

} // namespace tarnwick::testing
