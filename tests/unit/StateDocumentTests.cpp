#include "base/StateDocument.h"
#include "../common/ProcessLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace tarnwick::testing;

namespace
{
/** "%.4f" as earlier builds wrote it: snprintf into a buffer of 32 bytes. */
std::string snprintfText (double value)
{
    char text[32] = {};
    std::snprintf (text, sizeof (text), "%.4f", value);
    return text;
}

/** The same double, a NaN matching a NaN of the same sign. */
bool sameDouble (double a, double b)
{
    if (std::isnan (a) || std::isnan (b))
        return std::isnan (a) && std::isnan (b) && std::signbit (a) == std::signbit (b);

    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

std::string describe (double value)
{
    char text[64] = {};
    std::snprintf (text, sizeof (text), "%a", value);
    return text;
}
} // namespace

TEST (StateValueText, WritesWhatSnprintfWritesInTheCLocale)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // Parameter values widened from float, the values around a rounding step of the fourth
    // decimal, the ties n/32 (which round to even), and what a parameter should never hold.
    std::vector<double> values { 0.0, -0.0, 1.0, 0.31f, 0.123456f, 0.75f, 0.1235f, 0.99995, 0.9999499999999999,
                                 0.00005, 0.00004999999999999999, 1.0e-45, (double) std::nextafter (1.0f, 2.0f),
                                 -0.00004, -1.0, 1.5, nan, -nan, inf, -inf, 3.0e38, 1.0e300, -1.0e300, 123456789.0,
                                 1.0e26, 1.0e27, -1.0e25 };

    for (int n = 1; n < 32; n += 2)
        values.push_back (n / 32.0);

    // A spread of the floats in 0..1, every 997th (every one was compared once by hand).
    for (std::uint32_t bits = 0; bits <= 0x3f800000; bits += 997)
    {
        float f = 0.0f;
        std::memcpy (&f, &bits, sizeof (f));
        values.push_back (f);
    }

    std::vector<std::string> expected;

    for (auto value : values)
        expected.push_back (snprintfText (value));

    const auto compare = [&] (const char* label)
    {
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ (brevoxa::formatStateValue (values[i]), expected[i]) << describe (values[i]) << " in " << label;
    };

    compare ("the C locale");

    ScopedProcessLocale comma (commaDecimalLocale);
    ASSERT_TRUE (comma.isSet);
    EXPECT_EQ (snprintfText (0.25), "0,2500") << "the locale writes a comma with snprintf";
    compare (commaDecimalLocale);
}

TEST (StateValueText, ReadsWhatStrtodReadsInTheCLocale)
{
    // Texts of which strtod reads what the framework's number reader reads: the expected value is
    // strtod's in the "C" locale.
    const std::string zeros (400, '0');
    const std::vector<std::string> texts {
        "0.5", " \t\n\v\f\r0.25", "+0.75", "-0.5", "1", "1.", ".5", "0.1235", "1e-5", "1E+2", "5e", "5e+", "5e-1x",
        "0.75xyz", "00000.5", "1.5.5", "0.31000000000000000000000000000000000001",
        "0.123456789012345678901234567890",    // more digits than the framework's reader keeps
        "0.500000029802322387695312500000001", // just past the tie between two floats
        "2.4703282292062327e-324", "2.4703282292062328e-324", "4.9e-324", "2.2250738585072011e-308",
        "1.7976931348623157e308", "1.7976931348623159e308", "5e-4294967296", "5e4294967296", "-5e-4294967296",
        "1e-99999999999999999999", "1e99999999999999999999", "0e99999999999999999999", "0.0e-99999999999999999999",
        "1" + zeros + "e-400", "0." + zeros + "1e400", "0." + zeros + "1e100", "1" + zeros, "-1" + zeros,
        "nan", "NaN", "-nan", "inf", "-INF", "infinity", "-0", "-0.0",
    };

    std::vector<double> expected;

    for (const auto& text : texts)
    {
        expected.push_back (std::strtod (text.c_str(), nullptr));
        const auto read = brevoxa::readStateValue (text);
        EXPECT_TRUE (sameDouble (read, expected.back())) << "'" << text.substr (0, 60) << "': " << describe (read) << ", strtod " << describe (expected.back());
    }

    // Texts where strtod would read more than the framework's reader considers.
    const struct
    {
        const char* text;
        double expected;
        const char* label;
    } cases[] = {
        { "", 0.0, "empty" },
        { "abc", 0.0, "no number" },
        { "--5", 0.0, "two signs" },
        { "+-5", 0.0, "two signs" },
        { "-", 0.0, "a sign alone" },
        { ".", 0.0, "a point alone" },
        { "n", 0.0, "not nan" },
        { "in", 0.0, "not inf" },
        { "0x1p3", 0.0, "strtod reads hexadecimal" },
        { "0,5", 0.0, "a comma is no decimal point" },
        { "\xe2\x80\x83" "0.5", 0.0, "U+2003 is no white space in the C locale" },
        { "\xc2\xa0" "0.5", 0.0, "nor is U+00A0" },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (sameDouble (brevoxa::readStateValue (c.text), c.expected)) << c.label;

    // The process locale changes nothing.
    ScopedProcessLocale comma (commaDecimalLocale);
    ASSERT_TRUE (comma.isSet);
    EXPECT_EQ (std::strtod ("0,5", nullptr), 0.5) << "the locale reads a comma with strtod";

    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_TRUE (sameDouble (brevoxa::readStateValue (texts[i]), expected[i])) << "'" << texts[i].substr (0, 60) << "' in " << commaDecimalLocale;

    for (const auto& c : cases)
        EXPECT_TRUE (sameDouble (brevoxa::readStateValue (c.text), c.expected)) << c.label << " in " << commaDecimalLocale;
}

TEST (StateDocument, PortableNamesAreAsciiXmlNames)
{
    const struct
    {
        const char* name;
        bool portable;
    } cases[] = {
        { "zoom", true },          { "Noise", true },         { "_a", true },           { ":a", true },
        { "a1.b-c:d_e", true },    { "Z9", true },            { "", false },            { "1a", false },
        { "-a", false },           { ".a", false },           { "a b", false },         { "a=", false },
        { "a/b", false },          { "zo\xc3\xa9om", false }, { "\xc3\xa9", false },     { "a\xc2\xb7", false },
        { "\xe2\x82\xac", false }, { "a\xff", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (brevoxa::isPortableXmlName (c.name), c.portable) << "'" << c.name << "'";
}

TEST (StateDocument, AttributeTextIsWhatTheFrameworkWrites)
{
    // Each value with one of the writer's escapes, written alone and inside a framework element.
    const char* const values[] = { "", "plain text 0.5", "a&b", "\"q\"", "'", "<x>", "line\nbreak\r", "tab\t",
                                   "\x01", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\xef\xbf\xbd", "~{}|\\" };

    brevoxa::StateAttributeWriter writer;

    for (const auto* value : values)
    {
        juce::XmlElement element ("e");
        element.setAttribute ("name", juce::String::fromUTF8 (value));
        const auto expected = element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString();

        EXPECT_EQ ("<e" + std::string (writer.text ("name", juce::String::fromUTF8 (value))) + "/>", expected) << value;
    }
}
