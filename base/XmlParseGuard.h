#pragma once

#include <juce_core/juce_core.h>

namespace juce
{

/** The deepest element nesting that a state text may have. A saved state is one flat element, so
    this is generous; it keeps the framework's recursive XML parser far from the end of the host's
    stack. */
constexpr int maxStateNestingDepth = 256;

/** Checks, before the framework's XML parser sees the text, that parsing it is safe: it walks the
    text the way that parser does, without building anything and without recursion, and answers
    false when the text has a multi-byte UTF-8 sequence cut short (the parser's text pointer would
    step over the terminating zero), when the parser would nest deeper than maxDepth levels, when
    the text carries a document
    type declaration (whose entities the parser can expand into itself without end), when the
    parser would step past the end of the text (a hexadecimal character reference cut off by the
    end of the text), or when it would never finish (a processing instruction followed by text
    inside an element). */
bool isXmlTextSafeToParse (const String& text, int maxDepth = maxStateNestingDepth);

} // namespace juce
