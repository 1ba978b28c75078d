#include "StateTestSupport.h"
#include "base/StateDocument.h"
#include "base/StateTextGuard.h"
#include "../common/HeapInUse.h"
#include "../common/ProcessLocale.h"
#include "../common/UniqueNameStates.h"
#include "engine/TarnwickAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace tarnwick::testing;

namespace
{
/** A product processor with known, non-default values and a known map, and no update pending. */
struct LoadFixture
{
    LoadFixture()
    {
        raw (processor.noiseParam).setValue (1.0f);
        raw (processor.blockSizeParam).setValue (0.5f);
        raw (processor.fadeOffsetParam).setValue (0.42f);
        processor.settings = { { "kept", "yes" } };
        processor.updatePending.store (false);
    }

    void load (const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    void expectUnchanged (const std::string& label)
    {
        EXPECT_EQ (raw (processor.noiseParam).getValue(), 1.0f) << label;
        EXPECT_EQ (raw (processor.blockSizeParam).getValue(), 0.5f) << label;
        EXPECT_EQ (raw (processor.fadeOffsetParam).getValue(), 0.42f) << label;
        EXPECT_EQ (processor.settings, (std::map<juce::String, juce::String> { { "kept", "yes" } })) << label;
        EXPECT_TRUE (processor.updatePending.load()) << label;
    }

    TarnwickAudioProcessor processor;
};

std::string nested (int levels, const std::string& open, const std::string& close)
{
    std::string text;
    text.reserve ((size_t) levels * (open.size() + close.size()));

    for (int i = 0; i < levels; ++i)
        text += open;

    for (int i = 0; i < levels; ++i)
        text += close;

    return text;
}

int treeDepth (const juce::XmlElement& element)
{
    int deepest = 0;

    for (auto* child : element.getChildIterator())
        if (! child->isTextElement())
            deepest = juce::jmax (deepest, treeDepth (*child));

    return deepest + 1;
}
} // namespace

TEST (StateLoad, AttributeTextsAreLimitedToTheNormalisedRange)
{
    // What juce::String::getDoubleValue reads, narrowed to float, limited with fmax then fmin.
    const struct
    {
        const char* text;
        float expected;
    } cases[] = {
        { "2.5", 1.0f },      { "-1", 0.0f },     { "abc", 0.0f },      { "", 0.0f },
        { "0.5", 0.5f },      { " 0.25", 0.25f }, { "0.75xyz", 0.75f }, { "nan", 0.0f },
        { "NaN", 0.0f },      { "-nan", 0.0f },   { "inf", 1.0f },      { "-inf", 0.0f },
        { "1e400", 1.0f },    { "-1e400", 0.0f }, { "1e-400", 0.0f },   { "1e308", 1.0f },
        { "0.123456", 0.123456f }, { "5e-1", 0.5f }, { "0x1", 0.0f },   { "1.0000", 1.0f },
        // An exponent beyond any integer: the framework's reader overflowed and read 5e-4294967296 as 5.
        { "5e-4294967296", 0.0f }, { "5e4294967296", 1.0f }, { "0.5e-99999999999999999999", 0.0f },
        { "+0.25", 0.25f }, { "--0.25", 0.0f }, { "0.25e", 0.25f }, { ".5", 0.5f }, { "0,75", 0.0f },
        { "\t\n 0.25", 0.25f }, { "\xe2\x80\x83" "0.25", 0.0f },
    };

    for (const auto& c : cases)
    {
        LoadFixture f;
        f.load (makeSettingsBlock (std::string ("bloksize=\"") + c.text + "\""));
        EXPECT_EQ (raw (f.processor.blockSizeParam).getValue(), c.expected) << "'" << c.text << "'";
        EXPECT_EQ (raw (f.processor.fadeOffsetParam).getValue(), 0.42f) << "a missing attribute leaves its parameter";
        EXPECT_EQ (raw (f.processor.noiseParam).getValue(), 1.0f);
        EXPECT_TRUE (f.processor.updatePending.load());
        EXPECT_EQ (f.processor.settings.count ("bloksize"), c.text[0] != 0 ? 1u : 0u) << "an empty value stays out of the map";
        EXPECT_EQ (f.processor.settings.count ("kept"), 0u) << "a valid load replaces the map";
    }
}

TEST (StateLoad, TagIsComparedIgnoringCase)
{
    for (const auto* tag : { "settings", "Settings", "SETTINGS" })
    {
        LoadFixture f;
        f.load (makeSettingsBlock ("noise=\"0\" zoom=\"3\"", tag));
        EXPECT_EQ (raw (f.processor.noiseParam).getValue(), 0.0f) << tag;
        EXPECT_EQ (f.processor.settings, (std::map<juce::String, juce::String> { { "noise", "0" }, { "zoom", "3" } })) << tag;
        EXPECT_TRUE (f.processor.updatePending.load());
    }

    for (const auto* tag : { "setting", "other", "settingsx" })
    {
        LoadFixture f;
        f.load (makeSettingsBlock ("noise=\"0\" zoom=\"3\"", tag));
        f.expectUnchanged (tag);
    }
}

TEST (StateLoad, NamesAreComparedExactly)
{
    LoadFixture f;
    f.load (makeSettingsBlock ("Noise=\"0\" BLOKSIZE=\"1\""));
    EXPECT_EQ (raw (f.processor.noiseParam).getValue(), 1.0f);
    EXPECT_EQ (raw (f.processor.blockSizeParam).getValue(), 0.5f);
    EXPECT_EQ (f.processor.settings, (std::map<juce::String, juce::String> { { "BLOKSIZE", "1" }, { "Noise", "0" } }));
}

TEST (StateLoad, DuplicateNamesGiveTheParameterTheFirstAndTheMapTheLast)
{
    LoadFixture f;
    f.load (makeSettingsBlock ("xfade=\"0.25\" zoom=\"a\" xfade=\"0.75\" zoom=\"b\""));
    EXPECT_EQ (raw (f.processor.fadeOffsetParam).getValue(), 0.25f);
    EXPECT_EQ (f.processor.settings.at ("xfade"), "0.75");
    EXPECT_EQ (f.processor.settings.at ("zoom"), "b");
}

TEST (StateLoad, SaveAfterLoadWritesEachIdOnceWithItsCurrentValue)
{
    LoadFixture f;
    f.load (makeSettingsBlock ("xfade=\"0.25\" xfade=\"0.75\" speedq=\"1\""));
    raw (f.processor.quarterSpeedParam).setValue (0.0f); // changed after the load: the save takes the current value

    juce::MemoryBlock saved;
    f.processor.getStateInformation (saved);
    const auto attributes = savedAttributes (saved);

    int xfadeCount = 0;
    for (const auto& a : attributes)
    {
        if (a.first == "xfade")
        {
            ++xfadeCount;
            EXPECT_EQ (a.second, "0.2500");
        }

        if (a.first == "speedq")
        {
            EXPECT_EQ (a.second, "0.0000");
        }
    }

    EXPECT_EQ (xfadeCount, 1);
    EXPECT_EQ (attributes.size(), 12u);
}

TEST (StateLoad, BadBlocksRestoreNothingButRaiseTheUpdate)
{
    const std::string good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings noise=\"0\" zoom=\"1\"/>";

    const auto withHeader = [] (juce::int32 magic, juce::int32 length, const std::string& text)
    {
        return makeStateBlock (magic, length, text, false);
    };
    const juce::int32 otherMagic = 0x21334356; // "VC3!"

    const struct
    {
        const char* label;
        juce::MemoryBlock block;
    } cases[] = {
        { "empty", juce::MemoryBlock() },
        { "exactly 8 bytes", withHeader (stateBlockMagic, 8, "") },
        { "wrong magic", withHeader (otherMagic, (juce::int32) good.size(), good) },
        { "length 0", withHeader (stateBlockMagic, 0, good) },
        { "negative length", withHeader (stateBlockMagic, std::numeric_limits<juce::int32>::min() + 40, good) },
        { "length -1", withHeader (stateBlockMagic, -1, good) },
        { "text cut short by the length", withHeader (stateBlockMagic, (juce::int32) good.size() - 3, good) },
        { "not XML", makeStateBlock ("this is not XML at all") },
        { "only a declaration", makeStateBlock ("<?xml version=\"1.0\"?>") },
        { "unterminated attribute", makeStateBlock ("<settings noise=\"0 zoom=1/>") },
        { "zero byte inside the text", makeStateBlock (std::string ("<settings noise=\"0\0\" />", 23)) },
        { "binary noise", makeStateBlock (std::string ("\xff\xfe\x00\x01<\x80\xc3", 7)) },
    };

    for (const auto& c : cases)
    {
        LoadFixture f;
        f.load (c.block);
        f.expectUnchanged (c.label);
    }

    LoadFixture nullData;
    nullData.processor.setStateInformation (nullptr, 0);
    nullData.expectUnchanged ("null data");
}

TEST (StateLoad, LengthBeyondTheDataReadsWhatIsThere)
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings noise=\"0\" bloksize=\"1\"/>";
    // No terminating zero: the reader must stop at the end of the data.
    const auto block = makeStateBlock (stateBlockMagic, 1 << 30, text, false);

    LoadFixture f;
    f.load (block);
    EXPECT_EQ (raw (f.processor.noiseParam).getValue(), 0.0f);
    EXPECT_EQ (raw (f.processor.blockSizeParam).getValue(), 1.0f);
}

TEST (StateLoad, DeepNestingIsRejectedBeforeParsing)
{
    // A million levels would overflow the stack inside the framework's recursive parser.
    LoadFixture deep;
    deep.load (makeStateBlock ("<settings noise=\"0\">" + nested (1000000, "<a>", "</a>") + "</settings>"));
    deep.expectUnchanged ("a million levels");

    LoadFixture unclosed;
    unclosed.load (makeStateBlock ("<settings noise=\"0\">" + std::string (3000000, '<')));
    unclosed.expectUnchanged ("three million '<'");

    LoadFixture openOnly;
    openOnly.load (makeStateBlock (nested (1000000, "<settings noise='0'>", "")));
    openOnly.expectUnchanged ("a million unclosed levels");

    // The element and its children hold two '<' per level: up to the bound a text loads.
    static_assert (brevoxa::maxStateTextMarkup % 2 == 0);
    const auto children = nested (brevoxa::maxStateTextMarkup / 2 - 1, "<a>", "</a>");

    LoadFixture atTheBound;
    atTheBound.load (makeStateBlock ("<settings noise=\"0\">" + children + "</settings>"));
    EXPECT_EQ (raw (atTheBound.processor.noiseParam).getValue(), 0.0f) << "exactly the bound";

    LoadFixture pastTheBound;
    pastTheBound.load (makeStateBlock ("<settings noise=\"0\">" + children + "<b/></settings>"));
    pastTheBound.expectUnchanged ("one '<' past the bound");
}

TEST (StateLoad, TextsTheParserCannotFinishAreRejected)
{
    const struct
    {
        const char* label;
        std::string text;
    } cases[] = {
        // An entity whose value names itself would be expanded without end.
        { "document type with a self-naming entity", "<!DOCTYPE settings [<!ENTITY b \"x&b;\">]><settings noise=\"0\" zoom=\"&b;\"/>" },
        { "document type after the declaration", "<?xml version=\"1.0\"?><!DOCTYPE settings [ <!ENTITY a \"<x>&a;</x>\"> ]><settings noise=\"0\">&a;</settings>" },
        // A hexadecimal reference cut off by the end of the text: the parser would step past it.
        { "cut hex reference in text", "<settings noise=\"0\">&#x" },
        { "cut hex reference in a value", "<settings noise=\"0\" zoom=\"&#x" },
        // A processing instruction followed by text inside an element: the parser would skip the
        // instruction, step back for the text and meet the instruction again, for ever.
        { "instruction before text", "<settings noise=\"0\"><?pi?>text</settings>" },
        { "instruction before text in a child", "<settings noise=\"0\"><a> <?pi x?>text</a></settings>" },
        { "instruction before markup", "<settings noise=\"0\"><?pi?><a/></settings>" },
        // Multi-byte UTF-8 sequences cut short by the end: the parser's text pointer would step
        // over the terminating zero.
        { "cut two-byte sequence", "<settings noise=\"0\">\xc6" },
        { "cut four-byte sequence", "<settings noise=\"0\">\xf0\x9f\x98" },
        { "cut three-byte sequence in a value", "<settings noise=\"0\" zoom=\"\xe2\x82" },
        // An '&' followed by bytes that are not a complete ASCII reference: the parser can read
        // the same reference again for ever.
        { "reference of continuation bytes", "<settings noise=\"&\xbb\xab\"/>" },
        { "reference without a semicolon", "<settings noise=\"0\" zoom=\"&amp\"/>" },
        { "lone ampersand", "<settings noise=\"0\" zoom=\"a & b\"/>" },
        { "reference with a non-ASCII name", "<settings noise=\"0\" zoom=\"&\xc3\xa9;\"/>" },
        { "reference read as elements", "<settings noise=\"0\">&<x>;</settings>" },
        // Comments and CDATA sections are not part of a saved state.
        { "comment", "<settings noise=\"0\"><!-- --></settings>" },
        { "CDATA section", "<settings noise=\"0\"><![CDATA[x]]></settings>" },
    };

    for (const auto& c : cases)
    {
        EXPECT_FALSE (brevoxa::isStateTextWellShaped (c.text)) << c.label;

        LoadFixture f;
        f.load (makeStateBlock (c.text));
        f.expectUnchanged (c.label);
    }

    LoadFixture complete;
    complete.load (makeStateBlock ("<settings noise=\"0\" zoom=\"&#x41;&#66;&amp;&lt;\xe2\x82\xac\">&#x42;</settings>"));
    EXPECT_EQ (raw (complete.processor.noiseParam).getValue(), 0.0f);
    EXPECT_EQ (complete.processor.settings.at ("zoom"), juce::String::fromUTF8 ("AB&<\xe2\x82\xac"));
}

TEST (StateLoad, InvalidUtf8InsideTheTextIsReplaced)
{
    // Bytes that are not well-formed UTF-8 reach the parser as U+FFFD; the parameters load.
    const auto replacement = juce::String::fromUTF8 ("\xef\xbf\xbd");

    const struct
    {
        const char* label;
        std::string zoom;
        juce::String expected;
    } cases[] = {
        { "sequence cut short inside a value", "\xe2\x82", replacement },
        { "stray continuation bytes", "x\xa6\xbb\xab", "x" + replacement + replacement + replacement },
        { "lead byte before a space", "a\xc3 b", "a" + replacement + " b" },
        { "overlong form of '<'", "\xc0\xbc", replacement + replacement },
        { "surrogate", "\xed\xa0\x80", replacement + replacement + replacement },
        { "beyond U+10FFFF", "\xf4\x90\x80\x80", replacement + replacement + replacement + replacement },
    };

    for (const auto& c : cases)
    {
        LoadFixture f;
        f.load (makeSettingsBlock ("zoom=\"" + c.zoom + "\" noise=\"0\" xfade=\"0.25\""));
        EXPECT_EQ (raw (f.processor.noiseParam).getValue(), 0.0f) << c.label;
        EXPECT_EQ (raw (f.processor.fadeOffsetParam).getValue(), 0.25f) << c.label;
        EXPECT_EQ (f.processor.settings.at ("zoom"), c.expected) << c.label;
    }
}

TEST (StateLoad, OnlyAttributesTheWriterCanWriteBackAreCarriedOver)
{
    // A character reference can leave bytes in a value that are not well-formed UTF-8: the parser
    // writes the number's low bits in the form of a four-byte sequence. Such a value would be
    // saved cut short or changed (beyond U+10FFFF it reads as an empty text, so zoom="" was saved
    // and the next load dropped the setting). A name must read back as a name in every locale.
    const struct
    {
        const char* label;
        std::string attribute;
        const char* name;
        const char* kept; // nullptr: left out
    } cases[] = {
        { "surrogate", "zoom=\"&#xD800;\"", "zoom", nullptr },
        { "beyond Unicode, held as F0 80 80 80", "zoom=\"&#x80000000;\"", "zoom", nullptr },
        { "beyond Unicode inside a text", "zoom=\"a&#x1000000;b\"", "zoom", nullptr },
        { "just beyond U+10FFFF", "zoom=\"&#x110000;\"", "zoom", nullptr },
        { "the last code point", "zoom=\"&#x10FFFF;\"", "zoom", "\xf4\x8f\xbf\xbf" },
        { "beyond Unicode with well-formed low bits", "zoom=\"&#x1050000;\"", "zoom", "\xf1\x90\x80\x80" },
        { "a reference to 0 leaves nothing", "zoom=\"a&#0;b\"", "zoom", "ab" },
        { "name starting with '-'", "-dash=\"1\"", "-dash", nullptr },
        { "name starting with a digit", "1x=\"1\"", "1x", nullptr },
        { "every ASCII name character", "_a1.b-c:D=\"1\"", "_a1.b-c:D", "1" },
        { "name starting with ':'", ":x=\"1\"", ":x", "1" },
    };

    for (const auto& c : cases)
    {
        LoadFixture f;
        f.load (makeSettingsBlock ("noise=\"0\" " + c.attribute + " keep=\"1\""));
        EXPECT_EQ (raw (f.processor.noiseParam).getValue(), 0.0f) << c.label;
        EXPECT_EQ (f.processor.settings.count ("keep"), 1u) << c.label;

        const auto found = f.processor.settings.find (c.name);

        if (c.kept == nullptr)
            EXPECT_TRUE (found == f.processor.settings.end()) << c.label << ": kept as '" << found->second.toStdString() << "'";
        else if (found == f.processor.settings.end())
            ADD_FAILURE() << c.label << ": left out";
        else
            EXPECT_EQ (found->second.toStdString(), c.kept) << c.label;

        expectSaveLoadsAgain (f.processor, c.label);
    }
}

TEST (StateLoad, NamesBeyondAsciiLoadAlikeInEveryLocale)
{
    // The framework's parser reads a character beyond ASCII as part of a name only where the C
    // library calls it a letter or digit: in a UTF-8 locale "zoéom" would parse, be kept and be
    // saved, and a host in the "C" locale would refuse that save as a whole. The text is parsed
    // as in the "C" locale everywhere, and white space beyond ASCII is no white space there.
    const std::string texts[] = {
        "noise=\"0\" zo\xc3\xa9om=\"1\"",
        "noise=\"0\"\xe2\x80\x83zoom=\"1\"",
    };

    for (const auto* locale : { "C", commaDecimalLocale })
    {
        ScopedProcessLocale scoped (locale);
        ASSERT_TRUE (scoped.isSet);

        for (const auto& text : texts)
        {
            LoadFixture f;
            f.load (makeSettingsBlock (text));
            f.expectUnchanged (text + " in " + locale);
        }

        LoadFixture ascii;
        ascii.load (makeSettingsBlock ("noise=\"0\" zoom=\"1\""));
        EXPECT_EQ (raw (ascii.processor.noiseParam).getValue(), 0.0f) << locale;
    }
}

TEST (StateLoad, LongTextsAreRefusedAndWhatALoadCarriesOverIsBounded)
{
    const auto padded = [] (size_t textBytes)
    {
        // The declaration and <settings noise="0" pad="..."/> filled to the given length.
        const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings noise=\"0\" pad=\"";
        const std::string tail = "\"/>";
        return makeStateBlock (head + std::string (textBytes - head.size() - tail.size(), 'x') + tail);
    };

    LoadFixture longest;
    longest.load (padded (brevoxa::maxStateTextBytes));
    EXPECT_EQ (raw (longest.processor.noiseParam).getValue(), 0.0f) << "the longest text loads";

    LoadFixture tooLong;
    tooLong.load (padded (brevoxa::maxStateTextBytes + 1));
    tooLong.expectUnchanged ("one byte longer");

    const auto numbered = [] (const std::string& prefix, int count, const std::string& value)
    {
        std::string attributes;

        for (int i = 0; i < count; ++i)
            attributes += prefix + juce::String (i).paddedLeft ('0', 3).toStdString() + "=\"" + value + "\" ";

        return attributes;
    };

    const std::string longValue (brevoxa::maxSettingValueBytes, 'v');
    const std::string gt (brevoxa::maxSettingValueBytes, '>'); // each '>' is written as "&gt;"
    const std::string ff ((brevoxa::maxSettingValueBytes - 1) / 3, '\xff'); // each becomes U+FFFD, "&#65533;"

    const struct
    {
        const char* label;
        std::string attributes;
        std::vector<std::string> kept;
        std::vector<std::string> left;
        size_t mapSize;
    } cases[] = {
        // The first 256 other names in document order; the parameters' IDs and the save-time
        // entries, which every save writes itself, do not count.
        { "300 names", "noise=\"0\" " + numbered ("k", 300, "v") + "daw=\"d\" xfade=\"0.5\"",
          { "k000", "k255", "noise", "daw", "xfade" }, { "k256", "k299" }, 256 + 3 },
        { "a repeated name counts once", numbered ("k", 256, "v") + numbered ("k", 10, "w") + "zz=\"1\"",
          { "k000", "k255" }, { "zz" }, 256 },
        { "values up to 4 KiB", "a=\"" + longValue + "\" b=\"" + longValue + "v\" c=\"" + ff + "\"",
          { "a", "c" }, { "b" }, 2 },
        // Two values of 4096 '>' take 32 KiB as written; a third would pass 48 KiB, a small one fits.
        { "written size", "g1=\"" + gt + "\" g2=\"" + gt + "\" g3=\"" + gt + "\" small=\"1\"",
          { "g1", "g2", "small" }, { "g3" }, 3 },
    };

    for (const auto& c : cases)
    {
        LoadFixture f;
        f.load (makeSettingsBlock (c.attributes));
        EXPECT_EQ (f.processor.settings.size(), c.mapSize) << c.label;

        for (const auto& name : c.kept)
            EXPECT_EQ (f.processor.settings.count (juce::String (name)), 1u) << c.label << ": " << name;

        for (const auto& name : c.left)
            EXPECT_EQ (f.processor.settings.count (juce::String (name)), 0u) << c.label << ": " << name;

        expectSaveLoadsAgain (f.processor, c.label);
    }

    // A repeated name whose later value would pass the written size keeps the earlier value.
    const std::string quotes (brevoxa::maxSettingValueBytes, '"'); // each is written as "&quot;"
    LoadFixture repeated;
    repeated.load (makeSettingsBlock ("g1=\"" + gt + "\" g2=\"" + gt + "\" g3=\"x\" g3='" + quotes + "'"));
    EXPECT_EQ (repeated.processor.settings.at ("g3"), "x");
    expectSaveLoadsAgain (repeated.processor, "repeated name");
}

TEST (StateLoad, NamesOfEarlierStatesDoNotPileUp)
{
    // The parser puts every attribute name into the framework's global string pool. A series of
    // states of just under 64 KiB, each with 8000 names never seen before, loaded into one
    // instance: had the pool kept them, each load would leave about 380 KiB more behind (and take
    // longer). After every load the heap holds at most a little more than after the first.
    TarnwickAudioProcessor processor;

    const auto load = [&] (int series)
    {
        raw (processor.noiseParam).setValue (0.0f);
        const auto block = makeStateBlock (uniqueNamesStateText (series));
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (raw (processor.noiseParam).getValue(), 1.0f) << "state " << series << " restores";
    };

    load (0);
    const auto heapAfterTheFirst = heapInUseBytes();
    std::int64_t mostGrowth = 0;

    for (int series = 1; series < 40; ++series)
    {
        load (series);
        mostGrowth = std::max (mostGrowth, heapInUseBytes() - heapAfterTheFirst);
    }

    EXPECT_LT (mostGrowth, 1 << 20) << "bytes of heap beyond the first load's";
    EXPECT_EQ (processor.settings.at ("keep"), "39") << "a name that the map holds stays";
    expectSaveLoadsAgain (processor, "after the series");
}

TEST (StateLoad, FuzzerFindingsAnswerAndSaveToStatesThatLoadAgain)
{
    // States found by fuzzing and attacking the loader: three on which the parser never returned,
    // one whose loaded settings were saved to a state that did not load again, one whose values
    // beyond Unicode were saved as empty texts, one whose exponent overflowed the framework's
    // number reader, and one with a name that loaded in some locales only.
    const struct
    {
        const char* file;
        bool restores;
        float noise, fadeOffset, blockSize;
        std::vector<const char*> carried;
    } cases[] = {
        { "hang-32-bytes.bin", false, 0, 0, 0, {} },
        { "hang-105-bytes.bin", false, 0, 0, 0, {} },
        { "hang-663-bytes.bin", false, 0, 0, 0, {} },
        { "roundtrip-loss.bin", false, 0, 0, 0, {} },
        { "roundtrip-beyond-unicode.bin", true, 0.0f, 0.25f, 0.5f, { "keep" } },
        { "exponent-overflow.bin", true, 0.0f, 0.0f, 1.0f, {} },
        { "name-beyond-ascii.bin", false, 0, 0, 0, {} },
    };

    const auto folder = juce::File (TARNWICK_FIXTURES_DIR).getChildFile ("state-regressions");

    for (const auto& c : cases)
    {
        juce::MemoryBlock block;
        ASSERT_TRUE (folder.getChildFile (c.file).loadFileAsData (block)) << c.file;

        LoadFixture f;
        f.load (block);

        if (! c.restores)
        {
            f.expectUnchanged (c.file);
        }
        else
        {
            EXPECT_EQ (raw (f.processor.noiseParam).getValue(), c.noise) << c.file;
            EXPECT_EQ (raw (f.processor.fadeOffsetParam).getValue(), c.fadeOffset) << c.file;
            EXPECT_EQ (raw (f.processor.blockSizeParam).getValue(), c.blockSize) << c.file;
            EXPECT_EQ (f.processor.settings.size(), c.carried.size() + 3) << c.file << ": the carried entries and the three IDs";

            for (const auto* key : c.carried)
                EXPECT_EQ (f.processor.settings.count (key), 1u) << c.file << ": " << key;
        }

        // Whatever the load left, a save of it loads again to the same values and settings.
        expectSaveLoadsAgain (f.processor, c.file);
    }
}

TEST (StateTextGuard, RefusesOnlyTheShapesItNames)
{
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

    const struct
    {
        const char* label;
        std::string text;
        bool passes;
    } cases[] = {
        { "empty", "", true },
        { "saved state", declaration + "\n<settings noise=\"0.0000\" daw=\"a/b\"/>", true },
        { "not XML at all", "not xml", true },
        { "every reference form", "<s a=\"&amp;&lt;&gt;&quot;&apos;&name_1.x-y:z;&#0;&#1234567;&#x0;&#xaBcD;&#XFF;\"/>", true },
        { "valid multi-byte text", "<s a=\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"/>", true },
        { "invalid UTF-8 not at the end", "<s a=\"\xe2\x82\xa6\xbb\xc3\"/>", true },
        { "stray continuation byte at the end", "<s/>\xbb", true },
        { "complete sequence at the end", "<s/>\xf0\x9f\x98\x80", true },
        { "'<' as the last byte", "<s/><", true },
        { "children", "<s><a b=\"1\"/>text<c></c></s>", true },
        { "declaration not first", " <?xml version=\"1.0\"?><s/>", false },
        { "instruction after the declaration", declaration + "<?pi?><s/>", false },
        { "document type", "<!DOCTYPE s><s/>", false },
        { "'<!' inside a value", "<s a=\"<!\"/>", false },
        { "'&' at the end", "<s/>&", false },
        { "empty name", "<s a=\"&;\"/>", false },
        { "'&#' without digits", "<s a=\"&#;\"/>", false },
        { "'&#x' without digits", "<s a=\"&#x;\"/>", false },
        { "decimal reference with a letter", "<s a=\"&#12a;\"/>", false },
        { "hex reference with a 'g'", "<s a=\"&#x1g;\"/>", false },
        { "name with a space", "<s a=\"&a b;\"/>", false },
        { "cut two-byte sequence", "<s/>\xdf", false },
        { "cut three-byte sequence", "<s/>\xe2\x82", false },
        { "cut four-byte sequence", "<s/>\xf4\x8f\xbf", false },
        { "lead byte announcing more than follows", "<s/>\xf0\x9f", false },
        { "longest text", std::string (brevoxa::maxStateTextBytes, 'x'), true },
        { "one byte longer", std::string (brevoxa::maxStateTextBytes + 1, 'x'), false },
        { "'<' bound", std::string ((size_t) brevoxa::maxStateTextMarkup, '<'), true },
        { "one '<' past the bound", std::string ((size_t) brevoxa::maxStateTextMarkup + 1, '<'), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (brevoxa::isStateTextWellShaped (c.text), c.passes) << c.label;
}

TEST (StateTextGuard, ReplacesWhatIsNotWellFormedUtf8)
{
    const std::string r = "\xef\xbf\xbd";

    const struct
    {
        const char* label;
        std::string text;
        std::string expected;
    } cases[] = {
        { "ASCII", "abc<>&;", "abc<>&;" },
        { "well-formed sequences", "\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
          "\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xf0\x90\x80\x80\xf4\x8f\xbf\xbf" },
        { "stray continuation byte", "a\x80" "b", "a" + r + "b" },
        { "sequence cut short is one piece", "a\xe2\x82" "b", "a" + r + "b" },
        { "cut by the end", "a\xf0\x9f\x98", "a" + r },
        { "overlong two-byte form", "\xc1\xbf", r + r },
        { "overlong three-byte form", "\xe0\x9f\xbf", r + r + r },
        { "overlong four-byte form", "\xf0\x8f\xbf\xbf", r + r + r + r },
        { "surrogate", "\xed\xb0\x80", r + r + r },
        { "beyond U+10FFFF", "\xf5\x80\x80\x80", r + r + r + r },
        { "bytes never used", "\xfe\xff", r + r },
    };

    for (const auto& c : cases)
    {
        const auto replaced = brevoxa::withInvalidUtf8Replaced (c.text);
        EXPECT_EQ (replaced, c.expected) << c.label;
        EXPECT_TRUE (brevoxa::isValidUtf8 (replaced)) << c.label;
        EXPECT_EQ (brevoxa::isValidUtf8 (c.text), c.text == c.expected) << c.label;
        EXPECT_EQ (juce::CharPointer_UTF8::isValidString (replaced.c_str(), (int) replaced.size()), true) << c.label;
    }
}

TEST (StateTextGuard, WhatItPassesNeverNestsDeeperThanItsMarkup)
{
    // Markup-like text where the parser does not read it as markup, and the constructs that hide
    // levels from a count of '<': every text that passes parses to a tree no deeper than its '<'.
    const struct
    {
        const char* label;
        std::string open;
        std::string close;
        bool passes;
    } levels[] = {
        { "plain", "<a>", "</a>", true },
        { "quoted close marks", "<a b=\"/>\" c='</a>'>", "</a>", true },
        { "gap after the bracket", "< a >", "</a>", true },
        { "references", "<a>&lt;&#60;&#x3c;", "</a>", true },
        { "comment", "<a><!-- </a> <b/> -->", "</a>", false },
        { "CDATA", "<a><![CDATA[</a></a>]]>", "</a>", false },
        { "processing instruction", "<a><? </a> ?>", "</a>", false },
        { "reference parsed as elements", "<a>&<x>;", "</a>", false },
    };

    const int depth = 40;

    for (const auto& level : levels)
    {
        const auto text = nested (depth, level.open, level.close);
        ASSERT_EQ (brevoxa::isStateTextWellShaped (text), level.passes) << level.label;

        if (level.passes)
        {
            auto xml = brevoxa::parseStateText (text);
            ASSERT_NE (xml, nullptr) << level.label;
            EXPECT_EQ (treeDepth (*xml), depth) << level.label;
            EXPECT_LE (treeDepth (*xml), (int) std::count (text.begin(), text.end(), '<')) << level.label;
        }
    }
}
