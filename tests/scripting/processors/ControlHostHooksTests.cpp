/*
 * Compiles small interface scripts, clicks their buttons and panels, and checks which tile popup
 * opens, how big it is, what it is anchored to and when it closes. Most tests put the interface
 * inside a root tile and call the controls' mouse handlers directly, then compare the popup the
 * root reports with the one the control reports. A recompile is framed by
 * contentRebuildStateChanged (true) and (false), and controls must be looked up again afterwards.
 * One test closes a script panel shown as a popup, and the last sends mouse events through a real
 * window instead.
 */
#include "scripting/components/ScriptPanel.h"
#include "scripting/processors/wrappers/ButtonWrapper.h"
#include "scripting/processors/wrappers/PanelWrapper.h"
#include "tests/scripting/processors/wrappers/InterfaceTestFixture.h"
#include "ui/controls/OvToggleButton.h"
#include "ui/controls/panels/BorderPanel.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContent.h"
#include "ui/floating_tiles/FloatingTilePopup.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{

/** The script interface inside a root tile of 800 x 600, as the plug-in's editor holds it. */
struct TiledInterfaceTest  : public InterfaceFixture
{
    void buildInTile (const juce::String& onInit)
    {
        // The base fixture compiles the script and makes the content, which has to exist before it
        // can be added to the tile below.
        build (onInit);
        root = std::make_unique<FloatingTile> (&instrument.instrument, nullptr, juce::var());
        root->setSize (800, 600);
        // The tile only refers to the content and does not own it. The fixture keeps ownership, so
        // a test can delete the content while the root lives on.
        root->addAndMakeVisible (*content);
        content->setTopLeftPosition (0, 0);
    }

    // Makes a single left press in the middle of the component, in its own coordinates: a 100 x 40
    // component is pressed at (50, 20). The press position equals the event position and the drag
    // flag is false, so the matching release counts as a click and not as a drag.
    static juce::MouseEvent pressOn (juce::Component& c)
    {
        const auto centre = c.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();

        return { juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys::leftButtonModifier,
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, centre, now, 1, false };
    }

    // Calls the handlers directly, without a window or hit testing, so the component need not be
    // on screen. The release still carries the left button modifier, as JUCE's own mouseUp events
    // do.
    static void click (juce::Component& c)
    {
        c.mouseDown (pressOn (c));
        c.mouseUp (pressOn (c));
    }

    /** The tile the root's current popup shows, or null. */
    FloatingTile* popupTile() const
    {
        // Null stands both for no current popup and for a popup whose component is not a tile.
        auto* popup = root->getCurrentPopup();
        return popup != nullptr ? dynamic_cast<FloatingTile*> (popup->getComponent()) : nullptr;
    }

    /** Checks the shown tile against the script's data and area and its anchor. */
    void expectTileFromScript (juce::Component& anchor, juce::Rectangle<int> area) const
    {
        // A failed ASSERT here leaves only this helper, not the test that called it, so the caller
        // carries on with its next line.
        auto* tile = popupTile();
        ASSERT_NE (tile, nullptr);
        ASSERT_NE (tile->getContent(), nullptr);

        // The type and title are fixed, so callers must open a popup whose script data has the
        // same values as tileData.
        EXPECT_EQ (tile->getContent()->getPanelTypeId().toString(), "Spacer");
        EXPECT_EQ (tile->getName(), "Help");
        EXPECT_EQ (tile->getMainController(), &instrument.instrument);
        EXPECT_FALSE (tile->isOpaque());
        // Only the size of the area is compared; its x and y are not checked here.
        EXPECT_EQ (tile->getWidth(), area.getWidth());
        EXPECT_EQ (tile->getHeight(), area.getHeight());
        EXPECT_EQ (root->getCurrentPopup()->getAttachedComponent(), &anchor);
    }

    // A member of the derived fixture, so it goes before the content: a popup listens to its anchor.
    std::unique_ptr<FloatingTile> root;
};

// JSON is also a valid object literal in the script, so this text is pasted unquoted into the
// setPopupData calls. It is wrapped in a juce::String there because two plain character pointers
// cannot be joined with +.
const char* tileData = R"({"Type": "Spacer", "Title": "Help"})";

} // namespace

//==============================================================================
TEST_F (TiledInterfaceTest, AScriptButtonsPopupDataOpensItsTileInTheRootAndASecondClickClosesIt)
{
    buildInTile ("const var B = Content.addButton(\"B\", 10, 10);\n"
                 "B.setPopupData(" + juce::String (tileData) + ", [5, 30, 240, 120]);");

    auto* b = get<OvToggleButton> ("B");
    ASSERT_NE (b, nullptr);
    // The data has to reach the control when the interface is built, before any click. The
    // script's array is read as x, y, width and height.
    EXPECT_EQ (b->getPopupData()["Type"].toString(), "Spacer");
    EXPECT_EQ (b->getPopupPosition(), juce::Rectangle<int> (5, 30, 240, 120));

    click (*b);
    expectTileFromScript (*b, { 5, 30, 240, 120 });
    // The control and the root must name the same popup object, and after the second click both
    // must have let go of it.
    EXPECT_EQ (b->getCurrentPopup(), root->getCurrentPopup());

    click (*b);
    EXPECT_EQ (root->getCurrentPopup(), nullptr);
    EXPECT_EQ (b->getCurrentPopup(), nullptr);
}

TEST_F (TiledInterfaceTest, AButtonWithoutPopupDataOpensNothing)
{
    buildInTile ("const var B = Content.addButton(\"B\", 10, 10);");
    auto* b = get<OvToggleButton> ("B");
    ASSERT_NE (b, nullptr);
    // Without a setPopupData call the data is void, not an empty object.
    EXPECT_TRUE (b->getPopupData().isVoid());

    click (*b);
    EXPECT_EQ (root->getCurrentPopup(), nullptr);
}

TEST_F (TiledInterfaceTest, APanelsJSONPopupOpensOnTheFirstClickAndClosesOnTheSecond)
{
    buildInTile ("const var P = Content.addPanel(\"P\", 10, 10);\n"
                 "P.set(\"allowCallbacks\", \"Clicks Only\");\n"
                 "P.setPopupData(" + juce::String (tileData) + ", [0, 100, 300, 200]);");

    auto* bp = get<BorderPanel> ("P");
    ASSERT_NE (bp, nullptr);

    click (*bp);
    expectTileFromScript (*bp, { 0, 100, 300, 200 });

    click (*bp);
    EXPECT_EQ (root->getCurrentPopup(), nullptr);
    EXPECT_EQ (bp->getCurrentPopup(), nullptr);
}

TEST_F (TiledInterfaceTest, ADetachedPopupIsClosedItselfAndAnotherControlsPopupStays)
{
    buildInTile ("const var B = Content.addButton(\"B\", 10, 10);\n"
                 "B.setPopupData(" + juce::String (tileData) + ", [5, 30, 240, 120]);\n"
                 "const var P = Content.addPanel(\"P\", 200, 10);\n"
                 "P.set(\"allowCallbacks\", \"Clicks Only\");\n"
                 "P.setPopupData(" + juce::String (tileData) + ", [0, 100, 300, 200]);");

    auto* b = get<OvToggleButton> ("B");
    auto* bp = get<BorderPanel> ("P");
    ASSERT_NE (b, nullptr);
    ASSERT_NE (bp, nullptr);

    click (*b);
    auto* buttonPopup = root->getCurrentPopup();
    ASSERT_NE (buttonPopup, nullptr);
    // A current popup would be replaced by the panel's click. Detached, it stays open beside the
    // panel's, so two popups exist when the button is clicked again.
    root->detachPopup (buttonPopup);
    ASSERT_EQ (root->getNumDetachedPopups(), 1);

    click (*bp);
    auto* panelPopup = root->getCurrentPopup();
    ASSERT_NE (panelPopup, nullptr);

    // The button's second click closes its own popup, not the panel's.
    click (*b);
    // The count falls from 1 to 0 while the current popup stays the same object.
    EXPECT_EQ (root->getNumDetachedPopups(), 0);
    EXPECT_EQ (root->getCurrentPopup(), panelPopup);
}

TEST_F (TiledInterfaceTest, APopupClosesWhenItsControlIsDeleted)
{
    buildInTile ("const var B = Content.addButton(\"B\", 10, 10);\n"
                 "B.setPopupData(" + juce::String (tileData) + ", [5, 30, 240, 120]);");

    auto* b = get<OvToggleButton> ("B");
    ASSERT_NE (b, nullptr);
    click (*b);
    ASSERT_NE (root->getCurrentPopup(), nullptr);

    // Deleting the content deletes the button, and b must not be used after this. The root stays
    // alive, so the popup closes because its anchor went and not because the root was torn down.
    content = nullptr;
    EXPECT_EQ (root->getCurrentPopup(), nullptr);
}

TEST_F (TiledInterfaceTest, ARecompileWhileThePopupShowsClosesItAndTheNewButtonOpensItsOwn)
{
    buildInTile ("const var B = Content.addButton(\"B\", 10, 10);\n"
                 "B.setPopupData(" + juce::String (tileData) + ", [5, 30, 240, 120]);");

    auto* b = get<OvToggleButton> ("B");
    ASSERT_NE (b, nullptr);
    click (*b);
    ASSERT_NE (root->getCurrentPopup(), nullptr);

    // The content announces the rebuild before it compiles, and rebuilds after.
    content->contentRebuildStateChanged (true);
    EXPECT_EQ (root->getCurrentPopup(), nullptr);

    // The new area differs from the first one, so the final check can tell the recompiled data
    // from the old.
    const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (
        "const var B = Content.addButton(\"B\", 10, 10);\n"
        "B.setPopupData({\"Type\": \"Spacer\", \"Title\": \"Help\"}, [0, 40, 200, 90]);", {}, {}, {}, {}, {}));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    content->contentRebuildStateChanged (false);
    // Runs the message loop until a button of that name can be found. The earlier pointer b
    // belongs to the interface before the recompile, hence the fresh lookup below.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return get<OvToggleButton> ("B") != nullptr; }));
    // The rebuild alone must not bring the popup back; only a click opens it.
    EXPECT_EQ (root->getCurrentPopup(), nullptr);

    auto* rebuilt = get<OvToggleButton> ("B");
    click (*rebuilt);
    expectTileFromScript (*rebuilt, { 0, 40, 200, 90 });
}

TEST_F (TiledInterfaceTest, TwoControlsPressedInTurnEachOpenTheirOwnPopupAndARecompileClosesIt)
{
    // Kept in a string because the same script is compiled a second time after the rebuild is
    // announced.
    const juce::String script ("const var A = Content.addButton(\"A\", 10, 10);\n"
                               "A.setPopupData(" + juce::String (tileData) + ", [5, 30, 240, 120]);\n"
                               "const var P = Content.addPanel(\"P\", 200, 10);\n"
                               "P.set(\"allowCallbacks\", \"Clicks Only\");\n"
                               "P.setPopupData(" + juce::String (tileData) + ", [0, 100, 300, 200]);");
    buildInTile (script);

    auto* a = get<OvToggleButton> ("A");
    auto* p = get<BorderPanel> ("P");
    ASSERT_NE (a, nullptr);
    ASSERT_NE (p, nullptr);

    // Each press replaces the other control's popup; the replaced one is gone, so the next
    // press of its control opens a new one rather than closing anything.
    for (int i = 0; i < 3; ++i)
    {
        // In the first round nothing is open yet. From the second round on, this press meets the
        // panel's popup left by the round before, which is also the one still current after the
        // loop.
        click (*a);
        ASSERT_NE (a->getCurrentPopup(), nullptr);
        EXPECT_EQ (root->getCurrentPopup(), a->getCurrentPopup());

        click (*p);
        ASSERT_NE (p->getCurrentPopup(), nullptr);
        EXPECT_EQ (a->getCurrentPopup(), nullptr);
        EXPECT_EQ (root->getCurrentPopup(), p->getCurrentPopup());
    }

    // The panel's popup detached, the button's current: a recompile deletes both controls.
    juce::Component::SafePointer<FloatingTilePopup> detached (root->getCurrentPopup());
    // Detaches through the popup's own button rather than by calling detachPopup. The notification
    // is synchronous, so the state can be checked on the next line.
    detached->getMoveButton().setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (detached->isDetached());
    // The detached popup is not replaced by this click, which leaves one detached and one current
    // popup for the recompile.
    click (*a);
    ASSERT_NE (root->getCurrentPopup(), nullptr);
    ASSERT_EQ (root->getNumDetachedPopups(), 1);

    content->contentRebuildStateChanged (true);
    EXPECT_EQ (root->getCurrentPopup(), nullptr);

    const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (script, {}, {}, {}, {}, {}));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    content->contentRebuildStateChanged (false);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return get<BorderPanel> ("P") != nullptr; }));

    // The detached popup outlived its panel and still closes by itself.
    ASSERT_EQ (root->getNumDetachedPopups(), 1);
    // The safe pointer turns null if the popup is deleted, so this shows that the same popup
    // survived, not merely that the count is right.
    ASSERT_NE (detached.getComponent(), nullptr);
    detached->deleteAndClose();
    EXPECT_EQ (root->getNumDetachedPopups(), 0);

    // Looked up again because p pointed to the deleted panel.
    click (*get<BorderPanel> ("P"));
    EXPECT_NE (root->getCurrentPopup(), nullptr);
}

TEST_F (TiledInterfaceTest, AControlOutsideAnyTileOpensNoPopup)
{
    // Uses build and not buildInTile, so the content has no tile above it and root stays null.
    // Only the button can be asked for its popup.
    build ("const var B = Content.addButton(\"B\", 10, 10);\n"
           "B.setPopupData(" + juce::String (tileData) + ", [5, 30, 240, 120]);");

    auto* b = get<OvToggleButton> ("B");
    ASSERT_NE (b, nullptr);
    click (*b);
    EXPECT_EQ (b->getCurrentPopup(), nullptr);
}

TEST_F (TiledInterfaceTest, PopupDataThatHoldsItselfStopsTheScriptAndOtherSharedDataOpens)
{
    // Building a tile recurses once per level: such data used to overflow the stack. Data that
    // would build itself is refused where the script sets it, with the reason.
    struct Case { const char* name; const char* makeData; bool refused; const char* breakCycle = nullptr; };
    // Each makeData defines d, which the script then passes to setPopupData. The second case is
    // refused because the VerticalTile has its own list as Content, so building it would meet
    // itself again. In the third the repeated entry is a list, not a tile object. The chain wraps
    // one Spacer in 20 VerticalTiles, giving 21 tiles on 21 levels, far below both limits.
    const Case cases[] = {
        { "an object inside itself", "var d = {\"Type\": \"HorizontalTile\"}; d.Content = [d];", true, "d.Content = [];" },
        { "a tile whose list holds it", "var a = []; a.push({\"Type\": \"VerticalTile\", \"Content\": a}); var d = {\"Type\": \"HorizontalTile\", \"Content\": a};", true, "a.pop();" },
        { "a list that holds itself", "var a = [{\"Type\": \"Spacer\"}]; a.push(a); var d = {\"Type\": \"HorizontalTile\", \"Content\": a};", false, "a.pop();" },
        { "a cycle in a property that is only stored", "var a = []; a.push(a); var d = {\"Type\": \"Spacer\", \"List\": a};", false, "a.pop();" },
        { "one tile shared by two parents", "var s = {\"Type\": \"Spacer\"}; var d = {\"Type\": \"HorizontalTile\", \"Content\": [s, s]};", false },
        { "a chain 20 deep", "var d = {\"Type\": \"Spacer\"}; for (i = 0; i < 20; i++) d = {\"Type\": \"VerticalTile\", \"Content\": [d]};", false },
    };

    const juce::String reason ("The layout builds more than 4096 tiles, nests deeper than 1024 levels or contains itself");

    for (const auto& c : cases)
    {
        // The tile with its popups goes before the content, the same order as in the fixture's
        // teardown, so each case starts without an interface.
        root = nullptr;
        content = nullptr;
        const auto script = "const var B = Content.addButton(\"B\", 10, 10);\n" + juce::String (c.makeData) + "\n"
                            "B.setPopupData(d, [5, 30, 240, 120]);";

        // A refused script is compiled directly to read its error, and no interface is built or
        // clicked.
        if (c.refused)
        {
            const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (script, {}, {}, {}, {}, {}));
            EXPECT_TRUE (r.r.getErrorMessage().contains (reason)) << c.name << ": " << r.r.getErrorMessage();

            // The script values are reference counted, so a cycle would keep itself alive for
            // good. The variables were set before the refused call and can still be reached to
            // break it.
            if (c.breakCycle != nullptr)
                run (c.breakCycle);

            continue;
        }

        buildInTile (script);

        auto* b = get<OvToggleButton> ("B");
        ASSERT_NE (b, nullptr) << c.name;
        ASSERT_TRUE (b->getPopupData().isObject()) << c.name;

        click (*b);
        EXPECT_NE (root->getCurrentPopup(), nullptr) << c.name;
        EXPECT_NE (b->getCurrentPopup(), nullptr) << c.name;

        // The cycle is broken only after the click, so the tile was built from the data while it
        // still held itself.
        if (c.breakCycle != nullptr)
            run (c.breakCycle);

        content = nullptr;
    }
}

//==============================================================================
TEST_F (InterfaceFixture, ThePopupPanelsCloseButtonClosesTheScriptPanel)
{
    build ("const var P = Content.addPanel(\"P\", 0, 0);\n"
           "P.set(\"width\", 200); P.set(\"height\", 100);\n"
           "P.set(\"isPopupPanel\", true);");

    auto* bp = get<BorderPanel> ("P");
    // The script component holds the popup state and the BorderPanel shows it, so the test follows
    // both.
    auto* panel = dynamic_cast<ScriptingApi::Content::ScriptPanel*> (wrapperNamed ("P")->getScriptComponent());
    ASSERT_NE (bp, nullptr);
    ASSERT_NE (panel, nullptr);

    run ("P.showAsPopup(false)");
    ASSERT_TRUE (bp->isVisible());
    ASSERT_TRUE (bp->getCloseButton().isVisible());

    // Calls the listener directly in place of a real click on the close button.
    bp->buttonClicked (&bp->getCloseButton());
    EXPECT_FALSE (panel->isVisibleAsPopup());
    // The script component's state changes at once, but the visible panel may follow through the
    // message loop, so this waits.
    EXPECT_TRUE (runMessageLoopUntil ([bp] { return ! bp->isVisible(); }));
}

} // namespace orvo::testing

namespace orvo::testing
{

//==============================================================================
TEST (TiledInterfaceOnScreen, MouseClicksOnAButtonInAWindowOpenAndCloseItsTilePopup)
{
    ScriptProcessorInstrument instrument;
    const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (
        "const var B = Content.addButton(\"B\", 10, 10);\n"
        "B.setPopupData({\"Type\": \"Spacer\", \"Title\": \"Help\"}, [5, 30, 240, 120]);", {}, {}, {}, {}, {}));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    // Declared after the instrument it refers to and before the content, so if an ASSERT ends the
    // test early the content is destroyed first, then the root, then the instrument.
    FloatingTile root (&instrument.instrument, nullptr, juce::var());
    auto content = std::make_unique<ScriptContentComponent> (instrument.script);
    root.addAndMakeVisible (*content);
    content->setBounds (0, 0, 600, 400);
    root.setBounds (100, 100, 800, 600);
    // Gives the root a native window. The mouse events below go through its peer, which does not
    // exist before this call.
    root.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    root.setVisible (true);
    ASSERT_NE (root.getPeer(), nullptr);
    runMessageLoopFor (100);

    OvToggleButton* button = nullptr;

    for (int i = 0; i < content->getNumWrappers(); ++i)
        if (auto* b = dynamic_cast<OvToggleButton*> (content->getWrapper (i)->getComponent()))
            button = b;

    ASSERT_NE (button, nullptr);

    // The peer takes positions relative to the window, so the button's centre is converted to the
    // root's coordinates. With the content at (0, 0), a 100 x 40 button at (10, 10) would be hit
    // at (60, 30).
    const auto centre = root.getLocalPoint (button, button->getLocalBounds().getCentre()).toFloat();
    auto send = [&root, centre] (juce::ModifierKeys mods)
    {
        // Keeps JUCE's global modifier state equal to the event's, for code that reads it while
        // the event is handled.
        juce::ModifierKeys::currentModifiers = mods;
        root.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, mods,
                                          juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                          juce::Time::currentTimeMillis());
    };

    auto clickButton = [&]
    {
        // JUCE derives press and release from the change in button state: the left button held,
        // then no button.
        send (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
        send (juce::ModifierKeys());
        runMessageLoopFor (50);
    };

    clickButton();
    ASSERT_NE (root.getCurrentPopup(), nullptr);
    EXPECT_TRUE (root.getCurrentPopup()->isShowing());
    EXPECT_EQ (button->getCurrentPopup(), root.getCurrentPopup());

    clickButton();
    EXPECT_EQ (root.getCurrentPopup(), nullptr);

    // Opened once more so that a popup is showing when the content is deleted below.
    clickButton();
    EXPECT_NE (root.getCurrentPopup(), nullptr);

    content = nullptr;
    EXPECT_EQ (root.getCurrentPopup(), nullptr);
    root.removeFromDesktop();
}

} // namespace orvo::testing
