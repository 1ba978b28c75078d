// The crafted-tail table of tests/common/StateTailCases.h, run against the framework's VST3 client
// compiled into this program with AddressSanitizer: every case goes through IComponent::setState,
// and the values are read back from the state that IComponent::getState then writes.
//
//   tarnwick_state_tail_table [GoogleTest options]
//   tarnwick_state_tail_table --write-seeds <folder>   writes the cases up to 64 KB as fuzzing seeds
#include "ClientComponent.h"
#include "tests/common/StateTailCases.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <map>

using tarnwick::testing::ClientComponent;
namespace tail = tarnwick::testing::tail;

namespace
{
/** What a state that the client wrote says: the product's attributes and the bypass. */
struct SavedValues
{
    std::map<juce::String, double> attributes;
    bool bypass = false;
};

SavedValues readSavedState (const juce::MemoryBlock& state)
{
    SavedValues values;
    const auto* bytes = static_cast<const char*> (state.getData());
    const auto size = state.getSize();

    // The product's block: "VC2!", the text's length, the text.
    if (size > 8 && juce::ByteOrder::littleEndianInt (bytes) == (juce::uint32) tarnwick::testing::stateBlockMagic)
    {
        const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
        const auto text = juce::String::fromUTF8 (bytes + 8, juce::jmin (length, (int) size - 8));

        if (auto xml = juce::parseXML (text))
            for (int i = 0; i < xml->getNumAttributes(); ++i)
                values.attributes[xml->getAttributeName (i)] = xml->getAttributeValue (i).getDoubleValue();
    }

    // The client's own tail, which it writes consistently.
    EXPECT_GE (size, (size_t) 31);

    if (size >= 31 && std::memcmp (bytes + size - 15, "JUCEPrivateData", 15) == 0)
    {
        const auto privateSize = (size_t) juce::ByteOrder::littleEndianInt64 (bytes + size - 23);
        EXPECT_LE (privateSize, size - 31);

        if (privateSize <= size - 31)
        {
            const auto privateData = juce::ValueTree::readFromData (bytes + size - 23 - privateSize, privateSize);
            values.bypass = (bool) privateData.getProperty ("Bypass", false);
        }
    }

    return values;
}

void expectState (ClientComponent& component, bool productInCase, bool bypass)
{
    const auto saved = readSavedState (component.getState());

    for (const auto& v : tail::productValues)
    {
        const auto found = saved.attributes.find (v.id);
        ASSERT_NE (found, saved.attributes.end()) << v.id;
        EXPECT_NEAR (found->second, productInCase ? v.inCase : v.before, 1.0e-6) << v.id;
    }

    EXPECT_EQ (saved.bypass, bypass);
}

int writeSeeds (const juce::File& folder)
{
    if (! folder.createDirectory())
        return 1;

    for (const auto& c : tail::makeTailCases())
        if (c.state.getSize() <= 65536)
            if (! folder.getChildFile (juce::File::createLegalFileName (c.label)).replaceWithData (c.state.getData(), c.state.getSize()))
                return 1;

    const auto initial = tail::initialState();
    return folder.getChildFile ("initial state").replaceWithData (initial.getData(), initial.getSize()) ? 0 : 1;
}
} // namespace

TEST (ClientStateTail, CraftedTailsLoadWithoutReachingBeyondTheState)
{
    ClientComponent component;
    ASSERT_TRUE (component.isCreated());

    for (const auto& c : tail::makeTailCases())
    {
        SCOPED_TRACE (c.label);

        const auto initial = tail::initialState (c.bypassBefore);
        ASSERT_TRUE (component.setState (initial.getData(), initial.getSize()));
        expectState (component, false, c.bypassBefore);

        component.setState (c.state.getData(), c.state.getSize());
        expectState (component, c.productArrives, c.bypassAfter);
    }
}

int main (int argc, char** argv)
{
    if (argc == 3 && juce::String (argv[1]) == "--write-seeds")
        return writeSeeds (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
