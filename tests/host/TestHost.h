#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tarnwick::testing
{

/** The path of the built VST3 bundle, from the TARNWICK_VST3_BUNDLE environment variable. */
juce::File builtBundle();

/** A play head whose position the test sets field by field; it is handed to the hosted plug-in,
    whose VST3 client receives it as the host's process context. */
struct TestPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    /** 120 bpm, 4/4, position 0, stopped. */
    static PositionInfo makePosition (double bpm = 120.0, int numerator = 4, int denominator = 4, double ppq = 0.0, bool playing = false);

    PositionInfo position = makePosition();
};

/** Loads the built bundle through the framework's VST3 hosting, as a DAW would. */
class HostedPlugin
{
public:
    /** Loads and prepares the plug-in; fails the calling test when it cannot be loaded. */
    explicit HostedPlugin (double sampleRate = 48000.0, int blockSize = 512);
    ~HostedPlugin();

    juce::AudioPluginInstance& get() { return *instance; }
    juce::AudioPluginInstance* operator->() { return instance.get(); }

    bool isLoaded() const { return instance != nullptr; }

    /** Re-prepares the plug-in with a new rate, block size and layout. */
    void prepare (double sampleRate, int blockSize);

    /** Processes one block in place. */
    void process (juce::AudioBuffer<float>& buffer);

    /** Processes a whole signal in blocks of the prepared size, in place. */
    void processInBlocks (juce::AudioBuffer<float>& signal, int blockSize, bool advancePlayHead = true);

    /** The parameter with the given name, as the host lists it, or null. */
    juce::AudioProcessorParameter* parameter (const juce::String& name);

    /** Sets a parameter, found by name, as the host would, with notification. */
    void setParameter (const juce::String& name, float normalisedValue);

    TestPlayHead playHead;
    juce::String loadError;

private:
    std::unique_ptr<juce::AudioPluginInstance> instance;
    double rate = 48000.0;
};

} // namespace tarnwick::testing
