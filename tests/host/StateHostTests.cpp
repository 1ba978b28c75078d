#include "LoginName.h"
#include "TestHost.h"
#include "../common/HeapInUse.h"
#include "../common/ProcessLocale.h"
#include "../common/StateBlock.h"
#include "../common/StateTailCases.h"
#include "../common/UniqueNameStates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using tarnwick::testing::HostedPlugin;

namespace
{
/** The component's own state inside the host's saved state: the plug-in's bytes as its VST3
    client handed them to the host. */
juce::MemoryBlock componentState (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());

    return component;
}

/** A host state that hands the given bytes to the component, as a project file would. */
juce::MemoryBlock hostStateFor (const juce::MemoryBlock& component)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

juce::MemoryBlock save (HostedPlugin& plugin)
{
    juce::MemoryBlock block;
    plugin->getStateInformation (block);
    return block;
}

void load (HostedPlugin& plugin, const juce::MemoryBlock& hostState)
{
    plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
}

/** The "settings" element's attributes, in document order, from a component state. */
std::vector<std::pair<juce::String, juce::String>> settingsAttributes (const juce::MemoryBlock& component)
{
    std::vector<std::pair<juce::String, juce::String>> attributes;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize()))
    {
        EXPECT_TRUE (xml->hasTagName ("settings"));

        for (int i = 0; i < xml->getNumAttributes(); ++i)
            attributes.emplace_back (xml->getAttributeName (i), xml->getAttributeValue (i));
    }

    return attributes;
}

juce::File fixtureFile()
{
    return juce::File (TARNWICK_FIXTURES_DIR).getChildFile ("state-307.bin");
}

juce::MemoryBlock regressionFixture (const char* name)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (juce::File (TARNWICK_FIXTURES_DIR).getChildFile ("state-regressions").getChildFile (name).loadFileAsData (block)) << name;
    return block;
}

/** The attributes without "date_modified", which each save sets anew. */
std::vector<std::pair<juce::String, juce::String>> withoutDate (std::vector<std::pair<juce::String, juce::String>> attributes)
{
    attributes.erase (std::remove_if (attributes.begin(), attributes.end(), [] (const auto& a) { return a.first == "date_modified"; }),
                      attributes.end());
    return attributes;
}

const char* const parameterNames[] = { "Noise & Clicks", "Half Speed", "Quarter Speed", "Blend", "Block Size", "Fade Offset", "Bypass" };

const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

/** The value of the named attribute, or nothing. */
std::optional<juce::String> attributeValue (const std::vector<std::pair<juce::String, juce::String>>& attributes, const char* name)
{
    for (const auto& [key, value] : attributes)
        if (key == name)
            return value;

    return {};
}

/** The length of the product's state text inside a component state (its length field). */
size_t stateTextBytes (const juce::MemoryBlock& component)
{
    return component.getSize() > 8 ? (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (component.getData()) + 4) : 0;
}

/** The bytes that the framework's XML writer takes for the value of an attribute. */
size_t writtenBytes (const juce::String& value)
{
    juce::XmlElement element ("a");
    element.setAttribute ("v", value);
    return (size_t) element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).getNumBytesAsUTF8() - std::strlen ("<a v=\"\"/>");
}

/** Settings c10 to c22 (13 of them) that take the given number of bytes (at least 48,092) as the
    writer writes them: twelve of ` cNN="` 4000 bytes `"` and the last one filling the rest. */
std::string carriedSettings (int writtenTotal)
{
    std::string settings;

    for (int i = 0; i < 12; ++i)
        settings += " c" + std::to_string (10 + i) + "=\"" + std::string (4000, 'v') + "\"";

    return settings + " c22=\"" + std::string ((size_t) writtenTotal - 12 * 4007 - 7, 'v') + "\"";
}
} // namespace

TEST (HostState, ValueTextsOfBlockSizeAndFadeOffset)
{
    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded());

    const struct
    {
        const char* parameter;
        float value;
        const char* text;
    } cases[] = {
        { "Block Size", 0.0f, "bar" },         { "Block Size", 0.125f, "half" },     { "Block Size", 0.5f, "4th" },
        { "Block Size", 0.75f, "8th" },        { "Block Size", 0.875f, "16th" },     { "Block Size", 1.0f, "16th" },
        { "Fade Offset", 0.0f, "100 micros" }, { "Fade Offset", 0.31f, "1 ms" },     { "Fade Offset", 0.5f, "4 ms" },
        { "Fade Offset", 0.9f, "93 ms" },      { "Fade Offset", 1.0f, "200 ms" },
    };

    for (const auto& c : cases)
    {
        auto* parameter = plugin.parameter (c.parameter);
        ASSERT_NE (parameter, nullptr) << c.parameter;
        EXPECT_EQ (parameter->getText (c.value, 1024), juce::String (c.text)) << c.parameter << " at " << c.value;
    }

    plugin.setParameter ("Block Size", 0.125f);
    EXPECT_EQ (plugin.parameter ("Block Size")->getCurrentValueAsText(), "half");
}

TEST (HostState, FreshInstanceSavesTwelveAttributesWithTheDefaults)
{
    HostedPlugin plugin (44100.0, 512);
    ASSERT_TRUE (plugin.isLoaded());

    const auto component = componentState (save (plugin));
    const auto attributes = settingsAttributes (component);

    const std::vector<std::pair<const char*, const char*>> expected {
        { "noise", "0.0000" }, { "speedh", "0.0000" }, { "speedq", "0.0000" }, { "speedblend", "0.0000" },
        { "bloksize", "0.7500" }, { "xfade", "0.3100" }, { "date_modified", nullptr }, { "daw", nullptr },
        { "plugin", "Brevoxa Tarnwick" }, { "pluginversion", "307" }, { "samplerate", "44100" }, { "username", nullptr },
    };

    ASSERT_EQ (attributes.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (attributes[i].first, juce::String (expected[i].first));

        if (expected[i].second != nullptr)
            EXPECT_EQ (attributes[i].second, juce::String (expected[i].second)) << expected[i].first;
    }

    EXPECT_EQ (attributes[6].second.length(), 20) << attributes[6].second;
    EXPECT_TRUE (attributes[7].second.endsWith ("tarnwick_host_tests")) << attributes[7].second;

    // The framework's private block with the bypass value follows the plug-in's own bytes.
    const auto* bytes = static_cast<const char*> (component.getData());
    ASSERT_GT (component.getSize(), 15u);
    EXPECT_EQ (juce::String (juce::CharPointer_UTF8 (bytes + component.getSize() - 15), juce::CharPointer_UTF8 (bytes + component.getSize())),
               "JUCEPrivateData");
}

TEST (HostState, SavedStateRestoresEveryParameterInANewInstance)
{
    const float values[] = { 1.0f, 0.0f, 1.0f, 1.0f, 0.25f, 0.123456f, 1.0f };
    const float restored[] = { 1.0f, 0.0f, 1.0f, 1.0f, 0.25f, 0.1235f, 1.0f };

    juce::MemoryBlock saved;
    {
        HostedPlugin first;
        ASSERT_TRUE (first.isLoaded());

        for (size_t i = 0; i < std::size (values); ++i)
            first.setParameter (parameterNames[i], values[i]);

        saved = save (first);
    }

    HostedPlugin second;
    ASSERT_TRUE (second.isLoaded());
    EXPECT_EQ (second.parameter ("Bypass")->getValue(), 0.0f);
    load (second, saved);

    for (size_t i = 0; i < std::size (values); ++i)
        EXPECT_NEAR (second.parameter (parameterNames[i])->getValue(), restored[i], 1.0e-6f) << parameterNames[i];

    // The bypass travelled in the framework's private block, not in the "settings" element.
    for (const auto& a : settingsAttributes (componentState (saved)))
        EXPECT_NE (a.first, "byps");

    // And it comes back off again.
    second.setParameter ("Bypass", 0.0f);
    HostedPlugin third;
    ASSERT_TRUE (third.isLoaded());
    third.setParameter ("Bypass", 1.0f);
    load (third, save (second));
    EXPECT_EQ (third.parameter ("Bypass")->getValue(), 0.0f);
}

TEST (HostState, UnknownAttributeIsCarriedThroughALaterSave)
{
    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded());

    juce::XmlElement element ("settings");
    element.setAttribute ("bloksize", "0.5");
    element.setAttribute ("zoom", "2");
    element.setAttribute ("Noise", "1");
    juce::MemoryBlock component;
    juce::AudioProcessor::copyXmlToBinary (element, component);
    load (plugin, hostStateFor (component));

    EXPECT_EQ (plugin.parameter ("Block Size")->getValue(), 0.5f);
    EXPECT_EQ (plugin.parameter ("Fade Offset")->getValue(), 0.31f) << "a parameter the state does not name stays";

    const auto attributes = settingsAttributes (componentState (save (plugin)));
    ASSERT_EQ (attributes.size(), 14u);
    EXPECT_EQ (attributes[6], std::make_pair (juce::String ("Noise"), juce::String ("1")));
    EXPECT_EQ (attributes[13], std::make_pair (juce::String ("zoom"), juce::String ("2")));
    EXPECT_EQ (attributes[4], std::make_pair (juce::String ("bloksize"), juce::String ("0.5000")));
}

TEST (HostState, BadStateLeavesTheParameters)
{
    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded());
    plugin.setParameter ("Block Size", 0.25f);

    std::string deep = "<settings bloksize=\"1\">";
    for (int i = 0; i < 1000000; ++i)
        deep += "<a>";

    load (plugin, hostStateFor (tarnwick::testing::makeStateBlock (deep)));
    EXPECT_EQ (plugin.parameter ("Block Size")->getValue(), 0.25f);

    load (plugin, hostStateFor (juce::MemoryBlock ("garbage", 7)));
    EXPECT_EQ (plugin.parameter ("Block Size")->getValue(), 0.25f);

    // States found by fuzzing on which the framework's XML parser never returns.
    for (const auto* name : { "hang-32-bytes.bin", "hang-105-bytes.bin", "hang-663-bytes.bin" })
    {
        juce::MemoryBlock block;
        ASSERT_TRUE (juce::File (TARNWICK_FIXTURES_DIR).getChildFile ("state-regressions").getChildFile (name).loadFileAsData (block)) << name;
        load (plugin, hostStateFor (block));
        EXPECT_EQ (plugin.parameter ("Block Size")->getValue(), 0.25f) << name;
    }
}

TEST (HostState, StateSavedByVersion307StillLoads)
{
    // tests/fixtures/state-307.bin: the component state that version 307 saved with "Noise &
    // Clicks", "Quarter Speed", "Blend" and the bypass on, "Block Size" at 0.25 and "Fade Offset"
    // at 0.123456, plus an attribute "zoom" that it carried over from an older state.
    juce::MemoryBlock fixture;
    ASSERT_TRUE (fixtureFile().loadFileAsData (fixture)) << fixtureFile().getFullPathName();

    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded());
    load (plugin, hostStateFor (fixture));

    const float expected[] = { 1.0f, 0.0f, 1.0f, 1.0f, 0.25f, 0.1235f, 1.0f };

    for (size_t i = 0; i < std::size (expected); ++i)
        EXPECT_NEAR (plugin.parameter (parameterNames[i])->getValue(), expected[i], 1.0e-6f) << parameterNames[i];

    const auto attributes = settingsAttributes (componentState (save (plugin)));
    ASSERT_FALSE (attributes.empty());
    EXPECT_EQ (attributes.back(), std::make_pair (juce::String ("zoom"), juce::String ("2")));
}

TEST (HostState, CraftedStatesLoadAsTheyShouldAndSaveToStatesThatLoadAgain)
{
    std::string manySettings;

    for (int i = 0; i < 300; ++i)
        manySettings += "k" + std::to_string (1000 + i) + "=\"v\" ";

    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    const std::string longText = head + "<settings xfade=\"0.25\" pad=\"" + std::string (64 * 1024, 'x') + "\"/>";

    const struct
    {
        const char* label;
        juce::MemoryBlock component;
        bool restores;
        float fade;
        std::vector<const char*> carried, left;
        size_t carriedCount;
    } cases[] = {
        // Values beyond Unicode were saved as empty texts, which the next load dropped.
        { "references beyond Unicode", regressionFixture ("roundtrip-beyond-unicode.bin"), true, 0.25f, { "keep" }, { "zoom", "cut" }, 1 },
        // 5e-4294967296 restored "Fade Offset" as 1: the framework's exponent overflowed.
        { "exponents beyond any integer", regressionFixture ("exponent-overflow.bin"), true, 0.0f, {}, {}, 0 },
        { "tag in capitals", tarnwick::testing::makeStateBlock (head + "<SETTINGS xfade=\"0.25\" noise=\"0\" zoom=\"2\"/>"), true, 0.25f, { "zoom" }, {}, 1 },
        { "300 settings", tarnwick::testing::makeStateBlock (head + "<settings xfade=\"0.25\" noise=\"0\" " + manySettings + "/>"), true, 0.25f,
          { "k1000", "k1255" }, { "k1256", "k1299" }, 256 },
        { "text longer than 64 KiB", tarnwick::testing::makeStateBlock (longText), false, 0.5f, {}, { "pad" }, 0 },
        { "name beyond ASCII", regressionFixture ("name-beyond-ascii.bin"), false, 0.5f, {}, {}, 0 },
    };

    const std::vector<juce::String> ownNames { "noise", "speedh", "speedq", "speedblend", "bloksize", "xfade",
                                               "date_modified", "daw", "plugin", "pluginversion", "samplerate", "username" };

    for (const auto& c : cases)
    {
        HostedPlugin plugin;
        ASSERT_TRUE (plugin.isLoaded());
        plugin.setParameter ("Fade Offset", 0.5f);
        plugin.setParameter ("Noise & Clicks", 1.0f);
        load (plugin, hostStateFor (c.component));

        // A state that restores sets "Noise & Clicks" to 0.
        EXPECT_EQ (plugin.parameter ("Noise & Clicks")->getValue(), c.restores ? 0.0f : 1.0f) << c.label;
        EXPECT_NEAR (plugin.parameter ("Fade Offset")->getValue(), c.fade, 1.0e-6f) << c.label;

        const auto saved = save (plugin);
        const auto attributes = settingsAttributes (componentState (saved));
        size_t carried = 0;

        for (const auto& a : attributes)
            if (std::find (ownNames.begin(), ownNames.end(), a.first) == ownNames.end())
                ++carried;

        EXPECT_EQ (carried, c.carriedCount) << c.label;

        for (const auto* name : c.carried)
            EXPECT_NE (std::find_if (attributes.begin(), attributes.end(), [&] (const auto& a) { return a.first == name; }), attributes.end()) << c.label << ": " << name;

        for (const auto* name : c.left)
            EXPECT_EQ (std::find_if (attributes.begin(), attributes.end(), [&] (const auto& a) { return a.first == name; }), attributes.end()) << c.label << ": " << name;

        // The save loads in a new instance to the same values, and saves the same again.
        HostedPlugin second;
        ASSERT_TRUE (second.isLoaded());
        load (second, saved);

        for (const auto* name : parameterNames)
            EXPECT_EQ (second.parameter (name)->getValue(), plugin.parameter (name)->getValue()) << c.label << ": " << name;

        EXPECT_EQ (withoutDate (settingsAttributes (componentState (save (second)))), withoutDate (attributes)) << c.label;
    }
}

TEST (HostState, RoundTripInACommaDecimalLocale)
{
    // A host that takes its locale from the environment (setlocale (LC_ALL, "")) for a German
    // user: the values must still be saved with a point, or they load as 0.
    tarnwick::testing::ScopedProcessLocale comma (tarnwick::testing::commaDecimalLocale);
    ASSERT_TRUE (comma.isSet);

    juce::MemoryBlock fixture;
    ASSERT_TRUE (fixtureFile().loadFileAsData (fixture));

    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded());
    load (plugin, hostStateFor (fixture));

    const auto saved = save (plugin);
    const auto attributes = settingsAttributes (componentState (saved));
    const std::vector<std::pair<juce::String, juce::String>> values (attributes.begin(), attributes.begin() + 6);
    EXPECT_EQ (values, (std::vector<std::pair<juce::String, juce::String>> { { "noise", "1.0000" }, { "speedh", "0.0000" }, { "speedq", "1.0000" },
                                                                             { "speedblend", "1.0000" }, { "bloksize", "0.2500" }, { "xfade", "0.1235" } }));

    HostedPlugin second;
    ASSERT_TRUE (second.isLoaded());
    load (second, saved);
    const float expected[] = { 1.0f, 0.0f, 1.0f, 1.0f, 0.25f, 0.1235f, 1.0f };

    for (size_t i = 0; i < std::size (expected); ++i)
        EXPECT_NEAR (second.parameter (parameterNames[i])->getValue(), expected[i], 1.0e-6f) << parameterNames[i];
}

TEST (HostState, TheBypassInTheFrameworksTailIsAppliedWhateverTheProductsTextHolds)
{
    namespace tail = tarnwick::testing::tail;
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

    const struct
    {
        const char* label;
        juce::MemoryBlock product;
    } cases[] = {
        { "a state that restores", tarnwick::testing::makeStateBlock (head + "<settings noise=\"0\"/>") },
        { "another tag", tarnwick::testing::makeStateBlock (head + "<other noise=\"0\"/>") },
        { "a text longer than 64 KiB", tarnwick::testing::makeStateBlock (head + "<settings pad=\"" + std::string (64 * 1024, 'x') + "\"/>") },
        { "a text that does not parse", tarnwick::testing::makeStateBlock ("<settings noise=") },
        { "no state block", juce::MemoryBlock ("garbage", 7) },
    };

    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded());

    for (const auto& c : cases)
    {
        for (const auto bypass : { true, false })
        {
            plugin.setParameter ("Bypass", bypass ? 0.0f : 1.0f);
            load (plugin, hostStateFor (tail::componentState (c.product, tail::consistentPrivateData (bypass))));
            EXPECT_EQ (plugin.parameter ("Bypass")->getValue(), bypass ? 1.0f : 0.0f) << c.label;
        }
    }
}

TEST (HostState, NamesOfEarlierStatesDoNotPileUp)
{
    // The framework's parser in the bundle puts every attribute name into its module's string
    // pool. A series of states of just under 64 KiB with 8000 names never seen before each, loaded
    // into one instance: had the pool kept them, each load would leave about 380 KiB more behind
    // (and take longer than the one before). After every load the heap of the process holds at
    // most a little more than after the first.
    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded());

    const auto loadSeries = [&] (int series)
    {
        plugin.setParameter ("Noise & Clicks", 0.0f);
        load (plugin, hostStateFor (tarnwick::testing::makeStateBlock (tarnwick::testing::uniqueNamesStateText (series))));
        EXPECT_EQ (plugin.parameter ("Noise & Clicks")->getValue(), 1.0f) << "state " << series << " restores";
    };

    loadSeries (0);
    const auto heapAfterTheFirst = tarnwick::testing::heapInUseBytes();
    std::int64_t mostGrowth = 0;

    for (int series = 1; series < 40; ++series)
    {
        loadSeries (series);
        mostGrowth = std::max (mostGrowth, tarnwick::testing::heapInUseBytes() - heapAfterTheFirst);
    }

    EXPECT_LT (mostGrowth, 1 << 20) << "bytes of heap beyond the first load's";
    EXPECT_EQ (attributeValue (settingsAttributes (componentState (save (plugin))), "keep"), juce::String ("39"));
}

TEST (HostState, LongestSaveTimeValuesKeepTheSaveLoadable)
{
    // The host's path and the user's login name, written with their escapes ("&quot;" for '"',
    // "&#128512;" for U+1F600), each take at most 4096 bytes in a save: cut after the last whole
    // character that fits. So a state with 48 KiB carried over still saves to under 64 KiB and
    // loads again. CTest runs this test a second time from a path of almost 4096 bytes (the most
    // that Linux reports for a program) with '"' in its folder names (host_long_path, which sets
    // TARNWICK_LONG_HOST_PATH).
    const auto longHostPath = juce::SystemStats::getEnvironmentVariable ("TARNWICK_LONG_HOST_PATH", {}).isNotEmpty();
    const auto hostPath = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName();

    if (longHostPath)
        ASSERT_GT (hostPath.getNumBytesAsUTF8(), 3500u) << hostPath;

    // The path's last ceil(k/2) of its k parts, as the plug-in keeps it.
    juce::StringArray parts;
    parts.addTokens (hostPath, "/", "");
    parts.removeRange (0, juce::jmax (1, juce::jmin (parts.size() / 2, parts.size() - 1)));
    const auto keptPath = parts.joinIntoString ("/");

    std::string emoji, quotes (3000, '"');

    for (int i = 0; i < 1000; ++i)
        emoji += "\xf0\x9f\x98\x80";

    for (const auto& loginName : { "\"" + emoji, quotes + emoji })
    {
        const tarnwick::testing::ScopedLoginName reported (loginName);
        const auto fullName = juce::String::fromUTF8 (loginName.data(), (int) loginName.size());

        HostedPlugin plugin;
        ASSERT_TRUE (plugin.isLoaded());
        load (plugin, hostStateFor (tarnwick::testing::makeStateBlock (declaration + "<settings noise=\"1\"" + carriedSettings (49152) + "/>")));

        const auto component = componentState (save (plugin));
        EXPECT_LE (stateTextBytes (component), 65536u);
        const auto attributes = settingsAttributes (component);

        // Each value is its whole text or the longest start of it, in whole characters, that
        // fits into 4096 bytes as written.
        const auto expectCut = [&] (const char* name, const juce::String& whole)
        {
            const auto saved = attributeValue (attributes, name).value_or ("<missing>");
            EXPECT_TRUE (whole.startsWith (saved)) << name;
            EXPECT_LE (writtenBytes (saved), 4096u) << name;

            if (saved != whole)
                EXPECT_GT (writtenBytes (whole.substring (0, saved.length() + 1)), 4096u) << name << ": the next character would fit";
        };

        expectCut ("username", fullName);
        expectCut ("daw", keptPath);

        if (longHostPath)
            EXPECT_GT (writtenBytes (keptPath), 4096u) << "the path is cut";

        // The save loads in a new instance with every carried-over setting.
        HostedPlugin second;
        ASSERT_TRUE (second.isLoaded());
        second.setParameter ("Noise & Clicks", 0.0f);
        load (second, save (plugin));
        EXPECT_EQ (second.parameter ("Noise & Clicks")->getValue(), 1.0f);
        const auto reloaded = settingsAttributes (componentState (save (second)));

        for (int i = 10; i <= 22; ++i)
        {
            const auto name = "c" + std::to_string (i);
            const auto value = attributeValue (reloaded, name.c_str());
            EXPECT_TRUE (value.has_value() && value == attributeValue (attributes, name.c_str())) << name << " is carried over";
        }
    }
}

TEST (HostState, EveryLimitHoldsAtItsNumberAndNotOnePast)
{
    // The limits that the README promises, with their numbers written out: each state is taken at
    // the number and refused (or left out, or cut) one past it.
    struct Outcome
    {
        bool restored;
        std::vector<std::pair<juce::String, juce::String>> saved;
    };

    // A fresh instance with "Noise & Clicks" on loads the text (which sets it off) and saves.
    const auto loadAndSave = [] (const std::string& text)
    {
        HostedPlugin plugin;
        EXPECT_TRUE (plugin.isLoaded());
        plugin.setParameter ("Noise & Clicks", 1.0f);
        load (plugin, hostStateFor (tarnwick::testing::makeStateBlock (text)));
        return Outcome { plugin.parameter ("Noise & Clicks")->getValue() == 0.0f, settingsAttributes (componentState (save (plugin))) };
    };

    const auto numbered = [] (int count)
    {
        std::string settings;

        for (int i = 0; i < count; ++i)
            settings += " s" + std::to_string (1000 + i) + "=\"v\"";

        return settings;
    };

    const struct
    {
        const char* label;
        int limit;
        std::function<bool (int)> accepted;
    } limits[] = {
        { "values of 4096 bytes", 4096, [&] (int n)
          {
              return attributeValue (loadAndSave (declaration + "<settings noise=\"0\" v=\"" + std::string ((size_t) n, 'v') + "\"/>").saved, "v").has_value();
          } },
        { "48 KiB carried over: 49152 bytes as written", 49152, [&] (int n)
          {
              return attributeValue (loadAndSave (declaration + "<settings noise=\"0\"" + carriedSettings (n) + "/>").saved, "c22").has_value();
          } },
        { "texts of 65536 bytes", 65536, [&] (int n)
          {
              const auto head = declaration + "<settings noise=\"0\" pad=\"";
              return loadAndSave (head + std::string ((size_t) n - head.size() - 3, 'x') + "\"/>").restored;
          } },
        { "256 carried-over settings", 256, [&] (int n)
          {
              return attributeValue (loadAndSave (declaration + "<settings noise=\"0\"" + numbered (n) + "/>").saved,
                                     ("s" + std::to_string (1000 + n - 1)).c_str()).has_value();
          } },
        { "256 '<' in a text", 256, [&] (int n)
          {
              // The declaration, the element and its end take three.
              std::string children;

              for (int i = 0; i < n - 3; ++i)
                  children += "<a/>";

              return loadAndSave (declaration + "<settings noise=\"0\">" + children + "</settings>").restored;
          } },
        { "login names of 4096 bytes as written", 4096, [] (int n)
          {
              const std::string name ((size_t) n, 'u');
              const tarnwick::testing::ScopedLoginName reported (name);
              HostedPlugin plugin;
              EXPECT_TRUE (plugin.isLoaded());
              return attributeValue (settingsAttributes (componentState (save (plugin))), "username") == juce::String (name);
          } },
    };

    for (const auto& limit : limits)
    {
        EXPECT_TRUE (limit.accepted (limit.limit)) << limit.label << ": at " << limit.limit;
        EXPECT_FALSE (limit.accepted (limit.limit + 1)) << limit.label << ": at " << limit.limit + 1;
    }
}

// Writes the compatibility fixture. Run once per state version, by hand:
//   TARNWICK_WRITE_FIXTURE=path tarnwick_host_tests --gtest_also_run_disabled_tests --gtest_filter='*WriteFixture*'
TEST (HostState, DISABLED_WriteFixture)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("TARNWICK_WRITE_FIXTURE", {});
    ASSERT_TRUE (path.isNotEmpty());

    HostedPlugin older;
    ASSERT_TRUE (older.isLoaded());
    juce::XmlElement element ("settings");
    element.setAttribute ("zoom", "2");
    juce::MemoryBlock carried;
    juce::AudioProcessor::copyXmlToBinary (element, carried);
    load (older, hostStateFor (carried));

    const float values[] = { 1.0f, 0.0f, 1.0f, 1.0f, 0.25f, 0.123456f, 1.0f };

    for (size_t i = 0; i < std::size (values); ++i)
        older.setParameter (parameterNames[i], values[i]);

    const auto component = componentState (save (older));
    ASSERT_TRUE (juce::File (path).replaceWithData (component.getData(), component.getSize()));
}
