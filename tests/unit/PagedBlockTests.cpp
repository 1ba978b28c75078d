#include "EngineTestSupport.h"
#include "engine/BlockUpsampler.h"
#include "engine/PagedBlockPair.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace tarnwick::enginetest;

namespace
{
/** The played and next blocks as two plain arrays per channel: what PagedBlockPair must give.
    Samples of the next block that no operation defined since the last swap are NaN here and not
    compared. */
struct PairModel
{
    explicit PairModel (int length)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            played[ch].assign ((size_t) length, 0.0f);
            next[ch].assign ((size_t) length, undefined);
        }
    }

    static constexpr float undefined = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> played[2], next[2];
};

constexpr int pageLength = PagedBlock::pageLength;

/** Runs random operations on a PagedBlockPair and its model side by side and compares every
    sample of both blocks after each. Returns the number of samples that differed. */
int runAgainstModel (int length, unsigned seed, int operations)
{
    auto storage = PagedBlockPair::makeStorage (length + 3 * pageLength);
    PagedBlockPair pair;
    pair.adopt (std::move (storage));
    pair.setLength (length);
    PairModel model (length);

    std::mt19937 rng (seed);
    // Ranges that start and end inside pages, on page edges, and span several pages.
    auto edge = [&]
    {
        const auto page = (int) (rng() % (juce::uint32) (length / pageLength + 1));
        switch (rng() % 3)
        {
            case 0: return juce::jmin (length, page * pageLength);
            case 1: return juce::jmin (length, page * pageLength + 1 + (int) (rng() % (pageLength - 2)));
            default: return (int) (rng() % (juce::uint32) (length + 1));
        }
    };

    std::vector<float> source[2];
    int differences = 0;

    for (int op = 0; op < operations; ++op)
    {
        auto from = edge(), to = edge();
        if (from > to)
            std::swap (from, to);

        switch (rng() % 10)
        {
            case 0: case 1: case 2: case 3:
            {
                for (int ch = 0; ch < 2; ++ch)
                {
                    source[ch].resize ((size_t) (to - from));
                    for (auto& x : source[ch])
                        x = (float) (rng() % 1000) + 1.0f;
                    std::copy (source[ch].begin(), source[ch].end(), model.next[ch].begin() + from);
                }
                pair.writeNext (source[0].data(), source[1].data(), from, to - from);
                break;
            }
            case 4: case 5:
                for (int ch = 0; ch < 2; ++ch)
                    std::copy (model.played[ch].begin() + from, model.played[ch].begin() + to, model.next[ch].begin() + from);
                pair.shareNext (from, to);
                break;
            case 6:
                for (auto& n : model.next)
                    std::fill (n.begin(), n.end(), 0.0f);
                pair.silenceNext();
                break;
            case 7:
                if (rng() % 4 == 0)
                {
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        std::fill (model.played[ch].begin(), model.played[ch].end(), 0.0f);
                        std::fill (model.next[ch].begin(), model.next[ch].end(), 0.0f);
                    }
                    pair.silenceBoth();
                }
                break;
            default:
                for (int ch = 0; ch < 2; ++ch)
                {
                    // Samples never defined since the last swap are played as whatever the pair
                    // holds; the model takes them from the pair.
                    for (int i = 0; i < length; ++i)
                        model.played[ch][(size_t) i] = std::isnan (model.next[ch][(size_t) i]) ? std::numeric_limits<float>::infinity()
                                                                                                 : model.next[ch][(size_t) i];
                    std::fill (model.next[ch].begin(), model.next[ch].end(), PairModel::undefined);
                }
                pair.swap();
                break;
        }

        const auto played = pair.played();
        EXPECT_EQ (played.getNumSamples(), (size_t) length);

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < length; ++i)
            {
                const auto expectedPlayed = model.played[ch][(size_t) i];

                if (! std::isinf (expectedPlayed) && ! juce::exactlyEqual (played.getSample (ch, i), expectedPlayed))
                    ++differences;
                else if (std::isinf (expectedPlayed))
                    model.played[ch][(size_t) i] = played.getSample (ch, i);

                const auto expectedNext = model.next[ch][(size_t) i];

                if (! std::isnan (expectedNext) && ! juce::exactlyEqual (pair.nextSample (ch, i), expectedNext))
                    ++differences;
            }
        }
    }

    return differences;
}

/** One of the product's own oversamplers (a fresh processor's), fed as the engine feeds it: at
    most maxFeed input samples a call. Its output is appended to a buffer. */
struct ProductOversampler
{
    explicit ProductOversampler (int f)
        : factor (f), oversampler (f == 2 ? *processor.oversampler2xA : *processor.oversampler4xA)
    {
    }

    /** Feeds count input samples of the signal from start on; returns their oversampled samples. */
    juce::AudioBuffer<float> upsample (const juce::AudioBuffer<float>& signal, int start, int count)
    {
        juce::AudioBuffer<float> out (2, count * factor);

        for (int done = 0; done < count; done += BlockUpsampler::maximumFeed)
        {
            const auto n = juce::jmin (BlockUpsampler::maximumFeed, count - done);
            const auto block = oversampler.processSamplesUp (juce::dsp::AudioBlock<const float> (signal).getSubBlock ((size_t) (start + done), (size_t) n));

            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::copy (out.getWritePointer (ch, done * factor), block.getChannelPointer ((size_t) ch), n * factor);
        }

        return out;
    }

    TarnwickAudioProcessor processor;
    const int factor;
    juce::dsp::Oversampling<float>& oversampler;
};

bool sameBits (const float* a, const float* b, int count)
{
    return std::memcmp (a, b, sizeof (float) * (size_t) count) == 0;
}
} // namespace

TEST (PagedBlock, PairMatchesTwoPlainBlocksUnderAnyOperations)
{
    struct Case
    {
        int length;
        unsigned seed;
        const char* label;
    };

    const Case cases[] = {
        { 5 * pageLength, 1, "whole pages" },
        { 5 * pageLength + 333, 2, "a partial last page" },
        { 700, 3, "shorter than a page" },
        { 2 * pageLength - 1, 4, "one short of two pages" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (runAgainstModel (c.length, c.seed, 600), 0);
    }
}

TEST (PagedBlock, ASharedPageStaysWhereItIsAcrossTheSwap)
{
    // What a jump relies on: the next block takes over the played block's samples, and after the
    // swap they are played from the page that held them, the next block's own page free again.
    auto storage = PagedBlockPair::makeStorage (4 * pageLength);
    PagedBlockPair pair;
    pair.adopt (std::move (storage));
    pair.setLength (4 * pageLength);

    std::vector<float> ones ((size_t) (4 * pageLength), 1.0f), twos ((size_t) (4 * pageLength), 2.0f);
    pair.writeNext (ones.data(), ones.data(), 0, 4 * pageLength);
    pair.swap();
    const auto* playedPage = pair.played().pages[0][2];

    pair.writeNext (twos.data(), twos.data(), 0, pageLength + 10);
    pair.shareNext (pageLength + 10, 4 * pageLength);
    pair.swap();

    EXPECT_EQ (pair.played().pages[0][2], playedPage) << "the shared page is played where it was";
    EXPECT_EQ (pair.played().getSample (0, 0), 2.0f);
    EXPECT_EQ (pair.played().getSample (0, pageLength + 9), 2.0f);
    EXPECT_EQ (pair.played().getSample (0, pageLength + 10), 1.0f);
    EXPECT_EQ (pair.played().getSample (1, 4 * pageLength - 1), 1.0f);

    // The next block's own page can be written without touching the played one.
    pair.writeNext (twos.data(), twos.data(), 2 * pageLength, pageLength);
    EXPECT_EQ (pair.played().getSample (0, 2 * pageLength), 1.0f);
    EXPECT_EQ (pair.nextSample (0, 2 * pageLength), 2.0f);
}

TEST (PagedBlock, FilterMemoryAndReachThatAJumpReliesOn)
{
    // A jump rebuilds the oversamplers' memory from the historyLength inputs before the landing
    // point, and takes over the last block's oversampled samples from reachLength inputs after
    // the last sample written. Both hold only if the filters are that short: checked here bit for
    // bit on the product's oversamplers, from a state full of other input.
    const auto signal = makeNoise (4096, 1.0f, 11);

    for (const auto f : { 2, 4 })
    {
        SCOPED_TRACE (f == 2 ? "2x" : "4x");
        const auto reference = ProductOversampler (f).upsample (signal, 0, 4096);

        for (const auto at : { 1000, 2001, 3000 })
        {
            // Memory: junk, then the history before `at`, then on from `at`.
            ProductOversampler rebuilt (f);
            rebuilt.upsample (makeNoise (300, 5.0f, (unsigned) at), 0, 300);
            rebuilt.upsample (signal, at - BlockUpsampler::historyLength, BlockUpsampler::historyLength);
            const auto after = rebuilt.upsample (signal, at, 500);

            for (int ch = 0; ch < 2; ++ch)
                EXPECT_TRUE (sameBits (after.getReadPointer (ch), reference.getReadPointer (ch, at * f), 500 * f)) << "rebuilt before " << at;

            // Reach: inputs changed up to at - 1 leave every oversampled sample from
            // (at + reachLength) x factor on as it was.
            auto changed = signal;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = at - 200; i < at; ++i)
                    changed.setSample (ch, i, -changed.getSample (ch, i) * 3.0f);

            const auto other = ProductOversampler (f).upsample (changed, 0, 4096);
            const auto from = (at + BlockUpsampler::reachLength) * f;

            for (int ch = 0; ch < 2; ++ch)
            {
                EXPECT_TRUE (sameBits (other.getReadPointer (ch, from), reference.getReadPointer (ch, from), 4096 * f - from))
                    << "changed before " << at;
                EXPECT_FALSE (sameBits (other.getReadPointer (ch, at * f), reference.getReadPointer (ch, at * f), f))
                    << "the change must reach past " << at << " for the check to mean anything";
            }
        }
    }
}
