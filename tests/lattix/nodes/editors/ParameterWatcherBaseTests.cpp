/*
 * Checks the base class through which an editor follows parameters of a source found among its
 * parent components. An editor names the indexes it watches, a poll fetches their values as floats
 * and reports whether one moved, and the read-out methods turn the stored values into compare and
 * logic records. Nothing is read before the first poll, and a new index list discards what was
 * polled.
 */
#include "lattix/nodes/editors/ParameterWatcherBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lattix;

namespace
{
/** A node view stand-in whose parameter values the test sets. */
struct Source  : public juce::Component,
                 public ParameterSourceObject
{
    juce::ValueTree getValueTree() const override           { return {}; }
    juce::UndoManager* getUndoManager() const override      { return nullptr; }
    PrepareSpecs getCurrentSpecs() const override              { return {}; }
    // Answers for indexes 0 to 5, the size of the array, and gives zero for others instead of
    // reading past its end.
    double getParameterValue (int index) const override     { return juce::isPositiveAndBelow (index, 6) ? values[(size_t) index] : 0.0; }
    ParameterRange getParameterRange (int) const override   { return {}; }

    double values[6] {};
};

struct Editor  : public juce::Component,
                 public ParameterWatcherBase
{
    // Index 1 appears twice, so entries 1 and 3 follow the same parameter, which lets the tests
    // look at a duplicate.
    Editor()                                                { setWatchedParameters ({ 0, 1, 2, 1 }); }
};

// The defaults are values that no row of the read-out test expects, so a field that was never
// written can't pass unnoticed.
struct CompareRecord { double left = -1.0, right = -1.0; int comparator = -1; bool changed = false; };
struct LogicRecord { int left = 0, right = 0, logicOperator = -1; bool changed = false; };
}

TEST (ParameterWatcherBase, AnswersZeroUntilTheFirstPollAndThenTheFirstEntryOfAnIndex)
{
    Source source;
    Editor editor;
    juce::Component between;     // the source may sit further up than the direct parent
    source.addChildComponent (between);
    between.addChildComponent (editor);
    source.values[0] = 0.25;
    source.values[1] = 3.0;

    // The source already holds 0.25, so the zero shows that reading doesn't fetch by itself.
    EXPECT_EQ (editor.getWatchedValue (0), 0.0);
    EXPECT_FALSE (editor.isInitialised());

    EXPECT_TRUE (editor.pollParameters());
    EXPECT_EQ (editor.getWatchedValue (0), 0.25);
    EXPECT_EQ (editor.getWatchedValue (1), 3.0);
    EXPECT_EQ (editor.getWatchedValue (4), 0.0);     // not watched
    ASSERT_EQ (editor.getWatchedParameters().size(), 4u);
    // The second entry of index 1 is filled too, not only the one a lookup finds.
    EXPECT_EQ (editor.getWatchedParameters()[3].value, 3.0f);

    EXPECT_FALSE (editor.pollParameters());

    editor.setWatchedParameters ({ 1 });
    EXPECT_EQ (editor.getWatchedValue (1), 0.0);
}

TEST (ParameterWatcherBase, OnlyAMoveOfAFloatStepOrANaNCountsAsAChange)
{
    Source source;
    Editor editor;
    source.addChildComponent (editor);
    source.values[0] = 1.0;
    editor.pollParameters();

    // Floats just above 1 are about 1.2e-7 apart, so this sum becomes 1.0f again when stored.
    source.values[0] = 1.0 + 1.0e-12;     // below the float resolution
    EXPECT_FALSE (editor.pollParameters());

    source.values[0] = (double) std::nextafter (1.0f, 2.0f);
    EXPECT_TRUE (editor.pollParameters());
    EXPECT_EQ (editor.getWatchedParameters()[0].changed, 1);
    EXPECT_EQ (editor.getWatchedParameters()[1].changed, 0);

    source.values[2] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE (editor.pollParameters());
    // The source has not been touched since the last poll, but NaN is unequal even to itself, so
    // it counts as a move each time.
    EXPECT_TRUE (editor.pollParameters());
}

TEST (ParameterWatcherBase, AnEditorOutsideAnyParameterSourceStaysAtZeroButInitialised)
{
    juce::Component plain;
    Editor editor;
    plain.addChildComponent (editor);

    EXPECT_FALSE (editor.pollParameters());
    // Initialised means that a poll has taken place, not that a source was found.
    EXPECT_TRUE (editor.isInitialised());
    EXPECT_EQ (editor.getWatchedValue (1), 0.0);

    Editor alone;
    EXPECT_FALSE (alone.pollParameters());
    EXPECT_TRUE (alone.isInitialised());
}

TEST (ParameterWatcherBase, ReadOutsLimitTheModesAndTurnInputsIntoStates)
{
    struct Case { double left, right, mode; int comparator, leftState, rightState, logicOperator; };
    // The first row shows the upper limits, as 9.7 ends at comparator 7 and operator 2, and the
    // switching point, as 0.5 is state 1 but 0.51 is state 2. In the fourth row 1.9 gives 1, so
    // fractions are cut and not rounded. Negative modes end at 0.
    const Case cases[] = {
        { 0.5, 0.51, 9.7, 7, 1, 2, 2 },
        { 1.0, 0.0, -0.5, 0, 2, 1, 0 },
        { 0.0, 0.7, -3.0, 0, 1, 2, 0 },
        { 0.2, 0.2, 1.9, 1, 1, 1, 1 },
        { 0.2, 0.2, 6.0, 6, 1, 1, 2 },
    };

    for (const auto& c : cases)
    {
        // Fresh objects for each row make each poll a first one, which the changed flags below
        // rely on.
        Source source;
        Editor editor;
        source.addChildComponent (editor);
        source.values[0] = c.left;
        source.values[1] = c.right;
        source.values[2] = c.mode;
        editor.pollParameters();

        CompareRecord compare;
        editor.readCompare (compare);
        // The value was stored as a float, so 0.51 comes back slightly off and the expected number
        // has to take the same round trip.
        EXPECT_EQ (compare.left, (double) (float) c.left);
        EXPECT_EQ (compare.right, (double) (float) c.right);
        EXPECT_EQ (compare.comparator, c.comparator) << c.mode;
        EXPECT_TRUE (compare.changed);

        LogicRecord logic;
        editor.readLogicOperator (logic);
        EXPECT_EQ (logic.left, c.leftState) << c.left;
        EXPECT_EQ (logic.right, c.rightState) << c.right;
        EXPECT_EQ (logic.logicOperator, c.logicOperator) << c.mode;
        EXPECT_TRUE (logic.changed);
    }
}
