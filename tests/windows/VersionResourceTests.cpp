// The Windows module's version resource and application manifest, compiled by the Windows build's
// own resource step (the framework's generated script including engine/resources/Tarnwick.rc),
// linked into a DLL and read back from the binary resource file.

#include "ResourceFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tarnwick::resources;

namespace
{
// The resource type numbers are matched against each entry's numeric type through ResourceId's
// comparison with a number.
constexpr uint16_t versionType = 16;  // RT_VERSION
constexpr uint16_t manifestType = 24; // RT_MANIFEST

std::vector<uint8_t> compiledResources()
{
    // When the variable is unset, the empty path fails to open, so the function returns no bytes
    // and SetUp reports the missing file.
    const auto* path = std::getenv ("TARNWICK_WINDOWS_RES");
    std::ifstream file (path != nullptr ? path : "", std::ios::binary);

    if (! file.good())
        return {};

    // The stream is opened in binary mode, so every byte arrives unchanged, and the whole file is
    // copied into the vector.
    return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
}

// Only numeric ids can match: a type or name held as text has no ordinal, so its comparison with a
// number is false.
const Resource* findResource (const std::vector<Resource>& resources, uint16_t type, uint16_t name)
{
    for (const auto& r : resources)
        if (r.type == type && r.name == name)
            return &r;

    return nullptr;
}

/** The attributes of the one element with this name in an XML text; fails the test when there is
    not exactly one. */
std::map<std::string, std::string> attributesOf (const std::string& xml, const std::string& element)
{
    // A missing element or a duplicated one still yields an empty map, so callers' lookups give ""
    // and their comparisons fail instead of throwing.
    std::map<std::string, std::string> attributes;
    const auto tag = "<" + element;
    size_t found = 0, start = std::string::npos;

    for (auto pos = xml.find (tag); pos != std::string::npos; pos = xml.find (tag, pos + 1))
    {
        const auto next = xml[pos + tag.size()];

        // The character after the tag must end the element name. This keeps "<assemblyIdentityX"
        // from counting as "<assemblyIdentity".
        if (next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == '/' || next == '>')
        {
            ++found;
            // This points just past the element name, where the attribute list begins.
            start = pos + tag.size();
        }
    }

    EXPECT_EQ (found, 1u) << element;

    if (found != 1)
        return attributes;

    // Reads name=value pairs until the tag closes at '>' or '/'. For example, ` level="asInvoker"
    // uiAccess='false'/>` gives level→asInvoker and uiAccess→false.
    for (auto pos = start; pos < xml.size();)
    {
        pos = xml.find_first_not_of (" \t\r\n", pos);

        if (pos == std::string::npos || xml[pos] == '>' || xml[pos] == '/')
            break;

        const auto equals = xml.find ('=', pos);
        const auto open = xml.find_first_of ("\"'", equals);
        // The closing quote must be the same kind as the opening one, so a value in single quotes
        // may contain double quotes.
        const auto close = xml.find (xml[open], open + 1);

        if (equals == std::string::npos || open == std::string::npos || close == std::string::npos)
            break;

        auto name = xml.substr (pos, equals - pos);
        // Trims whitespace before '=', so `level = "x"` is stored under "level".
        name.erase (name.find_last_not_of (" \t\r\n") + 1);
        attributes[name] = xml.substr (open + 1, close - open - 1);
        pos = close + 1;
    }

    return attributes;
}

class WindowsResources : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp rereads and reparses the file for every test. A failed ASSERT here skips the test
        // body.
        bytes = compiledResources();
        ASSERT_FALSE (bytes.empty()) << "no compiled resource file (TARNWICK_WINDOWS_RES)";
        resources = readResourceFile (bytes);

        // The version resource is looked up under name 1 and the manifest under name 2, both as
        // numeric ids.
        version = findResource (resources, versionType, 1);
        manifest = findResource (resources, manifestType, 2);
        ASSERT_NE (version, nullptr);
        ASSERT_NE (manifest, nullptr);
    }

    // The raw bytes are kept so the truncation test can cut copies of them.
    std::vector<uint8_t> bytes;
    std::vector<Resource> resources;
    // These point into resources, so that vector must not change after SetUp.
    const Resource* version = nullptr;
    const Resource* manifest = nullptr;
};
} // namespace

TEST_F (WindowsResources, HoldsTheVersionAndTheManifestOnly)
{
    // The reader drops the empty marker entry, so two means nothing beyond these two resources.
    EXPECT_EQ (resources.size(), 2u);
}

TEST_F (WindowsResources, FixedFileInformation)
{
    const auto root = readVersionInfo (version->data);
    EXPECT_EQ (root.key, u"VS_VERSION_INFO");
    const auto info = readFixedFileInfo (root);

    struct Field
    {
        const char* label;
        uint32_t actual;
        uint32_t expected;
    };

    const Field fields[] = {
        { "signature", info.signature, 0xFEEF04BD },
        { "structure version", info.structVersion, 0x00010000 },
        { "file version 0.0", info.fileVersionMS, 0x00000000 },
        { "file version 11.307", info.fileVersionLS, (11u << 16) | 307u },
        { "product version 0.0", info.productVersionMS, 0 },
        { "product version 0.0 (low)", info.productVersionLS, 0 },
        { "file flags mask", info.fileFlagsMask, 0 },
        { "file flags", info.fileFlags, 0 },
        { "operating system", info.fileOS, 0 },
        { "file type", info.fileType, 0 },
        { "file subtype", info.fileSubtype, 0 },
        { "file date (high)", info.fileDateMS, 0 },
        { "file date (low)", info.fileDateLS, 0 },
    };

    // Uses EXPECT, so every mismatching field is reported with its label.
    for (const auto& field : fields)
        EXPECT_EQ (field.actual, field.expected) << field.label;
}

TEST_F (WindowsResources, StringTableForUsEnglishCodePage1252)
{
    const auto root = readVersionInfo (version->data);
    const auto* stringFileInfo = root.child (u"StringFileInfo");
    ASSERT_NE (stringFileInfo, nullptr);
    ASSERT_EQ (stringFileInfo->children.size(), 1u);

    // The table key is the language and the code page in hex, the same pair the translation entry
    // holds.
    const auto* table = stringFileInfo->child (u"040904E4");
    ASSERT_NE (table, nullptr);

    const std::pair<std::u16string, std::u16string> expected[] = {
        { u"CompanyName", u"Brevoxa" },
        { u"FileDescription", u"Brevoxa Tarnwick" },
        { u"FileVersion", u"11.307" },
        { u"ProductName", u"Brevoxa Tarnwick" },
        { u"ProductVersion", u"11.307" },
    };

    // Checking the count as well means a table holding extra strings also fails.
    ASSERT_EQ (table->children.size(), std::size (expected));

    for (const auto& [key, value] : expected)
    {
        const auto* entry = table->child (key);
        // The keys are ASCII, so narrowing each character gives a readable label.
        ASSERT_NE (entry, nullptr) << std::string (key.begin(), key.end());
        // Type 1 marks a text value, whose length counts 16-bit characters. text() stops at the
        // terminator.
        EXPECT_EQ (entry->type, 1) << "a text value";
        EXPECT_EQ (entry->text(), value) << std::string (key.begin(), key.end());
    }
}

TEST_F (WindowsResources, TranslationEntry)
{
    const auto root = readVersionInfo (version->data);
    const auto* varFileInfo = root.child (u"VarFileInfo");
    ASSERT_NE (varFileInfo, nullptr);

    const auto* translation = varFileInfo->child (u"Translation");
    ASSERT_NE (translation, nullptr);
    // The four bytes hold one language word and one code page word.
    ASSERT_EQ (translation->value.size(), 4u);

    // The words are little-endian, so the bytes 09 04 give 0x0409.
    const auto language = uint16_t (translation->value[0] | (translation->value[1] << 8));
    const auto codePage = uint16_t (translation->value[2] | (translation->value[3] << 8));
    EXPECT_EQ (language, 0x0409);
    EXPECT_EQ (codePage, 0x04E4);
}

TEST_F (WindowsResources, ManifestRunsAsInvokerWithCommonControls6)
{
    const std::string xml (manifest->data.begin(), manifest->data.end());

    const auto level = attributesOf (xml, "requestedExecutionLevel");
    // Testing count first means a missing attribute compares as "" instead of making at() throw.
    EXPECT_EQ (level.count ("level") ? level.at ("level") : "", "asInvoker");
    EXPECT_EQ (level.count ("uiAccess") ? level.at ("uiAccess") : "", "false");

    const auto identity = attributesOf (xml, "assemblyIdentity");
    const std::pair<std::string, std::string> expected[] = {
        { "type", "win32" },
        { "name", "Microsoft.Windows.Common-Controls" },
        { "version", "6.0.0.0" },
        { "publicKeyToken", "6595b64144ccf1df" },
    };

    for (const auto& [name, value] : expected)
        EXPECT_EQ (identity.count (name) ? identity.at (name) : "", value) << name;
}

TEST_F (WindowsResources, ReaderRejectsTruncatedData)
{
    // Cuts inside the version entry's header, inside its data and inside the manifest's data, and a
    // version block whose length runs past its data.
    for (const size_t cut : { size_t (40), size_t (100), bytes.size() - 4 })
    {
        // The reader must throw on each prefix rather than return the entries that were complete.
        const std::vector<uint8_t> truncated (bytes.begin(), bytes.begin() + long (cut));
        EXPECT_THROW (readResourceFile (truncated), std::runtime_error) << cut;
    }

    // The root's header, its key "VS_VERSION_INFO" with terminator and its padding take 40 bytes,
    // and the 52-byte fixed information follows. A 60-byte cut therefore ends inside that
    // structure.
    const std::vector<uint8_t> shortVersion (version->data.begin(), version->data.begin() + 60);
    EXPECT_THROW (readVersionInfo (shortVersion), std::runtime_error);
}
