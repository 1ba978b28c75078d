/*
 * A test product on the processor base that logs each hook call in order, keeps every stereo input
 * sample and returns it unchanged or through the optional transform. Tests read calls, inputs,
 * preparedCounts and the value captured at prepareBlock after driving the block loop. clearRecords
 * empties only the three vectors, so the other fields carry over between runs. denormalsWereOff
 * stays true only while every processed sample saw denormals disabled.
 */
#pragma once

#include "../common/TestProduct.h"

#include <algorithm>
#include <vector>

namespace tarnwick::testing
{

/** A small product on the processor base that records every hook call and returns each sample
    unchanged (or transformed by a given function), for tests of the base's block loop. */
class RecordingProcessor : public TestProduct
{
public:
    enum class Call
    {
        prepareBlock,
        parametersChanged,
        processStereoSample
    };

    enum class Layout
    {
        stereo,
        mono,
        monoInStereoOut
    };

    explicit RecordingProcessor (Layout layout = Layout::stereo)
        : TestProduct (busesFor (layout))
    {
    }

    // Stereo gives stereo in and out, mono gives mono in and out, and monoInStereoOut gives a mono
    // input with a stereo output.
    static BusesProperties busesFor (Layout layout)
    {
        const auto in = layout == Layout::stereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
        const auto out = layout == Layout::mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        return BusesProperties().withInput ("Input", in, true).withOutput ("Output", out, true);
    }

    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }

    void parametersChanged() override { calls.push_back (Call::parametersChanged); }

    juce::StereoSample processStereoSample (juce::StereoSample input) override
    {
        calls.push_back (Call::processStereoSample);
        inputs.push_back (input);
        denormalsWereOff = denormalsWereOff && juce::FloatVectorOperations::areDenormalsDisabled();

        // The sample was just appended, so size minus one is its zero-based index: raiseAtSample 0
        // sets the flag on the first sample, and the default -1 never matches.
        if ((int) inputs.size() - 1 == raiseAtSample)
            updatePending.store (true, std::memory_order_relaxed);

        return transform != nullptr ? transform (input) : input;
    }

    void prepareBlock (juce::AudioBuffer<float>& buffer, int numSamples) override
    {
        calls.push_back (Call::prepareBlock);
        preparedCounts.push_back (numSamples);

        // Channel 1 as prepareBlock sees it, to show which channels were cleared before the hook.
        firstSampleOfLastChannelAtPrepare = buffer.getNumChannels() > 0 && buffer.getNumSamples() > 0
                                                ? buffer.getSample (buffer.getNumChannels() - 1, 0)
                                                : 0.0f;
    }

    int countCalls (Call kind) const
    {
        return (int) std::count (calls.begin(), calls.end(), kind);
    }

    void clearRecords()
    {
        calls.clear();
        inputs.clear();
        preparedCounts.clear();
    }

    std::vector<Call> calls;
    std::vector<juce::StereoSample> inputs;
    std::vector<int> preparedCounts;
    float firstSampleOfLastChannelAtPrepare = 0.0f;
    bool denormalsWereOff = true;
    int raiseAtSample = -1;
    // Null returns each sample as it came in.
    juce::StereoSample (*transform) (juce::StereoSample) = nullptr;
};

} // namespace tarnwick::testing
