/*
 * Loads the VST3 bundle named by an environment variable through the framework's VST3 hosting and
 * drives it the way a host would. The constructor scans the bundle, creates an instance from the
 * first description found, attaches the test play head and prepares it. If either step fails, it
 * records a test failure, stores the reason in loadError and leaves the instance null, so callers
 * must check isLoaded before using it. processInBlocks cuts a signal into views over its own
 * memory and, when asked, advances the play head by each block's duration.
 */
#include "TestHost.h"

#include <gtest/gtest.h>

namespace tarnwick::testing
{

juce::File builtBundle()
{
    // An unset variable gives an empty path.
    const auto path = juce::SystemStats::getEnvironmentVariable ("TARNWICK_VST3_BUNDLE", {});
    return juce::File (path);
}

juce::AudioPlayHead::PositionInfo TestPlayHead::makePosition (double bpm, int numerator, int denominator, double ppq, bool playing)
{
    PositionInfo info;
    info.setBpm (bpm);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, denominator });
    info.setPpqPosition (ppq);
    info.setTimeInSamples (0);
    info.setTimeInSeconds (0.0);
    info.setIsPlaying (playing);
    info.setIsRecording (false);
    return info;
}

HostedPlugin::HostedPlugin (double sampleRate, int blockSize) : rate (sampleRate)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, builtBundle().getFullPathName());

    if (types.isEmpty())
    {
        loadError = "no plug-in found in " + builtBundle().getFullPathName();
        ADD_FAILURE() << loadError;
        return;
    }

    // Only the first type found in the bundle is hosted, and loadError receives the framework's
    // message when creation fails.
    instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, loadError);

    if (instance == nullptr)
    {
        ADD_FAILURE() << "could not create the plug-in: " << loadError;
        return;
    }

    // The play head is attached before prepare, so preparing can already query it.
    instance->setPlayHead (&playHead);
    prepare (sampleRate, blockSize);
}

HostedPlugin::~HostedPlugin()
{
    if (instance != nullptr)
    {
        instance->releaseResources();
        instance->setPlayHead (nullptr);
    }
}

void HostedPlugin::prepare (double sampleRate, int blockSize)
{
    rate = sampleRate;
    // Releasing first lets an already prepared instance be prepared again with new settings.
    instance->releaseResources();
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
}

void HostedPlugin::process (juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);
}

void HostedPlugin::processInBlocks (juce::AudioBuffer<float>& signal, int blockSize, bool advancePlayHead)
{
    const auto numChannels = signal.getNumChannels();

    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        // The last block is shorter when the signal is not a multiple of blockSize: 1000 samples
        // in blocks of 512 give 512, then 488.
        const auto length = juce::jmin (blockSize, signal.getNumSamples() - start);
        // The block refers to the signal's own channel memory from start on, so processing writes
        // straight back into the signal.
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), numChannels, start, length);
        process (block);

        if (advancePlayHead)
        {
            auto& pos = playHead.position;
            const auto bpm = pos.getBpm().orFallback (120.0);
            // Each block adds its seconds times beats per second: 512 samples at 48000 Hz and 120
            // bpm add 512 / 48000 × 2 ≈ 0.0213 beats. Missing fields fall back to 120 bpm,
            // position 0 and sample 0.
            pos.setPpqPosition (pos.getPpqPosition().orFallback (0.0) + length / rate * bpm / 60.0);
            pos.setTimeInSamples (pos.getTimeInSamples().orFallback (0) + length);
        }
    }
}

juce::AudioProcessorParameter* HostedPlugin::parameter (const juce::String& name)
{
    // A linear search in which the first parameter whose name matches wins.
    for (auto* p : instance->getParameters())
        if (p->getName (1024) == name)
            return p;

    return nullptr;
}

void HostedPlugin::setParameter (const juce::String& name, float normalisedValue)
{
    auto* p = parameter (name);
    // A failing assertion returns from setParameter only; the calling test goes on.
    ASSERT_NE (p, nullptr) << name;
    p->setValueNotifyingHost (normalisedValue);
}

} // namespace tarnwick::testing
