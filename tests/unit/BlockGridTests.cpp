/*
 * Tests the processor's block grid: how prepareBlock and prepareToPlay turn tempo, time signature,
 * a block-size choice and the sample rate into a block length in samples, when they reallocate the
 * two block buffers, and when they resynchronise the write and read positions to the musical
 * phase. Each test builds a processor through ProcessorRig or directly, sets the play head's
 * position, runs one update and then reads the processor's fields directly. Refused inputs leave
 * earlier buffers and rates in place.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using tarnwick::enginetest::ProcessorRig;
using tarnwick::enginetest::UnitPlayHead;

namespace
{
/** Runs one block-grid update the way the block loop does for a callback of numSamples, without
    processing any sample. */
void runUpdate (TarnwickAudioProcessor& p, int numSamples = 0)
{
    // The zero-sample buffer lets the grid update run while no sample is processed; numSamples is
    // the callback length the update reckons with.
    juce::AudioBuffer<float> empty (2, 0);
    p.prepareBlock (empty, numSamples);
}

// blockSize is the block-size parameter's normalised value; expected is the resulting length in
// samples.
struct LengthCase
{
    double rate;
    double bpm;
    int numerator, denominator;
    float blockSize;
    juce::int32 expected;
    const char* label;
};
} // namespace

TEST (BlockGrid, LengthFromTempoSignatureChoiceAndRate)
{
    // At 48 kHz and 120 bpm a beat is 24000 samples, so the choices 0, 0.25, 0.5, 0.75 and 1 give
    // bar 96000, half 48000, 4th 24000, 8th 12000 and 16th 6000. Bar and half keep 4 and 2 beats
    // in any signature. Shorter notes are scaled by q, the numerator over the denominator in each
    // row, so 7/8 gives 6000 × 0.875 = 5250. When the rate is refused, it stays at 96 kHz and an
    // 8th comes to 24000.
    const LengthCase cases[] = {
        { 48000.0, 120.0, 4, 4, 0.75f, 12000, "8th at 120 bpm, 48 kHz" },
        { 44100.0, 90.0, 4, 4, 0.0f, 117600, "bar at 90 bpm, 44.1 kHz" },
        { 48000.0, 120.0, 3, 4, 0.0f, 96000, "bar in 3/4 keeps 4 beats" },
        { 48000.0, 120.0, 3, 4, 0.25f, 48000, "half in 3/4 keeps 2 beats" },
        { 48000.0, 120.0, 3, 4, 0.5f, 18000, "4th in 3/4: q = 0.75" },
        { 48000.0, 120.0, 6, 8, 0.75f, 9000, "8th in 6/8: q = 0.75" },
        { 48000.0, 120.0, 7, 8, 1.0f, 5250, "16th in 7/8: q = 0.875" },
        { 48000.0, 120.0, 4, 2, 0.5f, 48000, "4th in 4/2: q = 2" },
        { 48000.0, 120.0, 4, 4, 1.0f, 6000, "16th in 4/4" },
        { 48000.0, 120.0, 0, 4, 0.75f, 12000, "numerator 0 counts as 4/4" },
        { 48000.0, 120.0, 4, 0, 0.75f, 12000, "denominator 0 counts as 4/4" },
        { 48000.0, 120.0, -3, 4, 0.5f, 24000, "negative numerator counts as 4/4" },
        { 48000.0, 120.0, 4, 4, 0.125f, 48000, "0.125 rounds up to half" },
        { 48000.0, 120.0, 4, 4, 0.124f, 96000, "0.124 rounds down to bar" },
        { 96000.0, 40.0, 4, 4, 0.0f, 576000, "bar at 40 bpm, 96 kHz" },
        { 1000.0, 60.0, 4, 4, 0.0f, 4000, "1000 Hz is accepted" },
        { 999.0, 120.0, 4, 4, 0.75f, 24000, "999 Hz is refused: 96 kHz stays" },
        { 10000000001.0, 120.0, 4, 4, 0.75f, 24000, "10000000001 Hz is refused" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ProcessorRig rig (c.rate);
        rig.processor->blockSizeParam->setValueNotifyingHost (c.blockSize);
        rig.playHead.position = UnitPlayHead::makePosition (c.bpm, c.numerator, c.denominator, 0.0, false);
        runUpdate (*rig.processor);
        // The length and both buffers agree, and each buffer has two channels.
        EXPECT_EQ (rig.processor->blockLength, c.expected);
        EXPECT_EQ (rig.processor->blockBufferA.getNumSamples(), c.expected);
        EXPECT_EQ (rig.processor->blockBufferB.getNumSamples(), c.expected);
        EXPECT_EQ (rig.processor->blockBufferA.getNumChannels(), 2);
    }
}

TEST (BlockGrid, MissingFieldsTakeTheDefaults)
{
    ProcessorRig rig (48000.0);
    rig.playHead.position = {};
    rig.playHead.position.setPpqPosition (0.0); // only a position; tempo and signature missing
    runUpdate (*rig.processor);
    // 12000 is an 8th at 120 bpm in 4/4 at 48 kHz, so the missing tempo and signature take 120 bpm
    // and 4/4, and the untouched block-size parameter sits at its 8th choice.
    EXPECT_EQ (rig.processor->blockLength, 12000);

    rig.playHead.position = {};
    rig.processor->prepareToPlay (48000.0, 512);
    EXPECT_EQ (rig.processor->blockLength, 12000);
    // A position without ppq is recorded as 0.
    EXPECT_EQ (rig.processor->lastPpqPosition, 0.0);
}

TEST (BlockGrid, NoPlayHeadOrNoPositionChangesNothing)
{
    for (const bool withPlayHead : { false, true })
    {
        SCOPED_TRACE (withPlayHead ? "play head without position" : "no play head");
        TarnwickAudioProcessor p;
        UnitPlayHead silent;
        silent.answers = false;
        p.setPlayHead (withPlayHead ? &silent : nullptr);
        p.setRateAndBufferSizeDetails (48000.0, 512);
        // A marker value that shows whether preparing touches the write position.
        p.writePosition = 17;
        p.prepareToPlay (48000.0, 512);
        runUpdate (p);

        // Without a position nothing is computed: no length and no buffer, the marker stays, the
        // rate stays 96000 although 48000 was prepared, resync stays pending and the last position
        // keeps its start value.
        EXPECT_EQ (p.blockLength, 0);
        EXPECT_EQ (p.blockBufferA.getNumSamples(), 0);
        EXPECT_EQ (p.writePosition, 17);
        EXPECT_EQ (p.sampleRate, 96000.0);
        EXPECT_TRUE (p.resyncNeeded.load());
        EXPECT_EQ (p.lastPpqPosition, -10000.0);

        // The engine passes the input through, clamped to +-9.9, while no buffer exists.
        ProcessorRig::set (p.halfSpeedParam, true);
        juce::AudioBuffer<float> block (2, 4);
        const float in[] = { 0.25f, 15.0f, -25.0f, -9.8f };
        for (int i = 0; i < 4; ++i)
            block.setSample (0, i, in[i]), block.setSample (1, i, -in[i]);
        juce::MidiBuffer midi;
        p.processBlock (block, midi);
        const float expectedLeft[] = { 0.25f, 9.9f, -9.9f, -9.8f };
        const float expectedRight[] = { -0.25f, -9.9f, 9.9f, 9.8f };
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (block.getSample (0, i), expectedLeft[i]) << i;
            EXPECT_EQ (block.getSample (1, i), expectedRight[i]) << i;
        }
        // Passing through writes nothing into the grid.
        EXPECT_EQ (p.writePosition, 17);
    }
}

TEST (BlockGrid, HysteresisKeepsFiveAndReallocatesSix)
{
    struct Step
    {
        double rate;
        juce::int32 expectedLength, expectedBuffer;
        bool reallocated;
        const char* label;
    };

    // 8th at 120 bpm: the length is a quarter of the rate.
    const Step steps[] = {
        { 96000.0, 24000, 24000, true, "a new length" },
        { 48000.0, 12000, 12000, true, "back to 12000" },
        { 48020.0, 12005, 12000, false, "5 samples longer keeps the buffers" },
        { 47980.0, 11995, 12000, false, "5 samples shorter keeps the buffers" },
        { 48024.0, 12006, 12006, true, "6 samples longer reallocates" },
        { 48000.0, 12000, 12000, true, "6 samples shorter reallocates" },
    };

    // An 8th at 120 bpm is a quarter of the rate. The buffers follow the length only when it moves
    // more than 5 samples from the allocated one: 48020 / 4 = 12005 keeps 12000, 48024 / 4 = 12006
    // reallocates, and going back to 12000 from 12006 reallocates again.
    ProcessorRig rig (48000.0);
    // A nonzero position gives a nonzero phase, so a resynchronised write position differs from 0
    // and from the -3 marker.
    rig.playHead.position = UnitPlayHead::makePosition (120.0, 4, 4, 0.3, false);
    auto& p = *rig.processor;

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.label);
        p.setRateAndBufferSizeDetails (s.rate, 512);
        // Primed flags, marked samples and -3 positions show what a reallocation resets and what a
        // kept length leaves alone.
        p.streamAPrimed = p.streamBPrimed = true;
        p.blockBufferA.setSample (0, 0, 1.0f);
        p.blockBufferB.setSample (1, 7, 1.0f);
        p.writePosition = p.readPosition = -3;
        runUpdate (p);

        EXPECT_EQ (p.blockLength, s.expectedLength);
        // Within the hysteresis the allocated length lags the computed one.
        EXPECT_EQ (p.allocatedBlockLength, s.expectedBuffer);
        EXPECT_EQ (p.blockBufferA.getNumSamples(), s.expectedBuffer);
        EXPECT_EQ (p.streamAPrimed, ! s.reallocated);
        EXPECT_EQ (p.streamBPrimed, ! s.reallocated);

        // A new length owes its buffers a clearing, which each stream pays a stretch at a time
        // where it first writes or reads; a kept length keeps its samples.
        if (s.reallocated)
        {
            EXPECT_FALSE (p.streamAUpsampler().isClearedAt (0));
            EXPECT_FALSE (p.streamBUpsampler().isClearedAt (7));
        }
        else
        {
            EXPECT_EQ (p.blockBufferA.getSample (0, 0), 1.0f);
            EXPECT_EQ (p.blockBufferB.getSample (1, 7), 1.0f);
        }

        // Resynchronised in the same update: the position comes from the phase.
        EXPECT_EQ (p.writePosition, s.reallocated ? (juce::int32) (s.expectedLength * p.writePhase) : -3);
        EXPECT_EQ (p.readPosition, p.writePosition);
        // The update clears the resync flag it raised itself.
        EXPECT_FALSE (p.resyncNeeded.load());
    }
}

TEST (BlockGrid, UnusableLengthsAreRefused)
{
    struct Case
    {
        double bpm;
        float blockSize;
        double rate;
        juce::int32 expectedLength;
        const char* label;
    };

    // The expected values are what the length computation yields before it is refused: a tempo of
    // 0 or NaN gives the int32 minimum, -120 bpm gives -12000, and 48000 bpm at 1000 Hz makes a
    // bar of 1000 × 60 / 48000 × 4 = 5 samples.
    const Case cases[] = {
        { 0.0, 0.75f, 48000.0, std::numeric_limits<juce::int32>::min(), "tempo 0" },
        { -120.0, 0.75f, 48000.0, -12000, "negative tempo" },
        { std::numeric_limits<double>::quiet_NaN(), 0.75f, 48000.0, std::numeric_limits<juce::int32>::min(), "tempo not a number" },
        { 48000.0, 0.0f, 1000.0, 5, "a first length of 5" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        TarnwickAudioProcessor p;
        UnitPlayHead head;
        head.position = UnitPlayHead::makePosition (c.bpm, 4, 4, 1.5, false);
        p.setPlayHead (&head);
        p.blockSizeParam->setValueNotifyingHost (c.blockSize);
        p.setRateAndBufferSizeDetails (c.rate, 512);
        p.prepareToPlay (c.rate, 512);
        EXPECT_EQ (p.blockLength, c.expectedLength);
        EXPECT_EQ (p.blockBufferA.getNumSamples(), 0);
        // The write position never passes a positive length and stays at or below 0 when the
        // length is not positive.
        EXPECT_LE (p.writePosition, juce::jmax (0, c.expectedLength));
    }

    // Older buffers stay when a later length is refused.
    ProcessorRig rig (48000.0);
    EXPECT_EQ (rig.processor->blockBufferA.getNumSamples(), 12000);
    rig.playHead.position.setBpm (0.0);
    runUpdate (*rig.processor);
    EXPECT_EQ (rig.processor->blockBufferA.getNumSamples(), 12000);
    // The refused, negative length is still stored, even though the buffers keep 12000.
    EXPECT_LT (rig.processor->blockLength, 0);
}

TEST (BlockGrid, PhaseFromPositionAndFadeOffset)
{
    struct Case
    {
        float fadeOffset;
        double ppq;
        juce::int32 expectedPosition;
        const char* label;
    };

    // 8th at 120 bpm, 48 kHz: 12000 samples per half beat; 2 beats per second.
    const Case cases[] = {
        { 0.0f, 0.0, 2, "0.00010001 s: 12000 x 0.00020002" },
        { 1.0f, 0.0, 4800, "0.20001 s: 12000 x 0.40002" },
        { 0.0f, 0.25, 6002, "half way through the block" },
        { 0.0f, 7.75, 6002, "whole blocks fall away" },
        { 1.0f, 0.3, 4800 + 7200, "0.6 + 0.40002 wraps to 0.00002" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ProcessorRig rig (48000.0);
        rig.processor->fadeOffsetParam->setValueNotifyingHost (c.fadeOffset);
        rig.playHead.position = UnitPlayHead::makePosition (120.0, 4, 4, c.ppq, false);
        rig.processor->prepareToPlay (48000.0, 512);
        // The position is 12000 × phase, truncated. The phase is ppq over the block's 0.5 beats,
        // plus the offset's beats over 0.5, wrapped into [0, 1). For ppq 0.3 and offset 1, 0.6 +
        // 0.40002 = 1.00002 wraps to 0.00002, which truncates to 0; the modulo maps the table's
        // 4800 + 7200 to the same 0.
        EXPECT_EQ (rig.processor->writePosition, c.expectedPosition % 12000);
        EXPECT_EQ (rig.processor->readPosition, c.expectedPosition % 12000);
        EXPECT_GE (rig.processor->writePhase, 0.0);
        EXPECT_LT (rig.processor->writePhase, 1.0);
    }
}

TEST (BlockGrid, ResyncOnRequestStartOrJumpFromWhereThePreviousCallbackLeads)
{
    struct Step
    {
        double ppq;
        bool playing, recording, request;
        bool expectResync;
        const char* label;
    };

    // Every callback has 3000 samples: 0.125 beats at 120 bpm and 48 kHz, more than the 0.05-beat
    // threshold. Positions whose differences from the expected one are exact in double precision.
    const Step steps[] = {
        { 0.0, true, false, false, true, "first playing callback after preparing, at the prepared position" },
        { 0.075, true, false, false, false, "exactly 0.05 behind the expected 0.125" },
        { 0.2, true, false, false, false, "where the previous callback leads: longer than 0.05, no jump" },
        { -0.075, true, false, false, true, "loop back" },
        { 0.1, true, false, false, false, "exactly 0.05 past the expected 0.05" },
        { 0.2750001, true, false, false, true, "slightly more than 0.05 past the expected 0.225" },
        { 0.35, true, false, false, true, "slightly more than 0.05 behind the expected 0.4000001" },
        { 0.475, true, false, false, false, "playing on" },
        { 3.0, false, false, false, false, "stopped: no jump however far" },
        { 3.125, true, false, false, true, "playing after stopped, where the stopped callback leads" },
        { 3.25, false, true, false, false, "recording on after playing" },
        { 3.375, false, false, false, false, "stopped" },
        { 3.5, false, true, false, true, "recording after stopped counts as a start" },
        { 3.625, false, true, true, true, "a request" },
        { 3.75, false, false, false, false, "nothing" },
    };

    ProcessorRig rig (48000.0);
    auto& p = *rig.processor;
    rig.playHead.position = UnitPlayHead::makePosition (120.0, 4, 4, 0.0, true);
    rig.prepare();

    // A resync comes on a request, on a start (playing or recording after neither), or while
    // running when the position differs from the last position plus 0.125 beats by more than 0.05.
    // Exactly 0.05 does not count: 0.075 against 0.0 + 0.125 keeps the blocks. A stopped callback
    // never resyncs.
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.label);
        rig.playHead.position = UnitPlayHead::makePosition (120.0, 4, 4, s.ppq, s.playing);
        rig.playHead.position.setIsRecording (s.recording);
        // The request flag is set for each step, and the update clears it whether or not a resync
        // follows.
        p.resyncNeeded.store (s.request);
        // 99999 marks positions the update leaves alone.
        p.writePosition = p.readPosition = 99999;
        runUpdate (p, 3000);

        const auto expected = s.expectResync ? (juce::int32) (12000 * p.writePhase) : 99999;
        EXPECT_EQ (p.writePosition, expected);
        EXPECT_EQ (p.readPosition, expected);
        // Every callback records its position, stopped ones too, and the next expected position is
        // reckoned from it.
        EXPECT_EQ (p.lastPpqPosition, s.ppq);
        EXPECT_FALSE (p.resyncNeeded.load());
    }
}

TEST (BlockGrid, CallbacksOfMixedLengthsLandingWhereThePreviousLeadsKeepTheBlocks)
{
    // At 120 bpm and 48 kHz a callback of n samples lasts n / 24000 beats. Neighbouring lengths
    // here differ by more than the 0.05-beat threshold, so where the previous callback leads must
    // be reckoned from that callback's own length, not from the current one's.
    const int lengths[] = { 3000, 100, 3000, 64, 4096, 32, 2048, 3000, 1 };

    ProcessorRig rig (48000.0);
    auto& p = *rig.processor;
    rig.playHead.position = UnitPlayHead::makePosition (120.0, 4, 4, 0.0, true);
    rig.prepare();
    runUpdate (p, lengths[0]); // the first playing callback resynchronises

    double ppq = 0.0;

    for (size_t i = 1; i < std::size (lengths); ++i)
    {
        SCOPED_TRACE (lengths[i]);
        // Each callback lands where the previous one leads, lengths[i - 1] / 24000 beats on, so
        // after 3000 samples the next one is at 0.125.
        ppq += lengths[i - 1] / 24000.0;
        rig.playHead.position.setPpqPosition (ppq);
        p.writePosition = p.readPosition = 99999;
        runUpdate (p, lengths[i]);
        EXPECT_EQ (p.writePosition, 99999) << "after a callback of " << lengths[i - 1];
    }

    // The same run with one callback landing 0.06 beats off still resynchronises there.
    ppq += lengths[std::size (lengths) - 1] / 24000.0 + 0.06;
    rig.playHead.position.setPpqPosition (ppq);
    p.writePosition = 99999;
    runUpdate (p, 512);
    EXPECT_NE (p.writePosition, 99999);
}

TEST (BlockGrid, LengthsAboveTheCeilingAreRefused)
{
    struct Case
    {
        double bpm;
        juce::int32 expectedLength;
        const char* label;
    };

    // "bar" at 48 kHz: 11520000 / bpm samples.
    const Case cases[] = {
        { 11520000.0 / 2097152.5, 2097152, "2^21 is the longest length" },
        { 11520000.0 / 2097153.5, 2097153, "one sample above 2^21" },
        { 0.01, 1152000000, "0.01 bpm" },
        { 0.001, std::numeric_limits<juce::int32>::min(), "0.001 bpm: beyond 32 bits" },
    };

    // Bar at 48 kHz is 11520000 / bpm samples. Tempos aimed half a sample past each target show
    // that the length truncates: 2097152.5 becomes 2097152, the longest accepted, and 2097153.5
    // becomes 2097153, which is refused. At 0.001 bpm the 11520000000 samples do not fit in 32
    // bits and come out as the int32 minimum.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ProcessorRig rig (48000.0);
        // The bar choice lets low tempos reach the ceiling.
        rig.processor->blockSizeParam->setValueNotifyingHost (0.0f);
        rig.playHead.position.setBpm (c.bpm);
        runUpdate (*rig.processor, 512);

        // Only positive lengths up to maximumBlockLength are accepted; refused ones leave the
        // 12000-sample buffers the rig began with.
        const auto accepted = c.expectedLength <= TarnwickAudioProcessor::maximumBlockLength && c.expectedLength > 0;
        EXPECT_EQ (rig.processor->blockLength, c.expectedLength);
        EXPECT_EQ (rig.processor->blockBufferA.getNumSamples(), accepted ? c.expectedLength : 12000);
        EXPECT_EQ (rig.processor->allocatedBlockLength, accepted ? c.expectedLength : 12000);
    }
}
