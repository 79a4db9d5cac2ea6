/*
 * Builds a small script with a panel P for each test, then follows a setting or an event between
 * the script's panel object, its wrapper and the control on screen. Property tests go from script
 * to control; dragging and mouse events go the other way and are started by calling the wrapper
 * directly instead of moving a mouse. Each test calls build first, since the lookups by name need
 * the interface it makes, and can then change the panel through run. Recorded drawings and mouse
 * callbacks arrive through the message loop, so those tests let it run before they look.
 */
#include "scripting/processors/wrappers/PanelWrapper.h"
#include "tests/scripting/processors/wrappers/InterfaceTestFixture.h"
#include "ui/controls/panels/BorderPanel.h"

namespace orvo::testing
{
namespace
{

using ScriptCreatedComponentWrappers::PanelWrapper;
using Panel = ScriptingApi::Content::ScriptPanel;

// The helpers look the object up again on each call and keep no pointer. A null or a wrapper of
// another type comes out of the casts as null, so a test asserts the pointer before it relies on
// it.
struct PanelWrapperTest  : public InterfaceFixture
{
    PanelWrapper* panelWrapper (const juce::String& name = "P") const   { return dynamic_cast<PanelWrapper*> (wrapperNamed (name)); }
    BorderPanel* borderPanel (const juce::String& name = "P") const     { return get<BorderPanel> (name); }

    Panel* scriptPanel (const juce::String& name = "P") const
    {
        auto* w = wrapperNamed (name);
        return w != nullptr ? dynamic_cast<Panel*> (w->getScriptComponent()) : nullptr;
    }

    /** Statements one by one (the engine evaluates one expression per call). */
    void runAll (std::initializer_list<const char*> statements)
    {
        for (auto* s : statements)
            run (s);
    }
};

} // namespace

TEST_F (PanelWrapperTest, ShowsTheRecordedDrawingWhereTheScriptPutThePanel)
{
    build ("const var P = Content.addPanel (\"P\", 10, 20);\n"
           "P.setPaintRoutine (function (g) { g.fillAll (0xFFFF0000); g.setColour (0xFF0000FF); g.fillRect ([50, 0, 50, 50]); });");

    auto* bp = borderPanel();
    ASSERT_NE (bp, nullptr);
    EXPECT_TRUE (bp->isUsingCustomImage);
    // The script gives only the position; 100 x 50 is the size a panel has when none is set. The
    // blue rectangle from x = 50 therefore fills exactly the right half.
    EXPECT_EQ (bp->getBounds(), juce::Rectangle<int> (10, 20, 100, 50));

    runMessageLoopFor (100);
    const auto image = paint();

    // Probes are in interface coordinates, so the panel's corner has to be taken off: x 30 is 20
    // inside the panel and still red, x 90 is 80 inside and past the 50 where blue begins.
    const struct { int x, y; juce::Colour expected; } probes[] = {
        { 30, 40, juce::Colour (0xFFFF0000) },      // left half: the fill
        { 90, 40, juce::Colour (0xFF0000FF) },      // right half: the rectangle
    };

    for (const auto& p : probes)
        EXPECT_EQ (image.getPixelAt (p.x, p.y), p.expected) << p.x << ", " << p.y;

    // This pixel lies left of and above the panel's corner at (10, 20), so the fill must not reach
    // it.
    EXPECT_NE (image.getPixelAt (5, 5), juce::Colour (0xFFFF0000));
}

TEST_F (PanelWrapperTest, SettingAPaintRoutineLaterSwitchesToTheCustomDrawing)
{
    build ("const var P = Content.addPanel (\"P\", 0, 0);");

    auto* bp = borderPanel();
    ASSERT_NE (bp, nullptr);
    EXPECT_FALSE (bp->isUsingCustomImage);

    run ("P.setPaintRoutine (function (g) { g.fillAll (0xFF00FF00); })");
    runMessageLoopFor (100);

    // The pointer was taken before the routine was set, so the control that exists already has to
    // switch over.
    EXPECT_TRUE (bp->isUsingCustomImage);
    EXPECT_EQ (paint().getPixelAt (50, 25), juce::Colour (0xFF00FF00));
}

TEST_F (PanelWrapperTest, RangeFollowsMinMaxAndStepOnlyForAProperRange)
{
    build ("const var P = Content.addPanel (\"P\", 0, 0);");

    auto* bp = borderPanel();
    ASSERT_NE (bp, nullptr);

    // The rows share one panel and depend on their order: a rejected range is expected to show the
    // numbers of the row before it. The second row even sets a step of 0.5, yet the interval stays
    // 0.1, because range and step are taken over together or not at all.
    const struct { const char* min; const char* max; const char* step; double start, end, interval; } cases[] = {
        { "0", "1", "0.1", 0.0, 1.0, 0.1 },
        { "0", "0", "0.5", 0.0, 1.0, 0.1 },         // an empty range keeps the previous one
        { "2", "10", "2", 2.0, 10.0, 2.0 },
        { "20", "15", "1", 2.0, 10.0, 2.0 },        // so does a reversed one
    };

    for (const auto& c : cases)
    {
        // The minimum has to be set first. In the last row this gives 20..10 and then 20..15, both
        // reversed, so 2..10 survives. With the maximum first, 2..15 would be a proper range in
        // between and would replace it.
        run ("P.set (\"min\", " + juce::String (c.min) + ")");
        run ("P.set (\"max\", " + juce::String (c.max) + ")");
        run ("P.set (\"stepSize\", " + juce::String (c.step) + ")");

        const auto r = bp->getRange();
        EXPECT_DOUBLE_EQ (r.start, c.start) << c.min << ".." << c.max;
        EXPECT_DOUBLE_EQ (r.end, c.end) << c.min << ".." << c.max;
        EXPECT_DOUBLE_EQ (r.interval, c.interval) << c.min << ".." << c.max;
        EXPECT_DOUBLE_EQ (r.skew, 1.0);
    }
}

TEST_F (PanelWrapperTest, ColoursAndBorderComeFromTheProperties)
{
    build ("const var P = Content.addPanel (\"P\", 0, 0);\n"
           "P.set (\"itemColour\", 0xFF112233);\n"
           "P.set (\"itemColour2\", 0xFF445566);\n"
           "P.set (\"textColour\", 0xFF778899);\n"
           "P.set (\"borderSize\", 3.0);\n"
           "P.set (\"borderRadius\", 0.0);");

    auto* bp = borderPanel();
    ASSERT_NE (bp, nullptr);
    EXPECT_EQ (bp->c1, juce::Colour (0xFF112233));
    EXPECT_EQ (bp->c2, juce::Colour (0xFF445566));
    // The border takes its colour from textColour, not from a property named after the border.
    EXPECT_EQ (bp->borderColour, juce::Colour (0xFF778899));
    EXPECT_FLOAT_EQ (bp->borderSize, 3.0f);
    EXPECT_FLOAT_EQ (bp->borderRadius, 0.0f);

    // The callback level is changed after the build, so it has to reach the existing control. The
    // script's word "Hover" corresponds to "Enter" in the enum.
    run ("P.set (\"allowCallbacks\", \"Clicks & Hover\")");
    EXPECT_EQ (bp->getCallbackLevel(), (int) MouseCallbackComponent::CallbackLevel::ClicksAndEnter);
}

TEST_F (PanelWrapperTest, ADraggedPanelWritesItsPositionBack)
{
    build ("const var P = Content.addPanel (\"P\", 0, 0);\n"
           "P.set (\"allowDragging\", 1);");

    auto* w = panelWrapper();
    ASSERT_NE (w, nullptr);

    // Stands in for the end of a drag: the size stays 100 x 50 and only the corner moves, which is
    // what the script's x and y must then report.
    w->boundsChanged ({ 120, 40, 100, 50 });
    EXPECT_EQ ((int) scriptPanel()->getScriptObjectProperty ("x"), 120);
    EXPECT_EQ ((int) scriptPanel()->getScriptObjectProperty ("y"), 40);
}

TEST_F (PanelWrapperTest, ChildPanelsGetOneWrapperEachInsideTheirParent)
{
    build ("const var P = Content.addPanel (\"P\", 0, 0);\n"
           "var C = P.addChildPanel();\n"
           "C.setPaintRoutine (function (g) { g.fillAll (0xFF00FFFF); });");

    auto* w = panelWrapper();
    ASSERT_NE (w, nullptr);
    // An assertion rather than an expectation, because the next step takes child 0 without
    // checking it.
    ASSERT_EQ (w->getNumChildPanelWrappers(), 1);

    auto* childComponent = w->getChildPanelWrapper (0)->getComponent();
    ASSERT_NE (childComponent, nullptr);
    // The child's control sits inside the parent's control and not beside it in the interface, so
    // its position counts from the parent's corner.
    EXPECT_EQ (childComponent->getParentComponent(), w->getComponent());

    // A repeated notification adds no second wrapper.
    w->subComponentAdded (nullptr);
    w->subComponentAdded (nullptr);
    EXPECT_EQ (w->getNumChildPanelWrappers(), 1);

    // Children made or removed after the build change the wrapper list at once, with no message
    // loop in between. The count goes from 1 to 2 here and back to 1 when C leaves, which keeps
    // the wrapper of this unnamed child.
    run ("P.addChildPanel()");
    EXPECT_EQ (w->getNumChildPanelWrappers(), 2);

    run ("C.removeFromParent()");
    EXPECT_EQ (w->getNumChildPanelWrappers(), 1);
}

TEST_F (PanelWrapperTest, ScreenEventsReachTheScriptOnlyForListedOrScriptMadePanels)
{
    // C adds 100 to what it hears, so the list shows which panel's callback ran: an x of 3 sent to
    // P stays 3, and an x of 4 sent to C becomes 104.
    build ("const var P = Content.addPanel (\"P\", 0, 0);\n"
           "var got = [];\n"
           "P.setMouseCallback (function (e) { got.push (e.x); });\n"
           "const var C = P.addChildPanel();\n"
           "C.setMouseCallback (function (e) { got.push (100 + e.x); });");

    auto* w = panelWrapper();
    ASSERT_NE (w, nullptr);
    ASSERT_EQ (w->getNumChildPanelWrappers(), 1);

    // The var holds a counted reference to the new object, so nobody has to delete it.
    auto event = [] (int x)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("x", x);
        return juce::var (o);
    };

    w->mouseCallback (event (3));
    w->getChildPanelWrapper (0)->mouseCallback (event (4));

    // The callbacks do not run inside mouseCallback, so the list is polled for up to 100 rounds of
    // 20 ms, about two seconds, and the loop stops early once both entries are there.
    for (int i = 0; i < 100 && (int) instrument.evaluateLocked ("got.length") < 2; ++i)
        runMessageLoopFor (20);

    EXPECT_EQ ((int) instrument.evaluateLocked ("got.length"), 2);
    EXPECT_EQ ((int) instrument.evaluateLocked ("got[0]"), 3);
    EXPECT_EQ ((int) instrument.evaluateLocked ("got[1]"), 104);
}

TEST_F (PanelWrapperTest, CursorsFollowTheScriptsChoice)
{
    build ("const var P = Content.addPanel (\"P\", 0, 0);");

    // Names are matched with their exact case. The last row follows a resize cursor, so it also
    // shows that an unknown name sets the normal cursor instead of keeping the earlier one.
    const struct { const char* name; juce::MouseCursor::StandardCursorType type; } cases[] = {
        { "IBeamCursor", juce::MouseCursor::IBeamCursor },
        { "BottomRightCornerResizeCursor", juce::MouseCursor::BottomRightCornerResizeCursor },
        { "ibeamcursor", juce::MouseCursor::NormalCursor },
    };

    for (const auto& c : cases)
    {
        run ("P.setMouseCursor (\"" + juce::String (c.name) + "\", 0, [0, 0])");
        EXPECT_EQ (borderPanel()->getMouseCursor(), juce::MouseCursor (c.type)) << c.name;
    }
}

TEST_F (PanelWrapperTest, AModalPanelOpensInTheOverlayOnlyWhileItShows)
{
    build ("const var P = Content.addPanel (\"P\", 0, 0);\n"
           "P.set (\"isPopupPanel\", true);\n"
           "P.setIsModalPopup (true);");

    auto* w = panelWrapper();
    auto* bp = borderPanel();
    ASSERT_NE (w, nullptr);

    // Not shown as popup: a value change closes (keeps closed) the modal popup.
    w->onValueChange (0);
    // The value passed is 0 in each of these calls while the result differs: what decides is
    // whether the script panel counts as shown, not the value.
    EXPECT_FALSE (bp->isVisible());

    run ("P.showAsPopup (false)");
    w->onValueChange (0);
    EXPECT_TRUE (bp->isVisible());
    // The script panel's popup state and the control's visibility are kept apart, so both are
    // checked.
    EXPECT_TRUE (scriptPanel()->isVisibleAsPopup());

    // Opening the panel that is shown already changes nothing.
    w->onValueChange (0);
    EXPECT_TRUE (bp->isVisible());

    run ("P.closeAsPopup()");
    w->onValueChange (0);
    EXPECT_FALSE (bp->isVisible());
}

TEST_F (PanelWrapperTest, APopupPanelIsVisibleOnlyWhileShownAsPopup)
{
    build ("const var P = Content.addPanel (\"P\", 0, 0);\n"
           "P.set (\"isPopupPanel\", true);");

    auto* bp = borderPanel();
    ASSERT_NE (bp, nullptr);
    EXPECT_TRUE (bp->isPopupPanel);

    // For a popup panel that is not modal, showing and closing move the control's visibility by
    // themselves; no value change has to follow as in the modal test.
    run ("P.showAsPopup (false)");
    EXPECT_TRUE (bp->isVisible());

    run ("P.closeAsPopup()");
    EXPECT_FALSE (bp->isVisible());
}

} // namespace orvo::testing
