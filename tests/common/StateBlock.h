#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace tarnwick::testing
{

/** The first four bytes of the framework's binary XML state block: "VC2!" read as a little-endian
    32-bit integer. */
constexpr int stateBlockMagic = 0x21324356;

/** A block with any header: the magic number and the length field as given, then the text, and
    the terminating zero byte only when asked for. For blocks that the framework never writes. */
inline juce::MemoryBlock makeStateBlock (juce::int32 magic, juce::int32 length, const std::string& text, bool terminated)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (magic);
    out.writeInt (length);
    out.write (text.data(), text.size());

    if (terminated)
        out.writeByte (0);

    out.flush();
    return block;
}

/** A binary XML state block ("VC2!", the text's length, the text, a zero byte) around any text. */
inline juce::MemoryBlock makeStateBlock (const std::string& text)
{
    return makeStateBlock (stateBlockMagic, (juce::int32) text.size(), text, true);
}

} // namespace tarnwick::testing
