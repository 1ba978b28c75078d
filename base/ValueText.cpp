/*
 * Turns a parameter's position, taken as running from 0 to 1 between minValue and maxValue, into
 * display text, and a number of seconds into a duration with the largest fitting unit. valueToText
 * picks a curve and format by displayMode: cubic, decibel, logarithmic, reciprocal, choice and
 * duration modes each map the position their own way. Any mode without a case falls through to a
 * linear mapping whose decimals follow the range. Every text is built by formatText, which
 * measures before writing so no result is cut.
 */
#include "base/AudioParameterFloatBrevoxa.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace juce
{

namespace
{
/** printf into a std::string, kept whole however long the result (a long unit label or choice
    name is never cut). */
std::string formatText (const char* format, ...)
{
    // A first vsnprintf pass measures the length; it consumes a va_list, so it runs on a copy and
    // leaves args for the real write.
    va_list args;
    va_start (args, format);
    va_list copy;
    va_copy (copy, args);
    const auto length = std::vsnprintf (nullptr, 0, format, copy);
    va_end (copy);

    std::string text;

    // A zero or negative length, which includes an encoding error, leaves the text empty.
    if (length > 0)
    {
        // One byte more for the terminating zero that vsnprintf writes; the second resize drops it
        // again.
        text.resize ((size_t) length + 1);
        std::vsnprintf (text.data(), text.size(), format, args);
        text.resize ((size_t) length);
    }

    va_end (args);
    return text;
}

/** Nearest whole number, halves away from zero. */
int32 roundToInt32 (double value)
{
    return (int32) std::round (value);
}

struct DurationUnit
{
    double seconds;
    const char* singular;
    const char* plural;
};

// Units from largest to smallest, so the first unit with a nonzero count is the largest that fits.
constexpr DurationUnit durationUnits[] = {
    { 31536000.0, " year", " years" },
    { 2592000.0, " month", " months" },
    { 86400.0, " day", " days" },
    { 3600.0, " hour", " hours" },
    { 60.0, " minute", " minutes" },
    { 1.0, " sec", " sec" },
    { 0.001, " ms", " ms" },
    { 0.000001, " micros", " micros" },
};
} // namespace

std::string durationToText (double seconds)
{
    for (const auto& unit : durationUnits)
    {
        // For 90 seconds, every unit from year to hour floors to 0, and minute floors 1.5 to 1,
        // giving "1 minute".
        const auto count = std::floor (seconds / unit.seconds);

        if (! exactlyEqual (count, 0.0))
        {
            // The floored count is a whole number: "%.0f" writes it exactly, also at 2^31 and above.
            return formatText ("%.0f%s", count, exactlyEqual (count, 1.0) ? unit.singular : unit.plural);
        }
    }

    // Below one microsecond no unit has a count: the smallest unit with a count of zero.
    return "0 micros";
}

std::string AudioParameterFloatBrevoxa::valueToText (float x) const
{
    const auto unitText = unitLabel.toStdString();
    const char* u = unitText.c_str();
    const auto lo = minValue;
    const auto hi = maxValue;
    const auto xd = (double) x;

    // The logarithmic figure of modes 6, 7 and 13, all in single precision.
    auto logarithmicFigure = [&]
    {
        // Interpolates between the logarithms of the ends, so x = 0 gives lo and x = 1 gives hi.
        // With lo 20, hi 20000 and x 0.5 it gives about 632.5, which mode 6 writes as "632".
        return std::exp ((std::log (hi) - std::log (lo)) * x + std::log (lo));
    };

    switch (displayMode)
    {
        case 2:
            return formatText ("%d %s", roundToInt32 (xd * 100.0), u);

        case 3:
        {
            if (x <= 0.0f)
                return "OFF";

            // Cubes the position before scaling, which spreads the low end of the range over more
            // of it.
            const auto v = xd * xd * xd * (double) (hi - lo) + (double) lo;
            return formatText ("%+.1f %s", v, u);
        }

        case 4:
        {
            if (x <= 0.0f)
                return "OFF";

            const auto v = 20.0 * std::log10 (xd * xd * xd * 3.162278);
            return formatText ("%+.1f %s", v, u);
        }

        case 5:
        {
            if (x <= 0.0f)
                return "OFF";

            const auto v = 20.0 * std::log10 (xd * xd * xd * 8.0);
            return formatText ("%+.1f %s", v, u);
        }

        case 6:
        {
            const auto f = (double) logarithmicFigure();

            if (exactlyEqual (f, 0.0))
                return formatText ("0 %s", u);

            // Small figures are shown as their reciprocal in time: 0.1 becomes 10, written as "10
            // sec".
            if (f < 0.3)
                return durationToText (1.0 / f);

            if (f < 3.0)
                return formatText ("%.2f %s", f, u);

            if (f < 30.0)
                return formatText ("%.1f %s", f, u);

            if (f <= 1000.0)
                return formatText ("%.0f %s", f, u);

            if (f <= 19000.0)
                return formatText ("%.1f k%s", f / 1000.0, u);

            return formatText ("%.0f k%s", f / 1000.0, u);
        }

        case 7:
        {
            const auto f = (double) logarithmicFigure();

            if (exactlyEqual (f, 0.0))
                return formatText ("0 %s", u);

            if (f < 3.0)
                return formatText ("%.2f %s", f, u);

            if (f < 30.0)
                return formatText ("%.1f %s", f, u);

            return formatText ("%.0f %s", f, u);
        }

        case 8:
            return formatText ("%+.01f %s", xd * 15.0, u);

        case 9:
            return formatText ("%.01f %s", (double) (x * x) * 4.9 + 0.1, u);

        case choiceMode:
        {
            if (modeNames.empty())
                return "Modes not set!";

            const auto index = getModeIndex (x);
            // An index outside the names gives an empty text rather than a read past the end.
            return index >= 0 && index < (int32) modeNames.size() ? modeNames[(size_t) index] : std::string();
        }

        case 11:
        {
            const auto r = hi - lo;
            const auto v = r * x + lo;

            if (r < 11.0f)
            {
                // Values near zero are written unsigned and padded, so neither "+0.0" nor "-0.0"
                // appears.
                if (std::abs (v) < 0.1f)
                    return formatText ("  0.0 %s", u);

                return formatText ("%+.1f %s", (double) v, u);
            }

            // A range of 11 or more is shown in whole numbers: with lo -12, hi 12 and x 0.5, v is
            // 0 and gives "  0".
            const auto k = roundToInt32 ((double) v);

            if (k == 0)
                return formatText ("  0 %s", u);

            return formatText ("%+d %s", k, u);
        }

        case 12:
        {
            // A zero end adds 0 in place of its reciprocal, which avoids a division by zero.
            const auto a = exactlyEqual (lo, 0.0f) ? 0.0 : 1.0 / (double) lo;
            const auto b = exactlyEqual (hi, 0.0f) ? 0.0 : 1.0 / (double) hi;
            // Interpolates between the reciprocals of the ends along the square root of the
            // position, then inverts the result.
            const auto g = (double) std::sqrt (x) * (b - a) + a;
            const auto v = exactlyEqual (g, 0.0) ? 0.0 : 1.0 / g;

            if (v < 10.0)
                return formatText ("%.1f%s", v, u);

            return formatText ("%.0f%s", v, u);
        }

        case durationMode:
        {
            const auto f = (double) logarithmicFigure();

            if (f <= 0.0)
                return formatText ("0 %s", u);

            return durationToText (f);
        }

        default:
            break;
    }

    if (exactlyEqual (lo, 0.0f) && exactlyEqual (hi, 1.0f))
        return formatText ("%.01f %s", (double) convertFrom0to1 (x), u);

    const auto v = (double) ((hi - lo) * x + lo);
    // Wider ranges get fewer decimals. With lo -1, hi 1 and x 0.75, v is 0.5, which takes two
    // decimals and a sign: "+0.50".
    const auto decimals = (displayMode == 1 || hi > 29.0f) ? 0 : (hi > 2.9f ? 1 : 2);
    const bool withSign = lo < 0.0f;

    switch (decimals)
    {
        case 0:  return formatText (withSign ? "%+.0f %s" : "%.0f %s", v, u);
        case 1:  return formatText (withSign ? "%+.01f %s" : "%.01f %s", v, u);
        default: return formatText (withSign ? "%+.02f %s" : "%.02f %s", v, u);
    }
}

} // namespace juce
