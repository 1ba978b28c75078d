/*
 * Tests AudioParameterFloatBrevoxa in its two forms. The choice form is built from a default
 * index, a list of names and a choice count. The value form is built from a minimum, a maximum, a
 * default, a display mode and a unit label. Each test compares the parameter's own accessors with
 * what its framework side reports, which is reached through raw(). The choice tests cover how a
 * default index and a normalised value map to a choice index, including zero or one choice and a
 * default past the last choice.
 */
#include "../common/HostParameter.h"
#include "base/AudioParameterFloatBrevoxa.h"

#include <gtest/gtest.h>

#include <memory>

using juce::AudioParameterFloatBrevoxa;
using tarnwick::testing::raw;

namespace
{
// Choice labels for the tests; the count passed alongside them may differ from the list's length.
const std::vector<std::string> blockNames { "bar", "half", "4th", "8th", "16th" };

// The range is always 0..1; defaultIndex, names and count go to the constructor unchanged.
std::unique_ptr<AudioParameterFloatBrevoxa> makeChoice (int defaultIndex, std::vector<std::string> names, int count)
{
    return std::make_unique<AudioParameterFloatBrevoxa> ("choice", "Choice", 0.0f, 1.0f, defaultIndex, names, count);
}
} // namespace

TEST (FloatParameter, ChoiceFormDefaults)
{
    auto p = makeChoice (3, blockNames, 5);

    EXPECT_EQ (p->getDisplayMode(), 10);
    EXPECT_EQ (p->getNumSteps(), 5);
    EXPECT_EQ (p->getModeNames(), blockNames);
    // Default index 3 over 5 choices spans 4 gaps, so 3 / 4 = 0.75; the framework side takes this
    // as both its current value and its default.
    EXPECT_EQ (p->getDefault(), 0.75f);
    EXPECT_EQ (raw (p.get()).getValue(), 0.75f);
    EXPECT_EQ (raw (p.get()).getDefaultValue(), 0.75f);
    EXPECT_EQ (p->getModeIndex(), 3);
    EXPECT_TRUE (p->getUnitLabel().isEmpty());
}

TEST (FloatParameter, ChoiceIndexRoundsHalvesAwayFromZero)
{
    struct Case
    {
        float value;
        int expected;
    };

    // The index is value * (count - 1), rounded with halves away from zero: 0.125 * 4 = 0.5 gives
    // 1, 0.1249 * 4 = 0.4996 gives 0, 0.874 * 4 = 3.496 gives 3, and 0.875 * 4 = 3.5 gives 4.
    const Case cases[] = { { 0.0f, 0 }, { 0.1249f, 0 }, { 0.125f, 1 }, { 0.375f, 2 }, { 0.625f, 3 }, { 0.874f, 3 }, { 0.875f, 4 }, { 1.0f, 4 } };
    auto p = makeChoice (3, blockNames, 5);

    for (const auto& c : cases)
    {
        EXPECT_EQ (p->getModeIndex (c.value), c.expected) << c.value;
        // The explicit-argument path and the stored-value path after setValue must round alike.
        raw (p.get()).setValue (c.value);
        EXPECT_EQ (p->getModeIndex(), c.expected) << c.value;
    }
}

TEST (FloatParameter, ChoiceFormWithOneChoiceOrNone)
{
    // With fewer than two choices there is no gap to divide by, so the default is 0 and every
    // value maps to index 0.
    for (int count : { 0, 1 })
    {
        auto p = makeChoice (3, blockNames, count);
        EXPECT_EQ (p->getDefault(), 0.0f) << count;

        for (float v : { 0.0f, 0.5f, 1.0f })
            EXPECT_EQ (p->getModeIndex (v), 0) << count << " " << v;
    }
}

TEST (FloatParameter, DefaultChoiceBeyondTheLastIsKeptButTheFrameworkLimitsIt)
{
    struct Case
    {
        int count;
        float expectedDefault;
    };

    // Index 3 is divided by count - 1, so 2 choices give 3 / 1 = 3.0 and 3 choices give 3 / 2 =
    // 1.5; the framework clamps both to 1.0.
    for (const auto& c : { Case { 2, 3.0f }, Case { 3, 1.5f } })
    {
        auto p = makeChoice (3, blockNames, c.count);
        EXPECT_EQ (p->getDefault(), c.expectedDefault) << c.count;
        EXPECT_EQ (raw (p.get()).getValue(), 1.0f) << c.count;
        EXPECT_EQ (raw (p.get()).getDefaultValue(), 1.0f) << c.count;
    }
}

TEST (FloatParameter, ValueFormHasNoChoices)
{
    // The default 0.31 is passed straight through as the normalised value and is not mapped
    // through the range: it lies above the maximum 0.20001, yet the default and the value both
    // read 0.31.
    AudioParameterFloatBrevoxa p ("xfade", "Fade Offset", 0.00010001f, 0.20001f, 0.31f, 13, "s");

    EXPECT_EQ (p.getDisplayMode(), 13);
    EXPECT_EQ (p.getNumSteps(), 0);
    EXPECT_TRUE (p.getModeNames().empty());
    EXPECT_EQ (p.getMinValue(), 0.00010001f);
    EXPECT_EQ (p.getMaxValue(), 0.20001f);
    EXPECT_EQ (p.getDefault(), 0.31f);
    EXPECT_EQ (raw (&p).getDefaultValue(), 0.31f);
    EXPECT_EQ (raw (&p).getValue(), 0.31f);
    EXPECT_EQ (p.getUnitLabel(), "s");

    for (float v : { 0.0f, 0.5f, 1.0f })
        EXPECT_EQ (p.getModeIndex (v), 0);

    AudioParameterFloatBrevoxa unitless ("x", "X", 0.0f, 1.0f, 0.5f, 2, "");
    EXPECT_TRUE (unitless.getUnitLabel().isEmpty());
}

TEST (FloatParameter, FrameworkSideIsAPlainContinuousParameter)
{
    auto p = makeChoice (3, blockNames, 5);

    // The framework range stays 0..1 with interval 0 and skew 1 whatever the choice count, so the
    // host sees a continuous parameter.
    EXPECT_EQ (p->getParameterID(), juce::String ("choice"));
    EXPECT_EQ (p->getVersionHint(), 0);
    EXPECT_EQ (p->range.start, 0.0f);
    EXPECT_EQ (p->range.end, 1.0f);
    EXPECT_EQ (p->range.interval, 0.0f);
    EXPECT_EQ (p->range.skew, 1.0f);
    EXPECT_TRUE (p->isAutomatable());
    EXPECT_FALSE (p->isMetaParameter());
    EXPECT_FALSE (p->isDiscrete());
    EXPECT_TRUE (p->getLabel().isEmpty());
    EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);

    // The choice count is the parameter's own accessor; the framework's step count, which the
    // host's step count comes from, stays the framework's continuous one, in either form.
    AudioParameterFloatBrevoxa fade ("xfade", "Fade Offset", 0.00010001f, 0.20001f, 0.31f, 13, "s");
    const auto& choice = *p;
    EXPECT_EQ (choice.getNumSteps(), 5);
    EXPECT_EQ (fade.getNumSteps(), 0);
    EXPECT_EQ (raw (p.get()).getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
    EXPECT_EQ (raw (&fade).getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
    EXPECT_FALSE (raw (&fade).isDiscrete());

    // The host's value text is the parameter's own value text, whatever length is asked for.
    EXPECT_EQ (raw (p.get()).getText (0.75f, 2), juce::String ("8th"));
    // The length argument is ignored; the text is always the full valueToText.
    EXPECT_EQ (raw (p.get()).getText (0.0f, 100), juce::String (p->valueToText (0.0f)));

    // The framework keeps the value within 0..1.
    raw (p.get()).setValue (2.5f);
    // Values outside 0..1 are clamped to the nearer end.
    EXPECT_EQ (raw (p.get()).getValue(), 1.0f);
    raw (p.get()).setValue (-1.0f);
    EXPECT_EQ (raw (p.get()).getValue(), 0.0f);
}
