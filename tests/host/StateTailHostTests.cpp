#include "TestHost.h"
#include "../common/StateTailCases.h"

#include <gtest/gtest.h>

using tarnwick::testing::HostedPlugin;
namespace tail = tarnwick::testing::tail;

namespace
{
/** Hands the bytes to the component's IComponent::setState unchanged: the framework's hosting
    decodes the "IComponent" entry of its host state into a memory stream of exactly these bytes. */
void loadComponentState (HostedPlugin& plugin, const juce::MemoryBlock& component)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (state, hostState);
    plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
}

/** The component's own bytes in a host state that the plug-in saved. */
juce::MemoryBlock savedComponentState (HostedPlugin& plugin)
{
    juce::MemoryBlock hostState, component;
    plugin->getStateInformation (hostState);

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());

    return component;
}

bool isBypassed (HostedPlugin& plugin)
{
    return plugin.parameter ("Bypass")->getValue() >= 0.5f;
}

void expectProductValues (HostedPlugin& plugin, bool inCase)
{
    for (const auto& v : tail::productValues)
        EXPECT_NEAR (plugin.parameter (v.name)->getValue(), inCase ? v.inCase : v.before, 1.0e-6f) << v.name;
}
} // namespace

TEST (HostStateTail, CraftedTailsLoadWithoutReachingBeyondTheState)
{
    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded());
    ASSERT_NE (plugin.parameter ("Bypass"), nullptr);

    for (const auto& c : tail::makeTailCases())
    {
        SCOPED_TRACE (c.label);

        loadComponentState (plugin, tail::initialState (c.bypassBefore));
        ASSERT_EQ (isBypassed (plugin), c.bypassBefore);
        expectProductValues (plugin, false);

        loadComponentState (plugin, c.state);
        expectProductValues (plugin, c.productArrives);
        EXPECT_EQ (isBypassed (plugin), c.bypassAfter);
    }
}

TEST (HostStateTail, TheTablesConsistentTailIsTheOneThePlugInWrites)
{
    // The hand-written private data is the framework's own writing of its private tree ...
    for (const auto bypass : { false, true })
    {
        juce::ValueTree privateData ("JUCEPrivateData");
        privateData.setProperty ("Bypass", bypass, nullptr);
        juce::MemoryOutputStream written;
        privateData.writeToStream (written);
        EXPECT_EQ (written.getMemoryBlock(), tail::consistentPrivateData (bypass)) << "bypass " << bypass;
    }

    // ... and so are the vars that the table writes as property values ...
    const std::pair<juce::var, tail::VarWriter> vars[] = {
        { juce::var (256), [] (auto& out) { tail::writeIntVar (out, 256); } },
        { juce::var (0.5), [] (auto& out) { tail::writeDoubleVar (out, 0.5); } },
        { juce::var ((juce::int64) 1 << 32), [] (auto& out) { tail::writeInt64Var (out, (juce::int64) 1 << 32); } },
        { juce::var ("true"), [] (auto& out) { tail::writeStringVar (out, "true"); } },
        { juce::var (juce::Array<juce::var> { juce::var(), juce::var(), juce::var() }), [] (auto& out) { tail::writeVoidArrayVar (out, 3); } },
        { juce::var (juce::Array<juce::var> { juce::var (juce::Array<juce::var> { true }) }), [] (auto& out)
          {
              tail::writeArrayVar (out, { [] (auto& o) { tail::writeArrayVar (o, { [] (auto& i) { tail::writeBoolVar (i, true); } }); } });
          } },
    };

    for (const auto& [value, writer] : vars)
    {
        juce::MemoryOutputStream written;
        value.writeToStream (written);
        EXPECT_EQ (written.getMemoryBlock(), tail::bytesOf (writer)) << value.toString();
    }

    // ... and a state the plug-in saves ends in exactly the table's tail.
    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded());
    plugin.setParameter ("Bypass", 1.0f);

    const auto saved = savedComponentState (plugin);
    const auto expectedTail = tail::componentState ({}, tail::consistentPrivateData (true));
    ASSERT_GT (saved.getSize(), expectedTail.getSize());
    EXPECT_EQ (juce::MemoryBlock (saved.begin() + saved.getSize() - expectedTail.getSize(), expectedTail.getSize()), expectedTail);

    // A consistent state written by the table restores the values and the bypass exactly.
    HostedPlugin other;
    ASSERT_TRUE (other.isLoaded());
    loadComponentState (other, tail::componentState (tail::productBlock (true), tail::consistentPrivateData (true)));
    expectProductValues (other, true);
    EXPECT_TRUE (isBypassed (other));
}
