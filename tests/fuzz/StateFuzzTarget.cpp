// libFuzzer target for the state loader. Each input goes to setStateInformation as it is and, when
// it is not a state block already, as the text of one. The loader must answer (the run's per-input
// timeout fails a hang), must not crash or read past the data, and must leave every parameter
// within 0..1 and the settings map without empty keys or values; whatever a load leaves must save
// to a state that loads again to the same values and settings, byte for byte. A text that passes
// the state text check parses, with the framework's parser, to a tree no deeper than the number of
// its '<'.
#include "base/AudioParameterFloatBrevoxa.h"
#include "base/AudioProcessorBrevoxa.h"
#include "base/StateTextGuard.h"
#include "../common/StateBlock.h"
#include "../common/TestProduct.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

namespace
{
/** A product with the six parameters of the plug-in's state. */
struct FuzzProduct : tarnwick::testing::TestProduct
{
    FuzzProduct()
        : TestProduct (BusesProperties()
                           .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                           .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        for (auto* id : { "noise", "speedh", "speedq", "speedblend" })
            addParameter (new juce::AudioParameterBool (juce::ParameterID { id, 0 }, id, false));

        addParameter (new juce::AudioParameterFloatBrevoxa ("bloksize", "Block Size", 0.0f, 1.0f, 3,
                                                            std::vector<std::string> { "bar", "half", "4th", "8th", "16th" }, 5));
        addParameter (new juce::AudioParameterFloatBrevoxa ("xfade", "Fade Offset", 0.00010001f, 0.20001f, 0.31f, 13, "s"));
    }

    const juce::String getName() const override { return "Brevoxa Tarnwick"; }
};

int treeDepth (const juce::XmlElement& element, int depthSoFar = 1)
{
    int deepest = depthSoFar;

    // The tree is walked only when the check passed its text, so this recursion stays shallow.
    for (auto* child : element.getChildIterator())
        if (! child->isTextElement())
            deepest = juce::jmax (deepest, treeDepth (*child, depthSoFar + 1));

    return deepest;
}

void check (bool condition)
{
    if (! condition)
        std::abort();
}

/** Loads the bytes (copied to a buffer of exactly their size, so that AddressSanitizer sees any
    read past them) into a product, checks what it holds, saves it and loads the save again. */
void loadSaveAndLoadAgain (const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes (data, data + size);

    FuzzProduct product;
    product.updatePending.store (false);
    product.setStateInformation (bytes.empty() ? nullptr : bytes.data(), (int) bytes.size());

    check (product.updatePending.load());

    for (auto* parameter : product.getParameters())
    {
        const auto value = parameter->getValue();
        check (value >= 0.0f && value <= 1.0f);
    }

    for (const auto& [key, value] : product.settings)
        check (key.isNotEmpty() && value.isNotEmpty());

    juce::MemoryBlock saved;
    product.getStateInformation (saved);
    FuzzProduct reloaded;
    reloaded.setStateInformation (saved.getData(), (int) saved.getSize());

    for (int i = 0; i < product.getParameters().size(); ++i)
    {
        const auto before = product.getParameters()[i]->getValue();
        const auto after = reloaded.getParameters()[i]->getValue();
        check (std::abs (before - after) <= 0.00005f + 1.0e-6f);
    }

    // Every entry the save wrote ("plugin" always among them) comes back as it was, byte for byte
    // (a comparison of juce::String stops where its text decodes to 0).
    for (const auto& [key, value] : product.settings)
    {
        if (value.isNotEmpty())
        {
            const auto found = reloaded.settings.find (key);
            check (found != reloaded.settings.end() && found->second.toStdString() == value.toStdString());
        }
    }
}

/** The check's promise: what it passes parses to a tree no deeper than the text's '<' count. */
void checkNestingBound (std::string_view text)
{
    text = text.substr (0, text.find ('\0'));

    if (! brevoxa::isStateTextWellShaped (text))
        return;

    if (auto xml = brevoxa::parseStateText (text))
        check (treeDepth (*xml) <= (int) std::count (text.begin(), text.end(), '<'));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max() / 2)
        return 0;

    loadSaveAndLoadAgain (data, size);

    const auto isBlock = size >= 4 && juce::ByteOrder::littleEndianInt (data) == (juce::uint32) tarnwick::testing::stateBlockMagic;

    if (isBlock)
    {
        if (size > 8)
            checkNestingBound ({ reinterpret_cast<const char*> (data) + 8, size - 8 });

        return 0;
    }

    const std::string text (reinterpret_cast<const char*> (data), size);
    const auto block = tarnwick::testing::makeStateBlock (text);
    loadSaveAndLoadAgain (static_cast<const uint8_t*> (block.getData()), block.getSize());
    checkNestingBound (text);

    return 0;
}
