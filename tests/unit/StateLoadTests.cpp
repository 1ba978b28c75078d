#include "StateTestSupport.h"
#include "base/XmlParseGuard.h"
#include "engine/TarnwickAudioProcessor.h"

#include <gtest/gtest.h>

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

    auto withHeader = [] (const char* magic, juce::int32 length, const std::string& text)
    {
        juce::MemoryBlock block (magic, 4);
        block.append (&length, 4);
        block.append (text.data(), text.size());
        return block;
    };

    const struct
    {
        const char* label;
        juce::MemoryBlock block;
    } cases[] = {
        { "empty", juce::MemoryBlock() },
        { "exactly 8 bytes", withHeader ("VC2!", 8, "") },
        { "wrong magic", withHeader ("VC3!", (juce::int32) good.size(), good) },
        { "length 0", withHeader ("VC2!", 0, good) },
        { "negative length", withHeader ("VC2!", std::numeric_limits<juce::int32>::min() + 40, good) },
        { "length -1", withHeader ("VC2!", -1, good) },
        { "text cut short by the length", withHeader ("VC2!", (juce::int32) good.size() - 3, good) },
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
    juce::MemoryBlock block ("VC2!", 4);
    const juce::int32 length = 1 << 30;
    block.append (&length, 4);
    block.append (text.data(), text.size()); // no terminating zero: the reader must stop at the end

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
    EXPECT_EQ (raw (unclosed.processor.noiseParam).getValue(), 1.0f);

    LoadFixture openOnly;
    openOnly.load (makeStateBlock (nested (1000000, "<settings noise='0'>", "")));
    openOnly.expectUnchanged ("a million unclosed levels");

    // Children within the limit do not stop a load.
    LoadFixture shallow;
    shallow.load (makeStateBlock ("<settings noise=\"0\">" + nested (juce::maxStateNestingDepth - 1, "<a>", "</a>") + "</settings>"));
    EXPECT_EQ (raw (shallow.processor.noiseParam).getValue(), 0.0f);

    LoadFixture tooDeep;
    tooDeep.load (makeStateBlock ("<settings noise=\"0\">" + nested (juce::maxStateNestingDepth, "<a>", "</a>") + "</settings>"));
    tooDeep.expectUnchanged ("one level past the limit");
}

TEST (StateLoad, TextsTheParserCannotFinishAreRejected)
{
    const char* cases[] = {
        // An entity whose value names itself would be expanded without end.
        "<!DOCTYPE settings [<!ENTITY b \"x&b;\">]><settings noise=\"0\" zoom=\"&b;\"/>",
        "<?xml version=\"1.0\"?><!DOCTYPE settings [ p p p p p p p p p p <!ENTITY a \"<x>&a;</x>\"> ]><settings noise=\"0\">&a;</settings>",
        // A hexadecimal reference cut off by the end of the text: the parser would step past it.
        "<settings noise=\"0\">&#x",
        "<settings noise=\"0\" zoom=\"&#x",
        // A processing instruction followed by text inside an element: the parser would skip the
        // instruction, step back for the text and meet the instruction again, for ever.
        "<settings noise=\"0\"><?pi?>text</settings>",
        "<settings noise=\"0\"><a> <?pi x?>text</a></settings>",
        // Multi-byte UTF-8 sequences cut short: the parser's text pointer would step over the end.
        "<settings noise=\"0\">\xc6",
        "<settings noise=\"0\">\xf0\x9f\x98",
        "<settings noise=\"0\" zoom=\"\xe2\x82\"/>",
    };

    for (const auto* text : cases)
    {
        LoadFixture f;
        f.load (makeStateBlock (text));
        f.expectUnchanged (text);
    }

    LoadFixture instruction;
    instruction.load (makeStateBlock ("<settings noise=\"0\"><?pi?><a/>text<?pi?> <b/></settings>"));
    EXPECT_EQ (raw (instruction.processor.noiseParam).getValue(), 0.0f) << "instructions before markup are fine";

    LoadFixture complete;
    complete.load (makeStateBlock ("<settings noise=\"0\" zoom=\"&#x41;&amp;&lt;\xe2\x82\xac\">&#x42;</settings>"));
    EXPECT_EQ (raw (complete.processor.noiseParam).getValue(), 0.0f);
    EXPECT_EQ (complete.processor.settings.at ("zoom"), juce::String::fromUTF8 ("A&<\xe2\x82\xac"));
}

TEST (XmlParseGuard, CountsEveryLevelTheParserEnters)
{
    // Each level hides markup-like text where the parser does not read it as markup: a walker
    // that took it for markup would count fewer levels than the parser enters.
    const struct
    {
        const char* label;
        std::string open;
        std::string close;
    } levels[] = {
        { "plain", "<a>", "</a>" },
        { "quoted close marks", "<a b=\"/>\" c='</a>'>", "</a>" },
        { "comment", "<a><!-- </a> <b/> -->", "</a>" },
        { "comment in text", "<a>text<!-- </a> -->", "</a>" },
        { "CDATA", "<a><![CDATA[</a></a>]]>", "</a>" },
        { "processing instruction", "<a><? </a> ?>", "</a>" },
        { "gap after the bracket", "< a >", "</a>" },
        { "entity parsed as elements", "<a>&<x>;", "</a>" },
    };

    const int depth = 40;

    for (const auto& level : levels)
    {
        const auto text = juce::String (nested (depth, level.open, level.close));
        // An entity parsed as elements takes one level more while it is read.
        EXPECT_TRUE (juce::isXmlTextSafeToParse (text, depth + 2)) << level.label;
        EXPECT_FALSE (juce::isXmlTextSafeToParse (text, depth / 2)) << level.label;

        // The guard's count is never below the depth of what the parser builds.
        if (auto xml = juce::parseXML (text))
        {
            EXPECT_FALSE (juce::isXmlTextSafeToParse (text, treeDepth (*xml) - 1)) << level.label;
        }
    }
}

TEST (XmlParseGuard, AcceptsFlatStatesAndWideDocuments)
{
    EXPECT_TRUE (juce::isXmlTextSafeToParse ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings a=\"1\" b=\"&gt;&lt;\"/>"));
    EXPECT_TRUE (juce::isXmlTextSafeToParse (""));
    EXPECT_TRUE (juce::isXmlTextSafeToParse ("not xml"));

    std::string wide = "<settings>";
    for (int i = 0; i < 10000; ++i)
        wide += "<child a=\"1\"><b/></child>";
    wide += "</settings>";
    EXPECT_TRUE (juce::isXmlTextSafeToParse (juce::String (wide)));
}
