/*
 * Checks the 16-bit sample channel and the normaliser that belongs to it. The normaliser keeps one
 * amount per chunk of 1024 samples: quiet chunks are shifted up by that many bits when converted
 * from float and divided down again when converted back. The tests cover how amounts are chosen,
 * stored, offset, moved and copied, then the views, in-place edits and cycle search of the
 * channel. Several channels wrap an array owned by the test, so their edits can be read straight
 * from that array.
 */
#include "engine/sampler/codec/BlockNormaliser.h"
#include "engine/sampler/codec/Int16Channel.h"

#include "tests/engine/sampler/codec/CodecATestSignals.h"

#include <gtest/gtest.h>

using namespace pemra;

namespace
{
    // One chunk of 1024 samples alternating +value and -value (as 16-bit steps).
    juce::AudioBuffer<float> chunkOfMagnitude (int magnitude, int numSamples = 1024)
    {
        std::vector<int> ints ((size_t) numSamples);

        for (int i = 0; i < numSamples; ++i)
            ints[(size_t) i] = (i % 2 == 0) ? magnitude : -magnitude;

        return pemra_test::floatsFromInts ({ ints });
    }
}

TEST (BlockNormaliser, ChunkAmountsFollowTheFreeBitsAndTheThreshold)
{
    struct Case { int magnitude; int amount; };

    // 63 needs 7 bits -> 8 (at most); 3000 needs 13 bits -> 3, below the threshold 4;
    // 1000 needs 11 bits -> 5; zeros -> 0.
    const Case cases[] = { { 63, 8 }, { 3000, 0 }, { 1000, 5 }, { 0, 0 }, { 32767, 0 } };

    for (const auto& c : cases)
    {
        const auto buffer = chunkOfMagnitude (c.magnitude);
        // Mode 2 picks an amount for each chunk, and 4 is the smallest amount that is kept.
        auto channel = Int16Channel::createFromFloat (buffer, 0, 2, 4);

        EXPECT_EQ (channel.getNormaliser().getTableEntry (0), c.amount) << "magnitude " << c.magnitude;
        // The table counts as active in this mode even when the amount is 0.
        EXPECT_TRUE (channel.getNormaliser().isActive());

        const auto scaled = (int) std::abs (channel.getReadPointer()[0]);
        // The sample is scaled by 1 << amount before it is cut to an integer: magnitude 63 with
        // amount 8 is stored as about 63 * 256 = 16128.
        EXPECT_EQ (scaled, (int) ((float) (1 << c.amount) * buffer.getSample (0, 0) * 32767.0f));
    }
}

TEST (BlockNormaliser, ModeZeroConvertsPlainlyAndStaysInactive)
{
    const auto buffer = chunkOfMagnitude (63);
    auto channel = Int16Channel::createFromFloat (buffer, 0, 0, 4);

    EXPECT_EQ (channel.getReadPointer()[0], 63);
    EXPECT_EQ (channel.getNormaliser().getTableEntry (0), 0);
    EXPECT_FALSE (channel.getNormaliser().isActive());
}

TEST (BlockNormaliser, ConvertingBackDividesByTheChunkScale)
{
    const auto buffer = chunkOfMagnitude (63, 2048);
    auto channel = Int16Channel::createFromFloat (buffer, 0, 2, 4);
    const auto floats = channel.toFloatBuffer();

    // Amount 8 means a scale of 1 << 8 = 256 on top of the 16-bit full scale.
    const float expected = (float) channel.getReadPointer()[0] / (256.0f * 32767.0f);
    EXPECT_EQ (floats.getSample (0, 0), expected);
    EXPECT_NEAR (floats.getSample (0, 0), buffer.getSample (0, 0), 1.0e-6f);
}

TEST (BlockNormaliser, TablesAreInlineUpTo16384Samples)
{
    BlockNormaliser n;
    n.allocateTable (16384);
    // 16384 samples are exactly 16 chunks, which the inline table holds. One sample more switches
    // to a table of 16385 / 1024 + 4 = 20 entries.
    EXPECT_EQ (n.getTableSize(), 16);

    n.allocateTable (16385);
    EXPECT_EQ (n.getTableSize(), 20);

    // Position 13 * 1024 would need entry 16 of an inline table: ignored.
    BlockNormaliser inlineTable;
    inlineTable.allocateTable (100);
    // One call sets four consecutive entries, here 13 to 16, and an inline table ends at 15. The
    // whole call is dropped, so entry 13 stays 0 as well.
    inlineTable.setAmounts (13 * 1024, 0x01010101);
    EXPECT_EQ (inlineTable.getTableEntry (13), 0);

    // The amounts are packed low byte first: entry 12 gets 1 and entry 15 gets 4, the last that
    // fits.
    inlineTable.setAmounts (12 * 1024, 0x04030201);
    EXPECT_EQ (inlineTable.getTableEntry (12), 1);
    EXPECT_EQ (inlineTable.getTableEntry (15), 4);

    // Far past the table there is no amount (and nothing is read).
    EXPECT_EQ (inlineTable.getAmountForPosition (1 << 30), 0);
}

TEST (BlockNormaliser, OffsetMovesTheChunkBoundaries)
{
    BlockNormaliser n;
    n.allocateTable (5000);
    // Whole blocks are taken out of the offset, so 4096 + 1000 is kept as 1000.
    n.setOffset (4096 + 1000);
    EXPECT_EQ (n.getOffset(), 1000);

    n.setAmounts (0, 0x00000300);   // entry 1 = 3
    // The offset is added before dividing by 1024: position 23 gives 1023 in chunk 0, and position
    // 24 gives 1024 in chunk 1.
    EXPECT_EQ (n.getAmountForPosition (23), 0);
    EXPECT_EQ (n.getAmountForPosition (24), 3);

    // Converting across the boundary divides only the second part.
    const juce::int16 source[2] = { 3000, 3000 };
    float destination[2];
    n.convertToFloat (destination, source, 23, 2);
    EXPECT_EQ (destination[0], 3000.0f * (1.0f / 32767.0f));
    EXPECT_EQ (destination[1], 3000.0f / (8.0f * 32767.0f));
}

TEST (BlockNormaliser, MoveAssignmentExchangesTheHeapTables)
{
    BlockNormaliser a, b;
    a.allocateTable (100000);
    a.setAmounts (50 * 1024, 0x05050505);
    b.allocateTable (20000);

    b = std::move (a);
    EXPECT_EQ (b.getTableSize(), 100000 / 1024 + 4);
    EXPECT_EQ (b.getTableEntry (50), 5);
    // The moved-from object is not left empty; it now has the table that b allocated before.
    EXPECT_EQ (a.getTableSize(), 20000 / 1024 + 4);
}

TEST (BlockNormaliser, CopyWithTableCopiesSamplesAndAmounts)
{
    BlockNormaliser source, destination;
    source.allocateTable (4096);
    source.setAmounts (0, 0x02020202);
    destination.allocateTable (4096);

    const juce::int16 data[4] = { 1, 2, 3, 4 };
    juce::int16 copy[4] = {};
    // Only four samples are copied, yet the amount of their chunk has to come along, or converting
    // them back would use the wrong scale.
    destination.copyWithTable (source, data, copy, 0, 0, 4, true);

    EXPECT_EQ (copy[3], 4);
    EXPECT_EQ (destination.getTableEntry (0), 2);
}

//==============================================================================
TEST (Int16Channel, ViewsShareTheData)
{
    Int16Channel owner (100);
    owner.getWritePointer()[40] = 7;

    // Start and length are given here, and index 0 of the view is sample 40 of the owner.
    Int16Channel view (owner, 40, 10);
    EXPECT_EQ (view.getNumSamples(), 10);
    EXPECT_EQ (view.getReadPointer()[0], 7);
    EXPECT_FALSE (view.isFlagged());

    // Without a length the view runs to the end of the owner, 100 - 40 = 60 samples, and is
    // flagged.
    Int16Channel tail (owner, 40);
    EXPECT_EQ (tail.getNumSamples(), 60);
    EXPECT_TRUE (tail.isFlagged());

    // Positions are checked against the view's 10 samples, not the owner's 100, and the one just
    // past the end already gives null.
    EXPECT_EQ (view.getReadPointer (10), nullptr);
    EXPECT_EQ (view.getReadPointer (-1), nullptr);
}

TEST (Int16Channel, MoveTakesTheDataAndLeavesTheSourceEmpty)
{
    Int16Channel a (10);
    a.getWritePointer()[3] = 99;

    Int16Channel b;
    b = std::move (a);
    EXPECT_EQ (b.getNumSamples(), 10);
    EXPECT_EQ (b.getReadPointer()[3], 99);
    EXPECT_EQ (a.getNumSamples(), 0);
    EXPECT_EQ (a.getReadPointer(), nullptr);
}

TEST (Int16Channel, InPlaceOperations)
{
    juce::int16 data[5] = { 1, 2, 3, 4, -32768 };
    Int16Channel c (5, data);

    // Reverses the first four values only; the fifth keeps its place for the polarity check below.
    c.reverse (0, 4);
    EXPECT_EQ (data[0], 4);
    EXPECT_EQ (data[3], 1);

    // +32768 does not fit 16 bits, so -32768 keeps its value instead of being negated.
    c.invertPolarity();
    EXPECT_EQ (data[0], -4);
    EXPECT_EQ (data[4], -32768);

    juce::int16 ramp[4] = { 300, 300, 300, 300 };
    Int16Channel r (4, ramp);
    // The end gain is reached on the last sample itself, so the step is 1/3 and 300 becomes 0,
    // 100, 200, 300.
    r.applyGainRamp (0, 4, 0.0f, 1.0f);
    EXPECT_EQ (ramp[0], 0);
    EXPECT_EQ (ramp[1], 100);
    EXPECT_EQ (ramp[2], 200);
    EXPECT_EQ (ramp[3], 300);

    // A ramp that reaches past the end stops there.
    r.applyGainRamp (2, 10, 0.5f, 0.5f);
    EXPECT_EQ (ramp[2], 100);
    EXPECT_EQ (ramp[3], 150);
}

TEST (Int16Channel, CycleSearchFindsThePeriod)
{
    Int16Channel c (4096), work (4096);
    auto* d = c.getWritePointer();

    for (int i = 0; i < 4096; ++i)
        d[i] = (juce::int16) (10000.0 * std::sin (2.0 * juce::MathConstants<double>::pi * (i % 300) / 300.0));

    juce::uint8 width = 99;
    // The signal repeats exactly every 300 samples, so the difference at that lag is all zeros and
    // needs width 0. The start value 99 shows that the width is really written.
    EXPECT_EQ (c.findCycleLength (width, work), 300);
    EXPECT_EQ (width, 0);

    // A channel too short for any lag has none.
    Int16Channel shortChannel (c, 0, 150);
    // A failed search returns -1 and reports the full 16 bits, not a stale width.
    EXPECT_EQ (shortChannel.findCycleLength (width, work), -1);
    EXPECT_EQ (width, 16);

    EXPECT_EQ (c.getDifferenceWidth (300, work), 0);
}

TEST (Int16Channel, BitReductionComparesWithTheDifference)
{
    juce::int16 a[4] = { 1000, -1000, 1000, -1000 }, b[4] = { 999, -1001, 1001, -999 };
    Int16Channel ca (4, a), cb (4, b);

    // 1000 needs 11 bits, the differences +-1 need 2.
    EXPECT_EQ (ca.getBitReduction (cb, false), 9);
    // 1001 needs 11 bits as well, so the saving is again 11 - 2 = 9.
    EXPECT_EQ (cb.getBitReduction (Int16Channel (4, a), true), 9);

    // Zeros already need no bits, so subtracting ca only makes them wider. The reduction is then
    // 0, not negative.
    juce::int16 z[4] = {};
    EXPECT_EQ (Int16Channel (4, z).getBitReduction (ca, false), 0);
}
