/*
 * Builds small interface scripts with a viewport component and checks what ViewportWrapper makes
 * of it: a plain juce::Viewport, a ListBox when useList is set, or a TableListBox after
 * setTableMode. A test builds its script through the shared fixture, fetches the live component by
 * its script name, then drives it from the script with run() or from the view's side through the
 * wrapper, the list model or mouse events. Where a change may arrive later on the message thread,
 * runMessageLoopUntil waits for it. Drawing is checked by single pixels of paint(), repaint
 * requests by a recorder in the list's image cache.
 */
#include "scripting/processors/wrappers/ViewportWrapper.h"

#include "scripting/components/ScriptedLookAndFeel.h"
#include "scripting/components/ScriptedViewport.h"
#include "ui/css/StyleSheetLookAndFeel.h"
#include "tests/scripting/processors/wrappers/InterfaceTestFixture.h"

#include <gtest/gtest.h>

namespace orvo::testing
{

using ViewportWrapperTest = InterfaceFixture;
using ScriptCreatedComponentWrappers::ViewportWrapper;

namespace
{
    // Gives null when the named component's wrapper is of another type, so most tests assert the
    // result before using it. A test that calls build() again has to fetch the wrapper again as
    // well.
    ViewportWrapper* viewportWrapper (InterfaceFixture& f, const char* name = "V")
    {
        return dynamic_cast<ViewportWrapper*> (f.wrapperNamed (name));
    }
}

TEST_F (ViewportWrapperTest, APlainViewportScrollsAFourThousandPixelArea)
{
    build ("const var V = Content.addViewport(\"V\", 0, 0);\nV.set(\"width\", 400);\nV.set(\"height\", 300);");
    auto* w = viewportWrapper (*this);
    ASSERT_NE (w, nullptr);
    EXPECT_EQ (w->getMode(), ViewportWrapper::viewportMode);

    // Asking for the concrete JUCE type is part of the check: get() has to find a juce::Viewport
    // here, while the list and table tests ask for their own types under the same name.
    auto* v = get<juce::Viewport> ("V");
    ASSERT_NE (v, nullptr);
    ASSERT_NE (v->getViewedComponent(), nullptr);
    EXPECT_EQ (v->getViewedComponent()->getBounds(), juce::Rectangle<int> (0, 0, 4000, 4000));
    EXPECT_EQ (v->getName(), "V");
    EXPECT_EQ (v->getScrollBarThickness(), 16);
    EXPECT_TRUE (v->getVerticalScrollBar().autoHides());

    run ("V.set(\"scrollBarThickness\", 9)");
    run ("V.set(\"autoHide\", false)");
    // Both properties are set after the view was made, so the test runs the message loop until
    // they show up. One is read from the vertical bar's thickness and the other from the
    // horizontal bar, as autoHide has to reach both bars.
    EXPECT_TRUE (runMessageLoopUntil ([v] { return v->getScrollBarThickness() == 9; }));
    EXPECT_TRUE (runMessageLoopUntil ([v] { return ! v->getHorizontalScrollBar().autoHides(); }));
}

// A component whose parent is a viewport is what the viewport shows, below its scroll bars;
// moving it from the script keeps where the user scrolled to, a new size reaches its bounds,
// and it leaves and joins the viewport as the script changes its parent.
TEST_F (ViewportWrapperTest, AChildOfAViewportIsShownThroughItAndKeepsTheScrollPositionWhenMoved)
{
    build ("const var V = Content.addViewport(\"V\", 0, 0);\nV.set(\"width\", 200);\nV.set(\"height\", 100);\n"
           "const var P = Content.addPanel(\"P\", 0, 0);\nP.set(\"parentComponent\", \"V\");\n"
           "P.set(\"width\", 1000);\nP.set(\"height\", 800);");

    auto* v = get<juce::Viewport> ("V");
    auto* panel = componentNamed ("P");
    ASSERT_NE (v, nullptr);
    ASSERT_NE (panel, nullptr);
    // Both bars are allowed, and the 1000 x 800 panel is larger than the 200 x 100 viewport in
    // both directions, so there is something to scroll and the vertical bar has a reason to be
    // visible.
    v->setScrollBarsShown (true, true);

    // Laying the viewport out first brings the bars up to date with the current content.
    // getComponentAt then answers the topmost component at the bar's centre, which would be the
    // panel if adding or moving it had put it in front of the bar.
    const auto scrollBarsAreOnTop = [v]
    {
        v->resized();
        auto& bar = v->getVerticalScrollBar();
        return bar.isVisible() && v->getComponentAt (bar.getBounds().getCentre()) == &bar;
    };

    EXPECT_EQ (v->getViewedComponent(), panel);
    EXPECT_TRUE (scrollBarsAreOnTop());
    EXPECT_EQ (panel->getBounds().getWidth(), 1000);

    v->setViewPosition (300, 200);
    // Asserted, because the checks after the move prove nothing if the view never left the origin.
    ASSERT_EQ (v->getViewPosition(), juce::Point<int> (300, 200));

    // A juce::Viewport scrolls by moving the viewed component, so at view position (300, 200) the
    // panel itself sits at (-300, -200) in its holder. Writing the script's x and y into the
    // panel's bounds would therefore scroll the view; the position has to stay at (300, 200)
    // instead.
    run ("P.set(\"x\", 50)");
    run ("P.set(\"y\", 20)");
    EXPECT_EQ (v->getViewedComponent(), panel);
    EXPECT_EQ (v->getViewPosition(), juce::Point<int> (300, 200));
    EXPECT_TRUE (scrollBarsAreOnTop());

    // Unlike the position, the size belongs to the viewed component and has to be applied, since
    // it sets how far the view can scroll.
    run ("P.set(\"width\", 1200)");
    EXPECT_EQ (v->getViewedComponent(), panel);
    EXPECT_EQ (panel->getWidth(), 1200);

    // Out of the viewport to the interface, and back.
    run ("P.set(\"parentComponent\", \"\")");
    // The same panel pointer is compared before and after, so a change of parent has to move the
    // existing component and not make a new one.
    EXPECT_EQ (panel->getParentComponent(), content.get());
    EXPECT_NE (v->getViewedComponent(), panel);

    run ("P.set(\"parentComponent\", \"V\")");
    EXPECT_EQ (v->getViewedComponent(), panel);
    EXPECT_TRUE (scrollBarsAreOnTop());
}

TEST_F (ViewportWrapperTest, AViewPositionFromTheScriptScrollsByTheFractionOfTheScrollableRange)
{
    build ("const var V = Content.addViewport(\"V\", 0, 0);\nV.set(\"width\", 400);\nV.set(\"height\", 300);");
    auto* v = get<juce::Viewport> ("V");
    ASSERT_NE (v, nullptr);
    // Without the bars the visible area is the full 400 x 300. Bars of 16 pixels would leave 384 x
    // 284 and shift the expected position to (1808, 1858).
    v->setScrollBarsShown (false, false);
    v->setSize (400, 300);

    // The scrollable range is the content less the visible area: 4000 - 400 = 3600 across and 4000
    // - 300 = 3700 down. Half of each gives (1800, 1850).
    viewportWrapper (*this)->setViewPositionFromFractions (0.5, 0.5);
    EXPECT_EQ (v->getViewPosition(), juce::Point<int> (1800, 1850));

    // Through the script: the pair is sent and the view follows on the message thread.
    run ("V.set(\"viewPositionX\", 0.0);");
    // The script sets X alone, and Y has to stay at 1850: sending the pair must not reset the
    // other half.
    EXPECT_TRUE (runMessageLoopUntil ([v] { return v->getViewPosition() == juce::Point<int> (0, 1850); }));

    // Fractions outside the range stay inside the content.
    viewportWrapper (*this)->setViewPositionFromFractions (-3.0, std::numeric_limits<double>::quiet_NaN());
    // The view was at (0, 1850), so the NaN has to move it to the top rather than leave it where
    // it was. The -3.0 ends at the left edge.
    EXPECT_EQ (v->getViewPosition(), juce::Point<int> (0, 0));
}

TEST_F (ViewportWrapperTest, ScrollingTheVerticalBarStoresTheFractionWithoutTellingTheScript)
{
    // The second argument is the body of the control callback, which counts its calls. A scroll by
    // the user must not add to that count.
    build ("const var V = Content.addViewport(\"V\", 0, 0);\nreg calls = 0;",
           "calls++;");
    auto* w = viewportWrapper (*this);
    ASSERT_NE (w, nullptr);
    auto* v = w->getViewport();

    auto* vp = dynamic_cast<ScriptingApi::Content::ScriptedViewport*> (w->getScriptComponent());
    // X is remembered because a move of the vertical bar may change the Y property and nothing
    // else.
    const auto x = (double) vp->getScriptObjectProperty ("viewPositionX");
    const auto callsBefore = (int) instrument.evaluateLocked ("calls");

    auto& bar = v->getVerticalScrollBar();
    bar.setRangeLimits (0.0, 1000.0, juce::dontSendNotification);
    // The bar shows 250 of 1000 units from 375 on. The fraction is the start over the range it can
    // move in, 375 / (1000 - 250) = 0.5, and not 375 / 1000. The bar is set without notification
    // so that the explicit scrollBarMoved call below is what stores the value.
    bar.setCurrentRange (375.0, 250.0, juce::dontSendNotification);
    w->scrollBarMoved (&bar, 375.0);

    EXPECT_EQ ((double) vp->getScriptObjectProperty ("viewPositionY"), 0.5);
    EXPECT_EQ ((double) vp->getScriptObjectProperty ("viewPositionX"), x);

    // A bar whose visible range covers everything changes nothing.
    bar.setCurrentRange (0.0, 1000.0, juce::dontSendNotification);
    // Here the range to move in is 1000 - 1000 = 0, so there is no fraction to work out, and the
    // 0.5 from before has to stay.
    w->scrollBarMoved (&bar, 0.0);
    EXPECT_EQ ((double) vp->getScriptObjectProperty ("viewPositionY"), 0.5);

    // Gives a callback that was posted rather than run at once the time to arrive, as the count
    // would otherwise be compared too early.
    runMessageLoopFor (50);
    EXPECT_EQ ((int) instrument.evaluateLocked ("calls"), callsBefore);
}

TEST_F (ViewportWrapperTest, AListShowsTheItemsAndRowsGrowWithTheFont)
{
    // The doubled backslash leaves \n for the script's own string literal, which turns it into
    // line breaks; each line is one item, hence four rows below.
    build ("const var V = Content.addViewport(\"V\", 0, 0);\nV.set(\"useList\", true);\n"
           "V.set(\"items\", \"One\\nTwo\\nThree\\nFour\");\nV.set(\"fontSize\", 18);\nV.set(\"fontName\", \"Default\");");
    auto* w = viewportWrapper (*this);
    ASSERT_NE (w, nullptr);
    EXPECT_EQ (w->getMode(), ViewportWrapper::listMode);

    auto* list = get<juce::ListBox> ("V");
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getRowHeight(), 33);
    EXPECT_EQ (list->getModel()->getNumRows(), 4);
}

TEST_F (ViewportWrapperTest, AListValueSelectsThatRowAndAnArrayLeavesTheSelection)
{
    build ("const var V = Content.addViewport(\"V\", 0, 0);\nV.set(\"useList\", true);\n"
           "V.set(\"items\", \"One\\nTwo\\nThree\\nFour\");");
    auto* list = get<juce::ListBox> ("V");
    ASSERT_NE (list, nullptr);

    // Two values in a row check that the later one replaces the selection instead of adding to it.
    // Rows count from 0, so 3 is "Four".
    run ("V.setValue(1);");
    run ("V.setValue(3);");
    EXPECT_TRUE (runMessageLoopUntil ([list] { return list->getSelectedRow() == 3; }));
    EXPECT_EQ (list->getNumSelectedRows(), 1);

    run ("V.setValue([1, 2]);");
    // An array names no single row, so the list keeps row 3.
    EXPECT_EQ (list->getSelectedRow(), 3);

    // The same items again keep the selection; new ones clear it.
    run ("V.set(\"items\", \"One\\nTwo\\nThree\\nFour\");");
    EXPECT_EQ (list->getSelectedRow(), 3);
    run ("V.set(\"items\", \"A\\nB\");");
    EXPECT_EQ (list->getNumSelectedRows(), 0);
}

TEST_F (ViewportWrapperTest, AClickedListRowBecomesTheValueAndRunsTheControlCallback)
{
    // clicked starts at -1, which is no row, so a 2 can come only from the control callback having
    // run with the row as its value.
    build ("const var V = Content.addViewport(\"V\", 0, 0);\nV.set(\"useList\", true);\n"
           "V.set(\"items\", \"One\\nTwo\\nThree\");\nreg clicked = -1;",
           "if (number == V) clicked = value;");
    auto* w = viewportWrapper (*this);
    ASSERT_NE (w, nullptr);
    ASSERT_NE (w->getListModel(), nullptr);

    // The choice is made through the list model, as the list itself does for the return key, so
    // the test needs neither a window nor keyboard focus.
    w->getListModel()->returnKeyPressed (2);
    EXPECT_TRUE (runMessageLoopUntil ([this] { return (int) instrument.evaluateLocked ("clicked") == 2; }));
}

TEST_F (ViewportWrapperTest, ListRowsAreDrawnInTheScriptColours)
{
    build ("const var V = Content.addViewport(\"V\", 0, 0);\nV.set(\"useList\", true);\n"
           "V.set(\"items\", \"One\\nTwo\");\nV.set(\"bgColour\", 0xFF102030);\nV.set(\"itemColour\", 0xFFFF0000);\n"
           "V.set(\"width\", 200);\nV.set(\"height\", 100);");
    auto* list = get<juce::ListBox> ("V");
    ASSERT_NE (list, nullptr);
    run ("V.setValue(1);");

    // The viewport sits at (0, 0) of the interface, so a pixel of the painted image has the same
    // coordinates in the list. At x = 190 of 200 the point is past the short item texts.
    const auto image = paint();
    const auto rowHeight = list->getRowHeight();

    // Row 0 in the background colour, the selected row 1 in the item colour (right of the text).
    EXPECT_EQ (image.getPixelAt (190, rowHeight / 2), juce::Colour (0xFF102030));
    EXPECT_EQ (image.getPixelAt (190, rowHeight + rowHeight / 2), juce::Colours::red);
}

TEST_F (ViewportWrapperTest, AStyleSheetDrawsTheListRowsAsTableRows)
{
    // The background colour differs from both style sheet colours, so a row drawn without the
    // style sheet would show up as a wrong pixel.
    build ("const var V = Content.addViewport(\"V\", 0, 0);\nV.set(\"useList\", true);\n"
           "V.set(\"items\", \"One\\nTwo\");\nV.set(\"bgColour\", 0xFF102030);\n"
           "V.set(\"width\", 200);\nV.set(\"height\", 100);\n"
           "const var laf = Content.createLocalLookAndFeel();\n"
           "laf.setInlineStyleSheet(\"tr { background: #00ff00; } tr:checked { background: #0000ff; }\");\n"
           "V.setLocalLookAndFeel(laf);");
    auto* list = get<juce::ListBox> ("V");
    ASSERT_NE (list, nullptr);
    // Checked first, so that a look-and-feel that never reached the list is told apart from a rule
    // that was drawn wrongly.
    ASSERT_NE (dynamic_cast<simple_css::StyleSheetLookAndFeel*> (&list->getLookAndFeel()), nullptr);

    run ("V.setValue(1);");
    runMessageLoopFor (50);

    const auto image = paint();
    const auto rowHeight = list->getRowHeight();
    EXPECT_EQ (image.getPixelAt (190, rowHeight / 2), juce::Colour (0xFF00FF00));
    EXPECT_EQ (image.getPixelAt (190, rowHeight + rowHeight / 2), juce::Colour (0xFF0000FF));
}

TEST_F (ViewportWrapperTest, ATableModeViewportShowsTheModelsColumnsAndRows)
{
    build (R"(const var V = Content.addViewport("V", 0, 0);
V.set("width", 300);
V.set("height", 200);
V.set("bgColour", 0xFF204060);
V.setTableMode({ "RowHeight": 25 });
V.setTableColumns([{ "ID": "Name", "Width": 100 }, { "ID": "Level", "Width": 150 }]);
V.setTableRowData([{ "Name": "a", "Level": 1 }, { "Name": "b", "Level": 2 }, { "Name": "c", "Level": 3 }]);)");

    auto* w = viewportWrapper (*this);
    ASSERT_NE (w, nullptr);
    EXPECT_EQ (w->getMode(), ViewportWrapper::tableMode);

    auto* t = get<juce::TableListBox> ("V");
    ASSERT_NE (t, nullptr);
    EXPECT_EQ (t->getNumRows(), 3);
    EXPECT_EQ (t->getRowHeight(), 25);
    EXPECT_EQ (t->getHeader().getNumColumns (true), 2);
    // The argument is a column id and not an index. Ids start at 1 in the order of the script's
    // columns, so 2 is "Level" with its width of 150.
    EXPECT_EQ (t->getHeader().getColumnWidth (2), 150);

    // New rows from the script reach the table.
    run ("V.setTableRowData([{ \"Name\": \"x\" }]);");
    EXPECT_TRUE (runMessageLoopUntil ([t] { return t->getNumRows() == 1; }));

    const auto image = paint();
    // With one row of 25 pixels left, this y lies 25 pixels below the row's end, and x = 290 is
    // right of both columns (100 + 150 = 250). The pixel therefore shows the table's own
    // background.
    const auto y = t->getHeaderHeight() + 2 * t->getRowHeight();
    EXPECT_EQ (image.getPixelAt (290, y), juce::Colour (0xFF204060));
}

} // namespace orvo::testing

namespace orvo::testing
{

TEST_F (ViewportWrapperTest, APlainViewportTakesTheScriptedLookAndFeelWhenTheInterfaceHasOne)
{
    build ("const var V = Content.addViewport(\"V\", 0, 0);");
    ASSERT_NE (viewportWrapper (*this), nullptr);
    EXPECT_EQ (viewportWrapper (*this)->getScriptLookAndFeel(), nullptr) << "no scripted look-and-feel yet";

    // The second build replaces the whole interface, so the wrapper and the viewport are fetched
    // anew below.
    build ("const var laf = Engine.createGlobalScriptLookAndFeel();\n"
           "const var V = Content.addViewport(\"V\", 0, 0);\n"
           "const var L = Content.addViewport(\"L\", 0, 0);\nL.set(\"useList\", true);");

    auto* w = viewportWrapper (*this);
    auto* v = get<juce::Viewport> ("V");
    ASSERT_NE (w, nullptr);
    ASSERT_NE (v, nullptr);
    ASSERT_NE (w->getScriptLookAndFeel(), nullptr);
    EXPECT_NE (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::Laf*> (&v->getLookAndFeel()), nullptr);
    EXPECT_EQ (&v->getLookAndFeel(), w->getScriptLookAndFeel());

    ASSERT_NE (viewportWrapper (*this, "L"), nullptr);
    EXPECT_EQ (viewportWrapper (*this, "L")->getScriptLookAndFeel(), nullptr) << "only the plain viewport";
}

} // namespace orvo::testing

namespace orvo::testing
{
namespace
{
    /** Stands in for a list's image cache and keeps the areas the list was asked to repaint. */
    struct RepaintRecorder  : public juce::CachedComponentImage
    {
        // Draws nothing, so the list stays blank while the recorder is in place; only the repaint
        // requests matter here.
        void paint (juce::Graphics&) override                       {}
        // Returning true lets JUCE pass the repaint on to the parents as it does without a cache;
        // false would end it here.
        bool invalidateAll() override                               { all = true; return true; }
        bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return true; }
        void releaseResources() override                            {}

        // In the list's own coordinates, including repaints its child components passed up.
        juce::Array<juce::Rectangle<int>> areas;
        bool all = false;
    };
}

using ViewportWrapperOnScreen = InterfaceFixture;

// The mouse entering a row of a list-mode viewport repaints that row, before the list's own
// hover tracking knows of the row.
TEST_F (ViewportWrapperOnScreen, TheMouseEnteringAListRowRepaintsThatRow)
{
    build ("const var V = Content.addViewport(\"V\", 0, 0);\nV.set(\"useList\", true);\n"
           "V.set(\"items\", \"One\\nTwo\\nThree\");\nV.set(\"width\", 200);\nV.set(\"height\", 150);");
    auto* list = get<juce::ListBox> ("V");
    ASSERT_NE (list, nullptr);

    // Mouse events enter through a native window peer, which the interface has only while it is on
    // the desktop.
    content->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    content->setVisible (true);
    runMessageLoopFor (50);
    ASSERT_NE (content->getPeer(), nullptr);

    const auto moveMouseTo = [this] (juce::Point<int> position)
    {
        // The empty modifiers mean no button is held, so this is a plain move and not a drag.
        content->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), {},
                                              juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                              juce::Time::currentTimeMillis());
        runMessageLoopFor (20);
    };

    // Starts outside the 200 x 150 list, so that the next move is a real entry into the row.
    moveMouseTo ({ 500, 350 });

    // Installed after the first move, so earlier repaints aren't recorded. The list takes
    // ownership of it, hence no delete.
    auto* recorder = new RepaintRecorder();
    list->setCachedComponentImage (recorder);

    // Relative to the list's top left, the coordinates the recorder keeps, so the areas can be
    // compared exactly. The mouse position needs the interface's coordinates, hence the conversion
    // below.
    const auto row = list->getRowPosition (1, true);
    moveMouseTo (content->getLocalArea (list, row).getCentre());
    EXPECT_TRUE (recorder->areas.contains (row)) << "repainted: " << recorder->areas.size() << (recorder->all ? " and all" : "");

    // Deletes the recorder, so it comes after the last use of its areas.
    list->setCachedComponentImage (nullptr);
    content->removeFromDesktop();
}

} // namespace orvo::testing
