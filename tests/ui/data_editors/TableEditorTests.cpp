/*
 * Drives a TableEditor with hand-made mouse events and checks the table behind it, the undo
 * history and the painted image. EditorFixture ties an undo manager, a table and an editor of 400
 * x 100 px together, so that x / 400 and 1 - y / 100 give the table position of a click. The
 * editor keeps drag points of its own beside the graph points of the table. Several tests
 * therefore change the table directly and then check when the editor rebuilds its points, and when
 * it writes them back. Painting tests make all but one colour transparent, or count painted
 * pixels, to single out one element.
 */
#include "ui/data_editors/TableEditor.h"
#include "engine/foundation/complex_data/SliderPackData.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvo;

namespace
{
    // Without downPos the press is taken to be at pos, as for a click that does not move. It is
    // optional rather than defaulted to a point, because (0, 0) is a real press position in these
    // tests.
    juce::MouseEvent makeEvent (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                std::optional<juce::Point<float>> downPos = {})
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, downPos.value_or (pos), now, 1, false);
    }

    // The members are destroyed from last to first, so the editor goes before the undo manager and
    // the table whose pointers it was given.
    struct EditorFixture
    {
        EditorFixture()
        {
            editor.setSize (400, 100);
        }

        void click (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            editor.mouseDown (makeEvent (editor, p, mods));
            editor.mouseUp (makeEvent (editor, p, mods));
        }

        // One jump from press to target, without events in between. Drag and release carry the
        // press position, as real events do.
        void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            editor.mouseDown (makeEvent (editor, from, mods));
            editor.mouseDrag (makeEvent (editor, to, mods, from));
            editor.mouseUp (makeEvent (editor, to, mods, from));
        }

        juce::UndoManager um;
        SampleLookupTable::Ptr table { new SampleLookupTable() };
        TableEditor editor { &um, static_cast<Table*> (table.get()) };
    };
}

TEST (TableEditor, AClickOnEmptySpaceAddsAnUndoablePointAndARightClickRemovesIt)
{
    EditorFixture f;
    // A new table already has its two edge points, so an added point lies between them at index 1.
    ASSERT_EQ (f.table->getNumGraphPoints(), 2);

    f.click ({ 200.0f, 20.0f });
    ASSERT_EQ (f.table->getNumGraphPoints(), 3);
    // 200 / 400 = 0.5, and y counts from the bottom: 1 - 20 / 100 = 0.8.
    EXPECT_NEAR (f.table->getGraphPoint (1).x, 0.5f, 0.01f);
    EXPECT_NEAR (f.table->getGraphPoint (1).y, 0.8f, 0.01f);
    // 0.5 is the curve of a straight segment.
    EXPECT_EQ (f.table->getGraphPoint (1).curve, 0.5f);

    f.um.undo();
    EXPECT_EQ (f.table->getNumGraphPoints(), 2);
    f.um.redo();
    EXPECT_EQ (f.table->getNumGraphPoints(), 3);

    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    // The bottom left corner, where the first point of a new table lies.
    f.click ({ 0.0f, 100.0f }, right);
    EXPECT_EQ (f.table->getNumGraphPoints(), 3) << "an edge point stays";

    f.click ({ 200.0f, 20.0f }, right);
    EXPECT_EQ (f.table->getNumGraphPoints(), 2);
}

TEST (TableEditor, ClicksSnapToTheStepsWithinTheSnapWidth)
{
    EditorFixture f;
    juce::DynamicObject::Ptr props (new juce::DynamicObject());
    // Four steps over 400 px put a step every 100 px.
    props->setProperty ("numSteps", 4);
    props->setProperty ("snapWidth", 10.0);
    f.editor.setProperties (props.get());

    // 95 is 5 px from the step at 100, within the snap width of 10. 80 is 20 px away and stays as
    // it is.
    EXPECT_EQ (f.editor.snapX (95), 100);
    EXPECT_EQ (f.editor.snapX (80), 80);

    f.click ({ 95.0f, 50.0f });
    // 100 / 400. Without the snap it would be 95 / 400 = 0.2375, outside the tolerance.
    EXPECT_NEAR (f.table->getGraphPoint (1).x, 0.25f, 0.001f);
}

TEST (TableEditor, AnInnerPointStaysBetweenItsNeighboursAndShiftMovesItOnlyUpAndDown)
{
    EditorFixture f;
    // The two clicks make points 1 and 2, at 0.25 and 0.5.
    f.click ({ 100.0f, 50.0f });
    f.click ({ 200.0f, 50.0f });
    ASSERT_EQ (f.table->getNumGraphPoints(), 4);

    // The target is at 50 / 400 = 0.125, beyond point 1 at 0.25. The point stops there, so the
    // indices keep their order.
    f.drag ({ 200.0f, 50.0f }, { 50.0f, 50.0f });
    EXPECT_NEAR (f.table->getGraphPoint (2).x, 0.25f, 0.01f) << "stopped at the left neighbour";
    EXPECT_NEAR (f.table->getGraphPoint (1).x, 0.25f, 0.01f);

    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    // Both inner points now lie at (100, 50), and the press takes point 1. The 50 px to the right
    // are dropped, the 40 px up count.
    f.drag ({ 100.0f, 50.0f }, { 150.0f, 10.0f }, shift);
    EXPECT_NEAR (f.table->getGraphPoint (1).x, 0.25f, 0.01f) << "Shift: only vertically";
    EXPECT_NEAR (f.table->getGraphPoint (1).y, 0.9f, 0.01f);

    // One undo takes back this drag and leaves the one before it: y returns to 0.5, not to an
    // earlier state.
    f.um.undo();
    EXPECT_NEAR (f.table->getGraphPoint (1).y, 0.5f, 0.01f) << "the drag is one undo step";
}

TEST (TableEditor, AFixedLeftEdgeStaysAndSyncedEdgesMoveTogether)
{
    {
        EditorFixture f;
        juce::DynamicObject::Ptr props (new juce::DynamicObject());
        props->setProperty ("fixLeftEdge", 0.5);
        f.editor.setProperties (props.get());
        // Setting the property moves the edge at once, before any mouse event.
        EXPECT_EQ (f.table->getGraphPoint (0).y, 0.5f);

        // Without the fixed edge, this drag to the top would give 1.0.
        f.drag ({ 0.0f, 50.0f }, { 0.0f, 0.0f });
        EXPECT_EQ (f.table->getGraphPoint (0).y, 0.5f);
    }

    {
        EditorFixture f;
        juce::DynamicObject::Ptr props (new juce::DynamicObject());
        props->setProperty ("syncStartEnd", true);
        f.editor.setProperties (props.get());

        // The last point lies at the top right corner, x 400. The press at 399 is close enough to
        // take hold of it.
        f.drag ({ 399.0f, 0.0f }, { 399.0f, 50.0f });
        EXPECT_NEAR (f.table->getGraphPoint (1).y, 0.5f, 0.01f);
        EXPECT_NEAR (f.table->getGraphPoint (0).y, 0.5f, 0.01f) << "the first point follows";
    }
}

TEST (TableEditor, DraggingUpBendsRisingAndFallingSegmentsTheSameWay)
{
    for (bool falling : { false, true })
    {
        EditorFixture f;
        // Both segments are straight and cross 0.5 in the middle, so the same check serves for
        // rising and falling.
        const Table::GraphPoint points[] = { { 0.0f, falling ? 1.0f : 0.0f, 0.5f }, { 1.0f, falling ? 0.0f : 1.0f, 0.5f } };
        f.table->setGraphPoints (points, 2, true);
        // The points were set on the table itself, so the editor is laid out again before the
        // mouse uses it.
        f.editor.resized();

        const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
        // A right-button drag away from the points bends the segment under the mouse, here 20 px
        // upwards.
        f.editor.mouseDown (makeEvent (f.editor, { 200.0f, 60.0f }, right));
        f.editor.mouseDrag (makeEvent (f.editor, { 200.0f, 40.0f }, right));
        f.editor.mouseUp (makeEvent (f.editor, { 200.0f, 40.0f }, right));

        // The curve of a segment is kept by the point at its right end.
        const auto curve = f.table->getGraphPoint (1).curve;
        // The number alone does not say which way the picture bends, so it is only checked for a
        // change. The direction is read from the lookup values below.
        EXPECT_NE (curve, 0.5f);

        // The picture bends up: the lookup value in the middle rises above the straight line.
        EXPECT_GT (f.table->getReadPointer()[f.table->getTableSize() / 2], 0.5f + 0.01f) << (falling ? "falling" : "rising");
    }
}

TEST (TableEditor, ADoubleClickOnAMidPointHandleStraightensItsSegment)
{
    EditorFixture f;
    juce::DynamicObject::Ptr props (new juce::DynamicObject());
    // Gives the handles a size, so that the search below has something to hit.
    props->setProperty ("midPointSize", 10);
    f.editor.setProperties (props.get());

    // A curve of 0.9 is far from straight, so the reset to 0.5 shows.
    const Table::GraphPoint points[] = { { 0.0f, 0.0f, 0.5f }, { 1.0f, 1.0f, 0.9f } };
    f.table->setGraphPoints (points, 2, true);
    f.editor.resized();

    // The handle sits on the curve at the middle of the segment.
    juce::Point<float> handle;

    // The cursor serves as the probe: moving down the middle column pixel by pixel, the first
    // place with the dragging hand is the handle's upper rim.
    for (float y = 0.0f; y < 100.0f; y += 1.0f)
    {
        f.editor.mouseMove (makeEvent (f.editor, { 200.0f, y }, {}));

        if (f.editor.getMouseCursor() == juce::MouseCursor::DraggingHandCursor)
        {
            handle = { 200.0f, y };
            break;
        }
    }

    // If the search finds nothing, handle is still (0, 0) and the test stops here.
    ASSERT_GT (handle.y, 0.0f) << "a handle was found";
    f.editor.mouseDoubleClick (makeEvent (f.editor, handle));
    EXPECT_EQ (f.table->getGraphPoint (1).curve, 0.5f);
}

TEST (TableEditor, TheWheelBendsOnlyWithMatchingModifiers)
{
    EditorFixture f;
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;

    // The property that lets the wheel bend curves is not set yet.
    f.editor.mouseWheelMove (makeEvent (f.editor, { 200.0f, 50.0f }, {}), wheel);
    EXPECT_EQ (f.table->getGraphPoint (1).curve, 0.5f) << "not enabled";

    juce::DynamicObject::Ptr props (new juce::DynamicObject());
    props->setProperty ("useMouseWheelForCurve", true);
    f.editor.setProperties (props.get());
    f.editor.setCurveModifiers (juce::ModifierKeys::shiftModifier);

    // The wheel is now enabled, but Shift is demanded and the event has no modifiers.
    f.editor.mouseWheelMove (makeEvent (f.editor, { 200.0f, 50.0f }, {}), wheel);
    EXPECT_EQ (f.table->getGraphPoint (1).curve, 0.5f) << "modifiers differ";

    f.editor.mouseWheelMove (makeEvent (f.editor, { 200.0f, 50.0f }, juce::ModifierKeys::shiftModifier), wheel);
    EXPECT_NE (f.table->getGraphPoint (1).curve, 0.5f);
}

TEST (TableEditor, WithoutATableOnlyNoTableIsShown)
{
    TableEditor editor;
    editor.setSize (100, 40);
    // Null means no data from outside. The editor then still has a table to edit, unlike after
    // setEditedTable (nullptr) in the next test.
    editor.setComplexDataUIBase (nullptr);
    EXPECT_NE (editor.getEditedTable(), nullptr) << "an editor without data edits its own table";
    EXPECT_EQ (editor.getObjectTypeName(), "Table Data");
}

// Given no table, an editor that showed one keeps none of it: no points, no curve, no ruler,
// only the "No table" text in the middle.
TEST (TableEditor, AnEditorGivenNoTableShowsOnlyNoTable)
{
    // The data setter takes only tables, so none reaches the editor through the table setter.
    struct Case { const char* name; std::function<void (TableEditor&)> clear; };
    const Case cases[] = {
        { "setEditedTable", [] (TableEditor& e) { e.setEditedTable (nullptr); } },
    };

    for (const auto& c : cases)
    {
        EditorFixture f;
        f.editor.setUseFlatDesign (true);
        f.editor.setColour (TableEditor::bgColour, juce::Colours::black);
        f.editor.setDisplayedIndex (0.5f);
        f.click ({ 200.0f, 20.0f });
        ASSERT_EQ (f.table->getNumGraphPoints(), 3);

        // Whatever is not black or grey text: the curve, its fill, the points and the ruler.
        const auto paint = [&f]
        {
            juce::Image image (juce::Image::ARGB, 400, 100, true);
            juce::Graphics g (image);
            f.editor.paintEntireComponent (g, true);
            return image;
        };

        // Counts the pixels with any alpha, whatever their colour: a black background counts, an
        // untouched pixel of the cleared image does not.
        const auto countLit = [] (const juce::Image& image, juce::Rectangle<int> area)
        {
            int n = 0;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

            return n;
        };

        // The table shown: the flat background fills everything.
        EXPECT_EQ (countLit (paint(), { 0, 0, 400, 100 }), 400 * 100) << c.name;

        c.clear (f.editor);
        EXPECT_EQ (f.editor.getEditedTable(), nullptr) << c.name;

        const auto image = paint();
        // A box around the centre (200, 50) that is large enough for the text.
        const juce::Rectangle<int> text (150, 35, 100, 30);
        EXPECT_GT (countLit (image, text), 20) << c.name << ": the text";
        // If the whole image has no more painted pixels than the box, nothing was painted outside
        // it.
        EXPECT_EQ (countLit (image, { 0, 0, 400, 100 }), countLit (image, text)) << c.name << ": nothing but the text";

        // Clicks on the empty editor change nothing, nor does the table it let go of.
        f.click ({ 100.0f, 50.0f });
        // Resizing also has to work while there is no table.
        f.editor.resized();
        EXPECT_EQ (f.table->getNumGraphPoints(), 3) << c.name;
        EXPECT_EQ (countLit (paint(), { 0, 0, 400, 100 }), countLit (image, text)) << c.name;
    }
}

// An editor that had no table while it was resized shows the next table whole: its ruler
// covers the new size as the points and the curve do.
TEST (TableEditor, ATableGivenAfterAResizeWithoutOneShowsItsRulerAcrossTheEditor)
{
    EditorFixture f;
    f.editor.setUseFlatDesign (true);
    // Line and fill are made transparent, so the red that is counted below comes from the ruler.
    f.editor.setColour (TableEditor::lineColour, juce::Colours::transparentBlack);
    f.editor.setColour (TableEditor::fillColour, juce::Colours::transparentBlack);
    f.editor.setColour (TableEditor::rulerColour, juce::Colours::red);

    // The order is the point of the test: the table is taken away, the size changes without one,
    // and then the same table returns.
    f.editor.setEditedTable (nullptr);
    f.editor.setSize (800, 100);
    f.editor.setEditedTable (f.table.get());
    f.editor.setDisplayedIndex (0.75f);

    juce::Image image (juce::Image::ARGB, 800, 100, true);

    {
        juce::Graphics g (image);
        f.editor.paintEntireComponent (g, true);
    }

    int red = 0;

    // 0.75 * 800 = 600. A ruler still laid out for the old width of 400 would be at 300, outside
    // this window.
    for (int y = 0; y < 100; ++y)
        for (int x = 590; x < 610; ++x)
            red += image.getPixelAt (x, y).getRed() > 128 ? 1 : 0;

    // A line one pixel wide over the full height gives about 100 red pixels, so half of that
    // leaves room for smoothing.
    EXPECT_GT (red, 50) << "the ruler at 600 of 800";
}

TEST (TableEditor, TheValueLabelIsDrawnOnlyWhenShown)
{
    EditorFixture f;
    f.editor.setUseFlatDesign (true);
    // The label background is the one element left in red, so counting red pixels finds the label.
    f.editor.setColour (TableEditor::overlayBgColour, juce::Colours::red);
    f.editor.setColour (TableEditor::fillColour, juce::Colours::transparentBlack);
    f.editor.setColour (TableEditor::lineColour, juce::Colours::transparentBlack);
    f.editor.setColour (TableEditor::rulerColour, juce::Colours::transparentBlack);

    const auto countRed = [&f]
    {
        juce::Image image (juce::Image::ARGB, 400, 100, true);
        juce::Graphics g (image);
        f.editor.paintEntireComponent (g, true);
        int n = 0;

        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 400; ++x)
                n += image.getPixelAt (x, y).getRed() > 200 && image.getPixelAt (x, y).getGreen() < 50 ? 1 : 0;

        return n;
    };

    // The button stays down during both counts, because the label belongs to the point being
    // dragged. The point sits in the bottom left corner, where a label could easily fall outside
    // the editor.
    f.editor.mouseDown (makeEvent (f.editor, { 0.0f, 100.0f }));
    EXPECT_GT (countRed(), 100) << "a label for the dragged start point, inside the area";
    // Switched off in the middle of the drag: the next paint must already be without the label.
    f.editor.setShowValueLabel (false);
    EXPECT_EQ (countRed(), 0);
    f.editor.mouseUp (makeEvent (f.editor, { 0.0f, 100.0f }));
}

TEST (TableEditor, ClicksAndDragsInTheMarginGiveValuesWithinZeroToOne)
{
    // The margin lies outside the table area: a point set there sits on the area's edge.
    for (const bool allowSwap : { false, true })
    {
        EditorFixture f;
        juce::DynamicObject::Ptr props (new juce::DynamicObject());
        props->setProperty ("margin", 10.0);
        props->setProperty ("allowSwap", allowSwap);
        f.editor.setProperties (props.get());

        // With a margin of 10, this lies 7 px left of the table area and 8 px above it. Taken as
        // it is, x would fall below 0 and y above 1.
        f.click ({ 3.0f, 2.0f });
        f.click ({ 397.0f, 98.0f });
        f.click ({ 200.0f, 50.0f });
        // Dragging has to keep the range as well, here towards the opposite corner, bottom left.
        f.drag ({ 200.0f, 50.0f }, { 1.0f, 99.0f });

        // The ranges are checked for all points, edges included, whatever number of points the
        // clicks and the drag have left.
        for (int i = 0; i < f.table->getNumGraphPoints(); ++i)
        {
            const auto p = f.table->getGraphPoint (i);
            EXPECT_GE (p.x, 0.0f) << i << " swap " << allowSwap;
            EXPECT_LE (p.x, 1.0f) << i << " swap " << allowSwap;
            EXPECT_GE (p.y, 0.0f) << i << " swap " << allowSwap;
            EXPECT_LE (p.y, 1.0f) << i << " swap " << allowSwap;
        }
    }
}

TEST (TableEditor, AContentChangeRebuildsThePointsAtOnceExceptDuringADrag)
{
    EditorFixture f;
    ASSERT_EQ (f.editor.getNumDragPoints(), 2);

    // On the message thread the editor follows the table before the call returns.
    f.table->addTablePoint (0.25f, 0.5f);
    // Called by hand: adding a point to the table does not change the editor's points by itself,
    // as the refresh test below also checks.
    f.editor.graphHasChanged (-1);
    EXPECT_EQ (f.editor.getNumDragPoints(), 3);

    // While a point is held, an outside change leaves the points alone...
    f.editor.mouseDown (makeEvent (f.editor, { 100.0f, 50.0f }));
    f.editor.mouseDrag (makeEvent (f.editor, { 110.0f, 40.0f }, juce::ModifierKeys::leftButtonModifier, juce::Point<float> { 100.0f, 50.0f }));
    // Kept to compare addresses. An equal count would not show whether the held point had been
    // replaced by a new object during the drag.
    auto* held = f.editor.getDragPoint (1);

    f.table->addTablePoint (0.75f, 0.5f);
    // The table now has four points while the editor stays at three until the drag is over.
    f.editor.graphHasChanged (-1);
    EXPECT_EQ (f.editor.getNumDragPoints(), 3);
    EXPECT_EQ (f.editor.getDragPoint (1), held);

    // ...(the end of the drag writes the editor's points back)...
    f.editor.mouseUp (makeEvent (f.editor, { 110.0f, 40.0f }, juce::ModifierKeys::leftButtonModifier, juce::Point<float> { 100.0f, 50.0f }));
    // Back from four to three: the point at 0.75 was never among the editor's points, so writing
    // them back drops it.
    ASSERT_EQ (f.table->getNumGraphPoints(), 3);

    // ...and the next change after the drag rebuilds them.
    f.table->addTablePoint (0.9f, 0.2f);
    f.editor.graphHasChanged (-1);
    EXPECT_EQ (f.table->getNumGraphPoints(), 4);
    EXPECT_EQ (f.editor.getNumDragPoints(), 4);
}

TEST (TableEditor, RefreshingFromTheTableRebuildsThePointsAndOtherSourcesAreIgnored)
{
    EditorFixture f;
    f.table->addTablePoint (0.25f, 0.5f);
    // The editor still shows the two points it was built with, so the refresh below has something
    // to do.
    ASSERT_EQ (f.editor.getNumDragPoints(), 2);

    // Another kind of complex data: it can be passed to refreshFromTable, but it holds no table to
    // read points from.
    SliderPackData::Ptr notATable (new SliderPackData());
    f.editor.refreshFromTable (notATable.get());
    EXPECT_EQ (f.editor.getNumDragPoints(), 2);

    f.editor.refreshFromTable (f.table.get());
    EXPECT_EQ (f.editor.getNumDragPoints(), 3);
}

TEST (TableEditor, TheTouchOverlayBendsAndDeletesTheDraggedPointOnly)
{
    EditorFixture f;
    f.click ({ 200.0f, 50.0f });
    ASSERT_EQ (f.table->getNumGraphPoints(), 3);

    auto owned = std::make_unique<TableEditor::TouchOverlay> (f.editor);
    // The raw pointer is kept because the ownership moves to the editor two lines below.
    auto* overlay = owned.get();
    f.editor.setTouchOverlay (std::move (owned));
    EXPECT_EQ (f.editor.getTouchOverlay(), overlay);
    EXPECT_EQ (overlay->getParentComponent(), &f.editor);

    // Nothing is held: the overlay changes nothing.
    overlay->getCurveSlider().setValue (0.9, juce::sendNotificationSync);
    overlay->getDeleteButton().triggerClick();
    // triggerClick posts a message instead of clicking at once, so the message loop has to run
    // before the result can be checked. Without it, the checks would pass or fail before the click
    // had happened.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (f.table->getNumGraphPoints(), 3);
    EXPECT_EQ (f.table->getGraphPoint (1).curve, 0.5f);

    // While the inner point is held the slider bends the segment up to it.
    f.editor.mouseDown (makeEvent (f.editor, { 200.0f, 50.0f }));
    // The slider and the button act on the dragged point, so the test cannot go on without one.
    ASSERT_NE (f.editor.getDraggedPoint(), nullptr);
    // The slider still stands at the 0.9 set above. The refresh makes it show the curve of the
    // held point.
    overlay->refresh();
    EXPECT_EQ (overlay->getCurveSlider().getValue(), 0.5);

    // A synchronous notification reaches the editor before setValue returns, so no message loop is
    // needed here.
    overlay->getCurveSlider().setValue (0.8, juce::sendNotificationSync);
    EXPECT_NEAR (f.table->getGraphPoint (1).curve, 0.8f, 1e-6f);

    overlay->getDeleteButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // The inner point is gone while the button is still down, so the release below has to cope
    // with a dragged point that no longer exists.
    EXPECT_EQ (f.table->getNumGraphPoints(), 2);

    // A held edge point is never deleted.
    f.editor.mouseUp (makeEvent (f.editor, { 200.0f, 50.0f }));
    f.editor.mouseDown (makeEvent (f.editor, { 399.0f, 0.0f }));

    if (f.editor.getDraggedPoint() != nullptr)
    {
        overlay->getDeleteButton().triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (f.table->getNumGraphPoints(), 2);
    }

    // The editor owned the overlay, so the overlay pointer must not be used from here on.
    f.editor.setTouchOverlay (nullptr);
    EXPECT_EQ (f.editor.getTouchOverlay(), nullptr);
}
