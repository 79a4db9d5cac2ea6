/*
 * Checks the 16-bit and float sample buffer together with the map that says how far stretches of
 * its 16-bit values were scaled up. A map range is half-open and holds a left and a right amount;
 * conversion to float divides a value by 32767 and by two to the power of the amount. Copying,
 * adding, clearing and reversing therefore have to keep values and ranges in step, and the tests
 * check both sides of that. In mono data the left channel and the left amounts stand for both
 * sides.
 */
#include "engine/sampler/codec/NormalisationMap.h"
#include "engine/sampler/codec/PemraSampleBuffer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pemra;

namespace
{
    // The end is exclusive. Amounts are cut to eight bits, so they must lie within 0..255.
    NormalisationMap::Range range (int start, int end, int left, int right)
    {
        NormalisationMap::Range r;
        r.startSample = start;
        r.endSample = end;
        r.leftAmount = (juce::uint8) left;
        r.rightAmount = (juce::uint8) right;
        return r;
    }

    std::vector<std::vector<int>> describe (const NormalisationMap& map)
    {
        std::vector<std::vector<int>> result;

        for (const auto& r : map)
            result.push_back ({ r.startSample, r.endSample, r.leftAmount, r.rightAmount });

        // Sorting by start makes the comparisons independent of the order in which the map stores
        // its ranges.
        std::sort (result.begin(), result.end());
        return result;
    }
}

TEST (NormalisationMap, ClearingCutsAndShortensRanges)
{
    // Here left means the ranges that remain, not the left channel.
    struct Case { juce::Range<int> cleared; std::vector<std::vector<int>> left; };

    const Case cases[] = {
        { { 100, 200 }, { { 0, 100, 3, 3 }, { 200, 1000, 3, 3 } } },   // cut in two
        { { 0, 200 }, { { 200, 1000, 3, 3 } } },                       // shortened at the start
        { { 900, 2000 }, { { 0, 900, 3, 3 } } },                       // shortened at the end
        { { 0, 1000 }, {} },                                           // removed
        { { 1000, 2000 }, { { 0, 1000, 3, 3 } } },                     // touching only
    };

    for (const auto& c : cases)
    {
        NormalisationMap map;
        map.addRange (range (0, 1000, 3, 3), false);
        map.clear (c.cleared);
        EXPECT_EQ (describe (map), c.left) << c.cleared.getStart() << ".." << c.cleared.getEnd();
    }

    NormalisationMap map;
    map.addRange (range (0, 1000, 3, 3), false);
    map.clear();
    EXPECT_TRUE (map.isEmpty());
}

TEST (NormalisationMap, AddingJoinsTouchingRangesWithEqualAmounts)
{
    // Passing true asks for joining; with false, touching ranges stay separate until they are
    // merged. The first two ranges and the one put in front of them become -50..200, while
    // 200..300 stays apart because its right amount differs.
    NormalisationMap map;
    map.addRange (range (0, 100, 2, 1), true);
    map.addRange (range (100, 200, 2, 1), true);
    map.addRange (range (200, 300, 2, 2), true);
    map.addRange (range (-50, 0, 2, 1), true);

    EXPECT_EQ (describe (map), (std::vector<std::vector<int>> { { -50, 200, 2, 1 }, { 200, 300, 2, 2 } }));
}

TEST (NormalisationMap, GrowsBeyondItsInlineRanges)
{
    NormalisationMap map;

    // The gaps of five samples keep the ranges from being joined, so 40 separate ones must be
    // stored.
    for (int i = 0; i < 40; ++i)
        map.addRange (range (i * 10, i * 10 + 5, 1, 1), true);

    EXPECT_EQ (map.getNumRanges(), 40);
    EXPECT_GE (map.getCapacity(), 40);
    EXPECT_EQ (map.getRange (39).startSample, 390);

    // Cutting every range in two needs room for more.
    for (int i = 0; i < 40; ++i)
        map.clear ({ i * 10 + 2, i * 10 + 3 });

    EXPECT_EQ (map.getNumRanges(), 80);
}

TEST (NormalisationMap, CopyRangesMovesTheSourceRangesAndFreesTheDestination)
{
    NormalisationMap source, destination;
    source.addRange (range (0, 1024, 4, 2), false);
    source.addRange (range (1024, 2048, 0, 0), false);
    source.addRange (range (2048, 3072, 6, 6), false);

    destination.addRange (range (0, 5000, 1, 1), false);
    // Both windows are 2048 long and lie 488 apart, so the source edges 512, 1024, 2048 and 2560
    // land at 1000, 1512, 2536 and 3048. The old range is cut out of the whole target window. The
    // middle source range has amounts of 0 and isn't carried over, which leaves 1512..2536 without
    // any range.
    destination.copyRanges (source, { 512, 2560 }, { 1000, 3048 });

    EXPECT_EQ (describe (destination), (std::vector<std::vector<int>> {
        { 0, 1000, 1, 1 }, { 1000, 1512, 4, 2 }, { 2536, 3048, 6, 6 }, { 3048, 5000, 1, 1 } }));
}

TEST (NormalisationMap, ApplyingDividesTheCoveredPartOnly)
{
    NormalisationMap map;
    map.addRange (range (10, 20, 2, 3), false);

    std::vector<float> left (10, 1.0f), right (10, 1.0f);
    // The pointers stand for sample 15, the start of the window, not for sample 0. The range ends
    // at 20, so indices 0 to 4 are scaled: by 1/4 for the left amount of 2 and by 1/8 for the
    // right amount of 3.
    map.applyToFloat (left.data(), right.data(), { 15, 25 });

    EXPECT_EQ (left[0], 0.25f);
    EXPECT_EQ (left[4], 0.25f);
    EXPECT_EQ (left[5], 1.0f);
    EXPECT_EQ (right[0], 0.125f);
}

//==============================================================================
TEST (PemraSampleBuffer, OneChannelFloatDataIsMonoData)
{
    juce::AudioBuffer<float> floats (1, 16);
    floats.clear();
    floats.setSample (0, 3, 0.5f);

    PemraSampleBuffer b (floats);
    EXPECT_TRUE (b.isMonoData());
    EXPECT_TRUE (b.isFloatingPoint());
    EXPECT_EQ (b.getReadPointer (1), b.getReadPointer (0));
    EXPECT_EQ (static_cast<const float*> (b.getReadPointer (1))[3], 0.5f);

    // A copy of owned data, a reference to data owned elsewhere.
    EXPECT_NE (b.getReadPointer (0), floats.getReadPointer (0));
    // An AudioBuffer built on outside pointers owns no memory, and copying it copies the pointers.
    // The sample buffer made from it thus shares the data of floats, which has to outlive it.
    juce::AudioBuffer<float> referring (floats.getArrayOfWritePointers(), 1, 16);
    EXPECT_EQ (PemraSampleBuffer (referring).getReadPointer (0), floats.getReadPointer (0));
}

TEST (PemraSampleBuffer, SixteenBitChannelPointers)
{
    PemraSampleBuffer mono (false, 1, 100);
    EXPECT_TRUE (mono.isMonoData());
    // Reading channel 1 of mono data falls back to the left channel, but writing doesn't: a null
    // pointer keeps a caller from overwriting the left values by way of the right. A write
    // position at the very end gives null too.
    EXPECT_EQ (mono.getWritePointer (1, 0), nullptr);
    EXPECT_EQ (mono.getReadPointer (1), mono.getReadPointer (0));
    EXPECT_EQ (mono.getWritePointer (0, 100), nullptr);

    PemraSampleBuffer stereo (false, 2, 100);
    EXPECT_NE (stereo.getWritePointer (1, 0), nullptr);
    EXPECT_NE (stereo.getReadPointer (1), stereo.getReadPointer (0));
    EXPECT_EQ (stereo.getReadPointer (2), nullptr);
}

TEST (PemraSampleBuffer, ExternalChannelsAreReferredTo)
{
    std::vector<juce::int16> left (50, 1), right (50, 2);
    juce::int16* channels[2] = { left.data(), right.data() };

    // The buffer writes straight into the two vectors, so they must outlive it and any view of it.
    PemraSampleBuffer b (channels, 2, 50);
    EXPECT_FALSE (b.isMonoData());
    static_cast<juce::int16*> (b.getWritePointer (1, 10))[0] = 77;
    EXPECT_EQ (right[10], 77);

    // A view from sample 10 has the remaining 40 samples, and its index 0 is sample 10 of the
    // parent, where 77 was just written.
    PemraSampleBuffer view (b, 10);
    EXPECT_EQ (view.getNumSamples(), 40);
    EXPECT_EQ (static_cast<const juce::int16*> (view.getReadPointer (1))[0], 77);
}

TEST (PemraSampleBuffer, ClearRangeZeroesAndFreesTheMap)
{
    PemraSampleBuffer b (false, 2, 1000);
    std::fill (b.getChannel (false).getWritePointer(), b.getChannel (false).getWritePointer() + 1000, (juce::int16) 5);
    b.getNormalisationMap().addRange (range (0, 1000, 3, 3), false);

    // The arguments are a start and a count, so this clears nothing.
    b.clearRange (100, 0);
    EXPECT_EQ (b.getChannel (false).getReadPointer()[100], 5);

    b.clearRange (100, 100);
    EXPECT_EQ (b.getChannel (false).getReadPointer()[99], 5);
    EXPECT_EQ (b.getChannel (false).getReadPointer()[100], 0);
    EXPECT_EQ (b.getChannel (false).getReadPointer()[199], 0);
    // The cleared part 100..200 is cut out of 0..1000, leaving a range on either side.
    EXPECT_EQ (b.getNormalisationMap().getNumRanges(), 2);

    b.clearNormalisation ({ 0, 1000 });
    EXPECT_FALSE (b.hasNormalisation());
}

TEST (PemraSampleBuffer, GainRampsInBothFormats)
{
    juce::AudioBuffer<float> floats (1, 4);
    juce::FloatVectorOperations::fill (floats.getWritePointer (0), 1.0f, 4);
    PemraSampleBuffer f (floats);
    // In float the step is a quarter of the span, 1/4 per sample, so the end gain of 1 isn't
    // reached by the last sample.
    f.applyGainRamp (0, 0, 4, 0.0f, 1.0f);

    const auto* fd = static_cast<const float*> (f.getReadPointer (0));
    EXPECT_EQ (fd[0], 0.0f);
    EXPECT_EQ (fd[1], 0.25f);
    EXPECT_EQ (fd[2], 0.5f);
    EXPECT_EQ (fd[3], 0.75f);

    f.applyGainRamp (0, 0, 4, 0.0f, 0.0f);
    EXPECT_EQ (fd[3], 0.0f);

    PemraSampleBuffer i (false, 1, 4);
    std::fill (i.getChannel (false).getWritePointer(), i.getChannel (false).getWritePointer() + 4, (juce::int16) 3000);
    // In 16-bit the span is divided by one less than the count: gains of 0, 1/3, 2/3 and 1 turn
    // 3000 into 0, 1000, 2000 and 3000. The last sample does get the end gain, unlike in float.
    i.applyGainRamp (0, 0, 4, 0.0f, 1.0f);
    const auto* id = i.getChannel (false).getReadPointer();
    EXPECT_EQ (id[0], 0);
    EXPECT_EQ (id[1], 1000);
    EXPECT_EQ (id[2], 2000);
    EXPECT_EQ (id[3], 3000);
}

TEST (PemraSampleBuffer, CopyToFloatDividesTheMapAmountsOut)
{
    PemraSampleBuffer b (false, 2, 2048);
    std::fill (b.getChannel (false).getWritePointer(), b.getChannel (false).getWritePointer() + 2048, (juce::int16) 8000);
    std::fill (b.getChannel (true).getWritePointer(), b.getChannel (true).getWritePointer() + 2048, (juce::int16) -8000);
    b.getNormalisationMap().addRange (range (1024, 2048, 2, 3), false);

    juce::AudioBuffer<float> out (2, 100);
    // The copy starts at 1000 and the range at 1024, so output index 24 is the first scaled
    // sample.
    b.copyToFloat (out.getArrayOfWritePointers(), 2, 1000, 100);

    EXPECT_EQ (out.getSample (0, 0), 8000.0f / 32767.0f);
    EXPECT_EQ (out.getSample (0, 24), 8000.0f / 32767.0f * 0.25f);
    EXPECT_EQ (out.getSample (1, 24), -8000.0f / 32767.0f * 0.125f);

    // Applying the normalisation writes the scale into the values and empties the map.
    b.applyNormalisation (false);
    EXPECT_FALSE (b.hasNormalisation());
    // 8000 / 4 and -8000 / 8. Sample 10 lies outside the range and keeps its value.
    EXPECT_EQ (b.getChannel (false).getReadPointer()[1500], 2000);
    EXPECT_EQ (b.getChannel (true).getReadPointer()[1500], -1000);
    EXPECT_EQ (b.getChannel (false).getReadPointer()[10], 8000);
}

TEST (PemraSampleBuffer, MonoDataCopiesTheLeftChannelToBothOutputs)
{
    PemraSampleBuffer b (false, 1, 10);
    b.getChannel (false).getWritePointer()[2] = 32767;
    // The right amount of 0 must be ignored for mono data. If it were used, the right output would
    // be 1.0 and not 0.5.
    b.getNormalisationMap().addRange (range (0, 10, 1, 0), false);

    juce::AudioBuffer<float> out (2, 10);
    b.copyToFloat (out.getArrayOfWritePointers(), 2, 0, 10);
    EXPECT_EQ (out.getSample (0, 2), 0.5f);
    EXPECT_EQ (out.getSample (1, 2), 0.5f);
}

TEST (PemraSampleBuffer, CopyAndAddConvertSixteenBitIntoFloatButNeverBack)
{
    PemraSampleBuffer a (false, 2, 100), b (false, 1, 100), f (true, 2, 100);
    f.clear();
    b.getChannel (false).getWritePointer()[5] = 9;
    b.getNormalisationMap().addRange (range (0, 50, 2, 0), false);

    // The numbers are destination start, source start and count: sample 5 of b lands at 15, and
    // the map range is cut to the 20 copied samples and moved to 10..30.
    a.copyFrom (b, 10, 0, 20);
    EXPECT_EQ (a.getChannel (false).getReadPointer()[15], 9);
    EXPECT_EQ (a.getChannel (true).getReadPointer()[15], 9);     // mono source feeds both
    ASSERT_EQ (a.getNormalisationMap().getNumRanges(), 1);
    EXPECT_EQ (a.getNormalisationMap().getRange (0).startSample, 10);
    EXPECT_EQ (a.getNormalisationMap().getRange (0).endSample, 30);

    // The gain of 0.5 is ignored, so 9 + 9 gives 18.
    a.addFrom (b, 10, 0, 20, 0.5f);                              // no gain for 16-bit data
    EXPECT_EQ (a.getChannel (false).getReadPointer()[15], 18);

    // Float data takes 16-bit data converted through the map (a monolith's preload copied
    // into a float scratch buffer); 16-bit data takes nothing from float data.
    f.copyFrom (b, 3, 0, 20);
    // Source sample 5 lands at 3 + 5 = 8 and is divided by 4 for its amount of 2.
    EXPECT_FLOAT_EQ (static_cast<const float*> (f.getReadPointer (0))[8], 9.0f / 32767.0f / 4.0f);
    EXPECT_EQ (static_cast<const float*> (f.getReadPointer (0))[5], 0.0f);

    // Float targets do use the gain: half of the same value on top of the copied one makes 1.5
    // times.
    f.addFrom (b, 3, 0, 20, 0.5f);
    EXPECT_FLOAT_EQ (static_cast<const float*> (f.getReadPointer (0))[8], 1.5f * 9.0f / 32767.0f / 4.0f);

    // A value of 0.5 would show up clearly in a[0] if float data were converted to 16-bit.
    f.getFloatBuffer().setSample (0, 40, 0.5f);
    a.copyFrom (f, 0, 40, 1);
    EXPECT_EQ (a.getChannel (false).getReadPointer()[0], 0);

    // Counts past either end are cut to what fits.
    a.copyFrom (b, 90, 0, 50);
    EXPECT_EQ (a.getChannel (false).getReadPointer()[95], 9);
}

TEST (PemraSampleBuffer, MonoDataCopiedIntoTwoChannelsConvertsTheSameOnBothSides)
{
    // A mono monolith's stream joined into a voice's two-channel scratch buffer: the left
    // values feed the right side, and so must the left amounts.
    PemraSampleBuffer mono (false, 1, 100), joined (false, 2, 100);
    joined.clear();
    // Stored as 36 with an amount of 2, it has to convert to 9 / 32767. A right side that kept the
    // source's own right amount of 0 would give 36 / 32767.
    mono.getChannel (false).getWritePointer()[5] = 4 * 9;
    mono.getNormalisationMap().addRange (range (0, 50, 2, 0), false);

    joined.copyFrom (mono, 10, 0, 20);

    juce::AudioBuffer<float> out (2, 20);
    joined.copyToFloat (out.getArrayOfWritePointers(), 2, 10, 20);
    EXPECT_EQ (out.getSample (0, 5), 9.0f / 32767.0f);
    EXPECT_EQ (out.getSample (1, 5), 9.0f / 32767.0f);
}

TEST (PemraSampleBuffer, MonoDataAddedIntoTwoChannelsFeedsBothSides)
{
    // A mono monolith's release data is read into two channels and marked mono: its right
    // channel holds nothing, the left values stand for both sides.
    PemraSampleBuffer release (false, 2, 100), note (false, 2, 100);
    release.clear();
    note.clear();
    // The mono mark makes the left values count for both sides although a right channel exists.
    // Reading that silent channel instead would leave the note's right side at 5.
    release.setMonoData (true);
    release.getChannel (false).getWritePointer()[5] = 700;
    note.getChannel (true).getWritePointer()[15] = 5;

    note.addFrom (release, 10, 0, 20);
    EXPECT_EQ (note.getChannel (false).getReadPointer()[15], 700);
    EXPECT_EQ (note.getChannel (true).getReadPointer()[15], 705);
}

TEST (PemraSampleBuffer, SixteenBitDataMixedIntoFloatInAnyStretchMatchesItsConversion)
{
    // Counts around the mixing stretch, ranges cut at either buffer's end, gains, a mono
    // target of stereo data and a stereo target of mono data.
    struct Case { int sourceChannels, targetChannels, destinationStart, sourceStart, numSamples; float gain; };
    const Case cases[] = {
        { 2, 2,   0,    0,    1, 1.0f },
        { 2, 2,   3,  700,  255, 0.5f },
        { 2, 2,   0,    5,  256, -2.0f },
        { 2, 2,  17, 1000,  257, 0.25f },
        { 2, 2,  10,    0, 1500, 1.0f },     // cut at the target's end
        { 2, 2,   0, 1800,  900, 0.75f },    // cut at the source's end
        { 1, 2,  40,  900,  600, 0.5f },
        { 2, 1,   1,  950,  513, 1.5f },
        { 2, 2,   0,    0,    0, 1.0f },
        { 2, 2,  -1,    0,  100, 1.0f },
    };

    for (const auto& c : cases)
    {
        PemraSampleBuffer source (false, c.sourceChannels, 2048);
        // The fixed seed makes each run use the same values, so a failure can be repeated.
        juce::Random random (5);

        for (int ch = 0; ch < c.sourceChannels; ++ch)
            for (int i = 0; i < 2048; ++i)
                source.getChannel (ch == 1).getWritePointer()[i] = (juce::int16) (random.nextInt (60000) - 30000);

        // The three ranges have different amounts on each side. A mix from 900 over 600 samples
        // crosses both edges, 1024 and 1300, so the scale has to change within a single call.
        source.getNormalisationMap().addRange (range (0, 1024, 3, 1), false);
        source.getNormalisationMap().addRange (range (1024, 1300, 0, 5), false);
        source.getNormalisationMap().addRange (range (1300, 2048, 7, 2), false);

        juce::AudioBuffer<float> converted (2, 2048);
        // The reference: the whole source converted by copyToFloat, which the mixed result must
        // match in whatever pieces it is made.
        source.copyToFloat (converted.getArrayOfWritePointers(), 2, 0, 2048);

        PemraSampleBuffer target (true, c.targetChannels, 1024);

        // The target starts with small non-zero values, so overwriting instead of adding would be
        // noticed.
        for (int ch = 0; ch < c.targetChannels; ++ch)
            for (int i = 0; i < 1024; ++i)
                target.getFloatBuffer().setSample (ch, i, 0.001f * (float) (i % 7));

        juce::AudioBuffer<float> before;
        before.makeCopyOf (target.getFloatBuffer());
        target.addFrom (source, c.destinationStart, c.sourceStart, c.numSamples, c.gain);

        // Follows the expected cutting: 1500 samples to position 10 become 1014, and 900 from 1800
        // become 248. A negative destination start mixes nothing at all and isn't cut at the
        // front. It is handled first, as the limit below would otherwise count too many samples.
        const auto numMixed = c.destinationStart < 0 ? 0
                            : juce::jlimit (0, juce::jmin (1024 - c.destinationStart, 2048 - c.sourceStart), c.numSamples);

        for (int ch = 0; ch < c.targetChannels; ++ch)
            for (int i = 0; i < 1024; ++i)
            {
                const auto k = i - c.destinationStart;
                auto expected = before.getSample (ch, i);

                // A mono source feeds each target channel from its left side; a mono target of
                // stereo data gets the left channel only.
                if (k >= 0 && k < numMixed)
                    expected += c.gain * converted.getSample (c.sourceChannels == 1 ? 0 : ch, c.sourceStart + k);

                ASSERT_FLOAT_EQ (target.getFloatBuffer().getSample (ch, i), expected)
                    << "mix of " << c.numSamples << " from " << c.sourceStart << " to " << c.destinationStart
                    << ", channel " << ch << ", sample " << i;
            }
    }
}

TEST (PemraSampleBuffer, AddingAViewsNormalisationMovesItsRanges)
{
    PemraSampleBuffer b (false, 1, 4096);
    b.getNormalisationMap().addRange (range (0, 100, 1, 0), false);

    PemraSampleBuffer view (b, 1000);
    // View ranges count from the view's own start. Adding them without joining leaves two touching
    // ranges for the merge to work on.
    view.getNormalisationMap().addRange (range (0, 1024, 3, 0), false);
    view.getNormalisationMap().addRange (range (1024, 2048, 3, 0), false);

    EXPECT_EQ (view.mergeNormalisationRanges(), 1);

    // The offset moves the view's 0..2048 to 1000..3048 in the parent, whose own range at 0..100
    // has to stay.
    b.addNormalisationFrom (view, 1000);
    EXPECT_EQ (describe (b.getNormalisationMap()), (std::vector<std::vector<int>> { { 0, 100, 1, 0 }, { 1000, 3048, 3, 0 } }));
}

TEST (PemraSampleBuffer, RebuildingTheMapFollowsTheNormaliserTables)
{
    PemraSampleBuffer b (false, 2, 3000);
    // 5096 is one block of 4096 plus 1000. An entry covers 1024 samples, so entry 1 starts at 1024
    // - 1000 = 24 in the buffer.
    b.prepareNormalisers (4096 + 1000);     // sample 0 lies at 1000 in its block

    // Each entry takes one byte, the lowest byte being entry 0.
    b.getNormaliser (false).setAmounts (0, 0x00030300);   // entries 1, 2 = 3
    b.getNormaliser (true).setAmounts (0, 0x00000300);    // entry 1 = 3

    b.rebuildNormalisationMap ({ 0, 3000 });
    EXPECT_TRUE (b.isNormalised());

    // Chunk 1 covers samples 24..1047, chunk 2 1048..2071.
    EXPECT_EQ (describe (b.getNormalisationMap()), (std::vector<std::vector<int>> {
        { 24, 1048, 3, 3 }, { 1048, 2072, 3, 0 } }));
}

TEST (PemraSampleBuffer, ReversingAppliesTheDecodersNormalisationFirst)
{
    PemraSampleBuffer b (false, 1, 1024);
    b.prepareNormalisers (0);
    b.getNormaliser (false).setAmounts (0, 0x00000001);
    b.getChannel (false).getWritePointer()[0] = 1000;
    // Brings the amount from the normaliser's table into the map before the values are moved.
    b.rebuildNormalisationMap ({ 0, 1024 });

    // Map ranges belong to positions, so values that change places have to be scaled first: 1000 /
    // 2 = 500, which then moves from index 0 to 1023.
    b.reverse (0, 1024);
    EXPECT_FALSE (b.hasNormalisation());
    EXPECT_EQ (b.getChannel (false).getReadPointer()[1023], 500);

    // Applied once only: reversing back leaves the values.
    b.reverse (0, 1024);
    // A second scaling would have left 250.
    EXPECT_EQ (b.getChannel (false).getReadPointer()[0], 500);
}

TEST (PemraSampleBuffer, FloatViewsAndConversions)
{
    PemraSampleBuffer b (false, 2, 100);
    b.getChannel (false).getWritePointer()[50] = 32767;
    b.getChannel (true).getWritePointer()[50] = -32767;

    // Index 0 of the result is sample 50 of the buffer.
    const auto floats = b.toFloatBuffer (50, 10);
    ASSERT_EQ (floats.getNumChannels(), 2);
    EXPECT_EQ (floats.getSample (0, 0), 1.0f);
    EXPECT_EQ (floats.getSample (1, 0), -1.0f);

    juce::AudioBuffer<float> source (2, 100);
    source.clear();
    // The view points into source, at sample 10 of channel 1, and copies nothing, so source has to
    // stay alive and keep its memory.
    const auto view = PemraSampleBuffer::makeFloatView (source, 1, 10, 20);
    EXPECT_EQ (view.getNumChannels(), 1);
    EXPECT_EQ (view.getReadPointer (0), source.getReadPointer (1, 10));

    PemraSampleBuffer grow (true, 2, 10);
    // A smaller size is ignored: the buffer grows but doesn't shrink.
    grow.ensureSize (5);
    EXPECT_EQ (grow.getNumSamples(), 10);
    grow.ensureSize (50);
    EXPECT_EQ (grow.getFloatBuffer().getNumSamples(), 50);
}
