/*
 * Turns the host's block callback into per-sample stereo processing. processBlock rebuilds the
 * oversampler when the requested factor differs from the one in use, zeroes outputs that have no
 * input, and calls prepareBlock once. It then runs each sample through a loop that clamps the
 * input, calls parametersChanged when updatePending is raised or the counter wraps, and writes the
 * result of processStereoSample back. prepareToPlay records the largest block the oversampler is
 * prepared for and raises updatePending, so the first sample reads the parameters again.
 */
#include "base/AudioProcessorBrevoxa.h"

#include <cmath>

namespace juce
{

AudioProcessorBrevoxa::AudioProcessorBrevoxa (const BusesProperties& buses)
    : AudioProcessor (buses)
{
    // Gives the program scratch block 64 KiB of room up front; false leaves the bytes
    // uninitialised.
    programStateBlock.setSize (65536, false);
}

AudioProcessorBrevoxa::~AudioProcessorBrevoxa()
{
    oversampler.reset();
}

void AudioProcessorBrevoxa::prepareToPlay (double, int maximumExpectedSamplesPerBlock)
{
    // jmax keeps a negative size from wrapping into a huge unsigned block limit.
    maxBlockSize = (uint64) jmax (0, maximumExpectedSamplesPerBlock);
    updatePending.store (true, std::memory_order_relaxed);
}

void AudioProcessorBrevoxa::releaseResources() {}

void AudioProcessorBrevoxa::prepareBlock (AudioBuffer<float>&, int) {}

void AudioProcessorBrevoxa::rebuildOversampler (int numChannels)
{
    factorInUse = (float) oversamplingFactor;
    oversampler.reset();

    size_t stages = 0;
    // Counts halvings: factor 4 gives 2 stages (4, 2, 1), and factor 1 gives none, which keeps
    // canOversample false.
    for (auto f = oversamplingFactor; f > 1; f /= 2)
        ++stages;

    // At least one channel is requested even when the buffer has none; true selects maximum
    // quality, and false leaves integer latency off.
    oversampler = std::make_unique<dsp::Oversampling<float>> ((size_t) jmax (1, numChannels),
                                                              stages,
                                                              dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                              true,
                                                              false);
    oversampler->reset();
    // Blocks longer than maxBlockSize are therefore kept off the oversampler by canOversample.
    oversampler->initProcessing ((size_t) maxBlockSize);
    setLatencySamples ((int) oversampler->getLatencyInSamples());
}

void AudioProcessorBrevoxa::processBlock (AudioBuffer<float>& buffer, MidiBuffer&)
{
    ScopedNoDenormals noDenormals;

    const auto numInputs = getTotalNumInputChannels();
    const auto numOutputs = getTotalNumOutputChannels();
    const auto hostSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    // A change of oversamplingFactor is picked up here, on the audio thread, before the block's
    // sample count is worked out.
    if (oversamplingFactor != (int32) factorInUse)
        rebuildOversampler (numChannels);

    // The processed sample count. A block is oversampled only when an oversampler with at least
    // one stage exists and the block fits what it was prepared for; every other block, however
    // long, is processed in place at the host's rate.
    const bool canOversample = oversampler != nullptr
                               && oversampler->getOversamplingFactor() > 1
                               && (uint64) hostSamples <= maxBlockSize;

    auto n = hostSamples;

    // Example: factor 2 and 512 host samples give 1024, capped at maxProcessedSamples.
    if (canOversample)
        n = (int) jmin ((long) maxProcessedSamples,
                        std::lround ((float) oversamplingFactor * (float) hostSamples));

    const bool oversampled = canOversample && n != hostSamples;

    // Output channels with no matching input are zeroed over the host's length before any
    // processing.
    for (auto ch = numInputs; ch < numOutputs && ch < numChannels; ++ch)
        buffer.clear (ch, 0, hostSamples);

    const bool stereo = numOutputs >= 2;

    // Runs before the zero-channel return, so prepareBlock is called for every block.
    prepareBlock (buffer, n);

    if (numChannels == 0)
        return;

    auto runLoop = [this, stereo] (float* left, float* right, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            StereoSample in;
            in.left = jlimit (-30.0f, 20.0f, left[i]);
            // With a mono output, the left sample feeds both sides, and only the left result is
            // written back.
            in.right = stereo ? jlimit (-20.0f, 20.0f, right[i]) : in.left;

            updateCounter = (updateCounter + 1) % updatePeriod;

            if (updatePending.load (std::memory_order_relaxed) || updateCounter == 0)
            {
                // Restarting at 1 makes the next periodic update come a full updatePeriod after
                // this one.
                updateCounter = 1;
                updatePending.store (false, std::memory_order_relaxed);
                parametersChanged();
            }

            const auto out = processStereoSample (in);
            left[i] = out.left;

            if (stereo)
                right[i] = out.right;
        }
    };

    if (oversampled)
    {
        dsp::AudioBlock<float> hostBlock (buffer);
        auto upBlock = oversampler->processSamplesUp (hostBlock);
        const auto upChannels = upBlock.getNumChannels();
        auto* left = upBlock.getChannelPointer (0);
        auto* right = (stereo && upChannels > 1) ? upBlock.getChannelPointer (1) : left;
        runLoop (left, right, upBlock.getNumSamples());
        // Filters and decimates the processed samples back into the host buffer.
        oversampler->processSamplesDown (hostBlock);
    }
    else
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = (stereo && numChannels > 1) ? buffer.getWritePointer (1) : left;
        runLoop (left, right, (size_t) n);
    }
}

} // namespace juce
