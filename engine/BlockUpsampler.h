#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

/** Oversamples one stream's block while it is being recorded, so that the work of a block is
    spread over the host callbacks instead of falling into the one at the stream's block start.

    The stream's recorded samples are fed, a short chunk at a time and in index order, through both
    of the stream's oversamplers (2x and 4x, each keeping its own filter memory), and their output
    is collected in a second ("next") buffer per factor. At the stream's block start the rest of
    the block is fed and the next buffer of the factor that "Quarter Speed" selects then becomes
    the block that is played. The oversamplers are sequential, so the collected block equals the
    one that a single call over the whole block would give.

    Should a sample that was already fed be written again before the block start (after the host's
    position jumped back), the oversamplers' filter memory is rebuilt for the point before that
    sample by running the preceding input through them again; their filters are finite, so the
    memory afterwards is the same as if they had run over the whole input.

    Audio thread only. Memory is allocated only by allocate(), which the engine calls together with
    the reallocation of the block buffers.
*/
class BlockUpsampler
{
public:
    /** Samples fed at a time while a block is being recorded. */
    static constexpr int chunkSize = 32;

    /** Input samples that rebuild the oversamplers' filter memory; longer than the memory of the
        4x chain (its two half-band stages). */
    static constexpr int historyLength = 256;

    BlockUpsampler() = default;

    /** Takes the stream's two oversamplers and allocates the collected blocks for a block length. */
    void allocate (juce::dsp::Oversampling<float>& twice, juce::dsp::Oversampling<float>& fourTimes, int blockLength);

    /** After the oversamplers were primed for a silent block: plays silence and starts collecting
        the next block from the beginning. */
    juce::dsp::AudioBlock<float> startSilent (bool quarter);

    /** After the oversamplers were primed for a block that already holds audio: oversamples it
        with the selected factor at once and starts collecting the next block. */
    juce::dsp::AudioBlock<float> startFrom (const juce::AudioBuffer<float>& recorded, bool quarter);

    /** At the stream's block start: finishes the block and returns it for the selected factor. */
    juce::dsp::AudioBlock<float> finishBlock (const juce::AudioBuffer<float>& recorded, bool quarter);

    /** After the sample at index was written: rebuilds the filter memory if that sample had been
        fed already, then feeds the samples before finishedCount once a chunk has gathered. */
    void written (const juce::AudioBuffer<float>& recorded, int index, int finishedCount);

private:
    struct Factor
    {
        explicit Factor (int f) : factor (f) {}

        juce::AudioBuffer<float>& played() { return blocks[playedIndex]; }
        juce::AudioBuffer<float>& next() { return blocks[1 - playedIndex]; }

        juce::dsp::Oversampling<float>* oversampler = nullptr;
        const int factor;
        juce::AudioBuffer<float> blocks[2];
        int playedIndex = 0;
    };

    void feed (const juce::AudioBuffer<float>& recorded, int from, int to, bool selectedOnly, bool quarter);
    void rebuildMemoryBefore (const juce::AudioBuffer<float>& recorded, int index);
    void keepHistory (const juce::AudioBuffer<float>& recorded);
    juce::dsp::AudioBlock<float> swapIn (bool quarter);

    Factor twoTimes { 2 }, fourTimes { 4 };
    juce::AudioBuffer<float> history; // the input that preceded index 0 of the block being collected
    juce::AudioBuffer<float> scratch; // the input that rebuilds the filter memory
    int length = 0;
    int fedCount = 0;

    JUCE_DECLARE_NON_COPYABLE (BlockUpsampler)
};
