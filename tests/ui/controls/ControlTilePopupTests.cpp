/*
 * Drives the tile popup handling of OvToggleButton and MouseCallbackComponent with synthetic mouse
 * events, and the close button of BorderPanel through its installed action. FakeTilePopups puts
 * its own callbacks into the static FloatingTilePopupHooks, so a press travels from the control
 * through the hooks to the fake, which counts the request and owns the component it hands back.
 * The table popupControls lets the first three tests run the same steps on both control types.
 * Since the hooks and the close action are global, each test has to leave them empty for the next
 * one.
 */
#include "ui/controls/FloatingTilePopupHooks.h"
#include "ui/controls/OvToggleButton.h"
#include "ui/controls/panels/BorderPanel.h"
#include "ui/controls/panels/MouseCallbackComponent.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace orvo::testing
{
namespace
{

/** Stands in for the floating tiles: records what the controls ask for and owns the popups it
    "shows", the way the root tile would.
*/
struct FakeTilePopups
{
    // Installs the three hooks in the order show, close, "is this component inside a popup". The
    // lambdas capture this, so the object has to stay at its address until the destructor has
    // removed them.
    FakeTilePopups()
    {
        FloatingTilePopupHooks::setFunctions ({
            [this] (juce::Component& anchor, const juce::var& data, juce::Rectangle<int> area) -> juce::Component*
            {
                ++numShown;
                lastAnchor = &anchor;
                lastData = data;
                lastArea = area;
                // Assigning here deletes a popup that is still open, so at most one exists at a
                // time.
                popup = std::make_unique<juce::Component> ("popup");
                popup->setVisible (true);
                return popup.get();
            },
            [this] (juce::Component&, juce::Component& p)
            {
                // Counted before the identity check: a request to close some other component
                // raises the count but deletes nothing.
                ++numClosed;

                if (&p == popup.get())
                    popup.reset();
            },
            [this] (juce::Component& c) { return &c == insideAnchor; } });
    }

    // The installed lambdas point into this object, so leaving them in place would let the next
    // press call into a dead fake.
    ~FakeTilePopups()                               { FloatingTilePopupHooks::setFunctions ({}); }

    int numShown = 0, numClosed = 0;
    juce::Component* lastAnchor = nullptr;
    // Null means that no control lies inside a popup; a test sets the address of the control that
    // should count as inside one.
    juce::Component* insideAnchor = nullptr;
    juce::var lastData;
    juce::Rectangle<int> lastArea;
    std::unique_ptr<juce::Component> popup;
};

juce::var makeTileData()
{
    // The var takes a counted reference to the object, which frees it with the last var holding
    // it.
    auto* o = new juce::DynamicObject();
    o->setProperty ("Type", "Note");
    return juce::var (o);
}

juce::MouseEvent pressOn (juce::Component& c, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();

    // Position and press position are equal, and so are the two times, so the event reads as a
    // single click without any drag.
    return { juce::Desktop::getInstance().getMainMouseSource(), centre, mods, juce::MouseInputSource::defaultPressure,
             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, centre, now, 1, false };
}

/** A control that carries popup data, and how it is pressed and released. */
struct PopupControl
{
    const char* name;
    std::function<std::unique_ptr<juce::Component> (const juce::var&, juce::Rectangle<int>)> create;
    // The factories return the base class, so each entry also knows how to cast back to its own
    // type and ask for the popup.
    std::function<juce::Component* (juce::Component&)> currentPopup;
};

const PopupControl popupControls[] = {
    { "OvToggleButton",
      [] (const juce::var& data, juce::Rectangle<int> area)
      {
          auto b = std::make_unique<OvToggleButton> ("B");
          b->setPopupData (data, area);
          return std::unique_ptr<juce::Component> (std::move (b));
      },
      [] (juce::Component& c) { return dynamic_cast<OvToggleButton&> (c).getCurrentPopup(); } },
    { "MouseCallbackComponent",
      [] (const juce::var& data, juce::Rectangle<int> area)
      {
          auto m = std::make_unique<MouseCallbackComponent>();
          // The panel opens its popup just at a suitable callback level; the last popup test shows
          // that a panel without one ignores the press.
          m->setAllowCallbacks ("Clicks Only");
          m->setJSONPopupData (data, area);
          return std::unique_ptr<juce::Component> (std::move (m));
      },
      [] (juce::Component& c) { return dynamic_cast<MouseCallbackComponent&> (c).getCurrentPopup(); } },
};

void press (juce::Component& c, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    // Both halves are sent because the table covers controls that may react to either the press or
    // the release.
    c.mouseDown (pressOn (c, mods));
    c.mouseUp (pressOn (c, mods));
}

} // namespace

//==============================================================================
TEST (ControlTilePopup, AFirstPressOpensTheTileBesideTheControlAndASecondClosesIt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::Rectangle<int> area (10, 20, 300, 120);

    for (const auto& pc : popupControls)
    {
        FakeTilePopups tiles;
        auto control = pc.create (makeTileData(), area);
        control->setSize (50, 20);

        press (*control);
        // The checks below compare against what the first press recorded, so a missing popup ends
        // the test here.
        ASSERT_EQ (tiles.numShown, 1) << pc.name;
        EXPECT_EQ (tiles.lastAnchor, control.get()) << pc.name;
        EXPECT_EQ (tiles.lastData["Type"].toString(), "Note") << pc.name;
        EXPECT_EQ (tiles.lastArea, area) << pc.name;
        EXPECT_EQ (pc.currentPopup (*control), tiles.popup.get()) << pc.name;

        press (*control);
        EXPECT_EQ (tiles.numClosed, 1) << pc.name;
        EXPECT_EQ (tiles.popup, nullptr) << pc.name;
        // The control has to forget the closed popup by itself; a stale pointer would make the
        // third press close instead of open.
        EXPECT_EQ (pc.currentPopup (*control), nullptr) << pc.name;

        // A third press opens it again.
        press (*control);
        EXPECT_EQ (tiles.numShown, 2) << pc.name;
    }
}

TEST (ControlTilePopup, APopupClosedElsewhereIsOpenedAgainByTheNextPress)
{
    juce::ScopedJuceInitialiser_GUI gui;

    for (const auto& pc : popupControls)
    {
        FakeTilePopups tiles;
        auto control = pc.create (makeTileData(), { 0, 0, 100, 100 });

        press (*control);
        // Deleting the popup directly bypasses the close hook. That is why numClosed stays 0 below
        // while the second press opens popup number two.
        tiles.popup.reset();    // the user closed it, or another control's popup replaced it
        EXPECT_EQ (pc.currentPopup (*control), nullptr) << pc.name;

        press (*control);
        EXPECT_EQ (tiles.numShown, 2) << pc.name;
        EXPECT_EQ (tiles.numClosed, 0) << pc.name;
    }
}

TEST (ControlTilePopup, NoPopupOpensWithoutObjectDataInsideAPopupOrWithoutTheTiles)
{
    juce::ScopedJuceInitialiser_GUI gui;

    for (const auto& pc : popupControls)
    {
        {
            FakeTilePopups tiles;
            // A void, a string and a number: none of them holds an object, so setPopupData and
            // setJSONPopupData must not lead to a popup.
            const juce::var notObjects[] = { juce::var(), juce::var ("Note"), juce::var (42) };

            for (const auto& data : notObjects)
                press (*pc.create (data, { 0, 0, 100, 100 }));

            auto inside = pc.create (makeTileData(), { 0, 0, 100, 100 });
            // The fake compares addresses, so this can be set once the control exists and has to
            // be set before the press.
            tiles.insideAnchor = inside.get();
            press (*inside);

            EXPECT_EQ (tiles.numShown, 0) << pc.name;
        }

        // Without installed functions a press still works as a press.
        auto control = pc.create (makeTileData(), { 0, 0, 100, 100 });
        // The fake went out of scope with the inner block, so the hooks are empty while the
        // control does carry valid data.
        press (*control);
        EXPECT_EQ (pc.currentPopup (*control), nullptr) << pc.name;
    }
}

TEST (ControlTilePopup, OnlyTheLeftButtonOfAButtonAndClicksAtALevelOpenThePopup)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FakeTilePopups tiles;

    OvToggleButton b ("B");
    b.setPopupData (makeTileData(), { 0, 0, 100, 100 });
    b.setCanBeMidiLearned (false);     // the right press would show the assignment menu
    press (b, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (tiles.numShown, 0);

    // A panel that takes no callbacks opens no popup either.
    MouseCallbackComponent m;
    m.setJSONPopupData (makeTileData(), { 0, 0, 100, 100 });
    press (m);
    EXPECT_EQ (tiles.numShown, 0);

    // This level is enough for a plain left press, so the count goes from 0 to 1 with the same
    // data and the same panel.
    m.setAllowCallbacks ("Context Menu");
    press (m);
    EXPECT_EQ (tiles.numShown, 1);
}

//==============================================================================
TEST (BorderPanelCloseButton, AClickRunsTheInstalledCloseActionForItsPanel)
{
    juce::ScopedJuceInitialiser_GUI gui;
    BorderPanel panel;
    panel.isPopupPanel = true;
    panel.setSize (100, 100);

    // Without an action the click is harmless.
    panel.buttonClicked (&panel.getCloseButton());

    BorderPanel* closed = nullptr;
    BorderPanel::setCloseAction ([&closed] (BorderPanel& p) { closed = &p; });
    panel.buttonClicked (&panel.getCloseButton());
    // The action is static and captures a local by reference, so it has to be removed before that
    // local goes away.
    BorderPanel::setCloseAction ({});

    EXPECT_EQ (closed, &panel);
}

} // namespace orvo::testing
