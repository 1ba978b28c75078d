// libFuzzer target: any bytes handed to setStateInformation. The loader must not crash, must not
// read past the data, and must leave every parameter within 0..1 and the settings map without
// empty keys or values. The parse guard's promise is checked as well: a text it passes never
// parses into a tree deeper than its limit.
#include "base/AudioParameterFloatBrevoxa.h"
#include "base/AudioProcessorBrevoxa.h"
#include "base/XmlParseGuard.h"
#include "../common/TestProduct.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <algorithm>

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

    // The tree is walked only when the guard passed it, so this recursion stays shallow.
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
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    // A copy of exactly the input's bytes, so that AddressSanitizer sees any read past them.
    std::unique_ptr<uint8_t[]> bytes (new uint8_t[size > 0 ? size : 1]);
    std::copy (data, data + size, bytes.get());

    FuzzProduct product;
    product.updatePending.store (false);
    product.setStateInformation (size > 0 ? bytes.get() : nullptr, (int) size);

    check (product.updatePending.load());

    for (auto* parameter : product.getParameters())
    {
        const auto value = parameter->getValue();
        check (value >= 0.0f && value <= 1.0f);
    }

    for (const auto& [key, value] : product.settings)
        check (key.isNotEmpty() && value.isNotEmpty());

    // A save and a load of the result give the same values again.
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

    // The guard's limit holds for what the parser builds from a text it lets through.
    if (size > 8)
    {
        const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes.get()) + 8, (int) size - 8);

        if (juce::isXmlTextSafeToParse (text))
            if (auto xml = juce::parseXML (text))
                check (treeDepth (*xml) <= juce::maxStateNestingDepth + 1); // a childless leaf below the deepest level adds one
    }

    return 0;
}
