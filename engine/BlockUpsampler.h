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

    The oversamplers never take more than maximumFeed input samples in one call, so they are
    prepared once, for that many, whatever the block length. The collected blocks are held at a
    capacity: the longest block length so far. Within it a new length allocates nothing; a longer
    one needs new storage, which is built (every page touched) before it replaces the old one.

    Audio thread only, apart from construction and makeStorage, which may run on any thread.
*/
class BlockUpsampler
{
public:
    /** Samples fed at a time while a block is being recorded. */
    static constexpr int chunkSize = 32;

    /** Input samples that rebuild the oversamplers' filter memory; longer than the memory of the
        4x chain (its two half-band stages). */
    static constexpr int historyLength = 256;

    /** The most input samples handed to an oversampler in one call: what they are prepared for. */
    static constexpr int maximumFeed = historyLength;

    /** The collected blocks for one capacity: two per factor, 2 channels of capacity x factor
        samples each. */
    struct Storage
    {
        juce::AudioBuffer<float> twice[2], fourTimes[2];
    };

    /** Allocates the collected blocks for a capacity and touches every page of them, so that no
        callback meets a fresh page later. Throws std::bad_alloc when the memory is not there. */
    static Storage makeStorage (int capacity);

    /** Allocates the filter-memory buffers (a few kilobytes, whatever the block length). */
    BlockUpsampler();

    /** Takes new storage in place of the current one; allocates nothing. The block length must be
        set again afterwards. */
    void adopt (Storage&& storage) noexcept;

    /** Takes the stream's two oversamplers and a block length within the capacity; allocates
        nothing. */
    void setLength (juce::dsp::Oversampling<float>& twice, juce::dsp::Oversampling<float>& fourTimes, int blockLength) noexcept;

    /** After the oversamplers were primed for a silent block: plays silence and starts collecting
        the next block from the beginning. The played block's samples are not written: while
        playsSilence() is true, readers take every sample of it as 0. */
    juce::dsp::AudioBlock<float> startSilent (bool quarter);

    /** True from startSilent until the next block is taken: the played block is silence. */
    bool playsSilence() const noexcept { return silent; }

    /** After the oversamplers were reset, for a block whose first silentLength samples are silence
        (cleared, never recorded) and whose rest is recorded from index silentLength on, in index
        order: starts collecting it while it is recorded, so that its block start has only the
        remainder to oversample. Silence oversamples to silence and leaves the oversamplers' memory
        as it was, so the silent part is written into the collected blocks as zeros instead of
        being fed, a chunk at a time as the recorded part is fed. */
    void startAfterSilence (int silentLength) noexcept;

    /** True while a block begun with startAfterSilence is being collected. */
    bool collectsAfterSilence() const noexcept { return collecting; }

    /** Gives up a collection begun with startAfterSilence (the writes left index order). */
    void stopCollecting() noexcept { collecting = false; }

    /** After the sample at index was written into a block begun with startAfterSilence (the
        recorded samples arrive in index order, or the collection is stopped): feeds the recorded
        samples and zeros as much of the silent part once a chunk has gathered. */
    void collected (const juce::AudioBuffer<float>& recorded, int index);

    /** At the block start of a block begun with startAfterSilence: finishes it with the factor that
        "Quarter Speed" selects, as if the whole block had been oversampled in one call by that
        factor's oversampler from its reset state; the other factor's oversampler is reset, as if
        it had not run. */
    juce::dsp::AudioBlock<float> finishAfterSilence (const juce::AudioBuffer<float>& recorded, bool quarter);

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
    void keepHistory (const juce::AudioBuffer<float>& recorded, int silentLength = 0);
    void zeroSilentPart (int to);
    juce::dsp::AudioBlock<float> swapIn (bool quarter);
    juce::dsp::AudioBlock<float> playedBlock (Factor& f);

    Factor twoTimes { 2 }, fourTimes { 4 };
    juce::AudioBuffer<float> history; // the input that preceded index 0 of the block being collected
    juce::AudioBuffer<float> scratch; // the input that rebuilds the filter memory
    int capacity = 0;
    int length = 0;
    int fedCount = 0;
    bool silent = false;      // the played block is silence (startSilent)
    bool collecting = false;  // a block begun with startAfterSilence is being collected
    int silentCount = 0;      // its silent part's length
    int zeroedCount = 0;      // how much of the silent part the collected blocks hold as zeros

    JUCE_DECLARE_NON_COPYABLE (BlockUpsampler)
};
