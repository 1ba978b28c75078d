// The plug-in's identity as a host sees it through the VST3 boundary: the scanned description, the
// host IDs of the parameters, the unit and program list, the buses, latency and tail.

#include "TestHost.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <gtest/gtest.h>

using tarnwick::testing::HostedPlugin;
using namespace Steinberg;

namespace
{
/** The host ID of a parameter: a 31-multiplier hash of its ID text in 32-bit arithmetic, with the
    top bit cleared. It depends on the text only, never on the parameter's index or name, so every
    build of the plug-in gives the same IDs. */
constexpr uint32_t hostIdFor (const char* idText)
{
    uint32_t hash = 0;

    for (; *idText != 0; ++idText)
        hash = hash * 31u + uint32_t (uint8_t (*idText));

    return hash & 0x7FFFFFFFu;
}

struct ExpectedParameter
{
    const char* idText;
    const char* name;
    uint32_t hostId;
    bool continuous; // no step count towards the host; otherwise two steps (a switch)
};

// The host IDs that projects store: fixed constants, which the hash of each ID text must give.
constexpr ExpectedParameter expectedParameters[] = {
    { "noise", "Noise & Clicks", 0x0642271A, false },
    { "speedh", "Half Speed", 0x4A970901, false },
    { "speedq", "Quarter Speed", 0x4A97090A, false },
    { "speedblend", "Blend", 0x25D6B46A, false },
    { "bloksize", "Block Size", 0x58D7CCA7, true },
    { "xfade", "Fade Offset", 0x06CADAF4, true },
};

static_assert (hostIdFor ("noise") == 0x0642271A && hostIdFor ("speedh") == 0x4A970901
               && hostIdFor ("speedq") == 0x4A97090A && hostIdFor ("speedblend") == 0x25D6B46A
               && hostIdFor ("bloksize") == 0x58D7CCA7 && hostIdFor ("xfade") == 0x06CADAF4);

// The framework's bypass parameter keeps the host ID of its four characters "byps".
constexpr uint32_t bypassHostId = 0x62797073;
static_assert (bypassHostId == ((uint32_t ('b') << 24) | (uint32_t ('y') << 16) | (uint32_t ('p') << 8) | uint32_t ('s')));

juce::String textOf (const Vst::String128 text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

/** The plug-in's VST3 component interfaces, reached through the host's extensions. */
struct ComponentAccess final : juce::ExtensionsVisitor
{
    void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }

    template <typename Interface>
    Interface* query (const TUID iid) const
    {
        void* object = nullptr;

        if (component == nullptr || component->queryInterface (iid, &object) != kResultOk)
            return nullptr;

        return static_cast<Interface*> (object);
    }

    Vst::IComponent* component = nullptr;
};

ComponentAccess componentOf (HostedPlugin& plugin)
{
    ComponentAccess access;
    plugin->getExtensions (access);
    return access;
}
} // namespace

TEST (HostIdentity, ScanListsOneEffectUnderTheProductsNames)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, tarnwick::testing::builtBundle().getFullPathName());

    ASSERT_EQ (types.size(), 1);
    const auto& description = *types[0];
    EXPECT_EQ (description.name, "Brevoxa Tarnwick");
    EXPECT_EQ (description.manufacturerName, "Brevoxa");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.pluginFormatName, "VST3");
}

TEST (HostIdentity, SevenParametersWithTheirHostIds)
{
    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded());

    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), 7);

    for (int i = 0; i < 6; ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.idText);

        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
        ASSERT_NE (hosted, nullptr);

        // The hosted parameter's ID is the VST3 parameter ID as decimal text.
        EXPECT_EQ (hosted->getParameterID(), juce::String (expected.hostId));
        EXPECT_EQ (hosted->getName (1024), expected.name);
        EXPECT_TRUE (hosted->isAutomatable());

        // The hosted parameter's step count is the VST3 step count plus one, or the framework's
        // continuous count for a step count of 0.
        EXPECT_EQ (hosted->isDiscrete(), ! expected.continuous);
        EXPECT_EQ (hosted->getNumSteps(), expected.continuous ? juce::AudioProcessor::getDefaultNumParameterSteps() : 2);
    }

    auto* bypass = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[6]);
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getParameterID(), juce::String (bypassHostId));
    EXPECT_EQ (bypass->getName (1024), "Bypass");
    EXPECT_EQ (plugin->getBypassParameter(), bypass);
    EXPECT_EQ (bypass->getDefaultValue(), 0.0f);
}

TEST (HostIdentity, OneRootUnitWithOneUnnamedFactoryPreset)
{
    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded());

    auto* unitInfo = componentOf (plugin).query<Vst::IUnitInfo> (Vst::IUnitInfo_iid);
    ASSERT_NE (unitInfo, nullptr);

    ASSERT_EQ (unitInfo->getUnitCount(), 1);
    Vst::UnitInfo unit {};
    ASSERT_EQ (unitInfo->getUnitInfo (0, unit), kResultOk);
    EXPECT_EQ (unit.id, Vst::kRootUnitId);
    EXPECT_EQ (unit.parentUnitId, Vst::kNoParentUnitId);
    EXPECT_EQ (textOf (unit.name), "Root Unit");

    ASSERT_EQ (unitInfo->getProgramListCount(), 1);
    Vst::ProgramListInfo list {};
    ASSERT_EQ (unitInfo->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (textOf (list.name), "Factory Presets");
    EXPECT_EQ (list.programCount, 1);
    EXPECT_EQ (unit.programListId, list.id);

    Vst::String128 programName {};
    programName[0] = u'x';
    EXPECT_EQ (unitInfo->getProgramName (list.id, 0, programName), kResultOk);
    EXPECT_EQ (textOf (programName), "");

    unitInfo->release();

    // No parameter is flagged as a program change: the host builds its program list from such a
    // parameter only, so it finds none, and none of the seven parameters is a program parameter.
    EXPECT_EQ (plugin->getNumPrograms(), 0);
    EXPECT_EQ (plugin.parameter ("Program"), nullptr);
}

TEST (HostIdentity, StereoMainBusesAndNoEventBuses)
{
    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded());

    auto* component = componentOf (plugin).component;
    ASSERT_NE (component, nullptr);

    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kInput), 0);
    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kOutput), 0);

    struct ExpectedBus
    {
        Vst::BusDirection direction;
        const char* name;
    };

    for (const auto& expected : { ExpectedBus { Vst::kInput, "Input" }, ExpectedBus { Vst::kOutput, "Output" } })
    {
        SCOPED_TRACE (expected.name);
        ASSERT_EQ (component->getBusCount (Vst::kAudio, expected.direction), 1);

        Vst::BusInfo bus {};
        ASSERT_EQ (component->getBusInfo (Vst::kAudio, expected.direction, 0, bus), kResultOk);
        EXPECT_EQ (textOf (bus.name), expected.name);
        EXPECT_EQ (bus.mediaType, Vst::kAudio);
        EXPECT_EQ (bus.direction, expected.direction);
        EXPECT_EQ (bus.busType, Vst::kMain);
        EXPECT_EQ (bus.channelCount, 2);
        EXPECT_NE (bus.flags & Vst::BusInfo::kDefaultActive, 0u);
    }

    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);
}

TEST (HostIdentity, ComponentAnswersTheFrameworksPrivateInterfaceId)
{
    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded());

    auto* component = componentOf (plugin).component;
    ASSERT_NE (component, nullptr);

    // The framework's component and controller find each other under an ID of the class-ID form:
    // the framework's two words, then the manufacturer code "Bvxa" and the plug-in code "Wupx".
    const TUID privateId = INLINE_UID (0x0101ABAB, 0xABCDEF01, 0x42767861, 0x57757078);
    const TUID otherProductsId = INLINE_UID (0x0101ABAB, 0xABCDEF01, 0x42767861, 0x57757079);

    void* object = nullptr;
    ASSERT_EQ (component->queryInterface (privateId, &object), kResultOk);
    ASSERT_NE (object, nullptr);
    static_cast<FUnknown*> (object)->release();

    object = nullptr;
    EXPECT_NE (component->queryInterface (otherProductsId, &object), kResultOk);
    EXPECT_EQ (object, nullptr);
}

TEST (HostIdentity, ReportsNoLatencyAndNoTail)
{
    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded());

    auto* processor = componentOf (plugin).query<Vst::IAudioProcessor> (Vst::IAudioProcessor_iid);
    ASSERT_NE (processor, nullptr);
    EXPECT_EQ (processor->getLatencySamples(), 0u);
    EXPECT_EQ (processor->getTailSamples(), Vst::kNoTail);
    processor->release();

    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
}
