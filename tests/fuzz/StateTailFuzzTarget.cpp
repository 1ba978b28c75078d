// libFuzzer target: whole component states (the product's block and the framework's private tail)
// handed to IComponent::setState of the framework's VST3 client, compiled into this program with
// AddressSanitizer. Loading must not crash or read outside the state, and whatever was loaded, the
// state the client writes next must carry a tail that fits and load again to the same values.
#include "ClientComponent.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using tarnwick::testing::ClientComponent;

namespace
{
void check (bool condition)
{
    if (! condition)
        std::abort();
}

/** The written state's bytes without the value of "date_modified", which follows the clock. */
std::string withoutDate (const juce::MemoryBlock& state)
{
    std::string bytes (static_cast<const char*> (state.getData()), state.getSize());
    const std::string key = " date_modified=\"";
    const auto start = bytes.find (key);

    if (start != std::string::npos)
        bytes.erase (start + key.size(), bytes.find ('"', start + key.size()) - (start + key.size()));

    return bytes;
}

void checkTailFits (const juce::MemoryBlock& state)
{
    const auto* bytes = static_cast<const char*> (state.getData());
    const auto size = state.getSize();

    check (size >= 31 && std::memcmp (bytes + size - 15, "JUCEPrivateData", 15) == 0);
    check ((uint64_t) juce::ByteOrder::littleEndianInt64 (bytes + size - 23) <= size - 31);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static ClientComponent component;
    check (component.isCreated());

    component.setState (data, size);

    const auto saved = component.getState();
    checkTailFits (saved);

    check (component.setState (saved.getData(), saved.getSize()));
    check (withoutDate (component.getState()) == withoutDate (saved));

    return 0;
}
