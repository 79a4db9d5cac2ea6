/*
 * Checks how a SampleLookupTable turns a short list of points (x, y, curve) into lookup values,
 * and how that list survives export, restore, script arrays, bad input and a reader on another
 * thread. Tests start from a fresh table, whose default is a two-point ramp, and many replace its
 * points through setPoints before reading back points, exported text or lookup values. Texts built
 * by encodePoints carry raw points, so damaged or out-of-range data reaches restoreData without
 * passing the editing methods first. The listener test also needs an updater and a running message
 * loop, because it waits for its callbacks.
 */
#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <functional>
#include <limits>
#include <thread>

using namespace orvo;
using GraphPoint = Table::GraphPoint;

namespace
{
    // Packs the points byte for byte as they lie in memory into JUCE's base64 text, which puts the
    // byte count and a dot before the data. The extra bytes are zeros added by setSize and act as
    // a cut-off point at the end of the data.
    juce::String encodePoints (std::initializer_list<GraphPoint> points, size_t extraBytes = 0)
    {
        juce::MemoryBlock block (points.begin(), points.size() * sizeof (GraphPoint));
        block.setSize (block.getSize() + extraBytes, true);
        return block.toBase64Encoding();
    }

    // The false leaves out the position report to listeners; only the listener test passes true.
    float valueAt (SampleLookupTable& t, double x)
    {
        return t.getInterpolatedValue (x, false);
    }

    void setPoints (Table& t, std::initializer_list<GraphPoint> points)
    {
        t.setGraphPoints (points.begin(), (int) points.size(), true);
    }
}

TEST (Table, DefaultRampExportsTheEmptyStringAndIsRestoredFromIt)
{
    SampleLookupTable t;
    EXPECT_EQ (t.exportData(), juce::String());

    // The first point's curve does not count.
    t.setTablePoint (0, 0.0f, 0.0f, 0.2f);
    EXPECT_EQ (t.exportData(), juce::String());

    // Both y values differ from the ramp's 0 and 1, so this list can no longer be stood for by the
    // empty string.
    setPoints (t, { { 0.0f, 0.3f, 0.5f }, { 1.0f, 0.6f, 0.5f } });
    EXPECT_NE (t.exportData(), juce::String());

    t.restoreData ({});
    EXPECT_EQ (t.getNumGraphPoints(), 2);
    EXPECT_EQ (t.exportData(), juce::String());
}

// The values are compared with EXPECT_EQ, not a tolerance, because the text holds the raw float
// bytes and 0.4f has to come back as the same 0.4f.
TEST (Table, ExportedPointsAreRestoredExactly)
{
    SampleLookupTable source, copy;
    setPoints (source, { { 0.0f, 0.1f, 0.5f }, { 0.4f, 0.9f, 0.2f }, { 1.0f, 0.3f, 0.7f } });

    EXPECT_TRUE (copy.fromBase64String (source.toBase64String()));

    ASSERT_EQ (copy.getNumGraphPoints(), 3);
    EXPECT_EQ (copy.getGraphPoint (1).x, 0.4f);
    EXPECT_EQ (copy.getGraphPoint (1).y, 0.9f);
    EXPECT_EQ (copy.getGraphPoint (1).curve, 0.2f);
    EXPECT_EQ (copy.exportData(), source.exportData());
}

TEST (Table, RestoreKeepsWholePointsAndIgnoresTextWithoutThem)
{
    struct Case { juce::String text; int expectedPoints; };
    const Case cases[] = {
        { encodePoints ({ { 0.0f, 0.0f, 0.5f }, { 0.5f, 1.0f, 0.5f }, { 1.0f, 0.0f, 0.5f } }, 5), 3 },
        { encodePoints ({}, 5), 4 },            // less than one point: nothing to restore
        { "no dot", 4 },
        { "-12.AAAA", 4 },                      // a damaged size
        { "1000000000.AAAA", 4 },               // a size the text cannot carry
    };

    for (const auto& tc : cases)
    {
        SampleLookupTable t;
        // Four points, so that each outcome shows in the count: a restored text gives 3, a refused
        // one leaves 4, and a fall back to the default ramp would give 2.
        setPoints (t, { { 0.0f, 0.0f, 0.5f }, { 0.2f, 0.2f, 0.5f }, { 0.6f, 0.6f, 0.5f }, { 1.0f, 1.0f, 0.5f } });

        t.restoreData (tc.text);
        EXPECT_EQ (t.getNumGraphPoints(), tc.expectedPoints) << tc.text;
    }
}

TEST (Table, RestoredPointsOutsideTheUnitSquareAreLimitedIntoIt)
{
    // A preset or a pasted "Table Data" text may carry any floats; edited points always lie
    // in the unit square, and the editor places its handles by them.
    SampleLookupTable t;
    // Each point breaks a limit in another way: x below 0 and above 1, y far above and below,
    // curve 7 and -1. All are finite, so they are limited; a NaN or an infinity is refused
    // instead, as PointsThatAreNotFiniteAreRefused checks.
    t.restoreData (encodePoints ({ { -3.0f, 0.0f, 0.5f }, { 0.5f, 1.0e6f, 7.0f }, { 1.0f, -50.0f, -1.0f }, { 4.0f, 0.5f, 0.5f } }));

    ASSERT_EQ (t.getNumGraphPoints(), 4);

    for (int i = 0; i < t.getNumGraphPoints(); ++i)
    {
        const auto p = t.getGraphPoint (i);
        EXPECT_TRUE (p.x >= 0.0f && p.x <= 1.0f && p.y >= 0.0f && p.y <= 1.0f && p.curve >= 0.0f && p.curve <= 1.0f) << i;
    }

    // The lookup is checked as well as the points, since it is what readers get; the ASSERT stops
    // at the first bad entry instead of reporting hundreds.
    const auto* values = t.getReadPointer();

    for (int i = 0; i < SampleLookupTable::tableSize; ++i)
        ASSERT_TRUE (values[i] >= 0.0f && values[i] <= 1.0f) << i << ": " << values[i];
}

TEST (Table, DefaultRampGivesLinearLookupValues)
{
    SampleLookupTable t;
    const auto* values = t.getReadPointer();

    for (int i = 0; i < SampleLookupTable::tableSize; ++i)
        EXPECT_NEAR (values[i], (float) i / (float) (SampleLookupTable::tableSize - 1), 1.0e-4f) << i;
}

TEST (Table, StraightMiddlePointGivesTwoLinearSegments)
{
    SampleLookupTable t;
    // A curve of 0.5 means a straight segment. From (0, 0) to (0.5, 1), x = 0.25 lies halfway and
    // reads 0.5. The tolerance of 0.005 leaves room for the peak falling between two entries.
    setPoints (t, { { 0.0f, 0.0f, 0.5f }, { 0.5f, 1.0f, 0.5f }, { 1.0f, 0.0f, 0.5f } });

    const std::pair<double, float> cases[] = { { 0.0, 0.0f }, { 0.25, 0.5f }, { 0.5, 1.0f }, { 0.75, 0.5f }, { 1.0, 0.0f } };

    for (const auto& [x, expected] : cases)
        EXPECT_NEAR (valueAt (t, x), expected, 0.005f) << x;
}

TEST (Table, CurveValueBendsTheSegmentToOneSideOfTheChord)
{
    struct Case { float curve; bool above; };
    const Case cases[] = { { 0.0f, false }, { 0.2f, false }, { 0.8f, true }, { 1.0f, true } };

    for (const auto& tc : cases)
    {
        SampleLookupTable t;
        // The curve belongs to the point that ends the segment, so it is set on the second point.
        // Below 0.5 the segment sags under the chord, above 0.5 it rises over it; the 0.01 margin
        // makes a straight line fail both ways.
        setPoints (t, { { 0.0f, 0.0f, 0.5f }, { 1.0f, 1.0f, tc.curve } });

        for (auto x : { 0.25, 0.5, 0.75 })
        {
            if (tc.above)
                EXPECT_GT (valueAt (t, x), (float) x + 0.01f) << tc.curve;
            else
                EXPECT_LT (valueAt (t, x), (float) x - 0.01f) << tc.curve;
        }
    }
}

TEST (Table, PointsAddedOutOfOrderAreSortedForTheLookup)
{
    SampleLookupTable t;
    // Added after the two default points, yet it must be found between them: index 1, with the end
    // of the ramp moved to index 2.
    t.addTablePoint (0.5f, 1.0f);

    EXPECT_EQ (t.getGraphPoint (1).x, 0.5f);
    EXPECT_NEAR (valueAt (t, 0.5), 1.0f, 0.005f);
}

TEST (Table, SetTablePointKeepsTheEdgesXAndLimitsValues)
{
    SampleLookupTable t;
    t.addTablePoint (0.5f, 0.5f);

    // The first and last point keep x at 0 and 1 whatever is asked for, so 0.3 is dropped while
    // their y is still taken. The middle point may move, but only within the square: x 2.0 becomes
    // 1.0 and y -3.0 becomes 0.0.
    t.setTablePoint (0, 0.3f, 0.2f, 0.5f);
    t.setTablePoint (2, 0.3f, 1.5f, -1.0f);
    t.setTablePoint (1, 2.0f, -3.0f, 0.5f);

    EXPECT_EQ (t.getGraphPoint (0).x, 0.0f);
    EXPECT_EQ (t.getGraphPoint (0).y, 0.2f);
    EXPECT_EQ (t.getGraphPoint (2).x, 1.0f);
    EXPECT_EQ (t.getGraphPoint (2).y, 1.0f);
    EXPECT_EQ (t.getGraphPoint (2).curve, 0.0f);
    EXPECT_EQ (t.getGraphPoint (1).x, 1.0f);
    EXPECT_EQ (t.getGraphPoint (1).y, 0.0f);
}

TEST (Table, ListenersHearTheIndexOfEachEdit)
{
    // Declared before the table, so it is destroyed after the table that points to it.
    PooledUIUpdater updater;
    SampleLookupTable t;
    t.setGlobalUIUpdater (&updater);

    struct Recorder  : public Table::Listener
    {
        void graphHasChanged (int index) override   { indexes.add (index); }
        void indexChanged (double pos) override     { positions.add (pos); }

        juce::Array<int> indexes;
        juce::Array<double> positions;
    } recorder;

    t.addTableListener (&recorder);

    auto deliver = [&]
    {
        // The wait ends on a position, not on an index, so every edit below must send indexChanged
        // along with graphHasChanged, or the wait runs to its limit.
        orvo::testing::runMessageLoopUntil ([&] { return ! recorder.positions.isEmpty(); }, 1000);
    };

    struct Case { std::function<void()> edit; int expectedIndex; };
    // The cases share one table and build on each other, so their order matters. The add reports
    // 2, the end of the former two-point list; with three points, index 3 is then the first one
    // out of range. -1 stands for a change of the whole list.
    const Case cases[] = { { [&] { t.addTablePoint (0.5f, 0.5f); }, 2 },
                           { [&] { t.setTablePoint (1, 0.4f, 0.4f, 0.5f); }, 1 },
                           { [&] { t.setTablePoint (3, 0.4f, 0.4f, 0.5f); }, 3 },   // out of range: nothing changes, still notifies
                           { [&] { t.restoreData ("garbage"); }, -1 },
                           { [&] { t.reset(); }, -1 } };

    for (const auto& tc : cases)
    {
        // Cleared before the edit, so that a position left from the last case cannot end the wait
        // early. The comparison below then also proves that each edit is heard exactly once.
        recorder.indexes.clear();
        recorder.positions.clear();
        tc.edit();
        deliver();

        EXPECT_EQ (recorder.indexes, juce::Array<int> ({ tc.expectedIndex }));
    }

    EXPECT_EQ (t.getNumGraphPoints(), 2);

    recorder.positions.clear();
    t.getInterpolatedValue (0.25, true);
    deliver();
    EXPECT_EQ (recorder.positions, juce::Array<double> ({ 0.25 }));

    // The recorder is destroyed before the table, so it has to be taken off the listener list
    // first.
    t.removeTableListener (&recorder);
}

TEST (Table, InterpolatedValueStaysInsideTheTable)
{
    SampleLookupTable t;
    constexpr auto step = 1.0 / SampleLookupTable::tableSize;

    // Positions are scaled by 512, the number of entries, while the ramp reaches 1 at entry 511.
    // Half a step is thus halfway between entries 0 and 1, which hold 0 and 1/511. Positions past
    // either end read the end entry, and NaN reads the first.
    const std::pair<double, float> cases[] = { { 0.0, 0.0f },
                                               { 0.5 * step, 0.5f / 511.0f },
                                               { 1.0, 1.0f },
                                               { 7.0, 1.0f },
                                               { -1.0, 0.0f },
                                               { std::nan (""), 0.0f } };

    for (const auto& [x, expected] : cases)
        EXPECT_NEAR (valueAt (t, x), expected, 1.0e-5f) << x;
}

TEST (Table, PositionsOnAnEntryReadThatEntryAndTheEndReadsTheLast)
{
    SampleLookupTable t;
    auto* values = t.getWritePointer();

    for (int i = 0; i < SampleLookupTable::tableSize; ++i)
        values[i] = (float) ((i * 37) % 101) / 100.0f;     // no two neighbours alike

    // 0.5 * 512 = 256 falls on an entry and must return it unblended. 1.0 would be entry 512, one
    // past the end, and reads 511. For 256.25 the neighbours hold 0.79 and 0.15, so the result is
    // 0.75 * 0.79 + 0.25 * 0.15 = 0.63.
    EXPECT_EQ (valueAt (t, 0.5), values[256]);
    EXPECT_EQ (valueAt (t, 1.0), values[511]);
    EXPECT_EQ (valueAt (t, 511.0 / 512.0), values[511]);
    EXPECT_FLOAT_EQ (valueAt (t, 256.25 / 512.0), 0.75f * values[256] + 0.25f * values[257]);
}

TEST (Table, DefaultValueTextRoundsToWholePercent)
{
    const std::pair<float, const char*> cases[] = { { 0.256f, "26%" }, { 0.0f, "0%" }, { 1.0f, "100%" }, { 0.004f, "0%" } };

    for (const auto& [v, text] : cases)
        EXPECT_EQ (Table::getDefaultValueText (v), juce::String (text));

    SampleLookupTable t;
    EXPECT_EQ (t.getXValueText (0.5f), "50%");

    // An empty converter is allowed: the y text falls back to a plain number with two decimals,
    // while the x text above uses the percent default.
    t.setYTextConverter ({});
    EXPECT_EQ (t.getYValueText (0.126f), "0.13");
}

TEST (Table, ScriptArraysConvertToBase64AndBack)
{
    // The second point has only an x. Its missing y and curve come back as 0, not as the straight
    // curve of 0.5.
    const auto array = juce::JSON::parse ("[[0, 0.25, 0.5], [0.5], [1, 1, 0.5]]");
    const auto b64 = Table::convertArrayToBase64 (array);
    const auto back = Table::convertBase64ToArray (b64);

    EXPECT_EQ (juce::JSON::toString (back, true), "[[0.0, 0.25, 0.5], [0.5, 0.0, 0.0], [1.0, 1.0, 0.5]]");
    EXPECT_TRUE (Table::convertBase64ToArray ("nothing").isUndefined());

    SampleLookupTable t;
    t.restoreData (b64);
    EXPECT_EQ (juce::JSON::toString (t.getGraphPointsAsArray(), true), juce::JSON::toString (back, true));
}

TEST (Table, OutlineAlwaysSpansTheUnitSquare)
{
    SampleLookupTable t;
    // The curve covers only part of the height, and the start and end values stop short of 0 and
    // 1. The bounds must still be the full square, so that a path scaled to a component keeps its
    // proportions.
    setPoints (t, { { 0.0f, 0.4f, 0.5f }, { 1.0f, 0.6f, 0.5f } });
    t.setStartAndEndY (0.1f, 0.9f);

    for (auto withEdges : { false, true })
    {
        juce::Path p;
        t.createPath (p, true, withEdges);
        EXPECT_EQ (p.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 1.0f, 1.0f));
    }
}

TEST (Table, EmptyPointListIsRefused)
{
    SampleLookupTable t;
    // The two default points must remain; a count of zero does not clear the table.
    t.setGraphPoints (nullptr, 0, true);
    EXPECT_EQ (t.getNumGraphPoints(), 2);
}

TEST (Table, ExternalLookupMatchesTheTablesOwn)
{
    SampleLookupTable t;
    setPoints (t, { { 0.0f, 0.2f, 0.5f }, { 0.3f, 0.9f, 0.1f }, { 1.0f, 0.4f, 0.5f } });

    std::vector<float> external (SampleLookupTable::tableSize);
    t.fillExternalLookupTable (external.data(), (int) external.size());

    for (int i = 0; i < SampleLookupTable::tableSize; ++i)
        EXPECT_EQ (external[(size_t) i], t.getReadPointer()[i]);
}

TEST (Table, PointsThatAreNotFiniteAreRefused)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    struct Case { const char* name; std::function<void (Table&)> edit; };

    const Case cases[] = {
        { "set x NaN",        [=] (Table& t) { t.setTablePoint (1, nan, 0.5f, 0.5f); } },
        { "set y NaN",        [=] (Table& t) { t.setTablePoint (1, 0.5f, nan, 0.5f); } },
        { "set curve inf",    [=] (Table& t) { t.setTablePoint (1, 0.5f, 0.5f, inf); } },
        { "add x NaN",        [=] (Table& t) { t.addTablePoint (nan, 0.5f, 0.5f); } },
        { "add y -inf",       [=] (Table& t) { t.addTablePoint (0.5f, -inf, 0.5f); } },
        { "restore y inf",    [=] (Table& t) { t.restoreData (encodePoints ({ { 0.0f, 0.0f, 0.5f }, { 0.5f, inf, 0.5f }, { 1.0f, 1.0f, 0.5f } })); } },
        { "restore x NaN",    [=] (Table& t) { t.restoreData (encodePoints ({ { 0.0f, 0.0f, 0.5f }, { nan, 0.5f, 0.5f }, { 1.0f, 1.0f, 0.5f } })); } },
        { "restore curve NaN", [=] (Table& t) { t.restoreData (encodePoints ({ { 0.0f, 0.0f, 0.5f }, { 1.0f, 1.0f, nan } })); } },
        { "set all, y NaN",   [=] (Table& t) { setPoints (t, { { 0.0f, 0.0f, 0.5f }, { 1.0f, nan, 0.5f } }); } },
    };

    for (const auto& c : cases)
    {
        SampleLookupTable t;
        // Differs from the default ramp and from the lists restored below, so both a reset and a
        // partly applied edit change the export. With "set y NaN", for example, the valid x of 0.5
        // must not replace 0.4 either.
        setPoints (t, { { 0.0f, 0.2f, 0.5f }, { 0.4f, 0.8f, 0.5f }, { 1.0f, 0.3f, 0.5f } });
        const auto before = t.exportData();

        c.edit (t);

        EXPECT_EQ (t.exportData(), before) << c.name;

        const auto* values = t.getReadPointer();

        for (int i = 0; i < t.getTableSize(); ++i)
            ASSERT_TRUE (std::isfinite (values[i])) << c.name << ", lookup value " << i;
    }
}

// A table flipped between two flat curves on another thread while a render reads it: every
// value read lies on the old or the new curve (an interpolated pair torn between them would
// read their middle), a block read through a ReadScope is all one curve, and no value is read
// while it is written (ThreadSanitizer).
TEST (TableConcurrency, AReaderBesideARecomputeSeesTheOldOrTheNewValuesWhole)
{
    SampleLookupTable t;
    // 0.25 and 0.75 are exact in binary, and so is the mean of two equal ones, which lets the
    // reader compare with == and no tolerance.
    setPoints (t, { { 0.0f, 0.25f, 0.5f }, { 1.0f, 0.25f, 0.5f } });

    std::atomic<bool> done { false };
    std::atomic<int> numTorn { 0 }, numMixedBlocks { 0 }, numBlocks { 0 };

    std::thread render ([&]
    {
        while (! done.load())
        {
            // halfway between two entries: a pair from both curves reads 0.5
            for (int i = 0; i < 64; ++i)
            {
                // The highest position is (63 * 8 + 0.5) / 512, between entries 504 and 505, so no
                // read touches the end of the table, where there is no second entry to blend with.
                const auto v = valueAt (t, ((double) (i * 8) + 0.5) / (double) SampleLookupTable::tableSize);

                if (v != 0.25f && v != 0.75f)
                    ++numTorn;
            }

            // Lives to the end of this pass only, so the scope is released between blocks and the
            // writer gets its turn.
            const Table::ReadScope read (t);
            const auto first = read.get()[0];

            for (int i = 1; i < SampleLookupTable::tableSize; ++i)
            {
                if (read.get()[i] != first)
                {
                    ++numMixedBlocks;
                    break;
                }
            }

            ++numBlocks;
        }
    });

    for (int i = 0; i < 3000; ++i)
    {
        // Starts with 0.75, as the table begins at 0.25, so that each round really changes every
        // entry.
        const auto y = i % 2 == 0 ? 0.75f : 0.25f;
        setPoints (t, { { 0.0f, y, 0.5f }, { 1.0f, y, 0.5f } });
    }

    // The thread must be joined before the counters are judged and before the table it reads goes
    // out of scope.
    done = true;
    render.join();

    // Without a single finished block the zero counts below would prove nothing.
    EXPECT_GT (numBlocks.load(), 0);
    EXPECT_EQ (numTorn.load(), 0);
    EXPECT_EQ (numMixedBlocks.load(), 0);
}
