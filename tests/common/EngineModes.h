#pragma once

namespace tarnwick::testing
{

/** One of the engine's modes, as the values of its four switches. */
struct EngineMode
{
    const char* name;
    bool noise, half, quarter, blend;
};

/** The engine's modes that the tests and the benchmark run: all off, each switch alone (both
    speeds also with "Blend"), then all four on. */
inline constexpr EngineMode engineModes[] = {
    { "off", false, false, false, false },         { "noise", true, false, false, false },
    { "half", false, true, false, false },         { "quarter", false, false, true, false },
    { "half+blend", false, true, false, true },    { "quarter+blend", false, false, true, true },
    { "all on", true, true, true, true },
};

} // namespace tarnwick::testing
