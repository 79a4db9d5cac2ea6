#include "ui/controls/OvComboBox.h"
#include "ui/controls/OvSlider.h"
#include "ui/controls/OvToggleButton.h"
#include "tests/engine/main_controller/support/AutomationTestModules.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
/** A window with a slider, a combo box and a toggle button bound to three attributes. */
struct ControlsWindow  : public juce::Component
{
    explicit ControlsWindow (AutomationTestController& mc)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setMode (OvSlider::Linear);
        slider.setup (mc.target, ModulatorSynth::Gain, "Gain");
        slider.setVelocityBasedMode (false);

        box.addItemList ({ "One", "Two", "Three" }, 1);
        box.setup (mc.target, ModulatorSynth::KillFadeTime, "Fade");

        button.setup (mc.target, ModulatorSynth::Balance, "Switch");

        for (auto* c : std::initializer_list<juce::Component*> { &slider, &box, &button })
            addAndMakeVisible (c);

        slider.setBounds (0, 0, 300, 40);
        box.setBounds (0, 50, 200, 24);
        button.setBounds (0, 90, 60, 24);

        setBounds (100, 100, 320, 130);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }

    ~ControlsWindow() override
    {
        removeFromDesktop();
    }

    /** Sends one mouse event through the window's peer, as the system would. */
    void send (juce::Point<int> position, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), mods,
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                     juce::Time::currentTimeMillis());
    }

    void paint (juce::Graphics& g) override                { g.fillAll (juce::Colours::black); }

    OvSlider slider;
    OvComboBox box;
    OvToggleButton button;
};

/** The x position of a value of the horizontal slider. */
int xForValue (const OvSlider& s, double value)
{
    return s.getX() + juce::roundToInt (s.getPositionOfValue (value));
}
} // namespace

//==============================================================================
TEST (EngineBoundControlsOnScreen, ControlsInAWindowMoveTheEngineAndFollowIt)
{
    AutomationTestController mc;
    mc.getMacroManager().setMacroChain (mc.getMainSynthChain());
    mc.target->setAttribute (ModulatorSynth::Gain, 0.2f, dispatch::DispatchType::sync);
    mc.target->setAttribute (ModulatorSynth::KillFadeTime, 1.0f, dispatch::DispatchType::sync);
    mc.target->setAttribute (ModulatorSynth::Balance, 0.0f, dispatch::DispatchType::sync);

    ControlsWindow w (mc);
    ASSERT_NE (w.getPeer(), nullptr);
    runMessageLoopFor (100);
    auto& undo = *mc.getControlUndoManager();
    undo.clearUndoHistory();
    undo.beginNewTransaction();

    // A mouse drag along the slider from 0.2 to 0.8: values on the way, one undo step.
    const auto y = w.slider.getBounds().getCentreY();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    w.send ({ xForValue (w.slider, 0.2), y }, left);

    for (const auto v : { 0.3, 0.5, 0.7, 0.8 })
    {
        w.send ({ xForValue (w.slider, v), y }, left);
        runMessageLoopFor (10);
    }

    w.send ({ xForValue (w.slider, 0.8), y }, juce::ModifierKeys());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs (mc.target->getAttribute (ModulatorSynth::Gain) - 0.8f) < 0.011f; }))
        << mc.target->getAttribute (ModulatorSynth::Gain);
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 1);

    // A click on the button switches the attribute on.
    const auto buttonCentre = w.button.getBounds().getCentre();
    w.send (buttonCentre, left);
    w.send (buttonCentre, juce::ModifierKeys());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return mc.target->getAttribute (ModulatorSynth::Balance) == 1.0f; }));

    // A shift-press on the slider opens the text box instead of moving it.
    const auto shiftLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    w.send ({ xForValue (w.slider, 0.4), y }, shiftLeft);
    w.send ({ xForValue (w.slider, 0.4), y }, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_NE (w.slider.getTextEditor(), nullptr);
    w.slider.closeTextBox (false);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();

    // The engine moves: all three follow.
    mc.target->setAttribute (ModulatorSynth::Gain, 0.35f, dispatch::DispatchType::sync);
    mc.target->setAttribute (ModulatorSynth::KillFadeTime, 3.0f, dispatch::DispatchType::sync);
    mc.target->setAttribute (ModulatorSynth::Balance, 0.0f, dispatch::DispatchType::sync);

    EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs (w.slider.getValue() - 0.35) < 1e-6
                                                && w.box.getSelectedId() == 3
                                                && ! w.button.getToggleState(); }))
        << w.slider.getValue() << " " << w.box.getSelectedId() << " " << (int) w.button.getToggleState();

    // A selection in the combo box reaches the attribute (the item list is the combo box's own
    // popup; the selection it makes is this).
    w.box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return mc.target->getAttribute (ModulatorSynth::KillFadeTime) == 2.0f; }));
}

// The combo box's own item list, opened by a real click and driven by keys, writes the chosen
// item's id to the attribute as one undo step.
TEST (EngineBoundControlsOnScreen, AnItemChosenFromTheComboBoxsListMovesTheEngine)
{
    AutomationTestController mc;
    mc.target->setAttribute (ModulatorSynth::KillFadeTime, 1.0f, dispatch::DispatchType::sync);

    ControlsWindow w (mc);
    ASSERT_NE (w.getPeer(), nullptr);
    w.toFront (true);

    // JUCE closes menus of a process that is not in front: wait until the window has focus.
    runMessageLoopUntil ([] { return juce::Process::isForegroundProcess(); });
    runMessageLoopFor (100);
    ASSERT_EQ (w.box.getSelectedId(), 1);

    auto& undo = *mc.getControlUndoManager();
    undo.clearUndoHistory();
    undo.beginNewTransaction();

    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto boxCentre = w.box.getBounds().getCentre();
    w.send (boxCentre, left);
    w.send (boxCentre, juce::ModifierKeys());
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();

    juce::Component* menu = nullptr;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return (menu = juce::Component::getCurrentlyModalComponent()) != nullptr; }, 10000))
        << "the click opens the item list";

    // The list opens on the selected item: one down is the second.
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    EXPECT_TRUE (runMessageLoopUntil ([&] { return mc.target->getAttribute (ModulatorSynth::KillFadeTime) == 2.0f; }, 10000))
        << mc.target->getAttribute (ModulatorSynth::KillFadeTime);
    EXPECT_EQ (w.box.getSelectedId(), 2);
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 1);

    undo.undo();
    EXPECT_EQ (mc.target->getAttribute (ModulatorSynth::KillFadeTime), 1.0f);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return w.box.getSelectedId() == 1; })) << "the box follows the undo";
}

} // namespace orvo::testing
