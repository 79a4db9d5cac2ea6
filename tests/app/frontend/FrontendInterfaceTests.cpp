/*
 * Runs a scripted interface inside the front end's editor, from compiling the script to moving the
 * generator's gain with its knob. The fixture puts a script processor into the MIDI chain of an
 * instrument with a sine generator and waits for the compile, so a test can open an editor
 * straight away and reach the controls through getInterface(). Painting is checked on a snapshot
 * without a window, and dragging through the events of a real one. The later tests close, reopen
 * and recompile with stored layouts and open popups, where views, controls and popups must go and
 * come back in step. A recompile can replace the views, so control pointers are fetched again
 * after it.
 */
#include "app/frontend/FrontendProcessor.h"
#include "app/frontend/FrontendProcessorEditor.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "scripting/processors/InterfaceContentPanel.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/ScriptContentComponent.h"
#include "tests/app/frontend/support/SinePreset.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TimerThreadWakeUps.h"
#include "ui/controls/OvSlider.h"
#include "ui/floating_tiles/FloatingTileContainer.h"
#include "ui/floating_tiles/FloatingTilePopup.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
// The order of the add calls sets the wrapper indices used below: Knob 0, Button 1, Combo 2, Label
// 3, Panel 4. In this raw string the \n in the items stays as two characters for the script to
// read. The panel's two colours are equal and its border is 0, so its area is one flat colour that
// a single pixel can check.
const char* const interfaceScript = R"(
Synth.addToFront(true);
const var Knob = Content.addKnob("Knob", 20, 20);
Knob.set("processorId", "Sine");
Knob.set("parameterId", "Gain");
Knob.set("style", "Horizontal");
Knob.setPosition(20, 20, 300, 40);
const var Button = Content.addButton("Button", 340, 20);
const var Combo = Content.addComboBox("Combo", 20, 80);
Combo.set("items", "One\nTwo\nThree");
const var Label = Content.addLabel("Label", 340, 80);
Label.set("bgColour", 0xFF3366AA);
const var Panel = Content.addPanel("Panel", 20, 140);
Panel.setPosition(20, 140, 200, 60);
Panel.set("itemColour", 0xFF22AA44);
Panel.set("itemColour2", 0xFF22AA44);
Panel.set("borderSize", 0);
function onNoteOn() {}
function onNoteOff() {}
function onController() {}
function onTimer() {}
function onControl(number, value) {}
)";

/** A front end with a sine generator "Sine" and an interface script that shows a knob bound to
    the generator's gain, a button, a combo box, a label and a panel.
*/
struct FrontendInterfaceTest  : public ::testing::Test
{
    // An ASSERT can't be used in a constructor, so failures are recorded with EXPECT, and the
    // tests check the kept compile result themselves before they go on.
    FrontendInterfaceTest()
    {
        // The script is handed to the main chain's MIDI processors; the fixture keeps a plain
        // pointer to it so that it can be recompiled later.
        script = new JavascriptMidiProcessor (&instrument, "Interface");
        instrument.getMainSynthChain()->getMidiProcessorChain()->getHandler()->add (script, nullptr);

        EXPECT_TRUE (script->parseSnippetsFromString (interfaceScript));
        // The compile reports back through a callback that writes to this local variable, so the
        // constructor must not return before the callback has run.
        bool compiled = false;
        script->compileScript ([&compiled, this] (const JavascriptProcessor::SnippetResult& r)
        {
            compiled = true;
            result = r.r;
        });
        EXPECT_TRUE (testing::runMessageLoopUntil ([&compiled] { return compiled; }));
    }

    // Gives the interface view when the root tile holds exactly one interface panel. With none or
    // several it gives null, so a layout that shows the interface twice fails the test instead of
    // picking one.
    ScriptContentComponent* getInterface (FrontendProcessorEditor& editor)
    {
        const FloatingTile::Iterator<InterfaceContentPanel> panels (&editor.getRootTile());
        return panels.getNumPanels() == 1 ? panels.getPanel (0)->getContentComponent() : nullptr;
    }

    /** Compiles another interface script; returns the compile result. */
    juce::Result recompile (const juce::String& code)
    {
        bool compiled = false;
        // Starts as a failure, so a compile that never reports back can't be taken for a success.
        juce::Result r = juce::Result::fail ("not compiled");
        EXPECT_TRUE (script->parseSnippetsFromString (code));
        script->compileScript ([&] (const JavascriptProcessor::SnippetResult& sr) { compiled = true; r = sr.r; });
        EXPECT_TRUE (testing::runMessageLoopUntil ([&compiled] { return compiled; }));
        // The callback tells that the script is compiled; the extra loop time lets open views
        // rebuild their controls from it.
        testing::runMessageLoopFor (50);
        return r;
    }

    // Calls the component's mouse handlers directly with a press and a release at its centre,
    // counted as one click without a drag. It needs no window and does no hit test, so the
    // component gets the click even when something covers it.
    static void click (juce::Component& c)
    {
        const auto centre = c.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys::leftButtonModifier,
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, centre, now, 1, false);
        c.mouseDown (e);
        c.mouseUp (e);
    }

    float getSineGain()
    {
        // The sine generator is the first processor in the main chain's handler, hence index 0.
        return instrument.getMainSynthChain()->getHandler()->getProcessor (0)->getAttribute (ModulatorSynth::Gain);
    }

    // Declared first, so the settings folder is set up before the processor is built and remains
    // until after the processor is destroyed.
    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { testing::createSinePreset() };
    JavascriptMidiProcessor* script = nullptr;
    juce::Result result = juce::Result::fail ("not compiled");
};
} // namespace

TEST_F (FrontendInterfaceTest, TheEditorShowsTheScriptInterfaceInItsRootTile)
{
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    FrontendProcessorEditor editor (instrument);
    testing::runMessageLoopFor (50);

    ASSERT_TRUE (editor.showsInterfaceInRootTile());
    auto* ui = getInterface (editor);
    ASSERT_NE (ui, nullptr);
    ASSERT_EQ (ui->getNumWrappers(), 5);

    // Painted without a window: every control is drawn where the script put it.
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    // A pixel that differs from this colour counts as painted by a control.
    const juce::Colour background (ScriptContentComponent::backgroundColour);

    for (int i = 0; i < ui->getNumWrappers(); ++i)
    {
        auto* c = ui->getWrapper (i)->getComponent();
        const auto* sc = ui->getWrapper (i)->getScriptComponent();
        // The expected place is read from the script component's properties, not written down
        // again, so the check follows the script text.
        const juce::Rectangle<int> scriptBounds ((int) sc->getScriptObjectProperty ("x"), (int) sc->getScriptObjectProperty ("y"),
                                                 (int) sc->getScriptObjectProperty ("width"), (int) sc->getScriptObjectProperty ("height"));
        EXPECT_EQ (c->getBounds(), scriptBounds) << sc->getNameAsString();

        // The snapshot covers the whole editor while a control's bounds are relative to the
        // interface, so they have to be moved into the editor's coordinates before pixels are
        // read.
        const auto inEditor = editor.getLocalArea (ui, c->getBounds());
        bool drawn = false;

        // Both loops stop at the first pixel that differs, so one painted pixel is enough for a
        // control to count as drawn.
        for (int y = inEditor.getY(); y < inEditor.getBottom() && ! drawn; ++y)
            for (int x = inEditor.getX(); x < inEditor.getRight() && ! drawn; ++x)
                drawn = image.getPixelAt (x, y) != background;

        EXPECT_TRUE (drawn) << sc->getNameAsString();
    }

    const auto labelInEditor = editor.getLocalArea (ui, ui->getWrapper (3)->getComponent()->getBounds());
    EXPECT_EQ (image.getPixelAt (labelInEditor.getX() + 2, labelInEditor.getCentreY()), juce::Colour (0xFF3366AA));

    // The script places the panel with setPosition(20, 140, 200, 60), so its width is 200 and its
    // centre lies 100 across and 30 down from its corner, well inside the flat fill.
    const auto panelInEditor = editor.getLocalArea (ui, ui->getWrapper (4)->getComponent()->getBounds());
    EXPECT_EQ (panelInEditor.getWidth(), 200);
    EXPECT_EQ (image.getPixelAt (panelInEditor.getCentreX(), panelInEditor.getCentreY()), juce::Colour (0xFF22AA44));

    // At rest nothing of the instrument or its interface polls: the timer thread only wakes by
    // itself (measured without a window, whose peer repaints on a timer of its own).
    testing::runMessageLoopFor (500);
    const auto sleeps = testing::countTimerThreadSleepsWhileRunningFor (1000);
    // A negative count would slip through the upper limit below, so it is ruled out first.
    ASSERT_GE (sleeps, 0);
    RecordProperty ("timerThreadSleeps", (int) sleeps);
    EXPECT_LE (sleeps, testing::timerThreadOwnWakeUpsPerSecond + 3);

    // Moving the knob by value moves the generator's gain.
    auto* knob = dynamic_cast<OvSlider*> (ui->getWrapper (0)->getComponent());
    ASSERT_NE (knob, nullptr);

    // The slider's listeners are called at once, but the gain may follow later, so the test polls
    // for it with a tolerance for float rounding.
    knob->setValue (0.6, juce::sendNotificationSync);
    EXPECT_TRUE (testing::runMessageLoopUntil ([this] { return std::abs (getSineGain() - 0.6f) < 1e-4f; })) << getSineGain();
}

TEST_F (FrontendInterfaceTest, DraggingTheKnobOnScreenMovesTheAttribute)
{
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    FrontendProcessorEditor editor (instrument);
    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setVisible (true);
    // The drag is fed into the window's peer, so without one there is nothing to send events to.
    ASSERT_NE (editor.getPeer(), nullptr);
    testing::runMessageLoopFor (100);

    auto* ui = getInterface (editor);
    ASSERT_NE (ui, nullptr);
    auto* knob = dynamic_cast<OvSlider*> (ui->getWrapper (0)->getComponent());
    ASSERT_NE (knob, nullptr);
    // With velocity mode off, the knob's value follows the mouse position, which pointFor() relies
    // on.
    knob->setVelocityBasedMode (false);

    // Sends one mouse event as the system would. The editor is the top-level window, so its
    // coordinates are the peer's. The global modifier state is set as well, because JUCE code can
    // read it there instead of from the event.
    const auto send = [&editor] (juce::Point<int> p, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        editor.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p.toFloat(), mods,
                                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                            juce::Time::currentTimeMillis());
    };

    // Turns a knob value into an editor point: the x position comes from the slider, the y
    // position is half its height, 20 for the 40 high knob.
    const auto pointFor = [&] (double v)
    {
        const auto local = juce::Point<int> (juce::roundToInt (knob->getPositionOfValue (v)), knob->getHeight() / 2);
        return editor.getLocalPoint (knob, local);
    };

    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    // The press lands on the knob's present value, so the drag starts from where the knob already
    // is.
    send (pointFor (knob->getValue()), left);

    // The button stays down from one event to the next, which makes these moves a drag. The short
    // loop run lets each step be handled before the following one.
    for (const auto v : { 0.6, 0.7, 0.8 })
    {
        send (pointFor (v), left);
        testing::runMessageLoopFor (10);
    }

    // No button in the modifiers means a release. The global state is cleared again afterwards,
    // since it would otherwise leak into later tests.
    send (pointFor (0.8), juce::ModifierKeys());
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();

    // Points are rounded to whole pixels. On a knob 300 wide one pixel is at least 1/300 of its
    // range, so the value can miss 0.8 slightly.
    EXPECT_TRUE (testing::runMessageLoopUntil ([this] { return std::abs (getSineGain() - 0.8f) < 0.02f; })) << getSineGain();
    EXPECT_NEAR ((double) ui->getWrapper (0)->getScriptComponent()->getValue(), knob->getValue(), 1e-6);

    editor.removeFromDesktop();
}

TEST_F (FrontendInterfaceTest, TheNextEditorRestoresTheLayoutWithTheInterfaceInIt)
{
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    juce::String closedWith;

    {
        FrontendProcessorEditor editor (instrument);
        ASSERT_TRUE (editor.showsInterfaceInRootTile());
        // The root's first child is the row; in it the interface is child 0 and the browser child
        // 1.
        auto* row = editor.getRootTile().getChildTile (0);
        ASSERT_NE (row, nullptr);
        ASSERT_NE (row->getChildTile (1), nullptr);

        // The browser beside the interface gets a width of its own (the keyboard's height and
        // the interface's width are fixed by their panels).
        row->getChildTile (1)->getLayoutData().setCurrentSize (250.0);
        // Taken just before the scope ends, because the editor stores its layout when it is
        // destroyed and the next one has to come up with the same text.
        closedWith = juce::JSON::toString (editor.getRootTile().getContent()->storeToObject());
    }

    FrontendProcessorEditor again (instrument);
    EXPECT_EQ (juce::JSON::toString (again.getRootTile().getContent()->storeToObject()), closedWith);
    ASSERT_NE (getInterface (again), nullptr);
    ASSERT_NE (again.getRootTile().getChildTile (0), nullptr);
    ASSERT_NE (again.getRootTile().getChildTile (0)->getChildTile (1), nullptr);
    EXPECT_EQ (again.getRootTile().getChildTile (0)->getChildTile (1)->getLayoutData().getCurrentSize(), 250.0);
}

TEST_F (FrontendInterfaceTest, ClosingTheEditorWithPopupsOpenAndABrokenOrResizedInterfaceNextTimeFailsNowhere)
{
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    // The lines go before the callbacks, where the script's init part ends.
    const auto withInit = [] (const juce::String& lines)
    {
        return juce::String (interfaceScript).replace ("function onNoteOn", lines + "function onNoteOn");
    };

    const auto popupScript = withInit ("Button.setPopupData({\"Type\": \"Spacer\", \"Title\": \"Help\"}, [0, 30, 200, 100]);\n"
                                       "Panel.set(\"allowCallbacks\", \"Clicks Only\");\n"
                                       "Panel.setPopupData({\"Type\": \"Spacer\", \"Title\": \"More\"}, [0, 30, 200, 100]);\n");
    ASSERT_TRUE (recompile (popupScript).wasOk());

    // A SafePointer turns null when its component is deleted, which is how the test sees that the
    // popups went with the editor.
    juce::Component::SafePointer<FloatingTilePopup> detached, current;

    {
        FrontendProcessorEditor editor (instrument);
        auto* ui = getInterface (editor);
        ASSERT_NE (ui, nullptr);
        ASSERT_NE (ui->getWrapper (1), nullptr);
        ASSERT_NE (ui->getWrapper (4), nullptr);

        click (*ui->getWrapper (4)->getComponent());
        detached = editor.getRootTile().getCurrentPopup();
        ASSERT_NE (detached.getComponent(), nullptr);
        // Pressing the move button detaches the popup, so the next click opens a second one beside
        // it. Both kinds are then open when the editor closes.
        detached->getMoveButton().setToggleState (true, juce::sendNotificationSync);

        click (*ui->getWrapper (1)->getComponent());
        current = editor.getRootTile().getCurrentPopup();
        ASSERT_NE (current.getComponent(), nullptr);
        ASSERT_NE (current.getComponent(), detached.getComponent());
    }

    EXPECT_EQ (detached.getComponent(), nullptr);
    EXPECT_EQ (current.getComponent(), nullptr);

    // The next editors open with the stored layout while the interface fails to compile and
    // after it changed its size.
    EXPECT_TRUE (recompile (withInit ("Content.makeFrontInterface(500, 300);\nvar broken = ;\n")).failed());
    { FrontendProcessorEditor editor (instrument); testing::runMessageLoopFor (20); }

    ASSERT_TRUE (recompile ("Content.makeFrontInterface(900, 700);\n" + popupScript).wasOk());
    FrontendProcessorEditor editor (instrument);
    testing::runMessageLoopFor (20);
    auto* ui = getInterface (editor);
    ASSERT_NE (ui, nullptr);
    // The layout stored earlier belongs to another interface size; the new width of 900 must win
    // over it.
    EXPECT_EQ (ui->getWidth(), 900);
}

TEST_F (FrontendInterfaceTest, APopupShowingTheInterfaceAgainGoesCleanlyWithARecompileOrTheEditor)
{
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    // The popup's content is the interface itself, so the button that opens the popup appears once
    // more inside it.
    const auto popupScript = juce::String (interfaceScript).replace ("function onNoteOn",
        "Button.setPopupData({\"Type\": \"InterfacePanel\"}, [0, 30, 600, 300]);\nfunction onNoteOn");
    ASSERT_TRUE (recompile (popupScript).wasOk());

    // The first pass recompiles while the popup is open; the second destroys the editor with the
    // popup still open.
    for (const bool closeWithEditor : { false, true })
    {
        FrontendProcessorEditor editor (instrument);
        auto* ui = getInterface (editor);
        ASSERT_NE (ui, nullptr);
        click (*ui->getWrapper (1)->getComponent());

        juce::Component::SafePointer<FloatingTilePopup> popup (editor.getRootTile().getCurrentPopup());
        ASSERT_NE (popup.getComponent(), nullptr);

        // The popup shows a second view of the interface; a click on its button opens nothing.
        auto* inner = dynamic_cast<FloatingTile*> (popup->getComponent());
        ASSERT_NE (inner, nullptr);
        auto* innerPanel = dynamic_cast<InterfaceContentPanel*> (inner->getContent());
        ASSERT_NE (innerPanel, nullptr);
        ASSERT_NE (innerPanel->getContentComponent(), nullptr);
        auto* innerButton = innerPanel->getContentComponent()->getWrapper (1)->getComponent();
        click (*innerButton);
        // The popup must still be the same object: the inner button has neither replaced it nor
        // closed it.
        EXPECT_EQ (editor.getRootTile().getCurrentPopup(), popup.getComponent());

        // Leaving the loop body here destroys the editor together with its open popup, which is
        // the case under test.
        if (closeWithEditor)
            continue;

        // Both views rebuild; the popup goes with the button it hangs on, the second view with it.
        ASSERT_TRUE (recompile (popupScript).wasOk());
        EXPECT_EQ (popup.getComponent(), nullptr);
        // The rebuild may have replaced the view and its controls, so the pointer from before the
        // recompile is not used again.
        ui = getInterface (editor);
        ASSERT_NE (ui, nullptr);
        // The button's wrapper can be missing until the rebuild is finished.
        ASSERT_TRUE (testing::runMessageLoopUntil ([ui] { return ui->getWrapper (1) != nullptr; }));
        click (*ui->getWrapper (1)->getComponent());
        EXPECT_NE (editor.getRootTile().getCurrentPopup(), nullptr);
    }
}

} // namespace orvo
