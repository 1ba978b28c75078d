#pragma once

#include "engine/PagedBlockPair.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

/** Oversamples one stream's block while it is being recorded, so that the work of a block is
    spread over the host callbacks instead of falling into the one at the stream's block start.

    The stream's recorded samples are fed, a short chunk at a time and in index order, through both
    of the stream's oversamplers (2x and 4x, each keeping its own filter memory), and their output
    is collected in the next block of each factor. At the stream's block start the rest of the
    block is fed and the next block of the factor that "Quarter Speed" selects then becomes the
    block that is played. The oversamplers are sequential, so the collected block equals the one
    that a single call over the whole block would give.

    When the positions jump (moved()), nothing is fed in bulk. The oversamplers are finite
    filters: an oversampled sample depends only on the input samples of the last reachLength or
    fewer. The samples that a forward jump skips keep what they held when the last block was
    oversampled, so beyond reachLength of the last sample written their oversampled samples are
    those of the last block: the next block takes them over from where they are (the played block
    of the factor that was swapped in at the last block start, or the other factor's next block,
    which still holds them) a page at a time. Only the few samples within reach of a change are
    fed again, and the filter memory for the landing point is rebuilt from the historyLength
    inputs before it. A backward jump rebuilds the filter memory for the landing point.

    The stream's recorded buffer is cleared a stretch at a time, the first time anything is
    written into or read from the stretch after a new length, so that a new length costs nothing
    at once and samples never recorded read as silence wherever the positions go.

    The oversamplers never take more than maximumFeed input samples in one call, so they are
    prepared once, for that many, whatever the block length. The collected blocks are held at a
    capacity; within it a new length allocates nothing.

    Audio thread only, apart from construction and makeStorage, which may run on any thread.
*/
class BlockUpsampler
{
public:
    /** Samples fed at a time while a block is being recorded. */
    static constexpr int chunkSize = 32;

    /** Input samples that rebuild the oversamplers' filter memory; at least the memory of the 4x
        chain (its two half-band stages). */
    static constexpr int historyLength = 48;

    /** Input samples after a changed one whose oversampled samples it may change; at least the
        reach of the 4x chain. */
    static constexpr int reachLength = 48;

    /** The most input samples handed to an oversampler in one call: what they are prepared for. */
    static constexpr int maximumFeed = 256;

    /** Recorded samples cleared at a time after a new length. */
    static constexpr int clearStretch = 1024;

    /** The memory for one capacity: the two blocks of each factor and the map of cleared
        stretches. */
    struct Storage
    {
        PagedBlockPair::Storage twice, fourTimes;
        std::vector<juce::uint8> cleared;
        int capacity = 0;
    };

    /** Allocates the collected blocks for a capacity (input samples) and touches every page of
        them, so that no callback meets a fresh page later. Throws std::bad_alloc when the memory
        is not there. */
    static Storage makeStorage (int capacity);

    /** Allocates the filter-memory buffers (a few hundred bytes, whatever the block length). */
    BlockUpsampler();

    /** Takes new storage in place of the current one; allocates nothing. The block length must be
        set again afterwards. */
    void adopt (Storage&& storage) noexcept;

    /** Takes the stream's two oversamplers and a block length within the capacity; allocates
        nothing. recordedIsClear: the recorded buffer holds zeros throughout (fresh memory);
        otherwise it is cleared a stretch at a time as it is used. */
    void setLength (juce::dsp::Oversampling<float>& twice, juce::dsp::Oversampling<float>& fourTimes, int blockLength,
                    bool recordedIsClear) noexcept;

    /** Before a sample is written into the recorded buffer at index: clears its stretch if that
        was not done since the new length. */
    void prepareWrite (juce::AudioBuffer<float>& recorded, int index) noexcept
    {
        if (cleared[(size_t) (index / clearStretch)] == 0)
            clearStretchOf (recorded, index);
    }

    /** After the oversamplers were reset for a silent block (the cleared buffer, the first block
        start after a new length): plays silence and starts collecting the next block from the
        beginning. */
    PagedBlock startSilent (bool quarter);

    /** True from startSilent until the next block is taken: the played block is silence. */
    bool playsSilence() const noexcept { return silent; }

    /** After the oversamplers were reset, for a block that nothing was recorded into yet and that
        is recorded from index startIndex on: starts collecting it, so that its block start has
        only the remainder to oversample. Everything before startIndex is silence, which
        oversamples to silence and leaves the reset filter memory as it is, so it is not fed. */
    void startAfterSilence (int startIndex) noexcept;

    /** True while a block begun with startAfterSilence is being collected. */
    bool collectsAfterSilence() const noexcept { return collecting; }

    /** At the block start of a block begun with startAfterSilence: finishes it with the factor that
        "Quarter Speed" selects, as if the whole block had been oversampled in one call by that
        factor's oversampler from its reset state; the other factor's oversampler is reset, as if
        it had not run. */
    PagedBlock finishAfterSilence (juce::AudioBuffer<float>& recorded, bool quarter);

    /** At the stream's block start: finishes the block and returns it for the selected factor. */
    PagedBlock finishBlock (juce::AudioBuffer<float>& recorded, bool quarter);

    /** After a sample was written: feeds the samples before finishedCount (all written since the
        block start or the last move, in index order) once a chunk has gathered. */
    void written (juce::AudioBuffer<float>& recorded, int finishedCount);

    /** The positions jumped: the next sample written belongs at index target of the block being
        collected (the block's length where the jump lands on the stream's block start). Moves
        the collected blocks and the filter memory on, with a bounded amount of work. */
    void moved (juce::AudioBuffer<float>& recorded, int target);

    /** With an odd length, stream B writes its last index at its block start, before the block
        that it belongs to is collected: that sample changes after the last block was oversampled,
        so its oversampled samples are never taken over. */
    void setLastIndexWrittenFirst (bool writtenFirst) noexcept { lastWrittenFirst = writtenFirst; }

    /** Whether the recorded buffer's stretch holding index was cleared (or was already clear)
        since the new length; an uncleared one is cleared before anything writes or reads it. */
    bool isClearedAt (int index) const noexcept { return cleared[(size_t) (index / clearStretch)] != 0; }

private:
    struct Factor
    {
        explicit Factor (int f) : factor (f) {}

        juce::dsp::Oversampling<float>* oversampler = nullptr;
        const int factor;
        PagedBlockPair blocks;

        /** Its next block holds the whole last block's oversampled samples where nothing was fed
            since (it was not swapped in at the last block start); otherwise they are in the
            played block. */
        bool nextHoldsLast = true;
    };

    /** Feeds the samples from from up to to through both oversamplers into the next blocks; the
        oversamplers' filter memory must be that of the samples before from. */
    void feed (juce::AudioBuffer<float>& recorded, int from, int to);
    void rebuildMemoryBefore (juce::AudioBuffer<float>& recorded, int index);
    void keepHistory (juce::AudioBuffer<float>& recorded);
    void clearStretchOf (juce::AudioBuffer<float>& recorded, int index) noexcept;
    void prepareRead (juce::AudioBuffer<float>& recorded, int from, int to) noexcept;
    void startCollecting() noexcept;
    PagedBlock swapIn (bool quarter);

    Factor twoTimes { 2 }, fourTimes { 4 };
    juce::AudioBuffer<float> history; // the input that preceded index 0 of the block being collected
    juce::AudioBuffer<float> scratch; // the input that rebuilds the filter memory
    std::vector<juce::uint8> cleared; // per stretch of the recorded buffer: cleared since the new length
    int capacity = 0;
    int length = 0;
    int fedCount = 0;     // the oversamplers have taken the block's samples up to here
    int writtenCount = 0; // finishedCount of the last write
    int passHigh = 0;     // the furthest that fedCount reached since the block start
    bool silent = false;     // the played block is silence (startSilent)
    bool collecting = false; // a block begun with startAfterSilence is being collected
    bool lastWrittenFirst = false;

    JUCE_DECLARE_NON_COPYABLE (BlockUpsampler)
};
