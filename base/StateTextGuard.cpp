#include "base/StateTextGuard.h"

#include <clocale>
#include <locale.h>

namespace brevoxa
{

namespace
{
bool isDecimalDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

bool isHexDigit (char c) noexcept
{
    return isDecimalDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isReferenceNameChar (char c) noexcept
{
    return isDecimalDigit (c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
           || c == '_' || c == '-' || c == '.' || c == ':';
}

/** The length of the complete reference that starts with the '&' at the given index, or 0 when
    none does. */
size_t referenceLength (std::string_view text, size_t ampersand) noexcept
{
    auto end = ampersand + 1;

    const auto skip = [&] (bool (*belongs) (char) noexcept)
    {
        const auto start = end;

        while (end < text.size() && belongs (text[end]))
            ++end;

        return end > start;
    };

    bool hasBody = false;

    if (end < text.size() && text[end] == '#')
    {
        ++end;

        if (end < text.size() && (text[end] == 'x' || text[end] == 'X'))
        {
            ++end;
            hasBody = skip (isHexDigit);
        }
        else
        {
            hasBody = skip (isDecimalDigit);
        }
    }
    else
    {
        hasBody = skip (isReferenceNameChar);
    }

    if (! hasBody || end >= text.size() || text[end] != ';')
        return 0;

    return end + 1 - ampersand;
}

bool isContinuationByte (unsigned char b) noexcept
{
    return (b & 0xc0) == 0x80;
}

/** True when the text's last bytes are a lead byte followed by fewer continuation bytes than it
    announces (one for 0xC0 to 0xDF, two for 0xE0 to 0xEF, three for 0xF0 to 0xF7). */
bool endsInsideMultiByteSequence (std::string_view text) noexcept
{
    size_t continuationBytes = 0;

    for (auto i = text.size(); i > 0 && continuationBytes < 3; --i)
    {
        const auto b = (unsigned char) text[i - 1];

        if (isContinuationByte (b))
        {
            ++continuationBytes;
            continue;
        }

        const size_t announced = b >= 0xf8 ? 0 : b >= 0xf0 ? 3 : b >= 0xe0 ? 2 : b >= 0xc0 ? 1 : 0;
        return continuationBytes < announced;
    }

    return false;
}

struct Utf8Piece
{
    size_t length;
    bool wellFormed;
};

/** The character that starts at the given index: its length when it is well-formed, else the
    length of the longest start of a well-formed sequence there (at least one byte). */
Utf8Piece nextUtf8Piece (std::string_view text, size_t index) noexcept
{
    const auto lead = (unsigned char) text[index];

    if (lead < 0x80)
        return { 1, true };

    // The ranges of well-formed UTF-8: the second byte's range excludes overlong forms,
    // surrogates and values beyond U+10FFFF.
    size_t extra = 0;
    unsigned char low = 0x80, high = 0xbf;

    if (lead >= 0xc2 && lead <= 0xdf)
    {
        extra = 1;
    }
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        extra = 2;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        extra = 3;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    }
    else
    {
        return { 1, false };
    }

    size_t length = 1;

    for (size_t i = 0; i < extra; ++i, ++length)
    {
        if (index + length >= text.size())
            return { length, false };

        const auto next = (unsigned char) text[index + length];

        if (next < low || next > high)
            return { length, false };

        low = 0x80;
        high = 0xbf;
    }

    return { length, true };
}

/** Puts the calling thread into the "C" locale for the lifetime of the object; other threads and
    the process locale stay as they are. */
class ScopedClassicLocale
{
public:
   #if JUCE_WINDOWS
    ScopedClassicLocale() : previousMode (_configthreadlocale (_ENABLE_PER_THREAD_LOCALE))
    {
        if (const auto* current = std::setlocale (LC_ALL, nullptr))
            previous = current;

        std::setlocale (LC_ALL, "C");
    }

    ~ScopedClassicLocale()
    {
        if (! previous.empty())
            std::setlocale (LC_ALL, previous.c_str());

        _configthreadlocale (previousMode);
    }
   #else
    ScopedClassicLocale() : previous (uselocale (classic())) {}

    ~ScopedClassicLocale()
    {
        uselocale (previous);
    }
   #endif

private:
   #if JUCE_WINDOWS
    int previousMode;
    std::string previous;
   #else
    /** Made once; when it cannot be made, uselocale leaves the thread's locale as it is. */
    static locale_t classic()
    {
        static const locale_t locale = newlocale (LC_ALL_MASK, "C", (locale_t) 0);
        return locale;
    }

    locale_t previous;
   #endif

    JUCE_DECLARE_NON_COPYABLE (ScopedClassicLocale)
};
} // namespace

bool isStateTextWellShaped (std::string_view text)
{
    if (text.size() > maxStateTextBytes)
        return false;

    int markup = 0;

    for (size_t i = 0; i < text.size(); ++i)
    {
        switch (text[i])
        {
            case '<':
            {
                if (++markup > maxStateTextMarkup)
                    return false;

                const auto next = i + 1 < text.size() ? text[i + 1] : '\0';

                if (next == '!' || (next == '?' && i != 0))
                    return false;

                break;
            }

            case '&':
            {
                const auto length = referenceLength (text, i);

                if (length == 0)
                    return false;

                i += length - 1; // a reference holds no '<' or '&'
                break;
            }

            default:
                break;
        }
    }

    return ! endsInsideMultiByteSequence (text);
}

std::string withInvalidUtf8Replaced (std::string_view text)
{
    std::string result;
    result.reserve (text.size());

    for (size_t i = 0; i < text.size();)
    {
        const auto piece = nextUtf8Piece (text, i);

        if (piece.wellFormed)
            result.append (text.data() + i, piece.length);
        else
            result.append ("\xef\xbf\xbd"); // U+FFFD

        i += piece.length;
    }

    return result;
}

bool isValidUtf8 (std::string_view text)
{
    for (size_t i = 0; i < text.size();)
    {
        const auto piece = nextUtf8Piece (text, i);

        if (! piece.wellFormed)
            return false;

        i += piece.length;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> parseStateText (std::string_view text)
{
    // The parser reads a text up to its first zero byte.
    text = text.substr (0, text.find ('\0'));

    if (! isStateTextWellShaped (text))
        return {};

    const auto wellFormed = withInvalidUtf8Replaced (text);
    const auto* start = wellFormed.c_str();

    const ScopedClassicLocale classicLocale;
    return juce::parseXML (juce::String (juce::CharPointer_UTF8 (start),
                                         juce::CharPointer_UTF8 (start + wellFormed.size())));
}

void releaseUnheldNames()
{
    juce::StringPool::getGlobalPool().garbageCollect();
}

} // namespace brevoxa
