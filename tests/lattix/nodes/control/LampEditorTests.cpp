/*
 * Checks the compare and logic views, which share a lamp layout: two inputs and a result. LampView
 * puts an editor of either type in a node view, sets left, right and operation as parameters 0 to
 * 2 and runs one tick, so the editor has the values before it is read or painted. Compare lamps
 * show a value by the size of their disc, so pixels near the rim are tested; logic lamps are on or
 * off, so their centres are enough.
 */
#include "lattix/nodes/control/CompareEditor.h"
#include "lattix/nodes/control/LogicOpEditor.h"
#include "lattix/nodes/editors/ExtraComponentFactory.h"
#include "tests/lattix/nodes/control/ControlEditorTestSource.h"

#include "lattix/nodes/editors/ExtraDragWrapper.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;
using controltest::paintOf;

namespace
{
// Tests brightness rather than colour, so dark lamp outlines and the background count as unlit.
bool lit (const juce::Image& img, int x, int y)     { return img.getPixelAt (x, y).getBrightness() > 0.7f; }

/** An editor of the type in a 256 x 60 node view with the three parameter values. */
template <typename Editor>
struct LampView
{
    LampView (double left, double right, double operation)
    {
        source.setSize (256, 60);
        source.addAndMakeVisible (editor);
        source.values[0] = left;
        source.values[1] = right;
        source.values[2] = operation;
        editor.timerCallback();
    }

    // The source comes first so that it outlives the editor, its child component.
    controltest::Source source;
    Editor editor { nullptr };
};
}

TEST (LampEditors, TheFactoryMakesBothAtTheirSizes)
{
    juce::SharedResourcePointer<ExtraComponentFactory> factory;

    for (auto path : { "control.compare", "control.logic_op" })
    {
        auto create = factory->getCreator (path);
        ASSERT_NE (create, nullptr) << path;
        std::unique_ptr<juce::Component> editor (create (nullptr, nullptr));
        auto* lamps = findWrappedEditor<control::LampEditorBase> (editor.get());
        ASSERT_NE (lamps, nullptr) << path;
        EXPECT_EQ (lamps->getBounds(), juce::Rectangle<int> (0, 28, 256, 60)) << path << ": below the handle";
    }

    // The loop only checks the common base class, which both editors share; this checks that the
    // compare path gives the compare editor.
    std::unique_ptr<juce::Component> compare (factory->getCreator ("control.compare") (nullptr, nullptr));
    EXPECT_NE (findWrappedEditor<control::compare_editor> (compare.get()), nullptr);
}

TEST (LampEditors, CompareLampsShrinkWithTheirValuesAndTheResultShowsTheComparison)
{
    // lamps centred at x 42.7, 128 and 213.3: "<" of 0.3 and 0.7 is 1, a disc of radius 5;
    // the left input a disc of radius 1.5 and the right one of radius 3.5
    LampView<control::compare_editor> view (0.3, 0.7, 3.0);
    const auto img = paintOf (view.editor);

    EXPECT_EQ (view.editor.read().getResult(), 1.0);
    // The inset is 8 - 5 * value: 8 - 1.5 = 6.5 and 8 - 3.5 = 4.5. What remains of the 8 is the
    // disc's radius, so a value of 1 gives the full radius of 5.
    EXPECT_FLOAT_EQ (control::compare_editor::getInset (0.3), 6.5f);
    EXPECT_FLOAT_EQ (control::compare_editor::getInset (0.7), 4.5f);

    EXPECT_TRUE (lit (img, 42, 30));
    EXPECT_FALSE (lit (img, 45, 30)) << "2.8 from the centre of the left lamp";
    EXPECT_TRUE (lit (img, 130, 30)) << "2.5 from the centre of the right lamp";
    EXPECT_FALSE (lit (img, 132, 30)) << "4.5 from it";
    EXPECT_TRUE (lit (img, 217, 30)) << "4.2 from the centre of the result lamp";
}

TEST (LampEditors, CompareResultsFollowTheComparatorTable)
{
    struct Case { double left, right, comparator, result; };
    // Comparator 0 is equal, 1 not equal, 2 greater, 3 less, 4 and 5 the versions that accept
    // equality, 6 the minimum and 7 the maximum. Numbers outside the table act like its nearest
    // end: -3 gives what 0 gives, and 20 gives the maximum. NaN equals nothing, so "not equal" is
    // 1 and "equal" is 0.
    const Case cases[] = { { 0.3, 0.7, 6, 0.3 }, { 0.3, 0.7, 7, 0.7 }, { 0.5, 0.5, 0, 1.0 }, { 0.5, 0.5, 1, 0.0 },
                           { 0.7, 0.3, 2, 1.0 }, { 0.5, 0.5, 4, 1.0 }, { 0.5, 0.5, 5, 1.0 }, { 0.5, 0.5, -3, 1.0 },
                           { 0.3, 0.7, 20, 0.7 }, { std::nan (""), 0.0, 1, 1.0 }, { std::nan (""), 0.0, 0, 0.0 } };

    for (const auto& c : cases)
    {
        LampView<control::compare_editor> view (c.left, c.right, c.comparator);
        EXPECT_NEAR (view.editor.read().getResult(), c.result, 1e-6) << c.left << " " << c.comparator << " (watched values are floats)";
    }

    // "min" of 0.3 and 0.7 lights the result as 0.3 would
    LampView<control::compare_editor> view (0.3, 0.7, 6.0);
    const auto img = paintOf (view.editor);
    EXPECT_TRUE (lit (img, 213, 30));
    // The radius is 5 * 0.3 = 1.5, and this pixel is about 3.2 from the centre at 213.3. A result
    // of 1, with radius 5, would light it.
    EXPECT_FALSE (lit (img, 216, 30));
}

TEST (LampEditors, LogicLampsShowTheInputsAndTheOperatorsResult)
{
    struct Case { double left, right, op; bool result; };
    // Operator 0 is and, 1 is or, 2 is exclusive or. The last case checks two limits at once:
    // inputs count as on above 0.5, so 0.6 is on and 0.4 is off, and operator 9 gives what 2 would
    // give.
    const Case cases[] = { { 1, 1, 0, true }, { 1, 0, 0, false }, { 0, 1, 1, true }, { 0, 0, 1, false },
                           { 1, 1, 2, false }, { 1, 0, 2, true }, { 0.6, 0.4, 9, true } };

    for (const auto& c : cases)
    {
        LampView<control::logic_op_editor> view (c.left, c.right, c.op);
        const auto img = paintOf (view.editor);
        EXPECT_EQ (lit (img, 42, 30), c.left > 0.5) << c.op;
        EXPECT_EQ (lit (img, 128, 30), c.right > 0.5) << c.op;
        EXPECT_EQ (lit (img, 213, 30), c.result) << c.left << " " << c.right << " op " << c.op;
    }
}

TEST (LampEditors, TheColumnArrangementPutsTheResultFirst)
{
    LampView<control::compare_editor> compare (0.0, 0.0, 0.0);
    compare.editor.verticalLayout = true;
    compare.editor.updateSize();
    // Three square cells of 37 pixels stacked: 3 * 37 = 111.
    EXPECT_EQ (compare.editor.getBounds().getWidth(), 37);
    EXPECT_EQ (compare.editor.getBounds().getHeight(), 111);

    const auto lamps = compare.editor.getLamps();
    EXPECT_LT (lamps.result.getCentreY(), lamps.left.getCentreY());
    EXPECT_LT (lamps.left.getCentreY(), lamps.right.getCentreY());

    // out of the column the compare editor returns to its size; the logic one keeps its own
    compare.editor.verticalLayout = false;
    compare.editor.updateSize();
    EXPECT_EQ (compare.editor.getBounds().getWidth(), 256);

    LampView<control::logic_op_editor> logic (0.0, 0.0, 0.0);
    // An unusual size, so that a reset to the default 256 by updateSize() would be noticed.
    logic.editor.setSize (90, 40);
    logic.editor.updateSize();
    EXPECT_EQ (logic.editor.getBounds().getWidth(), 90);
}
