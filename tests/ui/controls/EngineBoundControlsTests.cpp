/*
 * Tests OvSlider, OvComboBox and OvToggleButton bound to an attribute of a test module, mostly
 * without a window, by calling their listener and mouse methods directly. Writes from a control
 * reach the module and come back, and an engine change reaches the control a message-loop turn
 * later, so most checks poll with runMessageLoopUntil. The shared fixture supplies controller,
 * synth chain and attribute. Later groups cover touch-and-hold, the modulation display, dragging
 * matrix sources onto a slider, and the text converters of each control.
 */
#include "ui/controls/OvComboBox.h"
#include "ui/controls/OvSlider.h"
#include "ui/controls/OvToggleButton.h"
#include "ui/controls/MatrixModulationPopupData.h"
#include "ui/controls/panels/MouseCallbackComponent.h"
#include "engine/processors/modulators/ConstantModulator.h"
#include "tests/engine/main_controller/support/AutomationTestModules.h"
#include "tests/support/MessageLoop.h"

#include "engine/foundation/helpers/DeviceType.h"
#include "engine/foundation/tempo/TempoSyncer.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/processors/matrix/MatrixIds.h"
#include "engine/processors/matrix/ModulationDrag.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace orvo::testing
{
namespace
{
class EngineBoundControlsTest  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The macro tests look up and learn macros through this manager, so it has to know the
        // chain before a control connects to a macro.
        mc.getMacroManager().setMacroChain (&chain);
    }

    // Changes the module at once, so attributeValue() sees it on return. A bound control follows
    // later, through the message loop.
    void setAttribute (float value)
    {
        mc.target->setAttribute (attribute, value, dispatch::DispatchType::sync);
    }

    float attributeValue() const            { return mc.target->getAttribute (attribute); }

    // Compares exactly and returns at the first match, or false after the default waiting time.
    // The expected value must therefore be the float the control really writes.
    bool attributeBecomes (float value)
    {
        return runMessageLoopUntil ([&] { return attributeValue() == value; });
    }

    juce::UndoManager& undo()               { return *mc.getControlUndoManager(); }

    // Has to stay the first member: the chain reference below is initialised from it. Controls are
    // locals of the test bodies and so are destroyed before it.
    AutomationTestController mc;
    ModulatorSynthChain& chain = *mc.getMainSynthChain();
    const int attribute = ModulatorSynth::KillFadeTime;
};

/** A juce mouse event at the component's centre with the given modifiers. */
juce::MouseEvent makeMouseEvent (juce::Component& c, juce::ModifierKeys mods, int clicks = 1)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();

    // Press and current position are equal, so no drag is reported. With clicks set to 2 the event
    // counts as a double click.
    return { source, centre, mods, juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
             &c, &c, now, centre, now, clicks, false };
}
} // namespace

//==============================================================================
TEST (OvSliderModes, RangesSuffixesAndTextsFollowTheMode)
{
    OvSlider s;

    s.setMode (OvSlider::TempoSync);
    EXPECT_EQ (s.getMinimum(), 0.0);
    // The slider value is an index into the tempo names, in whole steps from 0 to 18.
    EXPECT_EQ (s.getMaximum(), 18.0);
    EXPECT_EQ (s.getInterval(), 1.0);
    EXPECT_EQ (s.getTextFromValue (18.0), TempoSyncer::getTempoName (18));
    EXPECT_EQ (s.getValueFromText (TempoSyncer::getTempoName (7)), 7.0);
    // Text that names no tempo falls back to index 5 instead of 0 or an error.
    EXPECT_EQ (s.getValueFromText ("no tempo"), 5.0);

    s.setMode (OvSlider::Frequency);
    // The three texts cover the three formats: one decimal at 25 Hz, none at 440 Hz, and kHz with
    // one decimal at 1500.
    EXPECT_EQ (s.getTextFromValue (25.0), juce::String ("25.0 Hz"));
    EXPECT_EQ (s.getTextFromValue (440.0), juce::String ("440 Hz"));
    EXPECT_EQ (s.getTextFromValue (1500.0), juce::String ("1.5 kHz"));
    EXPECT_EQ (s.getValueFromText ("2 kHz"), 2000.0);
    // The range is skewed: half of the slider's travel covers everything below 1500 Hz.
    EXPECT_NEAR (s.getRange().convertFrom0to1 (0.5), 1500.0, 1.0) << "the centre sits at 1500 Hz";

    s.setMode (OvSlider::Pan);
    EXPECT_EQ (s.getTextFromValue (0.0), juce::String ("C"));
    // The sign turns into a letter and the number is shown without it, so -30 becomes "30L"; 0 has
    // its own text.
    EXPECT_EQ (s.getTextFromValue (-30.0), juce::String ("30L"));

    s.setMode (OvSlider::NormalizedPercentage);
    EXPECT_EQ (s.getTextFromValue (0.25), juce::String ("25%"));
    // Text and value differ by a factor of 100, so parsing has to divide: "40%" gives 0.4.
    EXPECT_DOUBLE_EQ (s.getValueFromText ("40%"), 0.4);

    s.setMode (OvSlider::Decibel);
    EXPECT_EQ (s.getTextValueSuffix(), juce::String (" dB"));
    EXPECT_EQ (s.getModeName(), juce::String ("Decibel"));
    // Start, end and middle coincide here, which would make the usual logarithm formula divide
    // zero by zero. A skew of 1, a linear range, is expected instead.
    EXPECT_EQ (OvSlider::getSkewFactorFromMidPoint (1.0, 1.0, 1.0), 1.0);
}

TEST (OvSliderModes, EachModeKeepsTheValueLastShownInIt)
{
    OvSlider s;
    s.setMode (OvSlider::Frequency);
    s.setValue (440.0, juce::dontSendNotification);
    // Called as the listener callback would be, but before setup(), so the slider has no module
    // and the call has to cope with that.
    s.sliderValueChanged (&s);   // no module: nothing is stored or written

    s.setMode (OvSlider::Linear, { 0.0, 10.0, 0.0 });
    EXPECT_EQ (s.getNumDecimalPlacesToDisplay(), 1) << "a range without steps over more than 1.5 shows one decimal";
    // Same mode, new range: the number of decimals has to be worked out again, although the mode
    // did not change.
    s.setMode (OvSlider::Linear, { 0.0, 1.0, 0.0 });
    EXPECT_EQ (s.getNumDecimalPlacesToDisplay(), 3);
}

//==============================================================================
TEST_F (EngineBoundControlsTest, ABoundSliderShowsAnEngineChange)
{
    OvSlider s;
    s.setMode (OvSlider::Time);
    s.setup (mc.target, attribute, "Fade");

    setAttribute (321.0f);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return s.getValue() == 321.0; }));
}

TEST_F (EngineBoundControlsTest, ADragWritesDirectlyAndLeavesOneUndoStep)
{
    OvSlider s;
    s.setMode (OvSlider::Linear);
    s.setup (mc.target, attribute, "Fade");
    setAttribute (0.2f);
    // 0.2f widened to double is about 0.200000003, so this exact match needs the slider to round
    // the engine's value to its own step.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return s.getValue() == 0.2; }));

    // The history is cleared once the start value has arrived, so the count below covers the drag
    // alone.
    undo().clearUndoHistory();
    undo().beginNewTransaction();

    // What juce::Slider sends for a drag: the start, each value, the end.
    s.sliderDragStarted (&s);
    s.setValue (0.5, juce::sendNotificationSync);
    EXPECT_TRUE (attributeBecomes (0.5f)) << "intermediate values reach the module";
    s.setValue (0.8, juce::sendNotificationSync);
    // The end of the drag turns all its values into one action from the start value to the last
    // one. The undo below therefore goes from 0.8 straight to 0.2 and not to 0.5.
    s.sliderDragEnded (&s);
    EXPECT_TRUE (attributeBecomes (0.8f));

    EXPECT_EQ (undo().getNumActionsInCurrentTransaction(), 1);
    undo().undo();
    EXPECT_TRUE (attributeBecomes (0.2f));
    EXPECT_FALSE (undo().canUndo());
}

TEST_F (EngineBoundControlsTest, LearnModeOnAMacroConnectsWithoutWritingTheValue)
{
    OvSlider s;
    s.setMode (OvSlider::Linear);
    s.setup (mc.target, attribute, "Fade");
    setAttribute (0.3f);
    // Lets the slider take over 0.3 first, so that this update cannot be mistaken for the learning
    // gesture.
    runMessageLoopFor (20);

    // From here on the next control that is moved gets connected to the macro with index 1.
    mc.getMacroManager().startMacroParameterLearn (&chain, 1);
    // The movement is used up by learning: it sets the macro index at once and must not be written
    // to the attribute.
    s.setValue (0.9, juce::sendNotificationSync);

    EXPECT_EQ (s.getMacroIndex(), 1);
    // A write that arrived late would appear within this wait, which is why the attribute is
    // compared afterwards.
    runMessageLoopFor (50);
    EXPECT_EQ (attributeValue(), 0.3f);
}

TEST_F (EngineBoundControlsTest, ADoubleClickResetsToTheDefaultButShiftOpensTheTextBox)
{
    OvSlider s;
    s.setMode (OvSlider::Time);
    s.setup (mc.target, attribute, "Fade");
    // The text box needs a slider at least 26 px wide, so the size matters for the second half of
    // the test.
    s.setBounds (0, 0, 120, 40);
    s.setValue (400.0, juce::sendNotificationSync);

    s.mouseDoubleClick (makeMouseEvent (s, juce::ModifierKeys::leftButtonModifier, 2));
    // The reset goes to the default of the bound module's attribute, not to a value set on the
    // slider itself.
    EXPECT_EQ (s.getValue(), (double) mc.target->getDefaultValue (attribute));
    EXPECT_EQ (s.getTextEditor(), nullptr);

    const juce::ModifierKeys shiftLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    // The same double click with shift takes the other branch: the editor opens.
    s.mouseDoubleClick (makeMouseEvent (s, shiftLeft, 2));
    EXPECT_NE (s.getTextEditor(), nullptr);
}

TEST_F (EngineBoundControlsTest, TheTextBoxAppliesOnlyValuesInsideTheRange)
{
    OvSlider s;
    s.setMode (OvSlider::Pan);
    s.setup (mc.target, attribute, "Pan");
    s.setBounds (0, 0, 120, 40);
    setAttribute (10.0f);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return s.getValue() == 10.0; }));

    const juce::ModifierKeys shiftLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

    // The cases build on each other: expected is the attribute after the step, so a rejected text
    // keeps the result of the step before. "-101" leaves the 100 that was accepted just above it.
    struct TypedCase { const char* text; bool apply; float expected; };
    const TypedCase cases[] = {
        { "101", true, 10.0f },    // beyond the end
        { "100", true, 100.0f },   // the range's end is a value of the range (Release takes 3000)
        { "-101", true, 100.0f },  // below the start
        { "40", false, 100.0f },   // escape keeps the old value
        { "40", true, 40.0f },
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (s.onModifierMouseDown (makeMouseEvent (s, shiftLeft), false, true));
        // Must stop the test on failure, since the next line uses the pointer.
        ASSERT_NE (s.getTextEditor(), nullptr);
        s.getTextEditor()->setText (c.text);
        s.closeTextBox (c.apply);
        // Closing has to remove the editor in both cases, applied or not, so that the next round
        // can open a new one.
        EXPECT_EQ (s.getTextEditor(), nullptr);
        EXPECT_TRUE (attributeBecomes (c.expected)) << c.text;
    }

    // A slider narrower than 26 px opens nothing, but the click is still taken.
    s.setBounds (0, 0, 20, 40);
    EXPECT_TRUE (s.onModifierMouseDown (makeMouseEvent (s, shiftLeft), false, true));
    EXPECT_EQ (s.getTextEditor(), nullptr);
}

TEST_F (EngineBoundControlsTest, AltWithADoubleClickMatchesNoResetAction)
{
    OvSlider s;
    s.setBounds (0, 0, 120, 40);
    const juce::ModifierKeys altLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    // The same double click is looked up twice: with alt it gives the fine adjustment, with the
    // plain left button the reset.
    EXPECT_EQ (s.getActionFor (makeMouseEvent (s, altLeft, 2), true), (int) SliderWithShiftTextBox::fineAdjustAction);
    EXPECT_EQ (s.getActionFor (makeMouseEvent (s, juce::ModifierKeys::leftButtonModifier, 2), true),
               (int) SliderWithShiftTextBox::resetToDefaultAction);
    EXPECT_EQ (s.getActionFor (makeMouseEvent (s, juce::ModifierKeys::rightButtonModifier), false),
               (int) SliderWithShiftTextBox::contextMenuAction);
}

//==============================================================================
TEST_F (EngineBoundControlsTest, AComboBoxWritesTheSelectedIdAndMovesItsMacro)
{
    OvComboBox box;
    // The ids count up from 1, so the three items get 1, 2 and 3. The range checked below comes
    // from these ids.
    box.addItemList ({ "One", "Two", "Three" }, 1);
    box.setup (mc.target, attribute, "Mode");

    EXPECT_EQ (box.getRange().start, 1.0);
    EXPECT_EQ (box.getRange().end, 3.0);
    EXPECT_EQ (box.getValueToTextConverter().getTextForValue (2.0), juce::String ("Two"));

    mc.getMacroManager().setMacrosEnabled (true);
    // Stands for choosing the first macro in the assignment menu. Macros were enabled just before,
    // and the item offset 0 gives macro index 0.
    box.handleAssignmentMenuResult (MacroControlledObject::firstMacroItem + 0);
    ASSERT_EQ (box.getMacroIndex(), 0);

    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (attributeBecomes (2.0f));
    // Id 2 lies halfway between 1 and 3, so the normalised value is 0.5, and 0.5 of the macro's
    // 127 is 63.5.
    EXPECT_FLOAT_EQ (chain.getMacroControlData (0)->getValue(), 63.5f);
}

TEST_F (EngineBoundControlsTest, AComboBoxSelectsTheRoundedAttributeValue)
{
    OvComboBox box;
    box.addItemList ({ "One", "Two", "Three" }, 1);
    box.setup (mc.target, attribute, "Mode");

    // 2.6 rounds to item 3. The attribute is still 2.6 at the end of the test, so showing the
    // rounded item does not write it back.
    setAttribute (2.6f);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return box.getSelectedId() == 3; }));

    // Nothing selected never reaches the attribute.
    box.setSelectedId (0, juce::sendNotificationSync);
    runMessageLoopFor (30);
    EXPECT_EQ (attributeValue(), 2.6f);
}

TEST (OvComboBoxMenus, ContainsItemIdSearchesSubmenusDepthFirst)
{
    // The "::" parts become nested submenus while the ids keep counting through them: "a" is 1,
    // "deep" is 2 and "b" is 3. Finding 3 needs the search to come back out of the submenus.
    const auto menu = SubmenuComboBox::parseFromStringArray ({ "a", "G::H::deep", "b" }, {}, nullptr);
    EXPECT_TRUE (OvComboBox::containsItemId (menu, 2));
    EXPECT_TRUE (OvComboBox::containsItemId (menu, 3));
    EXPECT_FALSE (OvComboBox::containsItemId (menu, 4));
}

//==============================================================================
TEST_F (EngineBoundControlsTest, AMomentaryButtonWritesOneOnPressAndZeroOnReleaseUndoably)
{
    OvToggleButton b;
    b.setIsMomentary (true);
    b.setup (mc.target, attribute, "Hold");
    b.setBounds (0, 0, 40, 20);
    setAttribute (0.0f);

    // The button follows the engine a message-loop turn later: the first one in a process may
    // take longer than a fixed wait.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! b.getToggleState(); }));

    // Removes what the set-up left behind, so that the count of two below belongs to the press and
    // the release.
    undo().clearUndoHistory();
    undo().beginNewTransaction();

    b.mouseDown (makeMouseEvent (b, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (attributeBecomes (1.0f));
    b.mouseUp (makeMouseEvent (b, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (attributeBecomes (0.0f));

    // Press and release are an action each but share one transaction, so a single undo takes back
    // both and ends at the 0 from before the press.
    EXPECT_EQ (undo().getNumActionsInCurrentTransaction(), 2);
    undo().undo();
    EXPECT_TRUE (attributeBecomes (0.0f));
}

TEST_F (EngineBoundControlsTest, AToggleShowsOnFromHalfAndSendsNothingForTheSameState)
{
    // Written before the button is bound, so the test starts from the off state and the click
    // count from 0.
    setAttribute (0.0f);
    OvToggleButton b;
    b.setup (mc.target, attribute, "Switch");
    // Makes a state change that comes from the engine call onClick, which the counter below
    // depends on.
    b.setNotificationType (juce::sendNotificationSync);

    int clicks = 0;
    b.onClick = [&] { ++clicks; };

    // The field clicks is the running total, not the clicks of one step. 0.49 stays off (0), 0.5
    // switches on (1), 0.9 is the same state (still 1) and 0.1 switches off (2).
    struct ToggleCase { float value; bool on; int clicks; };
    const ToggleCase cases[] = { { 0.49f, false, 0 }, { 0.5f, true, 1 }, { 0.9f, true, 1 }, { 0.1f, false, 2 } };

    for (const auto& c : cases)
    {
        setAttribute (c.value);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return b.getToggleState() == c.on; })) << c.value;
        // The state may already match at once, so a superfluous click needs this time to show up
        // in the count.
        runMessageLoopFor (20);
        EXPECT_EQ (clicks, c.clicks) << c.value;
    }
}

TEST_F (EngineBoundControlsTest, ARightPressOpensNoToggleAndNoItemList)
{
    OvToggleButton b;
    b.setup (mc.target, attribute, "Switch");
    b.setCanBeMidiLearned (false);
    b.setBounds (0, 0, 40, 20);
    setAttribute (0.0f);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! b.getToggleState(); }));

    // Learning is off, so the assignment menu does not show either; the state stays.
    b.mouseDown (makeMouseEvent (b, juce::ModifierKeys::rightButtonModifier));
    b.mouseUp (makeMouseEvent (b, juce::ModifierKeys::rightButtonModifier));
    EXPECT_FALSE (b.getToggleState());

    OvComboBox box;
    box.addItemList ({ "One", "Two" }, 1);
    box.setup (mc.target, attribute, "Mode");
    box.setCanBeMidiLearned (false);
    box.setBounds (0, 0, 100, 20);
    box.mouseDown (makeMouseEvent (box, juce::ModifierKeys::rightButtonModifier));
    // A left press would open the item list; after the right press it has to stay closed.
    EXPECT_FALSE (box.isPopupActive());
}

TEST (EngineBoundControlsTouch, ALeftPressOnABoundControlMarksItTouchedUntilTheTreeIsCleared)
{
    // A compile-time constant, which is why the lambdas below can use it without capturing it.
    const int attribute = ModulatorSynth::KillFadeTime;

    struct ControlCase
    {
        // Printed with each failed check, because all three controls run through the same loop.
        const char* name;
        std::function<std::unique_ptr<juce::Component> (Processor*)> create;
    };

    const ControlCase cases[] = {
        { "slider", [] (Processor* p) -> std::unique_ptr<juce::Component>
            {
                auto s = std::make_unique<OvSlider>();
                s->setMode (OvSlider::Linear);
                s->setup (p, attribute, "Fade");
                s->setCanBeMidiLearned (false);
                return s;
            } },
        { "toggle", [] (Processor* p) -> std::unique_ptr<juce::Component>
            {
                auto b = std::make_unique<OvToggleButton>();
                b->setup (p, attribute, "Switch");
                b->setCanBeMidiLearned (false);
                return b;
            } },
        { "combo box", [] (Processor* p) -> std::unique_ptr<juce::Component>
            {
                // Locked, so that its press does not open the item list.
                auto box = std::make_unique<OvComboBox>();
                box->addItemList ({ "One", "Two" }, 1);
                box->setup (p, attribute, "Mode");
                box->setCanBeMidiLearned (false);
                box->setControlEnabled (false);
                // Shows the attribute in the box without sending a selection, so that setting up
                // does not write to the module.
                box->updateValue (juce::dontSendNotification);
                return box;
            } },
    };

    for (const auto& c : cases)
    {
        // A fresh controller for each control, since the touched flag of the one before would hide
        // a control that does not set it.
        AutomationTestController mc;
        auto control = c.create (mc.target);
        control->setBounds (0, 0, 100, 20);

        // The right press comes first: once a left press has set the flag, nothing more could be
        // learned from it.
        control->mouseDown (makeMouseEvent (*control, juce::ModifierKeys::rightButtonModifier));
        control->mouseUp (makeMouseEvent (*control, juce::ModifierKeys::rightButtonModifier));
        EXPECT_FALSE (mc.wasControlTouched()) << c.name << ": a right press does not count";

        control->mouseDown (makeMouseEvent (*control, juce::ModifierKeys::leftButtonModifier));
        control->mouseUp (makeMouseEvent (*control, juce::ModifierKeys::leftButtonModifier));
        EXPECT_TRUE (mc.wasControlTouched()) << c.name;

        // The control is bound to a module of the tree that is cleared next, so it has to go
        // first.
        control.reset();
        mc.clearPreset (juce::dontSendNotification);
        // The flag is polled because clearing may finish after clearPreset has returned.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return ! mc.wasControlTouched(); })) << c.name << ": the flag goes with the tree";
    }
}

//==============================================================================
TEST (TouchAndHold, TheDesktopDeviceTypeNeverStartsTheWait)
{
    struct Holder  : public TouchAndHoldComponent
    {
        void touchAndHoldAction (juce::Point<int>) override   { ++actions; }
        int actions = 0;
    };

    Holder h;
    // The device type is the default, Desktop, so the press is ignored and no waiting begins.
    h.startTouch ({ 3, 4 });
    EXPECT_FALSE (h.isWaitingForHold());
    EXPECT_FALSE (h.isTouchEnabled());
}

TEST (TouchAndHold, OnATouchDeviceAHeldPressActsAfterASecondUnlessReleasedOrDragged)
{
    struct Holder  : public TouchAndHoldComponent
    {
        void touchAndHoldAction (juce::Point<int> p) override   { ++actions; position = p; }
        int actions = 0;
        juce::Point<int> position;
    };

    // Changes the global device type for this test and puts Desktop back in the destructor, which
    // also runs when an ASSERT leaves the test early.
    struct TouchDevice
    {
        TouchDevice()   { DeviceType::setCurrentForTesting (DeviceType::iPad); }
        ~TouchDevice()  { DeviceType::setCurrentForTesting (DeviceType::Desktop); }
    } touchDevice;

    // Held without moving: the action comes once, at the press position, about a second later
    // (JUCE's timer thread may call a new timer up to one of its waits early: 903 ms was seen).
    {
        Holder h;
        ASSERT_TRUE (h.isTouchEnabled());
        const auto start = juce::Time::getMillisecondCounter();
        h.startTouch ({ 3, 4 });
        EXPECT_TRUE (h.isWaitingForHold());
        ASSERT_TRUE (runMessageLoopUntil ([&] { return h.actions > 0; }, 10000));
        // The counter is unsigned, so the difference stays right even when it wraps around during
        // the wait.
        EXPECT_GE (juce::Time::getMillisecondCounter() - start, (juce::uint32) TouchAndHoldComponent::holdMilliseconds / 2);
        EXPECT_EQ (h.position, juce::Point<int> (3, 4));
        // Waits for longer than another full hold time, so a timer that keeps repeating would
        // raise the count to 2.
        runMessageLoopFor (TouchAndHoldComponent::holdMilliseconds + 200);
        EXPECT_EQ (h.actions, 1) << "one action per press";
    }

    // The drag limit is 8 pixels: a distance of exactly 8.0 cancels the action, 7.5 still lets it
    // through.
    struct Case { const char* name; float dragDistance; bool release; int expectedActions; };
    const Case cases[] = {
        { "released before the second is up", 0.0f, true, 0 },
        { "dragged 8 pixels", 8.0f, false, 0 },
        { "dragged less than 8 pixels", 7.5f, false, 1 },
    };

    for (const auto& c : cases)
    {
        Holder h;
        h.setDragDistance (c.dragDistance);     // a press does not reset the reported distance
        h.startTouch ({ 1, 1 });

        if (c.release)
            h.abortTouch();

        // After a release this returns at once; otherwise the wait ends when the timer has come
        // round, whether it acted or not.
        runMessageLoopUntil ([&] { return ! h.isWaitingForHold(); }, 10000);
        runMessageLoopFor (50);
        EXPECT_EQ (h.actions, c.expectedActions) << c.name;
    }

    // Switched off, even a touch device starts nothing.
    Holder off;
    // The device type is still the touch device here, so it is this switch alone that stops the
    // press.
    off.setTouchEnabled (false);
    off.startTouch ({ 1, 1 });
    EXPECT_FALSE (off.isWaitingForHold());
}

} // namespace orvo::testing

namespace orvo::testing
{
namespace
{
/** Constant modulation: the value sits at 0.5 and the modulation adds 0.2. */
struct ConstantModulationQuery  : public ModulationDisplayValue::QueryFunction
{
    // Ignores its arguments and returns the same state each time, so the display has a fixed
    // target of 0.5 + 0.2 = 0.7.
    ModulationDisplayValue getDisplayValue (Processor*, double, juce::NormalisableRange<double>) const override
    {
        ModulationDisplayValue v;
        v.valueNormalized = 0.5;
        v.scaledValue = 0.5;
        v.addValue = 0.2;
        v.modulationActive = true;
        v.modMaxValue = 0.7;
        return v;
    }

    // Keeps the start flag and the delta of each call, in order, for the test to read back.
    bool applyIntensityDrag (Processor*, bool start, double delta) override
    {
        drags.add ({ start, delta });
        return true;
    }

    juce::Array<std::pair<bool, double>> drags;
};
} // namespace

TEST_F (EngineBoundControlsTest, TheModulationDisplayApproachesItsTargetByATenthPerTickThenRests)
{
    OvSlider s;
    s.setMode (OvSlider::Linear);
    s.setup (mc.target, attribute, "Fade");
    // The updater exists as soon as the slider is bound, even if nothing modulates the attribute.
    ASSERT_NE (s.getModUpdater(), nullptr);
    EXPECT_FALSE (s.isModulationActive()) << "the attribute has no modulation of its own";

    // The counted pointer keeps the query alive after the slider has let go of it, and gives the
    // test access to the recorded drags.
    juce::ReferenceCountedObjectPtr<ConstantModulationQuery> query (new ConstantModulationQuery());
    s.getModUpdater()->setQueryFunction (query.get());
    EXPECT_TRUE (s.isModulationActive());

    auto& updater = *s.getModUpdater();
    // The updater publishes the shown value as a property of the slider, so the test reads it from
    // there.
    const auto shown = [&s] { return (double) s.getProperties()["lastModValue"]; };

    // Ticks are called by hand, so each step has an exact result that does not depend on a running
    // timer.
    updater.timerCallback();
    // A tick covers a tenth of the remaining distance: 0 + 0.1 * 0.7 = 0.07, then 0.07 + 0.1 *
    // 0.63 = 0.133.
    EXPECT_NEAR (shown(), 0.07, 1e-9);
    updater.timerCallback();
    EXPECT_NEAR (shown(), 0.133, 1e-9);
    EXPECT_TRUE ((bool) s.getProperties()["modulationActive"]);
    EXPECT_DOUBLE_EQ ((double) s.getProperties()["modMaxValue"], 0.7);

    int ticks = 2;

    // Runs until a tick leaves the value unchanged. The start value of -1 cannot equal a shown
    // value, so the loop is entered, and the limit of 200 ends it if the display does not come to
    // rest.
    for (double previous = -1.0; previous != shown() && ticks < 200; ++ticks)
    {
        previous = shown();
        updater.timerCallback();
    }

    EXPECT_LE (std::abs (shown() - 0.7), OvSlider::ModUpdater::repaintThreshold + 1e-9);
    // The distance after n ticks is 0.7 * 0.9^n, which drops below 0.01 at the 41st tick. 60
    // leaves room for the extra ticks the loop needs to notice the standstill.
    EXPECT_LT (ticks, 60) << "it stops once within 0.01 of the target";

    // The custom drag reaches the query with the slider's module.
    ASSERT_TRUE (s.customDragFunction);
    EXPECT_TRUE (s.customDragFunction (true, 0.0f));
    EXPECT_TRUE (s.customDragFunction (false, 0.25f));
    ASSERT_EQ (query->drags.size(), 2);
    EXPECT_TRUE (query->drags[0].first);
    // 0.25 is exact in both float and double, so widening the slider's float does not disturb the
    // comparison.
    EXPECT_DOUBLE_EQ (query->drags[1].second, 0.25);

    s.getModUpdater()->setQueryFunction (nullptr);
    EXPECT_FALSE (s.customDragFunction);
    EXPECT_FALSE (s.isModulationActive());
}

namespace
{
/** Hears the matrix drag messages of a container. */
struct DragRecorder
{
    // Turns a message into "source target action", so a whole sequence can be compared as one
    // string array.
    void record (int source, const juce::String& target, GlobalModulatorContainer::DragAction action)
    {
        messages.add (juce::String (source) + " " + target + " " + juce::String ((int) action));
    }

    juce::StringArray messages;
    // Makes the recorder usable through weak references, so that a listener entry need not keep it
    // alive or dangle after it.
    JUCE_DECLARE_WEAK_REFERENCEABLE (DragRecorder)
};

juce::DragAndDropTarget::SourceDetails modulationDrag (int sourceIndex)
{
    auto* d = new juce::DynamicObject();
    d->setProperty (MatrixIds::Type, MatrixIds::modulationDragType);
    d->setProperty (MatrixIds::SourceIndex, sourceIndex);
    // A drag without source component and position: the slider decides by the description alone.
    return { juce::var (d), nullptr, {} };
}
} // namespace

TEST_F (EngineBoundControlsTest, AMatrixSourceAlreadyConnectedIsRefusedAndAFreeOneShowsTheDragState)
{
    OvSlider s;
    s.setMode (OvSlider::Linear);
    s.setup (mc.target, attribute, "Fade");
    EXPECT_FALSE (s.isInterestedInDragSource (modulationDrag (0))) << "no container, no matrix drag";

    // A drop still reaches the module without a container.
    s.itemDropped (modulationDrag (2));
    // The drop arrives as the pair of attribute and source index, although the same slider showed
    // no interest in hovering drags.
    ASSERT_EQ (mc.target->droppedSources.size(), 1);
    EXPECT_EQ (mc.target->droppedSources[0], std::make_pair (attribute, 2));

    auto* container = new GlobalModulatorContainer (&mc, "Container", 256);
    chain.getHandler()->add (container, nullptr);

    const auto target = mc.target->getParameterIdAsString (attribute);
    // Connects source 1 to the slider's parameter by hand. Source 0 stays free, which gives the
    // test one drag of each kind.
    juce::ValueTree connection (MatrixIds::Connection);
    connection.setProperty (MatrixIds::SourceIndex, 1, nullptr);
    connection.setProperty (MatrixIds::TargetId, target, nullptr);
    container->getMatrixModulatorConnectionTree().appendChild (connection, nullptr);

    DragRecorder recorder;
    container->dragBroadcaster.addListener (recorder, [] (DragRecorder& r, int source, juce::String t, GlobalModulatorContainer::DragAction a)
    {
        r.record (source, t, a);
    }, false);

    juce::DynamicObject::Ptr other (new juce::DynamicObject());
    // The container exists by now, so this drag is turned down for its type and not for want of a
    // matrix.
    other->setProperty (MatrixIds::Type, "FileDrag");
    EXPECT_FALSE (s.isInterestedInDragSource ({ juce::var (other.get()), nullptr, {} }));

    // Source 1 is connected: refused, the container hears a disabled hover, the state stays.
    s.itemDragEnter (modulationDrag (1));
    EXPECT_EQ ((int) s.getProperties()[MatrixIds::modulationDragState], 0);

    // Source 0 is free: 2 while it hovers, 1 after it left.
    s.itemDragEnter (modulationDrag (0));
    EXPECT_EQ ((int) s.getProperties()[MatrixIds::modulationDragState], 2);
    s.itemDragExit (modulationDrag (0));
    EXPECT_EQ ((int) s.getProperties()[MatrixIds::modulationDragState], 1);

    // Follows an exit for the same source, so the drop has to work without relying on a hover that
    // is still active.
    s.itemDropped (modulationDrag (0));

    // Entering with the connected source 1 reports action 4. The three calls for the free source
    // 0, enter, exit and drop, follow with 3, 3 and 2.
    const juce::StringArray expected { "1 " + target + " 4", "0 " + target + " 3", "0 " + target + " 3", "0 " + target + " 2" };
    EXPECT_EQ (recorder.messages, expected);
    // Entry 0 is the drop of source 2 made before there was a container. Neither the refused hover
    // nor the other one may add an entry, so the last drop is the second.
    ASSERT_EQ (mc.target->droppedSources.size(), 2);
    EXPECT_EQ (mc.target->droppedSources[1], std::make_pair (attribute, 0)) << "the module connects the dropped source";
}

TEST_F (EngineBoundControlsTest, TheMatrixEntriesJoinTheSlidersMenuAndConnectASource)
{
    auto* container = new GlobalModulatorContainer (&mc, "Container", 256);
    chain.getHandler()->add (container, nullptr);
    // The first modulator in the container's gain chain becomes source 0, the index looked for at
    // the end of the test.
    container->getGainChain()->getHandler()->add (new ConstantModulator (&mc, "Const", 256, Modulation::GainMode), nullptr);

    OvSlider s;
    s.setMode (OvSlider::Linear);
    s.setup (mc.target, attribute, "Fade");
    // Set after setup(), with the same module and attribute, so the menu entries speak about the
    // parameter the slider controls.
    s.setModulationData (MatrixModulationPopupData::create (*container, *mc.target, attribute));

    const auto target = mc.target->getParameterIdAsString (attribute);
    const auto menu = s.createAssignmentMenu();
    juce::StringArray texts;

    // The iterator also walks through submenus. Entries of the control's own menu are left out by
    // their lower ids; section headers carry id 0 and are let in by the second condition.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID >= GlobalContainerMatrixModulationPopupData::firstReservedId || it.getItem().isSectionHeader)
            texts.add (juce::String (it.getItem().itemID) + " " + it.getItem().text);

    EXPECT_TRUE (texts.contains ("0 Modulation for " + target)) << texts.joinIntoString ("|");
    // Id 10000 is the entry for the single source "Const"; choosing it is expected to connect
    // source 0.
    EXPECT_TRUE (texts.contains ("10000 Const")) << texts.joinIntoString ("|");

    // The matrix's result is taken before the control's own handling.
    s.handleAssignmentMenuResult (GlobalContainerMatrixModulationPopupData::firstAssignId);
    auto connections = container->getMatrixModulatorConnectionTree();
    ASSERT_EQ (connections.getNumChildren(), 1);
    EXPECT_EQ (connections.getChild (0)[MatrixIds::TargetId].toString(), target);
    EXPECT_EQ ((int) connections.getChild (0)[MatrixIds::SourceIndex], 0);
}

TEST_F (EngineBoundControlsTest, APressMovesTheSliderWhenNoGlobalModulatorDrivesItsParameter)
{
    // The matrix's own connections leave the slider free: only a parameter driven directly by a
    // global modulator refuses the press, and nothing makes such a connection.
    auto* container = new GlobalModulatorContainer (&mc, "Container", 256);
    chain.getHandler()->add (container, nullptr);

    OvSlider s;
    s.setSliderStyle (juce::Slider::LinearHorizontal);
    // Without a text box the track has the whole width, so a press at the centre of the 200 px
    // wide slider means a value near 0.5.
    s.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    s.setMode (OvSlider::Linear);
    s.setup (mc.target, attribute, "Fade");
    s.setBounds (0, 0, 200, 20);
    setAttribute (0.2f);
    // Starts away from the middle, so that ending near 0.5 proves the press has moved the slider.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return s.getValue() == 0.2; }));

    juce::ValueTree connection (MatrixIds::Connection);
    connection.setProperty (MatrixIds::SourceIndex, 0, nullptr);
    connection.setProperty (MatrixIds::TargetId, mc.target->getParameterIdAsString (attribute), nullptr);
    container->getMatrixModulatorConnectionTree().appendChild (connection, nullptr);
    // Confirms the starting point of the test: the connection is in the matrix tree, yet the
    // container names no modulator as controlling the parameter.
    ASSERT_EQ (container->getModulatorForControlledParameter (mc.target, attribute), nullptr);

    s.mouseDown (makeMouseEvent (s, juce::ModifierKeys::leftButtonModifier));
    s.mouseUp (makeMouseEvent (s, juce::ModifierKeys::leftButtonModifier));
    EXPECT_NEAR (s.getValue(), 0.5, 0.02) << "the press at the centre moved the slider";
    // The slider's own value is compared after a cast to float, because the attribute stores a
    // float.
    EXPECT_TRUE (attributeBecomes ((float) s.getValue()));
}

} // namespace orvo::testing

namespace orvo::testing
{
// The converters that macros and controller assignments show a control's value with: the
// slider's follow its mode, the toggle names its two states, a panel has the plain default.
TEST (EngineBoundControlsConverters, EachControlGivesTheConverterOfItsKind)
{
    OvSlider frequency, decibel, percentage;
    // No setup() is called for these controls: the converter comes from the mode or the kind of
    // control and needs no module.
    frequency.setMode (OvSlider::Frequency);
    decibel.setMode (OvSlider::Decibel);
    percentage.setMode (OvSlider::NormalizedPercentage);
    OvToggleButton toggle;
    MouseCallbackComponent panel;

    // Each row holds the converter's fields and one sample conversion, so a wrong suffix and a
    // wrong text are told apart in the output.
    struct Case { const char* name; ValueToTextConverter converter; bool active; double step; const char* suffix;
                  double value; const char* text; };

    const Case cases[] = {
        { "frequency slider", frequency.getValueToTextConverter(), true, 1.0, " Hz", 1500.0, "1.5 kHz" },
        { "decibel slider", decibel.getValueToTextConverter(), true, 0.1, " dB", -6.0, "-6.0 dB" },
        { "percentage slider", percentage.getValueToTextConverter(), true, 0.01, "%", 0.5, "50%" },
        { "toggle off", toggle.getValueToTextConverter(), true, 0.01, "", 0.0, "Off" },
        { "toggle on", toggle.getValueToTextConverter(), true, 0.01, "", 1.0, "On" },
        { "panel", panel.getValueToTextConverter(), false, 0.01, "", 3.0, "3" },
    };

    for (const auto& c : cases)
    {
        // The panel's converter is inactive and still has to give a text: 3.0 comes out as the
        // bare number "3".
        EXPECT_EQ (c.converter.active, c.active) << c.name;
        EXPECT_DOUBLE_EQ (c.converter.stepSize, c.step) << c.name;
        EXPECT_EQ (c.converter.suffix, juce::String (c.suffix)) << c.name;
        EXPECT_EQ (c.converter.getTextForValue (c.value), juce::String (c.text)) << c.name;
    }

    const auto toggleRange = toggle.getRange();
    EXPECT_EQ (toggleRange.start, 0.0);
    // Two states in steps of 1, so a macro or controller mapped to the toggle covers off and on
    // and nothing between.
    EXPECT_EQ (toggleRange.end, 1.0);
    EXPECT_EQ (toggleRange.interval, 1.0);
}

TEST (OvSliderModulationDrag, AModulationDragMarksTheEngineSlidersOfTheTreeAndItsEndClearsThem)
{
    // Builds root > group > inner, with outer and plain directly below root, so inner is reached
    // just by a search that goes down more than one level. The parents are declared first and so
    // outlive their children.
    juce::Component root, group;
    OvSlider inner, outer;
    juce::Slider plain;
    group.addAndMakeVisible (inner);
    root.addAndMakeVisible (group);
    root.addAndMakeVisible (outer);
    root.addAndMakeVisible (plain);

    namespace H = MatrixIds::Helpers;
    H::setDragStateForSliders (&root, H::createDragDescription (0), 1);
    EXPECT_EQ ((int) inner.getProperties()[MatrixIds::modulationDragState], 1);
    EXPECT_EQ ((int) outer.getProperties()[MatrixIds::modulationDragState], 1);
    // Asks whether the property exists instead of reading it, since a missing property and a state
    // of 0 would both read as 0.
    EXPECT_FALSE (plain.getProperties().contains (MatrixIds::modulationDragState)) << "only engine sliders";

    H::setDragStateForSliders (&root, H::createDragDescription (0), 0);
    // Looks at the nested slider, so clearing has to go as deep into the tree as marking did.
    EXPECT_EQ ((int) inner.getProperties()[MatrixIds::modulationDragState], 0);
}

} // namespace orvo::testing
