#pragma once

#include "base/AudioProcessorBrevoxa.h"

namespace tarnwick::testing
{

/** A small product on the processor base with the fixed answers every test product gives, for
    tests of what the base does on its own (block loop, saved state, program list). */
class TestProduct : public juce::AudioProcessorBrevoxa
{
public:
    using AudioProcessorBrevoxa::AudioProcessorBrevoxa;

    const juce::String getName() const override { return "Test"; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    void parametersChanged() override {}
    juce::StereoSample processStereoSample (juce::StereoSample s) override { return s; }
};

} // namespace tarnwick::testing
