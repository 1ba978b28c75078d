#include "base/XmlParseGuard.h"

#include <vector>

namespace juce
{

namespace
{
using TextPointer = String::CharPointerType;

// The character classes of XML names, as the framework's parser knows them.
bool isIdentifierChar (juce_wchar c) noexcept
{
    static const uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };

    if ((int) c < (int) numElementsInArray (legalChars) * 32)
        return (legalChars[c >> 5] & (uint32) (1 << (c & 31))) != 0;

    return CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

TextPointer findEndOfToken (TextPointer p) noexcept
{
    while (isIdentifierChar (*p))
        ++p;

    return p;
}

/** Follows the framework parser's reading of a text step by step, with an explicit stack in place
    of its recursion: one frame per level of child parsing, and one per entity text that the parser
    parses again as elements. Only the movements of the reading position are reproduced. */
class ParseWalker
{
public:
    ParseWalker (const String& textToWalk, int maxDepthToAllow)
        : text (textToWalk), input (text.getCharPointer()), maxDepth (maxDepthToAllow)
    {
    }

    bool isSafe()
    {
        if (input.isEmpty())
            return true;

        // The optional declaration.
        skipNextWhiteSpace();

        if (CharacterFunctions::compareUpTo (input, CharPointer_ASCII ("<?xml"), 5) == 0)
        {
            auto headerEnd = CharacterFunctions::find (input, CharPointer_ASCII ("?>"));

            if (headerEnd.isEmpty())
                return true;

            input = headerEnd + 2;
            skipNextWhiteSpace();
        }

        if (CharacterFunctions::compareUpTo (input, CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
            return false;

        if (readTag() != Tag::open)
            return ! unsafe;

        frames.push_back ({});

        while (! frames.empty() && ! unsafe)
        {
            if ((int) frames.size() > maxDepth)
                return false;

            if (frames.back().isEntityText)
                stepEntityText();
            else
                stepChildren();
        }

        return ! unsafe;
    }

private:
    enum class Tag
    {
        none,   // no element: the caller stops reading children
        closed, // an element without children, or one cut short by an error
        open    // a start tag ended by '>': its children are read next
    };

    struct Frame
    {
        bool isEntityText = false;
        bool inTextBlock = false;
        String entityText;
        TextPointer savedInput { nullptr };
        bool savedOutOfData = false;
        TextPointer textBlockStart { nullptr };
    };

    juce_wchar readNextChar() noexcept
    {
        auto c = input.getAndAdvance();

        if (c == 0)
        {
            outOfData = true;
            --input;
        }

        return c;
    }

    void skipNextWhiteSpace()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();

            if (input.isEmpty())
            {
                outOfData = true;
                break;
            }

            if (*input == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    input += 4;
                    auto closeComment = input.indexOf (CharPointer_ASCII ("-->"));

                    if (closeComment < 0)
                    {
                        outOfData = true;
                        break;
                    }

                    input += closeComment + 3;
                    continue;
                }

                if (input[1] == '?')
                {
                    input += 2;
                    auto closeBracket = input.indexOf (CharPointer_ASCII ("?>"));

                    if (closeBracket < 0)
                    {
                        outOfData = true;
                        break;
                    }

                    input += closeBracket + 2;
                    continue;
                }
            }

            break;
        }
    }

    /** Reads one entity reference and gives what the parser makes of it; without a document type
        declaration an unknown name stands for itself. */
    String readEntity()
    {
        ++input;

        for (auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const auto length = (int) std::strlen (name);

            if (input.compareIgnoreCaseUpTo (CharPointer_ASCII (name), length) == 0)
            {
                input += length;
                return String::charToString ('&'); // one character: never parsed again as elements
            }
        }

        if (*input == '#')
        {
            ++input;

            if (*input == 'x' || *input == 'X')
            {
                ++input;
                int numChars = 0;

                while (input[0] != ';')
                {
                    if (CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++numChars > 8)
                        break;

                    ++input;
                }

                // The parser steps over the character that ended the reference; at the end of
                // the text that would take it past the terminating zero.
                if (*input == 0)
                {
                    unsafe = true;
                    return {};
                }

                ++input;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                int numChars = 0;

                for (;;)
                {
                    const auto firstChar = input[0];

                    if (firstChar == 0)
                        return {};

                    if (firstChar == ';' || ++numChars > 12)
                        break;

                    ++input;
                }

                ++input;
            }
            else
            {
                return String::charToString ('&');
            }

            return String::charToString ('#');
        }

        auto entityNameStart = input;
        auto closingSemiColon = input.indexOf ((juce_wchar) ';');

        if (closingSemiColon < 0)
        {
            outOfData = true;
            return String::charToString ('&');
        }

        input += closingSemiColon + 1;
        return String (entityNameStart, (size_t) closingSemiColon);
    }

    void readQuotedString()
    {
        auto quote = readNextChar();

        while (! outOfData && ! unsafe)
        {
            auto c = readNextChar();

            if (c == quote)
                break;

            --input;

            if (c == '&')
            {
                readEntity();
            }
            else
            {
                for (;;)
                {
                    auto character = *input;

                    if (character == quote)
                    {
                        ++input;
                        return;
                    }

                    if (character == '&')
                        break;

                    if (character == 0)
                    {
                        outOfData = true;
                        break;
                    }

                    ++input;
                }
            }
        }
    }

    /** The parser's reading of one element up to the point where it would read its children. */
    Tag readTag()
    {
        skipNextWhiteSpace();

        if (outOfData || *input != '<')
            return Tag::none;

        ++input;
        auto endOfToken = findEndOfToken (input);

        if (endOfToken == input)
        {
            skipNextWhiteSpace();
            endOfToken = findEndOfToken (input);

            if (endOfToken == input)
                return Tag::none;
        }

        input = endOfToken;

        for (;;)
        {
            if (unsafe)
                return Tag::none;

            skipNextWhiteSpace();
            auto c = *input;

            if (c == '/' && input[1] == '>')
            {
                input += 2;
                return Tag::closed;
            }

            if (c == '>')
            {
                ++input;
                return Tag::open;
            }

            if (isIdentifierChar (c))
            {
                auto attNameEnd = findEndOfToken (input);

                if (attNameEnd != input)
                {
                    input = attNameEnd;
                    skipNextWhiteSpace();

                    if (readNextChar() != '=')
                        return Tag::closed;

                    skipNextWhiteSpace();
                    auto nextChar = *input;

                    if (nextChar == '"' || nextChar == '\'')
                    {
                        readQuotedString();
                        continue;
                    }
                }
            }

            return Tag::closed;
        }
    }

    /** Entity text parsed again as elements, until no element comes. */
    void stepEntityText()
    {
        const auto tag = readTag();

        if (tag == Tag::open)
        {
            frames.push_back ({});
            return;
        }

        if (tag == Tag::none)
        {
            input = frames.back().savedInput;
            outOfData = frames.back().savedOutOfData;
            frames.pop_back();
        }
    }

    /** One level of child parsing, until it ends or a deeper level begins. */
    void stepChildren()
    {
        for (;;)
        {
            if (unsafe)
                return;

            if (frames.back().inTextBlock)
            {
                if (! continueTextBlock())
                    return;

                continue;
            }

            auto preWhitespaceInput = input;
            skipNextWhiteSpace();

            if (outOfData)
            {
                frames.pop_back();
                return;
            }

            if (*input == '<')
            {
                auto c1 = input[1];

                if (c1 == '/')
                {
                    auto closeTag = input.indexOf ((juce_wchar) '>');

                    if (closeTag >= 0)
                        input += closeTag + 1;

                    frames.pop_back();
                    return;
                }

                if (c1 == '!' && CharacterFunctions::compareUpTo (input + 2, CharPointer_ASCII ("[CDATA["), 7) == 0)
                {
                    input += 9;

                    for (;;)
                    {
                        auto c0 = *input;

                        if (c0 == 0)
                        {
                            outOfData = true;
                            break;
                        }

                        if (c0 == ']' && input[1] == ']' && input[2] == '>')
                        {
                            input += 3;
                            break;
                        }

                        ++input;
                    }

                    continue;
                }

                const auto tag = readTag();

                if (tag == Tag::none)
                {
                    frames.pop_back();
                    return;
                }

                if (tag == Tag::open)
                {
                    frames.push_back ({});
                    return;
                }

                continue;
            }

            input = preWhitespaceInput;
            frames.back().inTextBlock = true;
            frames.back().textBlockStart = input;
        }
    }

    /** Reads text until the next markup. False when the level has ended or a deeper one began. */
    bool continueTextBlock()
    {
        for (;;)
        {
            if (unsafe)
                return false;

            auto c = *input;

            if (c == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    input += 4;
                    auto closeComment = input.indexOf (CharPointer_ASCII ("-->"));

                    if (closeComment < 0)
                    {
                        outOfData = true;
                        frames.pop_back();
                        return false;
                    }

                    input += closeComment + 3;
                    continue;
                }

                // Markup that the text block stops at, without having read anything, is markup
                // that the level's whitespace skipping passed over (a processing instruction
                // followed by text): the parser would come back here for ever.
                if (input == frames.back().textBlockStart)
                {
                    unsafe = true;
                    return false;
                }

                frames.back().inTextBlock = false;
                return true;
            }

            if (c == 0)
            {
                outOfData = true;
                frames.pop_back();
                return false;
            }

            if (c == '&')
            {
                auto entity = readEntity();

                if (entity.startsWithChar ('<') && entity[1] != 0)
                {
                    Frame frame;
                    frame.isEntityText = true;
                    frame.entityText = entity;
                    frame.savedInput = input;
                    frame.savedOutOfData = outOfData;
                    input = frame.entityText.getCharPointer();
                    outOfData = false;
                    frames.push_back (std::move (frame));
                    return false;
                }
            }
            else
            {
                for (;; ++input)
                {
                    auto nextChar = *input;

                    if (nextChar == '\r' && input[1] == '\n')
                        continue;

                    if (nextChar == '<' || nextChar == '&')
                        break;

                    if (nextChar == 0)
                    {
                        outOfData = true;
                        frames.pop_back();
                        return false;
                    }
                }
            }
        }
    }

    const String text;
    TextPointer input;
    const int maxDepth;
    bool outOfData = false;
    bool unsafe = false;
    std::vector<Frame> frames;
};
/** True when every byte that starts a multi-byte UTF-8 sequence is followed by the continuation
    bytes it announces. The framework's text pointer steps over those bytes without looking at
    them, so a sequence cut short by the end of the text would carry it past the terminating zero. */
bool hasWholeUtf8Sequences (const char* text) noexcept
{
    for (auto* p = reinterpret_cast<const uint8*> (text); *p != 0; ++p)
    {
        const auto lead = *p;
        const int extraBytes = lead >= 0xf0 ? 3 : (lead >= 0xe0 ? 2 : (lead >= 0xc0 ? 1 : 0));

        for (int i = 0; i < extraBytes; ++i)
        {
            if ((*++p & 0xc0) != 0x80)
                return false;
        }
    }

    return true;
}
} // namespace

bool isXmlTextSafeToParse (const String& text, int maxDepth)
{
    return hasWholeUtf8Sequences (text.toRawUTF8()) && ParseWalker (text, maxDepth).isSafe();
}

} // namespace juce
