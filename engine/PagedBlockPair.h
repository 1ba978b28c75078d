#pragma once

#include "engine/PagedBlock.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** The two oversampled blocks of one factor of one stream: the played block, which the engine
    reads, and the next block, which is collected while the stream records and takes the played
    block's place at the stream's block start.

    Both live in two buffers of the same size, cut into pages of PagedBlock::pageLength samples.
    Page i of the played block lies in one of the two buffers and page i of the next block has
    its own page in the other; which buffer holds which is kept per page. A page of the next block
    may also stand for the played block's page i ("shared") or for silence ("zero") without its
    own page holding those samples yet: such a page is filled in only when something is written
    into it. So the next block can take over the played block's samples, or become silence, in a
    few operations per page instead of a copy of every sample, and the block start that swaps the
    two keeps a shared page where it is.

    Audio thread only, apart from makeStorage, which may run on any thread.
*/
class PagedBlockPair
{
public:
    /** The memory for blocks of up to a capacity of oversampled samples, every page written. */
    struct Storage
    {
        juce::AudioBuffer<float> memory[2];
        std::vector<juce::uint8> playedSlot, nextState, playedZero;
        std::vector<const float*> playedPages[2];
    };

    /** Allocates the memory for a capacity and writes every page of it. Throws std::bad_alloc
        when the memory is not there. */
    static Storage makeStorage (int capacity);

    /** Takes new storage in place of the current one; allocates nothing. The length must be set
        again afterwards. */
    void adopt (Storage&& storage) noexcept;

    /** Takes a block length (oversampled samples, within the capacity). Both blocks are undefined
        afterwards: the played one reads as silence, the next one holds whatever is there. */
    void setLength (int samples) noexcept;

    int getLength() const noexcept { return length; }

    /** The played block. The view stays valid until the storage is replaced; it follows swaps. */
    PagedBlock played() const noexcept;

    /** A sample of the next block as it stands (shared and silent pages included). */
    float nextSample (int channel, int index) const noexcept;

    /** Writes count samples of each channel into the next block from index on. */
    void writeNext (const float* left, const float* right, int index, int count) noexcept;

    /** From here on the next block holds, from index from up to to, the samples that the played
        block holds there now. */
    void shareNext (int from, int to) noexcept;

    /** The whole next block becomes silence. */
    void silenceNext() noexcept;

    /** Both blocks become silence. */
    void silenceBoth() noexcept;

    /** At the stream's block start: the next block becomes the played block; the new next block's
        samples are undefined until they are written. */
    void swap() noexcept;

private:
    enum NextState : juce::uint8
    {
        own = 0,    // the next block's page holds its samples
        shared = 1, // the next block's page i is the played block's page i
        zero = 2    // the next block's page i is silence
    };

    float* ownPage (int channel, int page) const noexcept;
    const float* playedPage (int channel, int page) const noexcept;
    void updatePlayedPage (int page) noexcept;
    void fillNextPage (int page) noexcept;
    int pagesOf (int samples) const noexcept;

    Storage storage;
    float* memory[2][2] = {}; // [buffer][channel]
    int capacity = 0;
    int length = 0;
    int pagesInUse = 0;
};
