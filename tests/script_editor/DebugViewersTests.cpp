/*
 * Checks the two graphical debug views: one draws the rectangles found in a script value, the
 * other plots its buffers and number arrays. The rectangle view takes its value once, and its
 * size, transform, labels and mouse handling are read back directly. The plot view only marks
 * itself out of date when its value may have changed and redraws in its timer callback, so the
 * tests call that callback by hand instead of running a message loop. After a recompilation it
 * looks its value up again in the holder, by the text of its expression.
 */
#include "script_editor/BufferViewer.h"
#include "script_editor/RectViewer.h"

#include "engine/foundation/variant/VariantBuffer.h"
#include "language/interpreter/builtins/RectangleDynamicObject.h"

#include <gtest/gtest.h>

namespace orvo
{

namespace debug_viewers_tests
{
    juce::var rect (double x, double y, double w, double h)
    {
        return juce::var (new RectangleDynamicObject ({ x, y, w, h }));
    }

    juce::var buffer (std::initializer_list<float> samples)
    {
        // The new object has no owner until the var at the end takes a reference to it.
        auto* b = new juce::VariantBuffer ((int) samples.size());
        int i = 0;

        for (auto s : samples)
            b->buffer.setSample (0, i++, s);

        return juce::var (b);
    }

    juce::var array (std::initializer_list<juce::var> elements)
    {
        return juce::var (juce::Array<juce::var> (elements));
    }

    // The position and the mouse-down position are separate, since a drag is measured between the
    // two; for moves and clicks the tests pass the same point twice.
    juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, juce::Point<float> down)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1, false);
    }

    /** An entry with a text to insert, a value and children. */
    struct Entry  : public DebugInformationBase
    {
        // The code is what the viewers go by: it titles the plot, names the graphs and identifies
        // the value after a recompilation.
        Entry (const juce::String& code, const juce::var& v, DebugableObjectBase* o = nullptr)
            : codeToInsert (code), value (v), object (o) {}

        juce::String getCodeToInsert() const override               { return codeToInsert; }
        juce::var getVariantCopy() const override                   { return value; }
        int getNumChildElements() const override                    { return children.size(); }
        Ptr getChildElement (int index) override                    { return children[index]; }
        DebugableObjectBase* getObject() override                   { return object; }

        juce::String codeToInsert;
        juce::var value;
        DebugableObjectBase* object = nullptr;
        List children;
    };

    struct Provider  : public ApiProviderBase
    {
        int getNumDebugObjects() const override                     { return entries.size(); }
        DebugInformationBase::Ptr getDebugInformation (int index) override { return entries[index]; }
        DebugInformationBase::List entries;
    };

    struct TestHolder  : public ApiProviderBase::Holder
    {
        ApiProviderBase* getProviderBase() override                  { return &provider; }
        Provider provider;
    };

    // Names in plotting order, so that a wrong order fails as well as a wrong name.
    juce::StringArray graphNames (BufferViewer& v)
    {
        juce::StringArray names;

        for (int i = 0; i < v.getDataViewer().getNumGraphs(); ++i)
            names.add (v.getDataViewer().getGraph (i)->name);

        return names;
    }

//==============================================================================
TEST (RectViewer, PositiveRectanglesAreDrawnWithTheOriginAtTheTopLeft)
{
    RectViewer viewer ("r", array ({ rect (100, 100, 100, 100), rect (150, 50, 50, 50) }));

    // The union runs from 100 to 200 across and from 50 to 200 down.
    EXPECT_EQ (viewer.getItemBounds(), juce::Rectangle<double> (100, 50, 100, 150));
    // The size is measured from the origin and not from the union's corner: the right and bottom
    // edges are both at 200, so the empty margin at the left and top is kept and the transform
    // changes nothing.
    EXPECT_EQ (viewer.getWidth(), 200);
    EXPECT_EQ (viewer.getHeight(), 200);

    const auto t = viewer.getTransform();
    EXPECT_EQ (juce::Point<float> (0, 0).transformedBy (t), juce::Point<float> (0, 0));
    EXPECT_EQ (juce::Point<float> (200, 200).transformedBy (t), juce::Point<float> (200, 200));

    // Rectangles left of and above the origin shift everything so that the origin stays in view.
    RectViewer shifted ("r", rect (-50, -20, 100, 40));
    EXPECT_EQ (juce::Point<float> (-50, -20).transformedBy (shifted.getTransform()), juce::Point<float> (0, 0));
}

TEST (RectViewer, ItemsAreNamedByTheirPathAndSizesClamped)
{
    auto* o = new juce::DynamicObject();
    // Wider than the largest view and flatter than the smallest, so one rectangle tests both
    // limits.
    o->setProperty ("inner", rect (0, 0, 2000, 10));
    o->setProperty ("n", 3);
    // The rectangle lies two levels down, behind a number that has to be skipped but still counts
    // as an index.
    const auto value = array ({ 1, juce::var (o) });

    ASSERT_TRUE (RectViewer::containsRectangles (value));
    EXPECT_FALSE (RectViewer::containsRectangles (array ({ 1, 2 })));

    RectViewer viewer ("areas", value);
    ASSERT_EQ (viewer.getItems().size(), 1);
    EXPECT_EQ (viewer.getItems()[0].name, "areas[1].inner");
    // 2000 is cut to 800 and 10 is raised to 200.
    EXPECT_EQ (viewer.getWidth(), 800);
    EXPECT_EQ (viewer.getHeight(), 200);

    // A value without rectangles still gets a view of the smallest size.
    RectViewer empty ("none", array ({ 1, 2 }));
    EXPECT_EQ (empty.getWidth(), 200);
    EXPECT_EQ (empty.getHeight(), 200);
}

TEST (RectViewer, LabelsOfRectanglesWithTheSameCentreArePushedApart)
{
    // Both centres are at (100, 100), so the labels would cover each other.
    RectViewer viewer ("r", array ({ rect (50, 50, 100, 100), rect (75, 75, 50, 50) }));
    const auto boxes = viewer.getLabelBoxes();

    ASSERT_EQ (boxes.size(), 2);
    // The distance equals a label's height, so the second box starts exactly where the first one
    // ends.
    EXPECT_EQ (boxes[1].getY() - boxes[0].getY(), 20);
    EXPECT_EQ (boxes[0].getHeight(), 20);
}

TEST (RectViewer, HoverAndDragMeasureInTheRectanglesCoordinates)
{
    RectViewer viewer ("r", array ({ rect (0, 0, 100, 100), rect (300, 300, 100, 100) }));
    // The second rectangle ends at 300 + 100, so at this size one pixel is one unit.
    ASSERT_EQ (viewer.getWidth(), 400);

    viewer.mouseMove (mouseAt (viewer, { 50, 50 }, { 50, 50 }));
    // The second rectangle starts at 300, so only index 0 is under the mouse.
    EXPECT_EQ (viewer.getHoveredItems(), juce::Array<int> ({ 0 }));

    viewer.setSize (200, 200);   // now half scale
    viewer.mouseDown (mouseAt (viewer, { 20, 30 }, { 20, 30 }));
    viewer.mouseDrag (mouseAt (viewer, { 70, 90 }, { 20, 30 }));
    // The drag area stays in the component's pixels: from (20, 30) to (70, 90) is 50 by 60,
    // although the view is at half scale.
    EXPECT_EQ (viewer.getDragArea(), juce::Rectangle<int> (20, 30, 50, 60));

    juce::Image image (juce::Image::ARGB, 200, 200, true);
    {
        // The inner scope ends the drawing before pixels are read from the image.
        juce::Graphics g (image);
        viewer.paint (g);
    }

    // This point lies on the left edge of the drag area, halfway down between 30 and 90, and so on
    // its green outline.
    const auto outline = image.getPixelAt (20, 60);
    EXPECT_GT (outline.getGreen(), 200);
    EXPECT_GT (outline.getAlpha(), 200);

    viewer.mouseUp (mouseAt (viewer, { 70, 90 }, { 20, 30 }));
    EXPECT_TRUE (viewer.getDragArea().isEmpty());

    // At half scale this is (20, 20) in the first rectangle, so there is a hover for mouseExit to
    // clear.
    viewer.mouseMove (mouseAt (viewer, { 10, 10 }, { 10, 10 }));
    viewer.mouseExit (mouseAt (viewer, { 10, 10 }, { 10, 10 }));
    EXPECT_TRUE (viewer.getHoveredItems().isEmpty());
}

//==============================================================================
TEST (BufferViewer, PlotsEachShapeOfValueWithItsNames)
{
    struct Case
    {
        const char* what;
        // The graphs' data comes from this value alone; the child entries made from the names
        // below carry no value and serve only to name the graphs.
        juce::var value;
        juce::StringArray children;
        juce::StringArray expectedNames;
    };

    auto* twoProps = new juce::DynamicObject();
    twoProps->setProperty ("a", buffer ({ 1, 2 }));
    twoProps->setProperty ("b", array ({ 3, 4, 5 }));

    // Several graphs take the names of the child entries, but a single graph is called after the
    // entry itself, even when its buffer sits in an array. An empty array still yields one graph,
    // called "empty".
    const Case cases[] = {
        { "three numbers", array ({ 1, 2, 3 }), {}, { "data" } },
        { "two buffers", array ({ buffer ({ 1, 2 }), buffer ({ 3, 4, 5 }) }), { "data[0]", "data[1]" }, { "data[0]", "data[1]" } },
        { "one buffer in an array", array ({ buffer ({ 1, 2, 3 }) }), { "data[0]" }, { "data" } },
        { "a buffer", buffer ({ 1, 0.5f }), {}, { "data" } },
        { "an object of two", juce::var (twoProps), { "data.a", "data.b" }, { "data.a", "data.b" } },
        { "an empty array", array ({}), {}, { "empty" } },
    };

    for (const auto& c : cases)
    {
        Entry::Ptr entry = new Entry ("data", c.value);

        // Entry::Ptr is inherited and points to the base class, hence the cast to reach the list
        // of children.
        for (const auto& child : c.children)
            static_cast<Entry*> (entry.get())->children.add (new Entry (child, {}));

        TestHolder holder;
        BufferViewer viewer (entry.get(), &holder);
        EXPECT_EQ (viewer.getName(), "Graph Viewer: data");
        EXPECT_EQ (viewer.getDataViewer().getBounds(), juce::Rectangle<int> (0, 0, 700, 480));

        viewer.timerCallback();
        EXPECT_FALSE (viewer.isDirty()) << c.what;
        EXPECT_EQ (graphNames (viewer), c.expectedNames) << c.what;
    }
}

TEST (BufferViewer, PlotsTheSamplesOfABufferAndTheNumbersOfAnArray)
{
    TestHolder holder;
    Entry::Ptr entry = new Entry ("data", array ({ 1, 2.5, true }));
    BufferViewer viewer (entry.get(), &holder);
    viewer.timerCallback();

    auto* g = viewer.getDataViewer().getGraph (0);
    ASSERT_NE (g, nullptr);
    ASSERT_EQ (g->numValues, 3u);
    EXPECT_EQ (g->data[1], 2.5f);
    // A bool counts as a number, with true plotted as 1.
    EXPECT_EQ (g->data[2], 1.0f);

    // The flag decides whether a lone number will do; text is refused either way, and one text
    // among the numbers spoils an array.
    EXPECT_FALSE (BufferViewer::isPlottable (juce::var (3), false));
    EXPECT_TRUE (BufferViewer::isPlottable (juce::var (3), true));
    EXPECT_FALSE (BufferViewer::isPlottable (juce::var ("text"), true));
    EXPECT_FALSE (BufferViewer::isPlottable (array ({ 1, "x" }), false));

    // An unplottable value waits, still out of date.
    Entry::Ptr text = new Entry ("t", juce::var ("text"));
    BufferViewer waiting (text.get(), &holder);
    waiting.timerCallback();
    // Staying out of date makes each later timer callback try again.
    EXPECT_TRUE (waiting.isDirty());
    EXPECT_EQ (waiting.getDataViewer().getNumGraphs(), 0);
}

TEST (BufferViewer, FollowsItsExpressionAcrossRecompilationsAndKeepsTheLastGraphs)
{
    TestHolder holder;
    Entry::Ptr first = new Entry ("data", array ({ 1, 2, 3 }));
    holder.provider.entries.add (first);

    BufferViewer viewer (first.get(), &holder);
    viewer.timerCallback();
    ASSERT_EQ (viewer.getDataViewer().getGraph (0)->numValues, 3u);

    // Recompiled: the value is found again, nested in another entry.
    Entry::Ptr parent = new Entry ("other", {});
    // The old entry is still held by this test with its three values, so reading five proves that
    // the viewer went to the new one.
    static_cast<Entry*> (parent.get())->children.add (new Entry ("data", array ({ 1, 2, 3, 4, 5 })));
    holder.provider.entries.clearQuick();
    holder.provider.entries.add (parent);
    holder.notifyComponentsRebuilt();

    EXPECT_TRUE (viewer.isDirty());
    viewer.timerCallback();
    EXPECT_EQ (viewer.getDataViewer().getGraph (0)->numValues, 5u);

    // Recompiled without it: nothing changes.
    holder.notifyComponentsCleared();
    // Clearing drops the value but not the graphs, which were copied from it or are kept on their
    // own.
    EXPECT_TRUE (viewer.getValue().isUndefined());
    holder.provider.entries.clearQuick();
    holder.notifyComponentsRebuilt();
    viewer.timerCallback();
    // The search came up empty, so the plot of the last known five values stays.
    EXPECT_EQ (viewer.getDataViewer().getNumGraphs(), 1);
    EXPECT_EQ (viewer.getDataViewer().getGraph (0)->numValues, 5u);
}

} // namespace debug_viewers_tests
} // namespace orvo
