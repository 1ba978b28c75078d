#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <string_view>

namespace brevoxa
{

/** The most '<' a state text may hold. Each level of element nesting takes at least one, so this
    also bounds the depth of the framework's recursive XML parser. A saved state holds two: the
    declaration and the element. */
constexpr int maxStateTextMarkup = 256;

/** The longest state text (up to its first zero byte) that is parsed. This product's states take
    under 1 KiB; the bound keeps the framework parser's costs (its quadratic steps, its global pool
    of attribute names) and those of saving what a load carried over small. */
constexpr size_t maxStateTextBytes = 64 * 1024;

/** Checks the shape of a state text, the bytes that would be handed to the XML parser, without
    parsing it. The text passes when all of these hold:
    - it holds at most maxStateTextBytes bytes;
    - it contains no "<!" (no document type declaration, comment or CDATA section);
    - "<?" appears only as its first two bytes (the XML declaration);
    - it holds at most maxStateTextMarkup '<';
    - every '&' starts a complete reference made of ASCII only: '&' name ';' (a name of letters,
      digits, '_', '-', '.' and ':'), "&#" decimal digits ';', or "&#x" or "&#X" hexadecimal
      digits ';';
    - it does not end inside a multi-byte UTF-8 sequence (a lead byte followed by fewer
      continuation bytes than it announces).
    Anything else about the text is left to the parser. */
bool isStateTextWellShaped (std::string_view text);

/** The text with each piece that is not well-formed UTF-8 (a stray continuation byte, a sequence
    cut short, an overlong form, a surrogate, a value beyond U+10FFFF) replaced by U+FFFD. */
std::string withInvalidUtf8Replaced (std::string_view text);

/** True when the text is well-formed UTF-8 throughout. */
bool isValidUtf8 (std::string_view text);

/** Parses a state text once with the framework's XML parser: nothing when the text is not well
    shaped (isStateTextWellShaped) or does not parse. Invalid UTF-8 is replaced by U+FFFD first,
    since the framework's text classes read only well-formed UTF-8 correctly. The parser runs with
    the calling thread in the "C" locale: it classifies the characters beyond ASCII (in names and
    white space) with the C library, which follows the locale, and a state must parse to the same
    element in every process locale. */
std::unique_ptr<juce::XmlElement> parseStateText (std::string_view text);

/** Hands back the names that nothing holds any more from the framework's global string pool. The
    parser puts every attribute name it reads into that pool, which lives as long as the module and
    is shared by every instance and by the framework, and the pool cleans itself only every 30 s of
    a clock that nothing in a plug-in module advances: without this, each name a crafted state
    brings would stay for good and make every later name's insertion dearer. Call it once the
    parsed element and every copy of its names that is not kept are gone. The pool does this
    under its own lock; a name that any thread still holds is kept. */
void releaseUnheldNames();

} // namespace brevoxa
