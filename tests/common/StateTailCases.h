#pragma once

#include "StateBlock.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

/*  Component states with crafted private tails, written byte by byte.

    The framework's VST3 client appends a tail to the plug-in's own bytes in every state it hands
    to the host: eight zero bytes, its private data (a ValueTree whose root carries "Bypass"), the
    private data's size as a little-endian int64 and the text "JUCEPrivateData". On loading it
    strips the tail, sets its bypass from the private data and hands the bytes before the tail to
    the plug-in. A tail that does not fit in the state must be ignored (the plug-in gets the bytes
    before the tail's size field), and private data that does not fit must leave the bypass as it
    is; only the root's "Bypass" is read, the root's children never are, and "Bypass" is built only
    from a scalar (any other value leaves the bypass as it is).

    Each case starts from initialState() (the "before" values, the bypass on unless the case says
    off) and loads its state; the expectation says whether the product's "inCase" values arrive and
    where the bypass ends.
*/
namespace tarnwick::testing::tail
{

/** The six parameters of the product's state: ID, the name the host shows, the value before each
    case and the value that the case's own product block carries. */
struct ProductValue
{
    const char* id;
    const char* name;
    float before;
    float inCase;
};

inline const ProductValue productValues[] = {
    { "noise", "Noise & Clicks", 0.0f, 1.0f },
    { "speedh", "Half Speed", 1.0f, 0.0f },
    { "speedq", "Quarter Speed", 0.0f, 1.0f },
    { "speedblend", "Blend", 0.0f, 1.0f },
    { "bloksize", "Block Size", 0.75f, 0.25f },
    { "xfade", "Fade Offset", 0.31f, 0.5f },
};

/** The product's own block ("VC2!" binary XML) with the "before" or the "inCase" values. */
inline juce::MemoryBlock productBlock (bool inCase)
{
    std::string text = "<settings";

    for (const auto& v : productValues)
        text += std::string (" ") + v.id + "=\"" + juce::String (inCase ? v.inCase : v.before).toStdString() + "\"";

    return makeStateBlock (text + "/>");
}

//==============================================================================
/** Writes the framework's compressed int: a byte with the number of value bytes (top bit: the
    sign), then the magnitude's bytes, least significant first. Any 32-bit magnitude is allowed, so
    that a count can lie. */
inline void writeCompressed (juce::MemoryOutputStream& out, uint32_t magnitude, bool negative = false)
{
    uint8_t bytes[4];
    int num = 0;

    for (auto m = magnitude; m > 0; m >>= 8)
        bytes[num++] = (uint8_t) (m & 0xff);

    out.writeByte ((char) (num | (negative ? 0x80 : 0)));
    out.write (bytes, (size_t) num);
}

inline void writeText (juce::MemoryOutputStream& out, const char* text)
{
    out.write (text, std::strlen (text) + 1);
}

/** Vars as var::writeToStream writes them: the number of bytes that follow, the type marker and
    the value, little-endian. A bool has no value bytes (the marker 2 for true, 3 for false). */
inline void writeBoolVar (juce::MemoryOutputStream& out, bool value)
{
    writeCompressed (out, 1);
    out.writeByte (value ? 2 : 3);
}

inline void writeIntVar (juce::MemoryOutputStream& out, int value)
{
    writeCompressed (out, 5);
    out.writeByte (1);
    out.writeInt (value);
}

inline void writeDoubleVar (juce::MemoryOutputStream& out, double value)
{
    writeCompressed (out, 9);
    out.writeByte (4);
    out.writeDouble (value);
}

inline void writeInt64Var (juce::MemoryOutputStream& out, juce::int64 value)
{
    writeCompressed (out, 9);
    out.writeByte (6);
    out.writeInt64 (value);
}

/** A string var: its UTF-8 bytes and a terminating zero. */
inline void writeStringVar (juce::MemoryOutputStream& out, const std::string& text)
{
    writeCompressed (out, (uint32_t) text.size() + 2);
    out.writeByte (5);
    out.write (text.data(), text.size());
    out.writeByte (0);
}

using VarWriter = std::function<void (juce::MemoryOutputStream&)>;

/** An array var: its item count, then the items. */
inline void writeArrayVar (juce::MemoryOutputStream& out, const std::vector<VarWriter>& items)
{
    juce::MemoryOutputStream body;
    writeCompressed (body, (uint32_t) items.size());

    for (const auto& item : items)
        item (body);

    writeCompressed (out, (uint32_t) (1 + body.getDataSize()));
    out.writeByte (7);
    out << body.getMemoryBlock();
}

/** An array var of numItems items that each hold no value (one zero byte apiece): the shape that
    costs the framework's var reader a var per byte. */
inline void writeVoidArrayVar (juce::MemoryOutputStream& out, uint32_t numItems)
{
    juce::MemoryOutputStream count;
    writeCompressed (count, numItems);
    writeCompressed (out, (uint32_t) (1 + count.getDataSize() + numItems));
    out.writeByte (7);
    out << count.getMemoryBlock();

    for (uint32_t i = 0; i < numItems; ++i)
        out.writeByte (0);
}

/** Bytes built by a writer function. */
inline juce::MemoryBlock bytesOf (const std::function<void (juce::MemoryOutputStream&)>& write)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        write (out);
    }
    return block;
}

/** The private data as the framework writes it: a root "JUCEPrivateData" with one property
    "Bypass" and no children. */
inline juce::MemoryBlock consistentPrivateData (bool bypass)
{
    return bytesOf ([&] (auto& out)
    {
        writeText (out, "JUCEPrivateData");
        writeCompressed (out, 1);
        writeText (out, "Bypass");
        writeBoolVar (out, bypass);
        writeCompressed (out, 0);
    });
}

/** A component state: the product's bytes, eight zero bytes, the private data, the size field and
    the identifier. The size field is the private data's size unless sizeField (given the whole
    state's size) says otherwise. */
inline juce::MemoryBlock componentState (const juce::MemoryBlock& product,
                                         const juce::MemoryBlock& privateData,
                                         std::function<uint64_t (uint64_t)> sizeField = {})
{
    const auto stateSize = (uint64_t) (product.getSize() + 8 + privateData.getSize() + 8 + 15);
    const auto size = sizeField ? sizeField (stateSize) : (uint64_t) privateData.getSize();

    return bytesOf ([&] (auto& out)
    {
        out << product;
        out.writeInt64 (0);
        out << privateData;
        out.writeInt64 ((juce::int64) size);
        out.write ("JUCEPrivateData", 15);
    });
}

/** Bytes ending in a size field and the identifier, with `before` bytes of filler in front. */
inline juce::MemoryBlock bareTail (size_t before, uint64_t size)
{
    return bytesOf ([&] (auto& out)
    {
        for (size_t i = 0; i < before; ++i)
            out.writeByte ('x');

        out.writeInt64 ((juce::int64) size);
        out.write ("JUCEPrivateData", 15);
    });
}

/** The state each case starts from: the "before" values, the bypass on unless said otherwise. */
inline juce::MemoryBlock initialState (bool bypass = true)
{
    return componentState (productBlock (false), consistentPrivateData (bypass));
}

//==============================================================================
struct TailCase
{
    std::string label;
    juce::MemoryBlock state;
    bool productArrives;     // the product's "inCase" values are restored (else "before" stays)
    bool bypassAfter;        // the bypass after loading
    bool bypassBefore = true; // the bypass of the state loaded before the case's
};

/** Private data with the given writer between the root's type and its end. */
inline juce::MemoryBlock privateRoot (const std::function<void (juce::MemoryOutputStream&)>& rest)
{
    return bytesOf ([&] (auto& out)
    {
        writeText (out, "JUCEPrivateData");
        rest (out);
    });
}

/** Private data whose root holds the given properties (names and values) and no children. */
inline juce::MemoryBlock privateProperties (const std::vector<std::pair<std::string, VarWriter>>& properties)
{
    return privateRoot ([&] (auto& out)
    {
        writeCompressed (out, (uint32_t) properties.size());

        for (const auto& [name, writeValue] : properties)
        {
            writeText (out, name.c_str());
            writeValue (out);
        }

        writeCompressed (out, 0);
    });
}

inline std::vector<TailCase> makeTailCases()
{
    std::vector<TailCase> cases;
    const auto product = productBlock (true);
    const auto bypassOff = consistentPrivateData (false);

    // Consistent tails load as the framework always loaded them.
    cases.push_back ({ "consistent tail", componentState (product, bypassOff), true, false });
    cases.push_back ({ "consistent tail without private data", componentState (product, {}), true, true });
    cases.push_back ({ "private data whose root has no type", componentState (product, juce::MemoryBlock (1, true)), true, false });

    // Sizes that do not fit: the tail is ignored, the product's bytes still arrive, and the private
    // data (which would switch the bypass off) is not read.
    const std::pair<const char*, std::function<uint64_t (uint64_t)>> sizes[] = {
        { "size 0x7fffffff", [] (uint64_t) { return (uint64_t) 0x7fffffff; } },
        { "size 0x80000000", [] (uint64_t) { return (uint64_t) 0x80000000u; } },
        { "size 0xffffffff", [] (uint64_t) { return (uint64_t) 0xffffffffu; } },
        { "size S + 2^32", [] (uint64_t s) { return s + ((uint64_t) 1 << 32); } },
        { "size 2^64 - 1", [] (uint64_t) { return ~(uint64_t) 0; } },
        { "size 2^63", [] (uint64_t) { return (uint64_t) 1 << 63; } },
        { "size S", [] (uint64_t s) { return s; } },
        { "size S - 22", [] (uint64_t s) { return s - 22; } },
        { "size S - 23", [] (uint64_t s) { return s - 23; } },
        { "size S - 30 (no room for the eight bytes)", [] (uint64_t s) { return s - 30; } },
    };

    for (const auto& [label, size] : sizes)
        cases.push_back ({ label, componentState (product, bypassOff, size), true, true });

    // The largest size that fits: the private data then starts right after the product's magic and
    // length, the root's type is the product's text and it has no properties (the bypass goes
    // off), and nothing is left for the product. This is what the framework always did.
    cases.push_back ({ "size S - 31 (the largest that fits)", componentState (product, bypassOff, [] (uint64_t s) { return s - 31; }), false, false });

    // Tails shorter than their own fields: nothing of the product's arrives.
    for (uint64_t size = 1; size <= 24; ++size)
        cases.push_back ({ "23-byte tail with size " + std::to_string (size), bareTail (0, size), false, true });

    cases.push_back ({ "identifier alone", bytesOf ([] (auto& out) { out.write ("JUCEPrivateData", 15); }), false, true });
    cases.push_back ({ "identifier with a cut-short size field", bytesOf ([] (auto& out) { out.write ("1234567JUCEPrivateData", 22); }), false, true });
    cases.push_back ({ "30-byte tail with size 0", bareTail (7, 0), false, true });

    // The private tree: only the root's type and properties are read, with bounds.
    cases.push_back ({ "100000 nested children", componentState (product, privateRoot ([] (auto& out)
    {
        writeCompressed (out, 1);
        writeText (out, "Bypass");
        writeBoolVar (out, false);

        for (int i = 0; i < 100000; ++i)
        {
            writeCompressed (out, 1); // one child
            writeText (out, "a");
            writeCompressed (out, 0); // no properties
        }

        writeCompressed (out, 0);
    })), true, false });

    cases.push_back ({ "1000000 nested var arrays", componentState (product, privateRoot ([] (auto& out)
    {
        writeCompressed (out, 2);
        writeText (out, "deep");

        for (int i = 0; i < 1000000; ++i)
        {
            writeCompressed (out, 1); // a var ...
            out.writeByte (7);        // ... holding an array ...
            writeCompressed (out, 1); // ... of one var
        }

        writeCompressed (out, 0);     // the innermost var: empty
        writeText (out, "Bypass");
        writeBoolVar (out, false);
        writeCompressed (out, 0);
    })), true, true });

    // Var arrays may nest 32 levels deep in the root's properties, not more.
    for (const auto [levels, accepted] : { std::pair { 32, true }, std::pair { 33, false } })
    {
        cases.push_back ({ "var arrays nested " + std::to_string (levels) + " deep", componentState (product, privateRoot ([levels = levels] (auto& out)
        {
            writeCompressed (out, 2);
            writeText (out, "deep");

            for (int i = 0; i < levels; ++i)
            {
                writeCompressed (out, 1);
                out.writeByte (7);
                writeCompressed (out, 1);
            }

            writeCompressed (out, 0);
            writeText (out, "Bypass");
            writeBoolVar (out, false);
            writeCompressed (out, 0);
        })), true, ! accepted });
    }

    cases.push_back ({ "Bypass set twice: the last value counts", componentState (product, privateRoot ([] (auto& out)
    {
        writeCompressed (out, 2);
        writeText (out, "Bypass");
        writeBoolVar (out, true);
        writeText (out, "Bypass");
        writeBoolVar (out, false);
        writeCompressed (out, 0);
    })), true, false });

    cases.push_back ({ "a property of an unknown type before Bypass", componentState (product, privateRoot ([] (auto& out)
    {
        writeCompressed (out, 2);
        writeText (out, "other");
        writeCompressed (out, 3);
        out.write ("\x2a\x01\x02", 3);
        writeText (out, "Bypass");
        writeBoolVar (out, false);
        writeCompressed (out, 0);
    })), true, false });

    cases.push_back ({ "property count 0x7fffffff", componentState (product, privateRoot ([] (auto& out)
    {
        writeCompressed (out, 0x7fffffff);
        writeText (out, "Bypass");
        writeBoolVar (out, false);
        writeCompressed (out, 0);
    })), true, true });

    cases.push_back ({ "child count 0x7fffffff", componentState (product, privateRoot ([] (auto& out)
    {
        writeCompressed (out, 1);
        writeText (out, "Bypass");
        writeBoolVar (out, false);
        writeCompressed (out, 0x7fffffff);
    })), true, false });

    cases.push_back ({ "array count 0x7fffffff", componentState (product, privateRoot ([] (auto& out)
    {
        writeCompressed (out, 2);
        writeText (out, "list");
        writeCompressed (out, 1);
        out.writeByte (7);
        writeCompressed (out, 0x7fffffff);
        writeText (out, "Bypass");
        writeBoolVar (out, false);
        writeCompressed (out, 0);
    })), true, true });

    cases.push_back ({ "string length 0x7fffffff", componentState (product, privateRoot ([] (auto& out)
    {
        writeCompressed (out, 1);
        writeText (out, "Bypass");
        writeCompressed (out, 0x7fffffff);
        out.writeByte (5);
        out.writeByte ('0');
        writeCompressed (out, 0);
    })), true, true });

    cases.push_back ({ "count with a 32-bit magnitude", componentState (product, privateRoot ([] (auto& out)
    {
        writeCompressed (out, 0x80000000u, true);
        writeCompressed (out, 0);
    })), true, true });

    // "Bypass" is built only from a scalar: an int, a bool, a double, an int64 or a string stored in
    // at most 256 bytes (its text and the terminating zero). Each value that is built moves the
    // bypass away from where it was; any other value leaves it as it is, from where it would move
    // if the value were built (an array reads as on, binary data and no value as off).
    const auto text = [] (size_t length, const char* start) { return std::string (start) + std::string (length - std::strlen (start), ' '); };

    const struct
    {
        const char* label;
        VarWriter value;
        bool before, after;
    } bypassValues[] = {
        { "int 0", [] (auto& out) { writeIntVar (out, 0); }, true, false },
        { "int 256", [] (auto& out) { writeIntVar (out, 256); }, false, true },
        { "bool true", [] (auto& out) { writeBoolVar (out, true); }, false, true },
        { "double 0", [] (auto& out) { writeDoubleVar (out, 0.0); }, true, false },
        { "double 0.5", [] (auto& out) { writeDoubleVar (out, 0.5); }, false, true },
        { "int64 0", [] (auto& out) { writeInt64Var (out, 0); }, true, false },
        { "int64 2^32", [] (auto& out) { writeInt64Var (out, (juce::int64) 1 << 32); }, false, true },
        { "string \"0\"", [] (auto& out) { writeStringVar (out, "0"); }, true, false },
        { "string \"true\"", [] (auto& out) { writeStringVar (out, "true"); }, false, true },
        { "string of 255 bytes", [text] (auto& out) { writeStringVar (out, text (255, "yes")); }, false, true },
        { "string of 256 bytes", [text] (auto& out) { writeStringVar (out, text (256, "yes")); }, false, false },
        { "string of 1000000 bytes", [text] (auto& out) { writeStringVar (out, text (1000000, "1")); }, false, false },
        { "array of 1000000 void items", [] (auto& out) { writeVoidArrayVar (out, 1000000); }, false, false },
        { "nested array [[true]]", [] (auto& out)
          {
              writeArrayVar (out, { [] (auto& o) { writeArrayVar (o, { [] (auto& i) { writeBoolVar (i, true); } }); } });
          }, false, false },
        { "binary data", [] (auto& out) { writeCompressed (out, 2); out.writeByte (8); out.writeByte (1); }, true, true },
        { "no value", [] (auto& out) { writeCompressed (out, 0); }, true, true },
    };

    for (const auto& v : bypassValues)
        cases.push_back ({ std::string ("Bypass: ") + v.label, componentState (product, privateProperties ({ { "Bypass", v.value } })), true, v.after, v.before });

    // Properties of each fixed-size type and a string before "Bypass": the walk must pass each by
    // exactly its size to find "Bypass" (the bypass goes from off to on).
    const std::pair<const char*, VarWriter> before[] = {
        { "an int", [] (auto& out) { writeIntVar (out, 0x11223344); } },
        { "a double", [] (auto& out) { writeDoubleVar (out, 0.5); } },
        { "an int64", [] (auto& out) { writeInt64Var (out, 0x1122334455667788); } },
        { "a string", [] (auto& out) { writeStringVar (out, "Bypass"); } },
    };
    const VarWriter bypassOn = [] (auto& out) { writeBoolVar (out, true); };

    for (const auto& [type, value] : before)
        cases.push_back ({ std::string (type) + " property before Bypass", componentState (product, privateProperties ({ { "other", value }, { "Bypass", bypassOn } })), true, true, false });

    cases.push_back ({ "int, double, int64 and string properties before Bypass", componentState (product, privateProperties ({
        { "i", before[0].second }, { "d", before[1].second }, { "l", before[2].second }, { "s", before[3].second }, { "Bypass", bypassOn } })), true, true, false });

    cases.push_back ({ "private data cut inside the root's type", componentState (product, bytesOf ([] (auto& out) { out.write ("JUCEPriv", 8); })), true, true });

    return cases;
}

} // namespace tarnwick::testing::tail
