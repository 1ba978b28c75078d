#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevoxa
{

/** The most settings a load carries over besides the parameters' IDs and the save-time entries,
    which the next save writes itself. */
constexpr size_t maxCarriedSettings = 256;

/** The longest value, in bytes of UTF-8, that a load takes into the settings map. */
constexpr size_t maxSettingValueBytes = 4096;

/** The most text that the carried-over settings may take in a save, counted as the writer writes
    them (` name="value"` with its escapes). With the parameters and the save-time entries the save
    stays far below the longest state text a load accepts (maxStateTextBytes), so every save of a
    loaded state loads again. */
constexpr size_t maxCarriedSettingsTextBytes = 48 * 1024;

/** The most bytes that each of the two save-time values that the machine can make long, the host
    path ("daw") and the login name ("username"), takes in a save as the writer writes it (with its
    escapes: up to ten bytes for one character). A longer value is cut after the last whole
    character that fits. The other save-time values are short by their making ("date_modified" at
    most 29 bytes, "samplerate" at most 20, "plugin" and "pluginversion" constants of the build), so
    with the carried-over settings a save leaves 8173 bytes of maxStateTextBytes for the
    declaration, the element, those entries and the parameters (this product's six take under
    300 bytes): every save of a loaded state loads again, whatever the host's path or user. A
    Windows login name (at most 254 characters) always fits whole. */
constexpr size_t maxSaveTimeValueTextBytes = 4096;

/** The value with each piece that is not well-formed UTF-8 replaced by U+FFFD, cut after the last
    whole character whose written form (with the writer's escapes) fits into maxBytes. */
juce::String valueWrittenWithin (const juce::String& value, size_t maxBytes);

/** The sample rate truncated toward zero, in decimal (44100.9 gives "44100"): a rate beyond the
    range of a 64-bit integer gives that range's end, and a NaN gives "0". At most 20 characters. */
juce::String sampleRateText (double sampleRate);

/** The value's text as "%.4f" writes it in the "C" locale, whatever the process locale:
    fixed-point with four decimals ("0.3100", "-0.0000", "nan", "inf"), at most 31 characters
    (the text that earlier builds' 32-byte buffer held). */
std::string formatStateValue (double value);

/** The number at the start of an attribute's text, read as the framework's number reader reads it
    in the "C" locale, whatever the process locale: after leading spaces, tabs, line feeds,
    vertical tabs, form feeds and carriage returns, an optional sign, then "nan" or "inf" (any case)
    or decimal digits with at most one '.' and an optional exponent (an 'e' without digits is not
    one). The value is what strtod gives for that text, however long its digits or exponent;
    anything else reads as 0, and so does an empty text. */
double readStateValue (std::string_view text);

/** True for a name that the framework's XML parser reads back as an attribute name in every
    locale and that follows the XML 1.0 name rules: ASCII only, a letter, '_' or ':' first, then
    letters, digits, '_', ':', '-' and '.'. The parser takes a character beyond ASCII into a name
    only where the C library's classification, which follows the locale, calls it a letter or a
    digit, and in the "C" locale it calls none so. */
bool isPortableXmlName (std::string_view name);

/** True when the text equals the expected one with ASCII letters compared ignoring case (the
    framework's case-insensitive comparison in the "C" locale). */
bool equalsIgnoringAsciiCase (std::string_view text, std::string_view expected);

/** The bytes a juce::String holds, up to its terminating zero: the content that a decoding walk
    (which stops at any sequence that decodes to 0) may not show whole. */
inline std::string_view bytesOf (const juce::String& text)
{
    return text.toRawUTF8();
}

/** Writes single attributes exactly as the framework's XML writer writes them in an element. */
class StateAttributeWriter
{
public:
    /** The attribute as the writer writes it: a space, the name, '=', and the value in double
        quotes with the writer's escapes. Valid until the next call. */
    std::string_view text (const juce::String& name, const juce::String& value);

private:
    juce::XmlElement element { "a" };
    juce::MemoryOutputStream scratch;
};

/** Replaces the destination's content with the framework's binary XML state block (the bytes that
    juce::AudioProcessor::copyXmlToBinary writes) of one element with the given tag and attributes,
    in the given order, each name given once. The time taken grows with the size of the text
    alone. */
void writeStateBlock (const juce::String& tag,
                      const std::vector<std::pair<juce::String, juce::String>>& attributes,
                      juce::MemoryBlock& destination);

} // namespace brevoxa
