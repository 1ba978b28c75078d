#pragma once

#include "base/AudioParameterFloatBrevoxa.h"
#include "base/AudioProcessorBrevoxa.h"
#include "engine/BlockUpsampler.h"
#include "engine/OversampledRead.h"
#include "engine/PagedBlock.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

/** The product's processor: six parameters, stereo (or mono) buses, the noise-and-clicks transform
    and the slowed playback on tempo-synced blocks.

    The members that the editor and the engine share are public, as in the processor base.
*/
class TarnwickAudioProcessor : public juce::AudioProcessorBrevoxa
{
public:
    TarnwickAudioProcessor();
    ~TarnwickAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parametersChanged() override;
    juce::StereoSample processStereoSample (juce::StereoSample input) override;
    void prepareBlock (juce::AudioBuffer<float>& buffer, int numSamples) override;

    //==============================================================================
    // Parameters: owned by the framework processor, set once in the constructor.
    juce::AudioParameterBool* noiseParam = nullptr;
    juce::AudioParameterBool* halfSpeedParam = nullptr;
    juce::AudioParameterBool* quarterSpeedParam = nullptr;
    juce::AudioParameterBool* blendParam = nullptr;
    juce::AudioParameterFloatBrevoxa* blockSizeParam = nullptr;
    juce::AudioParameterFloatBrevoxa* fadeOffsetParam = nullptr;

    std::vector<std::string> blockSizeChoices;

    /** The four switches in button order: "noise", "speedh", "speedq", "speedblend". */
    std::array<juce::AudioParameterBool*, 4> buttonParams {};

    /** The longest block length accepted (2^21 samples); longer ones are refused like lengths of
        zero or below. */
    static constexpr juce::int32 maximumBlockLength = 1 << 21;

    /** A length that the buffers can take: positive and not above the ceiling. */
    static bool isUsableLength (juce::int32 length) noexcept { return length > 0 && length <= maximumBlockLength; }

    /** The memory held for a length: a quarter more, so that a tempo that keeps slowing down
        allocates once in a while rather than at every step of 6 samples; at most the ceiling. */
    static juce::int32 capacityFor (juce::int32 length) noexcept;

    /** prepareToPlay reserves the memory for the longest block at this tempo, or at the play
        head's tempo where it reports a slower one. */
    static constexpr double reservedTempoFloor = 60.0;

    /** The longest block length that prepareToPlay reserves memory for: "bar" (or the time
        signature's quotient where it is longer than 4 beats) at the floor tempo, or at the
        host's tempo where it is slower, at a rate. */
    static juce::int32 reservedLengthFor (double rate, double bpm, int numerator, int denominator) noexcept;

    // Engine state below: written and read by the audio thread, and by prepareToPlay on the
    // host's activation thread before processing starts; unless a comment says otherwise.
    float previousLeft = 0.0f;
    float previousRight = 0.0f;

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler2xA;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler2xB;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler4xA;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler4xB;

    /** Request to set the block positions from the host position. Written (true) by the message
        thread and by the audio thread, tested and cleared by the audio thread; relaxed. */
    std::atomic<bool> resyncNeeded { true };

    juce::int32 writePosition = 0;
    juce::int32 readPosition = 0;
    double blockPhase = 0.0;
    double writePhase = 0.0;
    double readPhase = 0.0;
    double lastPpqPosition = -10000.0;
    /** Quarter notes that the callback of the last update covers (its processed sample count at
        that update's tempo and rate): the next callback is expected at lastPpqPosition plus this. */
    double lastBlockBeats = 0.0;
    /** The callback of the last update played or recorded; false after prepareToPlay. */
    bool lastBlockPlaying = false;
    bool streamAPrimed = false;
    bool streamBPrimed = false;
    juce::int32 blockLength = 0;
    juce::int32 allocatedBlockLength = 0;
    /** The longest block length that the engine's memory holds: lengths up to it reallocate
        without allocating. Grows to a quarter more than the length that needed it. */
    juce::int32 blockCapacity = 0;
    /** The shortest length whose memory could not be obtained, or 0: it and longer lengths are
        refused without a new attempt until the next prepareToPlay. */
    juce::int32 unobtainableLength = 0;
    juce::AudioBuffer<float> blockBufferA;
    juce::AudioBuffer<float> blockBufferB;
    /** The streams' current oversampled blocks, as the engine reads them. */
    PagedBlock oversampledBlockA;
    PagedBlock oversampledBlockB;
    /** Where the write position goes after the last processed sample, reduced: a position that
        differs at the next sample was moved by a resynchronisation. */
    juce::int32 nextWritePosition = 0;

    /** True while stream A plays the silent block of its first block start after a new length
        (its oversampled block reads as zeros). */
    bool streamAPlaysSilence() const noexcept { return upsamplerA.playsSilence(); }

    /** True while stream B's first block after a new length is collected as it is recorded (from
        stream A's first block start until stream B's). */
    bool streamBCollectsFirstBlock() const noexcept { return upsamplerB.collectsAfterSilence(); }

    /** The streams' upsampling, for tests that look at the collected blocks. */
    const BlockUpsampler& streamAUpsampler() const noexcept { return upsamplerA; }
    const BlockUpsampler& streamBUpsampler() const noexcept { return upsamplerB; }

protected:
    /** The noise-and-clicks transform of one channel; stores the raw input into previous. */
    static float noiseAndClicks (float x, float& previous);

    /** The engine's output limit, ±9.9 on each channel; a value that is not a number passes. */
    static juce::StereoSample clampOutput (juce::StereoSample s);

    /** How the streams are read at read position r (reduced) of blocks of n samples, with the
        switches as they are now; stores blockPhase. */
    OversampledRead readAt (juce::uint32 r, juce::uint32 n);

    /** The output at read position r of blocks of n samples, read from the streams' current
        oversampled blocks. */
    juce::StereoSample readStreams (juce::uint32 r, juce::uint32 n);

private:
    void updateBlockLength (int numSamples);
    void resizeBlockBuffers();
    void reserveBlockMemory();
    bool growBlockMemory (juce::int32 capacity) noexcept;
    void takeBlockLength (juce::int32 length) noexcept;
    double acceptedSampleRate() const noexcept;
    juce::StereoSample processSlowedSample (juce::StereoSample input);

    /** Beats (quarter notes) per block for a "Block Size" choice index and a time signature. */
    static double beatsPerBlockFor (int choiceIndex, int numerator, int denominator);

    /** The "Fade Offset" in seconds for a normalised value, in single precision. */
    static float fadeOffsetSeconds (float normalisedValue);

    /** The streams' block starts: prime the stream's oversamplers when needed and take its next
        block. */
    void startBlockA();
    void startBlockB();

    // The blocks of streams A and B, oversampled while they are recorded. Audio thread only
    // (allocated with the block buffers).
    BlockUpsampler upsamplerA;
    BlockUpsampler upsamplerB;

    /** The block memory was just built (all zeros): the next length taken needs no clearing. */
    bool blockMemoryZeroed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnwickAudioProcessor)
};
