#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace tarnwick::testing
{

/** The first four bytes of the framework's binary XML state block: "VC2!" read as a little-endian
    32-bit integer. */
constexpr int stateBlockMagic = 0x21324356;

/** A binary XML state block ("VC2!", the text's length, the text, a zero byte) around any text. */
inline juce::MemoryBlock makeStateBlock (const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (stateBlockMagic);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    return block;
}

} // namespace tarnwick::testing
