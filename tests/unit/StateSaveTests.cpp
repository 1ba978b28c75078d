/*
 * Tests how the Tarnwick processor saves its state. They cover the attribute names, their order
 * and their values, the binary framing around the XML, and the helpers that build the save-time
 * entries: UTC time, login name, sample rate text, the byte limit for values, host path shortening
 * and slash splitting. Settings loaded from a block are carried through a save next to the
 * parameters, and values must come out the same under a comma-decimal locale. Several tests
 * compare the saved bytes with a block that blockOfTheEarlierWriter builds from snprintf and
 * copyXmlToBinary, so the save must match that construction byte for byte.
 */
#include "StateTestSupport.h"
#include "base/PlatformInfo.h"
#include "base/StateDocument.h"
#include "engine/TarnwickAudioProcessor.h"
#include "../common/ProcessLocale.h"
#include "../common/TestProduct.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <regex>

using namespace tarnwick::testing;

namespace
{
// Collects only the names, in document order, so a whole attribute order can be checked with one
// EXPECT_EQ.
std::vector<juce::String> namesOf (const std::vector<std::pair<juce::String, juce::String>>& attributes)
{
    std::vector<juce::String> names;

    for (const auto& a : attributes)
        names.push_back (a.first);

    return names;
}

// Returns the first match; the "<missing>" sentinel makes an absent attribute fail against any
// expected value, including an empty one.
juce::String valueOf (const std::vector<std::pair<juce::String, juce::String>>& attributes, const juce::String& name)
{
    for (const auto& a : attributes)
        if (a.first == name)
            return a.second;

    return "<missing>";
}

/** The block that earlier builds wrote for what the processor's last save held: each parameter's
    value as snprintf "%.4f" writes it into 32 bytes, set on a framework element, then the entries
    of the map (which the save left as it wrote them), written by copyXmlToBinary. */
juce::MemoryBlock blockOfTheEarlierWriter (juce::AudioProcessorBrevoxa& processor)
{
    // The tag must be the same one the save writes, or the byte comparisons fail on the element
    // name alone.
    juce::XmlElement element ("settings");

    for (auto* parameter : processor.getParameters())
    {
        // Parameters without an ID add no attribute here.
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
        {
            char text[32] = {};
            // snprintf follows the process locale, which is why the callers switch to "C" first;
            // 0.123456 becomes "0.1235".
            std::snprintf (text, sizeof (text), "%.4f", (double) parameter->getValue());
            // setAttribute on a name already present replaces the value in place, so a repeated
            // parameter ID keeps its first position and takes the last value.
            element.setAttribute (withId->paramID, juce::String (text));
        }
    }

    // Map entries come after every parameter, in the map's key order, and use whatever the save
    // left in the map.
    for (const auto& [key, value] : processor.settings)
        element.setAttribute (key, value);

    juce::MemoryBlock block;
    // copyXmlToBinary adds the "VC2!" magic, a 4-byte length and a trailing zero around the text,
    // as BlockIsTheFrameworksBinaryXml checks.
    juce::AudioProcessor::copyXmlToBinary (element, block);
    return block;
}

juce::MemoryBlock fixture307()
{
    juce::MemoryBlock block;
    // EXPECT rather than ASSERT because the function returns a value; if the file is missing, an
    // empty block is loaded and the comparison still runs.
    EXPECT_TRUE (juce::File (TARNWICK_FIXTURES_DIR).getChildFile ("state-307.bin").loadFileAsData (block));
    return block;
}
} // namespace

TEST (StateSave, FreshProductSavesTwelveAttributesInOrder)
{
    // No sample rate has been set yet, so "samplerate" is expected as "0".
    TarnwickAudioProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    const auto attributes = savedAttributes (block);
    // The six parameter IDs come first in parameter order, then the six save-time entries sorted
    // by name.
    const std::vector<juce::String> expectedNames { "noise", "speedh", "speedq", "speedblend", "bloksize", "xfade",
                                                    "date_modified", "daw", "plugin", "pluginversion", "samplerate", "username" };
    ASSERT_EQ (namesOf (attributes), expectedNames);

    // These are the parameters' default normalised values: the four speed and noise parameters at
    // zero, bloksize 0.75 and xfade 0.31.
    const char* expectedValues[] = { "0.0000", "0.0000", "0.0000", "0.0000", "0.7500", "0.3100" };

    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (attributes[i].second, juce::String (expectedValues[i])) << attributes[i].first;

    EXPECT_EQ (valueOf (attributes, "plugin"), "Brevoxa Tarnwick");
    EXPECT_EQ (valueOf (attributes, "pluginversion"), "307");
    EXPECT_EQ (valueOf (attributes, "samplerate"), "0");

    // The login name: a name, never a path.
    const auto username = valueOf (attributes, "username");
    EXPECT_TRUE (username.isNotEmpty());
    EXPECT_FALSE (username.containsChar ('/')) << username;

    // The host's path (this test program's) reduced to its last parts: of k parts between "/",
    // the last ceil(k/2), so the full path ends with "/" and the saved value.
    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto daw = valueOf (attributes, "daw");
    juce::StringArray pathParts, dawParts;
    // (size + 1) / 2 is ceil(k/2) in integer arithmetic; for example, 5 parts leave 3.
    pathParts.addTokens (executable, "/", {});
    dawParts.addTokens (daw, "/", {});
    EXPECT_TRUE (daw.isNotEmpty());
    EXPECT_TRUE (executable.endsWith ("/" + daw)) << executable << " saved as " << daw;
    EXPECT_EQ (dawParts.size(), (pathParts.size() + 1) / 2) << executable << " saved as " << daw;

    const auto date = valueOf (attributes, "date_modified").toStdString();
    // Whole seconds with a trailing Z, which makes the 20 characters that TimeIsCurrentUtc checks.
    EXPECT_TRUE (std::regex_match (date, std::regex (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << date;
}

TEST (StateSave, BlockIsTheFrameworksBinaryXml)
{
    TarnwickAudioProcessor processor;
    juce::MemoryBlock block;
    // If the save appended instead of replacing, the size and length checks below would see the
    // 100000 zero bytes.
    block.setSize (100000, true); // the save replaces whatever the destination held
    processor.getStateInformation (block);

    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const char*> (block.getData());
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    // The stored length counts only the text: 4 magic bytes, 4 length bytes and the final zero
    // make up the other 9.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // Starts after the 8 header bytes and stops before the terminator.
    const std::string text (bytes + 8, block.getSize() - 9);
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text;
    EXPECT_NE (text.find ("<settings noise=\"0.0000\" speedh="), std::string::npos) << text;
    // Looks for a newline anywhere after the element opens, so a line break inside an attribute
    // value must be written escaped.
    EXPECT_EQ (text.find ('\n', text.find ("<settings")), std::string::npos) << "the element is on one line";
}

TEST (StateSave, TimeIsCurrentUtc)
{
    // Both readings are cut to whole seconds, and the ±1 slack below covers a second boundary
    // crossed between them.
    const auto before = juce::Time::getCurrentTime().toMilliseconds() / 1000;
    const auto text = brevoxa::currentUtcTimeText();
    const auto after = juce::Time::getCurrentTime().toMilliseconds() / 1000;

    // "YYYY-MM-DDThh:mm:ssZ" is 20 characters.
    ASSERT_EQ (text.length(), 20) << text;
    const auto parsed = juce::Time::fromISO8601 (text).toMilliseconds() / 1000;
    EXPECT_GE (parsed, before - 1);
    EXPECT_LE (parsed, after + 1);
}

TEST (StateSave, LoginNameIsThatOfTheEffectiveUser)
{
    const auto name = brevoxa::currentUserLoginName();
    EXPECT_TRUE (name.isNotEmpty());
    // Space, slash, colon and newline must not appear in the name.
    EXPECT_FALSE (name.containsAnyOf (" /:\n")) << name;
    EXPECT_EQ (name, brevoxa::currentUserLoginName()) << "the same each time";
}

TEST (StateSave, SampleRateIsTruncated)
{
    const struct
    {
        double rate;
        const char* expected;
    } cases[] = {
        { 44100.0, "44100" }, { 44100.9, "44100" }, { 96000.5, "96000" }, { 22050.0, "22050" }, { -44100.9, "-44100" },
        // What a host could hand over beyond any rate: the range of a 64-bit integer, at most 20 characters.
        { std::numeric_limits<double>::quiet_NaN(), "0" },
        { std::numeric_limits<double>::infinity(), "9223372036854775807" },
        { -std::numeric_limits<double>::infinity(), "-9223372036854775808" },
        { 1.0e300, "9223372036854775807" },
        { -1.0e300, "-9223372036854775808" },
        { 9223372036854775808.0, "9223372036854775807" },
        { 9223372036854774784.0, "9223372036854774784" },
        { -9223372036854775808.0, "-9223372036854775808" },
    };

    for (const auto& c : cases)
    {
        // A fresh processor for each case, so no rate carries over from the one before.
        TarnwickAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (c.rate, 512);
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        EXPECT_EQ (valueOf (savedAttributes (block), "samplerate"), juce::String (c.expected)) << c.rate;
    }
}

TEST (StateSave, SaveTimeValuesAreCutAfterTheLastWholeCharacterThatFits)
{
    // The limit counts the value as the writer writes it: '"' takes 6 bytes, U+1F600 takes 9
    // ("&#128512;"), U+20AC 7, U+FFFD 8.
    const std::string emoji = "\xf0\x9f\x98\x80", euro = "\xe2\x82\xac", replacement = "\xef\xbf\xbd";

    const auto repeated = [] (const std::string& piece, size_t count)
    {
        std::string text;

        for (size_t i = 0; i < count; ++i)
            text += piece;

        return text;
    };

    const struct
    {
        std::string value;
        size_t maxBytes;
        std::string expected;
        const char* label;
    } cases[] = {
        { "abc", 10, "abc", "shorter than the limit" },
        { std::string (4096, 'a'), 4096, std::string (4096, 'a'), "exactly the limit" },
        { std::string (4097, 'a'), 4096, std::string (4096, 'a'), "one byte past the limit" },
        { std::string (1000, '"'), 4096, std::string (682, '"'), "quotes, 6 bytes each" },
        { repeated (emoji, 1000), 4096, repeated (emoji, 455), "four-byte characters, 9 bytes each" },
        { repeated (euro, 1000), 4096, repeated (euro, 585), "three-byte characters, 7 bytes each" },
        { "&<>\"\n", 24, "&<>\"\n", "every escape, exactly the limit" },
        { "&<>\"\n", 23, "&<>\"", "every escape, the last one does not fit" },
        { "ab" + emoji, 10, "ab", "a reference is kept whole or left out" },
        { "a\xff" "b", 100, "a" + replacement + "b", "invalid UTF-8 is replaced" },
        { "\xff\xff", 8, replacement, "replaced, then cut" },
        { "\"", 5, "", "nothing fits" },
        { "", 0, "", "empty" },
    };

    for (const auto& c : cases)
    {
        // Built from an explicit start and end so the string's bytes are read as given, with the
        // empty case giving an empty string.
        const auto value = juce::String (juce::CharPointer_UTF8 (c.value.data()), juce::CharPointer_UTF8 (c.value.data() + c.value.size()));
        EXPECT_EQ (brevoxa::valueWrittenWithin (value, c.maxBytes).toStdString(), c.expected) << c.label;
    }
}

TEST (StateSave, LongestSampleRateAndMostCarriedOverSettingsSaveToAStateThatLoadsAgain)
{
    // 48 KiB of carried-over settings as written, and the longest text a sample rate gives.
    std::string settings;

    for (int i = 0; i < 12; ++i)
        settings += "c" + std::to_string (10 + i) + "=\"" + std::string (4000, 'v') + "\" ";

    settings += "c22=\"" + std::string (1061, 'v') + "\"";

    TarnwickAudioProcessor processor;
    const auto block = makeSettingsBlock (settings);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    // Confirms the load kept the final entry, so the save below really carries the full set.
    ASSERT_EQ (processor.settings.count ("c22"), 1u) << "the last setting reaches 49152 bytes as written";
    // Negative infinity gives the longest rate text, the 20-character int64 minimum.
    processor.setRateAndBufferSizeDetails (-std::numeric_limits<double>::infinity(), 512);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_EQ (valueOf (savedAttributes (saved), "samplerate"), "-9223372036854775808");
    // Checks that the largest state still passes the text check and reloads with every value
    // intact.
    expectSaveLoadsAgain (processor, "longest sample rate");
}

TEST (StateSave, ValuesHaveFourDecimalsAndComeBackAsSavedInEveryLocale)
{
    // Also in a host that takes its locale from the environment (setlocale (LC_ALL, "")) for a
    // German user, where snprintf would write "0,2500", which loads as 0.
    for (const auto* locale : { "C", commaDecimalLocale })
    {
        ScopedProcessLocale scoped (locale);
        // If the comma locale cannot be set, the test stops here instead of passing without
        // testing it.
        ASSERT_TRUE (scoped.isSet);

        TarnwickAudioProcessor saver;
        // 0.123456 is expected to be saved rounded to four decimals, "0.1235".
        raw (saver.fadeOffsetParam).setValue (0.123456f);
        raw (saver.blockSizeParam).setValue (0.25f);
        raw (saver.noiseParam).setValue (1.0f);

        juce::MemoryBlock block;
        saver.getStateInformation (block);
        const auto attributes = savedAttributes (block);
        EXPECT_EQ (valueOf (attributes, "xfade"), "0.1235") << locale;
        EXPECT_EQ (valueOf (attributes, "bloksize"), "0.2500") << locale;
        EXPECT_EQ (valueOf (attributes, "noise"), "1.0000") << locale;

        // The lambda sets "C" only while the reference block is built, so the save made in the
        // comma locale must equal the dot-decimal bytes.
        const auto earlier = [&]
        {
            ScopedProcessLocale classic ("C");
            return blockOfTheEarlierWriter (saver);
        }();

        EXPECT_EQ (block, earlier) << "the bytes that the \"C\" locale writes, in " << locale;

        TarnwickAudioProcessor loader;
        loader.setStateInformation (block.getData(), (int) block.getSize());
        // The reloaded value is the rounded text, 0.1235, not the 0.123456 that was set.
        EXPECT_EQ (raw (loader.fadeOffsetParam).getValue(), 0.1235f) << locale;
        EXPECT_EQ (raw (loader.blockSizeParam).getValue(), 0.25f) << locale;
        EXPECT_EQ (raw (loader.noiseParam).getValue(), 1.0f) << locale;
        // A parameter left untouched must load as its default, 0.
        EXPECT_EQ (raw (loader.halfSpeedParam).getValue(), 0.0f) << locale;

        expectSaveLoadsAgain (loader, locale);
    }
}

TEST (StateSave, CarriedEntriesSortAmongTheSaveTimeEntries)
{
    TarnwickAudioProcessor processor;
    // "noise" matches a parameter ID and sets that parameter, while "Noise", differing only in
    // case, is carried as a plain entry.
    const auto block = makeSettingsBlock ("zoom=\"2\" Noise=\"1\" noise=\"1.0\" daw=\"old\" extra=\"x\"");
    processor.setStateInformation (block.getData(), (int) block.getSize());

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto attributes = savedAttributes (saved);

    // Carried and save-time names sort together in byte order: 'N' comes before 'd', so "Noise"
    // lands ahead of date_modified, and "zoom" ends the list.
    const std::vector<juce::String> expectedNames { "noise", "speedh", "speedq", "speedblend", "bloksize", "xfade",
                                                    "Noise", "date_modified", "daw", "extra", "plugin", "pluginversion",
                                                    "samplerate", "username", "zoom" };
    EXPECT_EQ (namesOf (attributes), expectedNames);
    // The parameter's value is written in its own format, "1.0000", not as the loaded "1.0".
    EXPECT_EQ (valueOf (attributes, "noise"), "1.0000");
    EXPECT_EQ (valueOf (attributes, "Noise"), "1");
    EXPECT_EQ (valueOf (attributes, "zoom"), "2");
    EXPECT_NE (valueOf (attributes, "daw"), "old") << "the save refreshes the save-time entries";

    // The map no longer holds the parameter IDs after the save, but keeps the carried entries.
    EXPECT_EQ (processor.settings.count ("noise"), 0u);
    EXPECT_EQ (processor.settings.count ("zoom"), 1u);
}

// A parameter whose ID equals a save-time key keeps its place and value, and no separate save-time
// "plugin" entry is written.
TEST (StateSave, ParameterNamedLikeASaveTimeKeyWins)
{
    struct Product : tarnwick::testing::TestProduct
    {
        Product() : TestProduct (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
        {
            addParameter (new juce::AudioParameterFloat (juce::ParameterID { "plugin", 0 }, "Plugin", 0.0f, 1.0f, 0.5f));
            addParameter (new juce::AudioParameterFloat (juce::ParameterID { "gain", 0 }, "Gain", 0.0f, 1.0f, 0.25f));
        }

    };

    Product product;
    juce::MemoryBlock block;
    product.getStateInformation (block);
    const auto attributes = savedAttributes (block);

    ASSERT_GE (attributes.size(), 2u);
    EXPECT_EQ (attributes[0], std::make_pair (juce::String ("plugin"), juce::String ("0.5000")));
    EXPECT_EQ (attributes[1], std::make_pair (juce::String ("gain"), juce::String ("0.2500")));
    // Only five save-time entries follow the two parameters; the "plugin" name is already used by
    // the parameter.
    EXPECT_EQ (namesOf (attributes), (std::vector<juce::String> { "plugin", "gain", "date_modified", "daw", "pluginversion", "samplerate", "username" }));
}

TEST (StateSave, SplitStringAtEverySlash)
{
    const struct
    {
        const char* text;
        std::vector<std::string> parts;
    } cases[] = {
        { "", {} },
        { "a/b/c", { "a", "b", "c" } },
        { "a//b", { "a", "", "b" } },
        { "/a", { "", "a" } },
        { "a/", { "a" } },
        { "/", { "" } },
        { "//", { "", "" } },
        { "abc", { "abc" } },
        { "C:/Program Files/\xc3\xa9t\xc3\xa9/host.exe", { "C:", "Program Files", "\xc3\xa9t\xc3\xa9", "host.exe" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (juce::splitString (c.text), c.parts) << "'" << c.text << "'";
}

TEST (StateSave, HostPathKeepsItsLastHalf)
{
    const struct
    {
        const char* path;
        const char* expected;
    } cases[] = {
        { "C:\\Program Files\\Vendor\\Host\\host.exe", "Vendor/Host/host.exe" },
        { "C:\\Audio\\Hosts\\Studio\\bin\\x64\\host.exe", "Studio/bin/x64/host.exe" },
        { "C:\\Hosts\\host.exe", "Hosts/host.exe" },
        { "D:\\host.exe", "host.exe" },
        { "host.exe", "" },
        { "", "" },
        { "C:/Hosts//Studio/host.exe", "/Studio/host.exe" },
        { "/usr/local/bin/host", "local/bin/host" },
        { "/opt/host", "opt/host" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (brevoxa::shortenHostPath (c.path), juce::String (c.expected)) << c.path;
}

TEST (StateSave, SetSettingInsertsOrReplaces)
{
    TarnwickAudioProcessor processor;
    processor.setSetting ("key", "one");
    processor.setSetting ("Key", "two");
    // Keys are case-sensitive: the third call replaces "key" and leaves "Key" untouched.
    processor.setSetting ("key", "three");

    ASSERT_EQ (processor.settings.size(), 2u);
    EXPECT_EQ (processor.settings.at ("key"), "three");
    EXPECT_EQ (processor.settings.at ("Key"), "two");
    // The map orders keys by byte value, and 'K' (0x4B) comes before 'k' (0x6B).
    EXPECT_EQ (processor.settings.begin()->first, "Key") << "upper case sorts first";
}

TEST (StateSave, WritesTheBytesThatEarlierBuildsWrote)
{
    const auto load = [] (juce::AudioProcessorBrevoxa& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    };

    std::string settings;

    // Fills the carried-settings limit exactly with 150-byte values, the letters cycling a to z.
    for (int i = 0; i < (int) brevoxa::maxCarriedSettings; ++i)
        settings += "k" + std::to_string (i) + "=\"" + std::string (150, (char) ('a' + i % 26)) + "\" ";

    const struct
    {
        const char* label;
        std::function<void (TarnwickAudioProcessor&)> prepare;
    } cases[] = {
        { "fresh product", [] (TarnwickAudioProcessor&) {} },
        { "state of version 307", [&] (TarnwickAudioProcessor& p) { load (p, fixture307()); } },
        { "values near the fourth decimal's rounding steps", [] (TarnwickAudioProcessor& p)
          {
              // Values near four-decimal rounding steps, so any difference in rounding from "%.4f"
              // would show in the bytes.
              raw (p.noiseParam).setValue (0.03125f);
              raw (p.blockSizeParam).setValue (0.99995f);
              raw (p.fadeOffsetParam).setValue (0.123456f);
              raw (p.blendParam).setValue (1.0e-7f);
          } },
        { "every escape and names that sort first", [] (TarnwickAudioProcessor& p)
          {
              // Covers every character XML escapes, control characters, multi-byte UTF-8 up to
              // four bytes and U+FFFD.
              p.setSetting ("zoom", juce::String::fromUTF8 ("a&b\"c'<d>e\nf\rg\th\x01 \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xef\xbf\xbd~"));
              p.setSetting ("Upper", "1");
              // An empty value and punctuation in a name must be written the same way as well.
              p.setSetting ("a:b.c-d_e", "");
          } },
        { "the most carried-over settings", [&] (TarnwickAudioProcessor& p) { load (p, makeSettingsBlock (settings)); } },
    };

    for (const auto& c : cases)
    {
        TarnwickAudioProcessor processor;
        c.prepare (processor);

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        // The reference is built after the save, so it reads the map as the save left it.
        EXPECT_EQ (saved, blockOfTheEarlierWriter (processor)) << c.label;
    }

    EXPECT_EQ (savedAttributes ([&]
    {
        TarnwickAudioProcessor processor;
        load (processor, makeSettingsBlock (settings));
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        // 6 parameters plus 6 save-time entries plus the full carried limit, so none of the
        // carried entries is dropped.
        return saved;
    }()).size(), 6 + 6 + brevoxa::maxCarriedSettings) << "the most carried-over settings are all saved";

    // Two parameters with one ID: the attribute keeps the first one's place and the last value.
    struct Product : TestProduct
    {
        Product() : TestProduct (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
        {
            addParameter (new juce::AudioParameterFloat (juce::ParameterID { "gain", 0 }, "Gain", 0.0f, 1.0f, 0.5f));
            addParameter (new juce::AudioParameterFloat (juce::ParameterID { "pan", 0 }, "Pan", 0.0f, 1.0f, 0.25f));
            // The second "gain" repeats the first one's ID, and the reference writer's
            // setAttribute keeps the first position with 0.75.
            addParameter (new juce::AudioParameterFloat (juce::ParameterID { "gain", 0 }, "Gain 2", 0.0f, 1.0f, 0.75f));
        }
    };

    Product product;
    juce::MemoryBlock saved;
    product.getStateInformation (saved);
    EXPECT_EQ (saved, blockOfTheEarlierWriter (product)) << "a repeated parameter ID";
    // The first attribute holds the first "gain" slot with the last parameter's value, 0.7500.
    EXPECT_EQ (savedAttributes (saved)[0], std::make_pair (juce::String ("gain"), juce::String ("0.7500")));
}
