#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "base/StereoSample.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace juce
{

/** The maker's reusable processor base.

    Turns the framework's block callback into per-sample stereo processing through three hooks
    (prepareBlock, parametersChanged, processStereoSample), clamps every input sample, can run a
    block through an oversampler built on demand, and saves and restores the parameters together
    with a key/value settings map as one "settings" XML element.

    The members are public: the product class and its editor read and write them directly.
*/
class AudioProcessorBrevoxa : public AudioProcessor
{
public:
    explicit AudioProcessorBrevoxa (const BusesProperties& buses);
    ~AudioProcessorBrevoxa() override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    using AudioProcessor::processBlock;
    void processBlock (AudioBuffer<float>& buffer, MidiBuffer& midi) override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const String getProgramName (int index) override;
    void changeProgramName (int index, const String& newName) override;

    void getStateInformation (MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Called between two samples when the parameters must be read again. */
    virtual void parametersChanged() = 0;

    /** Called once per processed sample with the clamped input pair; the result is written back. */
    virtual StereoSample processStereoSample (StereoSample input) = 0;

    /** Called once per block before any sample is processed, with the processed sample count. */
    virtual void prepareBlock (AudioBuffer<float>& buffer, int numSamples);

    /** Inserts the pair, or replaces the value when the key is present. */
    void setSetting (String key, String value);

    /** Appends the "Default" program when the program list is empty. */
    void ensureProgramList();

    //==============================================================================
    /** The largest processed sample count of one block: 2^19. */
    static constexpr int maxProcessedSamples = 524288;

    /** The periodic parameter update comes when the sample counter wraps at 2^18. */
    static constexpr int updatePeriod = 262144;

    /** The version number written into every saved state as "pluginversion" and shown in the
        editor's version line. */
    static constexpr int pluginVersionNumber = 307;

    /** Sample rate for the time arithmetic of derived classes. Audio thread (and activation). */
    double sampleRate = 96000.0;

    /** Processed samples modulo 2^18. Audio thread only. */
    int32 updateCounter = 0;

    /** Raised when the parameters must be read again. Written (true) by the message thread,
        tested and cleared by the audio thread, with relaxed loads and stores. */
    std::atomic<bool> updatePending { true };

    /** Key/value entries of the saved state. Message thread only. */
    std::map<String, String> settings;

    /** The program list: (name, settings text) pairs. Message thread only. */
    std::vector<std::pair<String, String>> programs;

    /** Index of the last program selection. Message thread only. */
    int32 currentProgram = 0;

    /** Index of the program whose settings were last applied. Message thread only. */
    int32 lastAppliedProgram = -1;

    /** Scratch block for applying a program. Message thread only. */
    MemoryBlock programStateBlock;

    /** Factor for which the current oversampler was built. Audio thread only. */
    float factorInUse = 1.0f;

    /** Largest host block the oversampler is prepared for. Written by prepareToPlay before
        processing starts, read by the audio thread. */
    uint64 maxBlockSize = 32768;

    /** Built by processBlock when the factor changes. Audio thread only. */
    std::unique_ptr<dsp::Oversampling<float>> oversampler;

    /** The requested oversampling factor; 1 in this product. */
    int32 oversamplingFactor = 1;

private:
    void rebuildOversampler (int numChannels);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorBrevoxa)
};

/** Splits a text at every "/": each "/" ends the part before it (which may be empty), and the
    bytes after the last "/" form a last part only when there is at least one of them. */
std::vector<std::string> splitString (const std::string& text);

} // namespace juce

namespace brevoxa
{

/** The host executable's path reduced to its last parts for the saved state: backslashes become
    "/", and of the k parts the last ceil(k/2) are kept (none when k is 1 or 0). */
juce::String shortenHostPath (const juce::String& hostPath);

} // namespace brevoxa
