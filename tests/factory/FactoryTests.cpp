// Loads the built module with dlopen, as a host's plug-in scanner does, and reads what it tells a
// host before any component exists: its exports, the factory information, the class list in its
// three forms (8-bit, extended, UTF-16), the compatibility class, and the bundle's moduleinfo.json.

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/iplugincompatibility.h"
#include "public.sdk/source/vst/moduleinfo/moduleinfoparser.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

using namespace Steinberg;

namespace
{
// On Linux the SDK is built with COM_COMPATIBLE 0, and a class ID's 16 bytes are its four 32-bit
// words one after the other, each with its most significant byte first. (Windows builds are COM
// compatible and store the first two words in the byte order of a COM GUID instead.)
static_assert (COM_COMPATIBLE == 0, "these checks assume the SDK's layout for Linux");

constexpr uint32_t fourCharCode (const char (&code)[5])
{
    return (uint32_t (uint8_t (code[0])) << 24) | (uint32_t (uint8_t (code[1])) << 16)
         | (uint32_t (uint8_t (code[2])) << 8) | uint32_t (uint8_t (code[3]));
}

constexpr uint32_t manufacturerCode = fourCharCode ("Bvxa");
constexpr uint32_t pluginCode = fourCharCode ("Wupx");

constexpr const char* className = "Brevoxa Tarnwick";
constexpr const char* vendorName = "Brevoxa";
constexpr const char* classVersion = "1.0.0";
constexpr const char* sdkVersion = "VST 3.7.12";

struct ExpectedClass
{
    const char* category;
    const char* subCategories;
    uint32_t word0;
    uint32_t word1;
};

const ExpectedClass expectedClasses[] = {
    { "Audio Module Class", "Fx", 0xABCDEF01, 0x9182FAEB },
    { "Component Controller Class", "Fx", 0xABCDEF01, 0x1234ABCD },
    { "Plugin Compatibility Class", "", 0xABCDEF01, 0xC0DEF00D },
};

using ClassIdBytes = std::array<uint8_t, 16>;

/** The class ID's bytes in the Linux layout, written out byte by byte from the four words. */
ClassIdBytes linuxClassIdBytes (uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    ClassIdBytes bytes {};
    const uint32_t words[] = { w0, w1, w2, w3 };

    for (size_t w = 0; w < 4; ++w)
        for (size_t b = 0; b < 4; ++b)
            bytes[w * 4 + b] = uint8_t (words[w] >> (24 - 8 * b));

    return bytes;
}

ClassIdBytes bytesOf (const TUID cid)
{
    ClassIdBytes bytes {};
    std::memcpy (bytes.data(), cid, bytes.size());
    return bytes;
}

std::array<uint32_t, 4> wordsOf (const ClassIdBytes& bytes)
{
    std::array<uint32_t, 4> words {};

    for (size_t w = 0; w < 4; ++w)
        words[w] = (uint32_t (bytes[w * 4]) << 24) | (uint32_t (bytes[w * 4 + 1]) << 16)
                 | (uint32_t (bytes[w * 4 + 2]) << 8) | uint32_t (bytes[w * 4 + 3]);

    return words;
}

std::string hexOf (const ClassIdBytes& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;

    for (auto b : bytes)
        text += { digits[b >> 4], digits[b & 15] };

    return text;
}

/** A fixed-size text field up to its terminator; a field without a terminator fails the test. */
template <typename Char, size_t capacity>
std::basic_string<Char> textOf (const Char (&field)[capacity])
{
    size_t length = 0;

    while (length < capacity && field[length] != 0)
        ++length;

    EXPECT_LT (length, capacity) << "text field without a terminator";
    return std::basic_string<Char> (field, length);
}

std::u16string utf16 (const std::string& ascii) { return std::u16string (ascii.begin(), ascii.end()); }

std::string environment (const char* name)
{
    const auto* value = std::getenv (name);
    return value != nullptr ? value : "";
}

/** The built module, loaded once for the whole run and never unloaded. */
struct LoadedModule
{
    using GetFactory = IPluginFactory* (*) ();
    using ModuleEntry = bool (*) (void*);
    using ModuleExit = bool (*) ();

    static LoadedModule& get()
    {
        static LoadedModule module;
        return module;
    }

    void* handle = nullptr;
    GetFactory getFactory = nullptr;
    ModuleEntry moduleEntry = nullptr;
    ModuleExit moduleExit = nullptr;
    std::string error;

private:
    LoadedModule()
    {
        handle = dlopen (environment ("TARNWICK_VST3_MODULE").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);

        if (handle == nullptr)
        {
            error = dlerror();
            return;
        }

        getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
        moduleEntry = reinterpret_cast<ModuleEntry> (dlsym (handle, "ModuleEntry"));
        moduleExit = reinterpret_cast<ModuleExit> (dlsym (handle, "ModuleExit"));
    }
};

/** Enters the module as a host does before it asks for the factory, and leaves it afterwards,
    releasing the factory in between. Leaving must report success. */
class FactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& module = LoadedModule::get();
        ASSERT_NE (module.handle, nullptr) << module.error;
        ASSERT_NE (module.getFactory, nullptr);
        ASSERT_NE (module.moduleEntry, nullptr);
        ASSERT_NE (module.moduleExit, nullptr);
        ASSERT_TRUE (module.moduleEntry (module.handle));
        entered = true;

        factory = module.getFactory();
        ASSERT_NE (factory, nullptr);
    }

    void TearDown() override
    {
        if (factory != nullptr)
            factory->release();

        if (entered)
        {
            EXPECT_TRUE (LoadedModule::get().moduleExit());
        }
    }

    template <typename Interface>
    Interface* query (const TUID iid)
    {
        void* object = nullptr;
        EXPECT_EQ (factory->queryInterface (iid, &object), kResultOk);
        return static_cast<Interface*> (object);
    }

    IPluginFactory* factory = nullptr;
    bool entered = false;
};

/** A memory stream that collects what the plug-in writes. */
class CollectingStream final : public IBStream
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (std::memcmp (iid, IBStream_iid, sizeof (TUID)) == 0 || std::memcmp (iid, FUnknown_iid, sizeof (TUID)) == 0)
        {
            *object = this;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read (void*, int32, int32* numBytesRead) override
    {
        if (numBytesRead != nullptr)
            *numBytesRead = 0;

        return kResultFalse;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        text.append (static_cast<const char*> (buffer), size_t (numBytes));

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return kResultOk;
    }

    tresult PLUGIN_API seek (int64, int32, int64*) override { return kNotImplemented; }

    tresult PLUGIN_API tell (int64* position) override
    {
        *position = int64 (text.size());
        return kResultOk;
    }

    std::string text;
};
} // namespace

TEST (ModuleExports, EntryAndExitReturnSuccess)
{
    auto& module = LoadedModule::get();
    ASSERT_NE (module.handle, nullptr) << module.error;

    // The Linux module entry and exit stand in for the Windows module's InitDll and ExitDll.
    EXPECT_NE (module.getFactory, nullptr);
    ASSERT_NE (module.moduleEntry, nullptr);
    ASSERT_NE (module.moduleExit, nullptr);

    // Nested entries are counted: each one must succeed, and so must each exit.
    EXPECT_TRUE (module.moduleEntry (module.handle));
    EXPECT_TRUE (module.moduleEntry (module.handle));
    EXPECT_TRUE (module.moduleExit());
    EXPECT_TRUE (module.moduleExit());
}

TEST_F (FactoryTest, FactoryInfoNamesTheVendorAndOffersUnicode)
{
    static_assert (sizeof (PFactoryInfo::vendor) == 64 && sizeof (PFactoryInfo::url) == 256
                   && sizeof (PFactoryInfo::email) == 128);

    PFactoryInfo info {};
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);

    EXPECT_EQ (textOf (info.vendor), vendorName);
    EXPECT_EQ (textOf (info.url), TARNWICK_VENDOR_URL);
    EXPECT_EQ (textOf (info.email), "");
    EXPECT_EQ (info.flags, 16);
    EXPECT_EQ (info.flags, int32 (PFactoryInfo::kUnicode));
}

TEST_F (FactoryTest, ListsThreeClassesInAllThreeForms)
{
    ASSERT_EQ (factory->countClasses(), 3);

    auto* factory2 = query<IPluginFactory2> (IPluginFactory2_iid);
    auto* factory3 = query<IPluginFactory3> (IPluginFactory3_iid);
    ASSERT_NE (factory2, nullptr);
    ASSERT_NE (factory3, nullptr);

    for (int32 index = 0; index < 3; ++index)
    {
        const auto& expected = expectedClasses[index];
        SCOPED_TRACE (expected.category);

        const auto cid = linuxClassIdBytes (expected.word0, expected.word1, manufacturerCode, pluginCode);

        PClassInfo info {};
        ASSERT_EQ (factory->getClassInfo (index, &info), kResultOk);
        EXPECT_EQ (bytesOf (info.cid), cid);
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_EQ (textOf (info.category), expected.category);
        EXPECT_EQ (textOf (info.name), className);

        PClassInfo2 info2 {};
        ASSERT_EQ (factory2->getClassInfo2 (index, &info2), kResultOk);
        EXPECT_EQ (bytesOf (info2.cid), cid);
        EXPECT_EQ (info2.cardinality, 0x7FFFFFFF);
        EXPECT_EQ (textOf (info2.category), expected.category);
        EXPECT_EQ (textOf (info2.name), className);
        EXPECT_EQ (info2.classFlags, 0u);
        EXPECT_EQ (textOf (info2.subCategories), expected.subCategories);
        EXPECT_EQ (textOf (info2.vendor), vendorName);
        EXPECT_EQ (textOf (info2.version), classVersion);
        EXPECT_EQ (textOf (info2.sdkVersion), sdkVersion);

        PClassInfoW infoW {};
        ASSERT_EQ (factory3->getClassInfoUnicode (index, &infoW), kResultOk);
        EXPECT_EQ (bytesOf (infoW.cid), cid);
        EXPECT_EQ (infoW.cardinality, 0x7FFFFFFF);
        EXPECT_EQ (textOf (infoW.category), expected.category);
        EXPECT_EQ (textOf (infoW.name), utf16 (className));
        EXPECT_EQ (infoW.classFlags, 0u);
        EXPECT_EQ (textOf (infoW.subCategories), expected.subCategories);
        EXPECT_EQ (textOf (infoW.vendor), utf16 (vendorName));
        EXPECT_EQ (textOf (infoW.version), utf16 (classVersion));
        EXPECT_EQ (textOf (infoW.sdkVersion), utf16 (sdkVersion));
    }

    factory2->release();
    factory3->release();
}

TEST_F (FactoryTest, ClassIdsAreTheClassWordsThenTheTwoCodes)
{
    for (int32 index = 0; index < 3; ++index)
    {
        const auto& expected = expectedClasses[index];
        SCOPED_TRACE (expected.category);

        PClassInfo info {};
        ASSERT_EQ (factory->getClassInfo (index, &info), kResultOk);
        const auto bytes = bytesOf (info.cid);

        const std::array<uint32_t, 4> words { expected.word0, expected.word1, 0x42767861u, 0x57757078u };
        EXPECT_EQ (wordsOf (bytes), words);

        // The two codes stand as their eight characters, in order.
        EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes.data()) + 8, 8), "BvxaWupx");
        EXPECT_EQ (bytes[0], 0xAB);
        EXPECT_EQ (bytes[3], 0x01);
    }
}

TEST_F (FactoryTest, CompatibilityClassAnswersAnEmptyList)
{
    PClassInfo info {};
    ASSERT_EQ (factory->getClassInfo (2, &info), kResultOk);
    ASSERT_EQ (textOf (info.category), "Plugin Compatibility Class");

    void* object = nullptr;
    ASSERT_EQ (factory->createInstance (info.cid, IPluginCompatibility_iid, &object), kResultOk);
    ASSERT_NE (object, nullptr);
    auto* compatibility = static_cast<IPluginCompatibility*> (object);

    CollectingStream stream;
    EXPECT_EQ (compatibility->getCompatibilityJSON (&stream), kResultOk);
    compatibility->release();

    std::ostringstream errors;
    const auto list = ModuleInfoLib::parseCompatibilityJson (stream.text, &errors);
    ASSERT_TRUE (list.has_value()) << stream.text << "\n" << errors.str();
    EXPECT_TRUE (list->empty()) << stream.text;
}

TEST_F (FactoryTest, ModuleInfoFileAgreesWithTheFactory)
{
    const auto bundle = environment ("TARNWICK_VST3_BUNDLE");
    std::ifstream file (bundle + "/Contents/Resources/moduleinfo.json");
    ASSERT_TRUE (file.good()) << "no moduleinfo.json in " << bundle;
    const std::string json { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };

    std::ostringstream errors;
    const auto moduleInfo = ModuleInfoLib::parseJson (json, &errors);
    ASSERT_TRUE (moduleInfo.has_value()) << errors.str();

    // The module's name is the bundle's file name without its extension.
    const auto bundleName = bundle.substr (bundle.find_last_of ('/') + 1);
    EXPECT_EQ (moduleInfo->name + ".vst3", bundleName);
    EXPECT_EQ (moduleInfo->version, classVersion);

    PFactoryInfo factoryInfo {};
    ASSERT_EQ (factory->getFactoryInfo (&factoryInfo), kResultOk);
    EXPECT_EQ (moduleInfo->factoryInfo.vendor, textOf (factoryInfo.vendor));
    EXPECT_EQ (moduleInfo->factoryInfo.url, textOf (factoryInfo.url));
    EXPECT_EQ (moduleInfo->factoryInfo.email, textOf (factoryInfo.email));
    EXPECT_EQ (moduleInfo->factoryInfo.flags, factoryInfo.flags);

    auto* factory2 = query<IPluginFactory2> (IPluginFactory2_iid);
    ASSERT_NE (factory2, nullptr);
    ASSERT_EQ (moduleInfo->classes.size(), size_t (factory->countClasses()));

    for (size_t index = 0; index < moduleInfo->classes.size(); ++index)
    {
        const auto& fromFile = moduleInfo->classes[index];
        SCOPED_TRACE (fromFile.category);

        PClassInfo2 info {};
        ASSERT_EQ (factory2->getClassInfo2 (int32 (index), &info), kResultOk);

        std::string subCategories;

        for (const auto& sub : fromFile.subCategories)
            subCategories += (subCategories.empty() ? "" : "|") + sub;

        EXPECT_EQ (fromFile.cid, hexOf (bytesOf (info.cid)));
        EXPECT_EQ (fromFile.category, textOf (info.category));
        EXPECT_EQ (fromFile.name, textOf (info.name));
        EXPECT_EQ (fromFile.vendor, textOf (info.vendor));
        EXPECT_EQ (fromFile.version, textOf (info.version));
        EXPECT_EQ (fromFile.sdkVersion, textOf (info.sdkVersion));
        EXPECT_EQ (subCategories, textOf (info.subCategories));
        EXPECT_EQ (fromFile.cardinality, info.cardinality);
        EXPECT_EQ (fromFile.flags, info.classFlags);
    }

    factory2->release();

    // The file names no older classes, like the compatibility class.
    EXPECT_TRUE (moduleInfo->compatibility.empty());
}
