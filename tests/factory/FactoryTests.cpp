// Loads the built module with dlopen, as a host's plug-in scanner does, and reads what it tells a
// host before any component exists: its exports, the factory information, the class list in its
// three forms (8-bit, extended, UTF-16), the compatibility class, and the bundle's moduleinfo.json.

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/iplugincompatibility.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/vsttypes.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/moduleinfo/moduleinfoparser.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

using namespace Steinberg;

namespace
{
constexpr const char* className = "Brevoxa Tarnwick";
constexpr const char* vendorName = "Brevoxa";
constexpr const char* classVersion = "1.0.0";

/** The manufacturer code "Bvxa" and the plug-in code "Wupx", which end every class ID. */
constexpr const char* codes = "BvxaWupx";

/** The factory's classes in order. A class ID is written in the SDK's own string form (FUID's
    toString, as moduleinfo.json writes it): the class's two words, then the manufacturer code and
    the plug-in code as four characters each, 42767861 being "Bvxa" and 57757078 "Wupx". The form
    is the same on every platform, whatever the byte layout of the 16 bytes. */
struct ExpectedClass
{
    const char* category;
    const char* subCategories;
    const char* classId;
    bool flagsAreTheProducts; // the compatibility class's flags are the framework's own
};

const ExpectedClass expectedClasses[] = {
    { "Audio Module Class", "Fx", "ABCDEF01" "9182FAEB" "42767861" "57757078", true },
    { "Component Controller Class", "Fx", "ABCDEF01" "1234ABCD" "42767861" "57757078", true },
    { "Plugin Compatibility Class", "", "ABCDEF01" "C0DEF00D" "42767861" "57757078", false },
};

/** A class ID in the SDK's string form. */
std::string classIdText (const TUID cid)
{
    char8 text[40] {};
    FUID::fromTUID (cid).toString (text);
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
    EXPECT_NE (info.flags & PFactoryInfo::kUnicode, 0) << "the class list is also offered as UTF-16 text";
}

TEST_F (FactoryTest, ListsThreeClassesInAllThreeForms)
{
    ASSERT_EQ (factory->countClasses(), int32 (std::size (expectedClasses)));

    auto* factory2 = query<IPluginFactory2> (IPluginFactory2_iid);
    auto* factory3 = query<IPluginFactory3> (IPluginFactory3_iid);
    ASSERT_NE (factory2, nullptr);
    ASSERT_NE (factory3, nullptr);

    for (int32 index = 0; index < int32 (std::size (expectedClasses)); ++index)
    {
        const auto& expected = expectedClasses[index];
        SCOPED_TRACE (expected.category);

        PClassInfo info {};
        ASSERT_EQ (factory->getClassInfo (index, &info), kResultOk);
        EXPECT_EQ (classIdText (info.cid), expected.classId);
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ (textOf (info.category), expected.category);
        EXPECT_EQ (textOf (info.name), className);

        PClassInfo2 info2 {};
        ASSERT_EQ (factory2->getClassInfo2 (index, &info2), kResultOk);
        EXPECT_EQ (classIdText (info2.cid), expected.classId);
        EXPECT_EQ (info2.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ (textOf (info2.category), expected.category);
        EXPECT_EQ (textOf (info2.name), className);
        EXPECT_EQ (textOf (info2.subCategories), expected.subCategories);
        EXPECT_EQ (textOf (info2.vendor), vendorName);
        EXPECT_EQ (textOf (info2.version), classVersion);
        EXPECT_EQ (textOf (info2.sdkVersion), kVstVersionString) << "the SDK the module was built with";

        PClassInfoW infoW {};
        ASSERT_EQ (factory3->getClassInfoUnicode (index, &infoW), kResultOk);
        EXPECT_EQ (classIdText (infoW.cid), expected.classId);
        EXPECT_EQ (infoW.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ (textOf (infoW.category), expected.category);
        EXPECT_EQ (textOf (infoW.name), utf16 (className));
        EXPECT_EQ (textOf (infoW.subCategories), expected.subCategories);
        EXPECT_EQ (textOf (infoW.vendor), utf16 (vendorName));
        EXPECT_EQ (textOf (infoW.version), utf16 (classVersion));
        EXPECT_EQ (textOf (infoW.sdkVersion), utf16 (kVstVersionString));

        // The product asks for no class flags (no simple mode, not distributable).
        if (expected.flagsAreTheProducts)
        {
            EXPECT_EQ (info2.classFlags, 0u);
            EXPECT_EQ (infoW.classFlags, 0u);
        }

        // The manufacturer and plug-in codes stand as their eight characters, in order.
        EXPECT_EQ (std::string (reinterpret_cast<const char*> (info.cid) + 8, 8), codes);
    }

    factory2->release();
    factory3->release();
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

    auto stream = owned (new MemoryStream());
    EXPECT_EQ (compatibility->getCompatibilityJSON (stream), kResultOk);
    compatibility->release();

    const std::string json (stream->getData(), size_t (stream->getSize()));
    std::ostringstream errors;
    const auto list = ModuleInfoLib::parseCompatibilityJson (json, &errors);
    ASSERT_TRUE (list.has_value()) << json << "\n" << errors.str();
    EXPECT_TRUE (list->empty()) << json;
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

        EXPECT_EQ (fromFile.cid, expectedClasses[index].classId);
        EXPECT_EQ (fromFile.cid, classIdText (info.cid));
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
