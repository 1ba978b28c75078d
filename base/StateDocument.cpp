#include "base/StateDocument.h"
#include "base/StateTextGuard.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace brevoxa
{

namespace
{
bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

bool isAsciiLetter (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char toLowerAscii (char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c;
}

/** Whether the text at the index starts with the lower-case word, ignoring ASCII case. */
bool startsWithWord (std::string_view text, size_t index, std::string_view word) noexcept
{
    return text.size() - index >= word.size() && equalsIgnoringAsciiCase (text.substr (index, word.size()), word);
}

/** For a decimal number (digits, an optional '.' and digits, an optional exponent) that is too
    large or too small for a double: whether it is too large. Its first significant digit stands
    at a power of ten that is positive exactly when it is. */
bool isTooLarge (std::string_view number) noexcept
{
    size_t i = 0;
    long long wholeDigits = 0, leadingFractionZeros = 0;
    bool significant = false;

    for (; i < number.size() && isDigit (number[i]); ++i)
    {
        significant = significant || number[i] != '0';

        if (significant)
            ++wholeDigits;
    }

    if (i < number.size() && number[i] == '.')
    {
        for (++i; i < number.size() && isDigit (number[i]); ++i)
        {
            if (! significant && number[i] == '0')
                ++leadingFractionZeros;
            else
                significant = true;
        }
    }

    long long exponent = 0;
    bool negativeExponent = false;

    if (i < number.size() && (number[i] == 'e' || number[i] == 'E'))
    {
        ++i;

        if (i < number.size() && (number[i] == '-' || number[i] == '+'))
            negativeExponent = number[i++] == '-';

        // Saturates far beyond any exponent that matters, so it cannot overflow.
        for (; i < number.size() && isDigit (number[i]); ++i)
            exponent = std::min (exponent * 10 + (number[i] - '0'), 1000000000000LL);
    }

    const auto firstDigitPower = wholeDigits > 0 ? wholeDigits : -leadingFractionZeros;
    return firstDigitPower + (negativeExponent ? -exponent : exponent) > 0;
}
} // namespace

std::string formatStateValue (double value)
{
    // The longest fixed-point text of a double: a sign, 309 digits, the point and four decimals.
    char text[320];
    const auto result = std::to_chars (std::begin (text), std::end (text), value, std::chars_format::fixed, 4);
    const auto length = result.ec == std::errc() ? (size_t) (result.ptr - text) : 0;
    return std::string (text, std::min (length, (size_t) 31));
}

double readStateValue (std::string_view text)
{
    size_t i = 0;

    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;

    bool negative = false;

    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';

    const auto sign = negative ? -1.0 : 1.0;

    if (startsWithWord (text, i, "nan"))
        return std::copysign (std::numeric_limits<double>::quiet_NaN(), sign);

    if (startsWithWord (text, i, "inf"))
        return sign * std::numeric_limits<double>::infinity();

    // Only digits or a point start a number here: from_chars would also take a second sign.
    if (i == text.size() || ! (isDigit (text[i]) || text[i] == '.'))
        return 0.0;

    const auto* first = text.data() + i;
    double value = 0.0;
    const auto result = std::from_chars (first, text.data() + text.size(), value, std::chars_format::general);

    if (result.ec == std::errc::invalid_argument)
        return 0.0;

    // from_chars leaves the value alone where strtod gives an infinity or a zero.
    if (result.ec == std::errc::result_out_of_range)
        value = isTooLarge ({ first, (size_t) (result.ptr - first) }) ? std::numeric_limits<double>::infinity() : 0.0;

    return sign * value;
}

bool isPortableXmlName (std::string_view name)
{
    if (name.empty() || ! (isAsciiLetter (name[0]) || name[0] == '_' || name[0] == ':'))
        return false;

    return std::all_of (name.begin() + 1, name.end(), [] (char c)
    {
        return isAsciiLetter (c) || isDigit (c) || c == '_' || c == ':' || c == '-' || c == '.';
    });
}

bool equalsIgnoringAsciiCase (std::string_view text, std::string_view expected)
{
    return text.size() == expected.size()
           && std::equal (text.begin(), text.end(), expected.begin(), [] (char a, char b)
           {
               return toLowerAscii (a) == toLowerAscii (b);
           });
}

juce::String valueWrittenWithin (const juce::String& value, size_t maxBytes)
{
    const auto bytes = bytesOf (value);
    const auto replaced = isValidUtf8 (bytes) ? std::string() : withInvalidUtf8Replaced (bytes);
    const auto wellFormed = replaced.empty() ? value : juce::String::fromUTF8 (replaced.data(), (int) replaced.size());

    // The attribute is ` v="` + the written value + `"`.
    StateAttributeWriter writer;
    const auto attribute = writer.text ("v", wellFormed);
    const auto written = attribute.substr (4, attribute.size() - 5);

    if (written.size() <= maxBytes)
        return wellFormed;

    // The writer writes each character either as one ASCII byte or as one reference from '&' to
    // ';', so the pieces of the written form count the characters of the value.
    size_t end = 0;
    int characters = 0;

    for (;;)
    {
        const auto semicolon = written[end] == '&' ? written.find (';', end) : end;

        if (semicolon == std::string_view::npos || semicolon + 1 > maxBytes)
            break;

        end = semicolon + 1;
        ++characters;
    }

    return wellFormed.substring (0, characters);
}

juce::String sampleRateText (double sampleRate)
{
    // Converting a double beyond the range of the integer type is undefined; 2^63 is exact in both.
    constexpr auto limit = 9223372036854775808.0;

    if (std::isnan (sampleRate))
        return "0";

    if (sampleRate >= limit)
        return juce::String (std::numeric_limits<juce::int64>::max());

    if (sampleRate <= -limit)
        return juce::String (std::numeric_limits<juce::int64>::min());

    return juce::String ((juce::int64) sampleRate);
}

std::string_view StateAttributeWriter::text (const juce::String& name, const juce::String& value)
{
    // The element "a" with this attribute alone, written on one line without a declaration, is
    // <a name="value"/>: the attribute is everything between "<a" and "/>".
    element.removeAllAttributes();
    element.setAttribute (name, value);
    scratch.reset();
    element.writeTo (scratch, juce::XmlElement::TextFormat().singleLine().withoutHeader());

    const auto* bytes = static_cast<const char*> (scratch.getData());
    return { bytes + 2, scratch.getDataSize() - 4 };
}

void writeStateBlock (const juce::String& tag,
                      const std::vector<std::pair<juce::String, juce::String>>& attributes,
                      juce::MemoryBlock& destination)
{
    // Setting the attributes on one element would walk its attribute list at each of them. The
    // framework writes the declaration and the element without attributes on one line,
    // "<?xml ...?> <settings/>", and each attribute is written into it on its own.
    const auto frame = juce::XmlElement (tag).toString (juce::XmlElement::TextFormat().singleLine());
    const std::string_view frameBytes = bytesOf (frame);

    StateAttributeWriter writer;

    {
        juce::MemoryOutputStream out (destination, false);
        out.writeInt (0x21324356); // "VC2!"
        out.writeInt (0);          // the text's length, written below
        out.write (frameBytes.data(), frameBytes.size() - 2);

        for (const auto& [name, value] : attributes)
        {
            const auto attribute = writer.text (name, value);
            out.write (attribute.data(), attribute.size());
        }

        out.write ("/>", 2);
        out.writeByte (0);
    }

    static_cast<juce::uint32*> (destination.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) destination.getSize() - 9);
}

} // namespace brevoxa
