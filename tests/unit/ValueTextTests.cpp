/*
 * Checks the texts that valueToText gives for normalised inputs 0..1, across the numbered display
 * modes of AudioParameterFloatBrevoxa and its choice-list form, and also checks durationToText and
 * the host text call. Value parameters are built from a mode, a range and a unit, and choice
 * parameters from names and a step count. The table-driven cases pair each input with one exact
 * expected string, so spacing, signs, decimals and units are all pinned. One test uses bisection
 * over float bit patterns to find the adjacent inputs on either side of each decimal or unit
 * switch of mode 6, then checks the text on both sides.
 */
#include "../common/HostParameter.h"
#include "base/AudioParameterFloatBrevoxa.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using juce::AudioParameterFloatBrevoxa;
using tarnwick::testing::raw;

namespace
{
// One row of a table: mode, range and unit build the parameter, x is the normalised input, and
// expected is the whole text, compared byte for byte.
struct ValueCase
{
    int mode;
    float lo, hi;
    const char* unit;
    float x;
    const char* expected;
};

std::unique_ptr<AudioParameterFloatBrevoxa> makeValueParameter (int mode, float lo, float hi, const std::string& unit)
{
    // Every value parameter shares these identifiers, so only mode, range and unit vary between
    // cases.
    return std::make_unique<AudioParameterFloatBrevoxa> ("p", "P", lo, hi, 0.5f, mode, unit);
}

std::unique_ptr<AudioParameterFloatBrevoxa> makeChoiceParameter (const std::vector<std::string>& names, int numSteps, int defaultIndex = 0)
{
    return std::make_unique<AudioParameterFloatBrevoxa> ("c", "C", 0.0f, 1.0f, defaultIndex, names, numSteps);
}

void checkValueCases (const std::vector<ValueCase>& cases)
{
    for (const auto& c : cases)
    {
        const auto parameter = makeValueParameter (c.mode, c.lo, c.hi, c.unit);
        // The failure message repeats the whole row because one test call runs many rows.
        EXPECT_EQ (parameter->valueToText (c.x), std::string (c.expected))
            << "mode " << c.mode << ", range " << c.lo << ".." << c.hi << ", unit '" << c.unit << "', x " << c.x;
    }
}

// Non-negative floats are ordered as their bit patterns are.
std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

float floatOf (std::uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof (x));
    return x;
}

const std::vector<std::string> blockSizeNames { "bar", "half", "4th", "8th", "16th" };
} // namespace

// With 5 steps, the name index is x × 4 rounded half up. For example, 0.125 × 4 = 0.5 gives index
// 1, "half", while 0.1249 × 4 = 0.4996 stays at 0, "bar". The cases sit on both sides of each such
// boundary.
TEST (ValueText, ProductBlockSizeChoices)
{
    const auto blockSize = makeChoiceParameter (blockSizeNames, 5, 3);

    const struct
    {
        float x;
        const char* expected;
    } cases[] = {
        { 0.0f, "bar" },   { 0.1249f, "bar" }, { 0.125f, "half" }, { 0.3749f, "half" },
        { 0.375f, "4th" }, { 0.5f, "4th" },    { 0.6249f, "4th" }, { 0.625f, "8th" },
        { 0.75f, "8th" },  { 0.8749f, "8th" }, { 0.875f, "16th" }, { 1.0f, "16th" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (blockSize->valueToText (c.x), std::string (c.expected)) << "x " << c.x;

    // Default index 3 makes the default text the fourth name.
    EXPECT_EQ (blockSize->valueToText (blockSize->getDefault()), "8th");
}

// Mode 13 maps x logarithmically over the range and writes the largest whole unit, truncated. At
// 0.5 the figure is √(0.00010001 × 0.20001) ≈ 0.00447 s, written "4 ms". At 0.3 it is about
// 0.000978 s, written "978 micros".
TEST (ValueText, ProductFadeOffsetDurations)
{
    checkValueCases ({
        { 13, 0.00010001f, 0.20001f, "s", 0.0f, "100 micros" },
        { 13, 0.00010001f, 0.20001f, "s", 0.3f, "978 micros" },
        { 13, 0.00010001f, 0.20001f, "s", 0.31f, "1 ms" },
        { 13, 0.00010001f, 0.20001f, "s", 0.4f, "2 ms" },
        { 13, 0.00010001f, 0.20001f, "s", 0.5f, "4 ms" },
        { 13, 0.00010001f, 0.20001f, "s", 0.9f, "93 ms" },
        { 13, 0.00010001f, 0.20001f, "s", 1.0f, "200 ms" },
    });
}

// Mode 6 on 20..20000 at x = 0.5 gives √(20 × 20000) ≈ 632.5 Hz, written "632 Hz". On 0.01..100,
// low figures become periods: x = 0.1 gives about 0.0251 Hz, a 39.8 s period written "39 sec".
// Mode 2 scales by 100 and rounds, so 0.125 gives "13 %", and an empty unit still leaves the
// trailing space.
TEST (ValueText, WorkedExamplesOfEveryMode)
{
    checkValueCases ({
        { 2, 0.0f, 1.0f, "%", 0.125f, "13 %" },
        { 2, 0.0f, 1.0f, "", 0.5f, "50 " },
        { 3, -60.0f, 0.0f, "dB", 0.0f, "OFF" },
        { 3, -60.0f, 0.0f, "dB", 0.5f, "-52.5 dB" },
        { 3, -60.0f, 0.0f, "dB", 1.0f, "+0.0 dB" },
        { 4, 0.0f, 1.0f, "dB", 0.0f, "OFF" },
        { 4, 0.0f, 1.0f, "dB", 1.0f, "+10.0 dB" },
        { 4, 0.0f, 1.0f, "dB", 0.5f, "-8.1 dB" },
        { 5, 0.0f, 1.0f, "dB", 0.0f, "OFF" },
        { 5, 0.0f, 1.0f, "dB", 1.0f, "+18.1 dB" },
        { 5, 0.0f, 1.0f, "dB", 0.5f, "+0.0 dB" },
        { 5, 0.0f, 1.0f, "dB", 0.25f, "-18.1 dB" },
        { 6, 20.0f, 20000.0f, "Hz", 0.0f, "20.0 Hz" },
        { 6, 20.0f, 20000.0f, "Hz", 0.5f, "632 Hz" },
        { 6, 20.0f, 20000.0f, "Hz", 0.9f, "10.0 kHz" },
        { 6, 20.0f, 20000.0f, "Hz", 1.0f, "20 kHz" },
        { 6, 0.01f, 100.0f, "Hz", 0.0f, "1 minute" },
        { 6, 0.01f, 100.0f, "Hz", 0.1f, "39 sec" },
        { 6, 0.01f, 100.0f, "Hz", 0.5f, "1.00 Hz" },
        { 7, 20.0f, 20000.0f, "Hz", 0.0f, "20.0 Hz" },
        { 7, 20.0f, 20000.0f, "Hz", 1.0f, "20000 Hz" },
        { 8, 0.0f, 1.0f, "dB", 0.5f, "+7.5 dB" },
        { 9, 0.0f, 1.0f, "s", 0.0f, "0.1 s" },
        { 9, 0.0f, 1.0f, "s", 0.5f, "1.3 s" },
        { 9, 0.0f, 1.0f, "s", 1.0f, "5.0 s" },
        { 11, -6.0f, 6.0f, "dB", 0.0f, "-6 dB" },
        { 11, -6.0f, 6.0f, "dB", 0.5f, "  0 dB" },
        { 11, -6.0f, 6.0f, "dB", 1.0f, "+6 dB" },
        { 11, -1.0f, 1.0f, "dB", 0.52f, "  0.0 dB" },
        { 11, -1.0f, 1.0f, "dB", 0.56f, "+0.1 dB" },
        { 11, -1.0f, 1.0f, "dB", 1.0f, "+1.0 dB" },
        { 12, 1.0f, 20.0f, "x", 0.0f, "1.0x" },
        { 12, 1.0f, 20.0f, "x", 0.25f, "1.9x" },
        { 12, 1.0f, 20.0f, "x", 1.0f, "20x" },
        { 0, -12.0f, 12.0f, "dB", 0.5f, "+0.0 dB" },
        { 0, -12.0f, 12.0f, "dB", 0.75f, "+6.0 dB" },
        { 0, 0.0f, 2.0f, "x", 0.5f, "1.00 x" },
        { 0, 0.0f, 100.0f, "%", 0.5f, "50 %" },
        { 1, 0.0f, 100.0f, "%", 0.5f, "50 %" },
        { 0, 0.0f, 1.0f, "", 0.5f, "0.5 " },
        { 1, 0.0f, 1.0f, "", 0.5f, "0.5 " },
    });
}

TEST (ValueText, EdgeCasesOfTheModes)
{
    // Mode 1 differs from mode 0 in the -12..12 case here: it writes "+6 dB" where mode 0 writes
    // "+6.0 dB".
    checkValueCases ({
        // Mode 11: a range of exactly 11 takes the whole-number texts; no signed zero.
        { 11, -5.5f, 5.5f, "dB", 0.5f, "  0 dB" },
        { 11, -5.5f, 5.5f, "dB", 1.0f, "+6 dB" },
        { 11, -1.0f, 1.0f, "dB", 0.5f, "  0.0 dB" },
        // Default row: the decimals follow the upper end, compared in single precision.
        { 0, 0.0f, 29.0f, "u", 0.5f, "14.5 u" },
        { 0, 0.0f, 29.5f, "u", 0.5f, "15 u" },
        { 0, 0.0f, 2.9f, "u", 0.5f, "1.45 u" },
        { 0, 0.0f, 3.0f, "u", 0.5f, "1.5 u" },
        { 0, -1.0f, 1.0f, "dB", 0.25f, "-0.50 dB" },
        { 0, -1.0f, 1.0f, "dB", 0.75f, "+0.50 dB" },
        { 1, -12.0f, 12.0f, "dB", 0.75f, "+6 dB" },
        { 1, 0.0f, 1.0f, "", 0.3f, "0.3 " },
        // Every mode outside 2..13 takes the default row.
        { -1, 0.0f, 100.0f, "%", 0.5f, "50 %" },
        { 14, 0.0f, 100.0f, "%", 0.5f, "50 %" },
        // Units go in byte for byte, however long: texts are never cut.
        { 2, 0.0f, 1.0f, "\xc2\xb5s", 1.0f, "100 \xc2\xb5s" },
        { 2, 0.0f, 1.0f, "a unit label far longer than nineteen bytes", 1.0f,
          "100 a unit label far longer than nineteen bytes" },
    });
}

TEST (ValueText, LogarithmicThresholdsOfModeSix)
{
    // One range reaches every threshold. For each, the search finds the two neighbouring
    // normalised values whose figures lie on either side of it; each must take its own branch.
    constexpr float lo = 0.01f, hi = 100000.0f;
    // The range 0.01..100000 spans seven decades, so the figure passes 0.3, 3, 30, 1000 and 19000
    // as x goes from 0 to 1.
    const auto parameter = makeValueParameter (6, lo, hi, "Hz");

    // The figure as the text builds it: every step in single precision.
    const auto figure = [] (float x) { return (double) std::exp ((std::log (hi) - std::log (lo)) * x + std::log (lo)); };

    const struct
    {
        double threshold;
        bool upperSideIncludesIt; // "f < threshold" branches, unlike "f <= threshold"
        const char* below;
        const char* above;
    } cases[] = {
        { 0.3, true, "3 sec", "0.30 Hz" },      // 1 / f as a duration, then two decimals
        { 3.0, true, "3.00 Hz", "3.0 Hz" },     // two decimals, then one
        { 30.0, true, "30.0 Hz", "30 Hz" },     // one decimal, then none
        { 1000.0, false, "1000 Hz", "1.0 kHz" }, // no decimals, then kilo with one
        { 19000.0, false, "19.0 kHz", "19 kHz" }, // kilo with one decimal, then with none
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.threshold);
        // Uses >= or > to match the branch under test. Where the text tests f < threshold, a
        // figure exactly equal to the threshold already takes the upper text.
        const auto onUpperSide = [&] (float x)
        {
            const auto f = figure (x);
            return c.upperSideIncludesIt ? f >= c.threshold : f > c.threshold;
        };

        // The smallest x on the upper side, by bisection over the bit patterns of 0 .. 1 (the
        // figure rises with x).
        auto low = bitsOf (0.0f);
        auto high = bitsOf (1.0f);
        ASSERT_FALSE (onUpperSide (0.0f));
        ASSERT_TRUE (onUpperSide (1.0f));

        // Throughout the loop, low stays off the upper side and high stays on it, as the two
        // asserts above establish at the start. The loop stops when the two bit patterns differ by
        // one.
        while (high - low > 1)
        {
            const auto middle = low + (high - low) / 2;
            (onUpperSide (floatOf (middle)) ? high : low) = middle;
        }

        const auto below = floatOf (low);
        const auto above = floatOf (high);
        // Bit patterns one apart are neighbouring floats, and nextafter confirms it.
        ASSERT_EQ (std::nextafter (below, 1.0f), above);
        ASSERT_FALSE (onUpperSide (below));
        ASSERT_TRUE (onUpperSide (above));

        EXPECT_EQ (parameter->valueToText (below), std::string (c.below)) << "x " << below << ", f " << figure (below);
        EXPECT_EQ (parameter->valueToText (above), std::string (c.above)) << "x " << above << ", f " << figure (above);
    }
}

TEST (ValueText, ChoiceListsWithoutNamesOrWithTooFew)
{
    const auto noNames = makeChoiceParameter ({}, 5);
    const auto tooFewNames = makeChoiceParameter (blockSizeNames, 7);
    const auto oneStep = makeChoiceParameter (blockSizeNames, 1);
    const auto noSteps = makeChoiceParameter (blockSizeNames, 0);

    // With one step or none, every input gives the first name, and a list with no names gives the
    // fixed message.
    for (auto x : { 0.0f, 0.3f, 0.7f, 1.0f })
    {
        EXPECT_EQ (noNames->valueToText (x), "Modes not set!") << x;
        EXPECT_EQ (oneStep->valueToText (x), "bar") << x;
        EXPECT_EQ (noSteps->valueToText (x), "bar") << x;
    }

    // With 7 steps and 5 names, x = 1 picks index 6, past the last name, and gives an empty text.
    // By contrast, 4/6 picks index 4, "16th".
    EXPECT_EQ (tooFewNames->valueToText (1.0f), "");
    EXPECT_EQ (tooFewNames->valueToText (4.0f / 6.0f), "16th");

    const std::vector<std::string> longNames { std::string (120, 'n'), "b" };
    // A 120-byte name comes back whole, so choice texts are not cut either.
    EXPECT_EQ (makeChoiceParameter (longNames, 2)->valueToText (0.0f), longNames[0]);
}

TEST (ValueText, HostTextFunctionGivesTheValueText)
{
    const auto blockSize = makeChoiceParameter (blockSizeNames, 5, 3);
    // The second argument differs here (2 and 1024) while the expected texts stay whole. The UTF-8
    // unit is compared after decoding with fromUTF8.
    EXPECT_EQ (raw (blockSize.get()).getText (0.125f, 2), juce::String ("half"));

    const auto fade = makeValueParameter (13, 0.00010001f, 0.20001f, "s");
    EXPECT_EQ (raw (fade.get()).getText (0.31f, 1024), juce::String ("1 ms"));

    const auto utf8 = makeValueParameter (2, 0.0f, 1.0f, "\xc2\xb5s");
    EXPECT_EQ (raw (utf8.get()).getText (1.0f, 1024), juce::String::fromUTF8 ("100 \xc2\xb5s"));
}

TEST (DurationText, LargestNonZeroUnitOnly)
{
    const double day = 86400.0;
    const double year = 365.0 * day;

    const struct
    {
        double seconds;
        const char* expected;
    } cases[] = {
        { 3661.0, "1 hour" },
        { 7200.0, "2 hours" },
        { 59.9, "59 sec" },
        { 1.0, "1 sec" },
        { 0.5, "500 ms" },
        { 0.0015, "1 ms" },
        { 0.000001, "1 micros" },
        { 45.0 * day, "1 month" },
        { 2.5 * year, "2 years" },
        { year, "1 year" },
        { 3.0 * 30.0 * day, "3 months" },
        { day, "1 day" },
        { 2.0 * day, "2 days" },
        { 60.0, "1 minute" },
        { 150.0, "2 minutes" },
        { 2.0, "2 sec" },
        { 0.002, "2 ms" },
        { 0.000002, "2 micros" },
        // Below one microsecond no unit counts: the smallest unit with zero.
        { 0.0000005, "0 micros" },
        { 0.0, "0 micros" },
        // Counts of 2^31 and more are written in full.
        { 2147483648.0 * year, "2147483648 years" },
        { 1.0e12 * year, "1000000000000 years" },
    };

    // Counts are truncated, not rounded: 59.9 s gives "59 sec", 0.0015 s gives "1 ms" and 2.5
    // years gives "2 years". 3661 s shows only "1 hour", dropping the leftover minute and second.
    // A count of 1 takes the singular.
    for (const auto& c : cases)
        EXPECT_EQ (juce::durationToText (c.seconds), std::string (c.expected)) << c.seconds << " s";
}
