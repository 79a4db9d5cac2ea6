/*
 * Checks the table node in two roles: the static lookUp that gives the displayed value, and the
 * node object, which passes audio through and takes its table by setExternalData. The first test
 * rebuilds the interpolation by hand. The last one swaps tables while holding the old one's write
 * lock and watches, through a flag set in a destructor, when the old table dies.
 */
#include "lattix/nodes/core/TableNode.h"

#include <gtest/gtest.h>

using namespace lattix;


TEST (TableNode, ShowsTheMagnitudeTimesTheInterpolatedTableAndLeavesTheAudio)
{
    juce::ReferenceCountedObjectPtr<orvo::SampleLookupTable> table (new orvo::SampleLookupTable());
    auto& lut = *table;

    for (int i = 0; i < 512; ++i)
        lut.getWritePointer()[i] = (float) i / 511.0f;

    core::table node;
    node.setExternalData (kurn::ExternalData::DataType::Table, &lut, 0);

    // x, expected u x table(u) by direct interpolation
    for (float x : { -0.5f, 0.25f, 0.999f, 1.5f, 0.0f })
    {
        const auto u = std::abs (x);
        const auto pos = u * 512.0f;
        // Both neighbours are clamped to entry 511. For 0.25 the position is 128 and the result
        // 0.25 x 128/511, about 0.0626. For 1.5 the index stops at 512, both neighbours read 1.0
        // and the result is 1.5, since the magnitude itself is not clamped.
        const auto i = (int) juce::jmin (512.0f, pos);
        const auto a = (float) juce::jlimit (0, 511, i) / 511.0f, b = (float) juce::jlimit (0, 511, i + 1) / 511.0f;
        const auto expected = u * (a + (b - a) * (pos - (float) i));

        EXPECT_NEAR (core::table::lookUp (lut.getReadPointer(), x), expected, 1e-6f) << x;
    }

    EXPECT_NEAR (core::table::lookUp (lut.getReadPointer(), -0.5f), 0.25f, 1e-3f) << "an identity table shows about x squared";

    float l = 0.3f, r = -0.5f;
    node.processStereoFrame (l, r);
    EXPECT_EQ (l, 0.3f);
    EXPECT_EQ (r, -0.5f);

    double v = 1.0;
    ASSERT_TRUE (node.handleModulation (v));
    EXPECT_EQ (v, 0.0);
    EXPECT_FALSE (node.handleModulation (v)) << "0 once after a reset";

    node.reset();
    EXPECT_TRUE (node.handleModulation (v));
}

TEST (TableNode, WithoutATableNothingIsComputed)
{
    core::table node;
    float x[3] = { 0.1f, 0.2f, 0.3f };
    float* channels[] = { x };
    BlockData d { channels, nullptr, 3, 0, 1 };
    node.process (d);
    node.processMonoFrame (x[0]);
    EXPECT_EQ (x[0], 0.1f);
}

namespace
{
struct WatchedTable  : public orvo::SampleLookupTable
{
    explicit WatchedTable (bool& goneFlag) : gone (goneFlag) {}
    ~WatchedTable() override    { gone = true; }
    bool& gone;
};
}

TEST (TableNode, ATableHandedOverOutlivesTheLockTheHandOverHolds)
{
    // the slot switch holds the old table's write lock while the node takes the new one, and
    // the audio thread may have read the old pointer just before: the node's reference must
    // not be the one that frees the old table (and its lock) there
    bool gone = false;
    // The raw pointer adds no reference, so the node holds the sole one and old dangles once the
    // node lets go.
    auto* old = new WatchedTable (gone);
    juce::ReferenceCountedObjectPtr<orvo::SampleLookupTable> next (new orvo::SampleLookupTable());

    core::table node;
    node.setExternalData (kurn::ExternalData::DataType::Table, old, 0);

    {
        orvo::SpinReadWriteLock::ScopedWriteLock sl (old->getDataLock());
        node.setExternalData (kurn::ExternalData::DataType::Table, next.get(), 0);
        // Checked inside the scope, because the lock's destructor still touches the old table when
        // the scope ends.
        EXPECT_FALSE (gone) << "freed under its own held lock";
    }

    float x = 0.5f;
    node.processMonoFrame (x);
    EXPECT_FALSE (gone) << "freed right after the hand-over, where a render may still try its lock";

    node.setExternalData (kurn::ExternalData::DataType::Table, nullptr, 0);
    node.setExternalData (kurn::ExternalData::DataType::Table, next.get(), 0);
    EXPECT_TRUE (gone) << "a later hand-over lets it go";
}
