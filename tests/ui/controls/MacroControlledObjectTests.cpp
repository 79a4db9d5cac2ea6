/*
 * Drives a minimal control that setup() binds to one attribute of a module, and checks how its
 * value, lock state, number tag and assignment menu follow macros, controllers, MPE and undo. User
 * actions are imitated by calling setAttributeWithUndo(), checkLearnMode() or
 * handleAssignmentMenuResult() with a menu id. Their effects are then read from the module, the
 * macro chain or the controller handler. Connections are visible at once, while values and the
 * number tag can arrive later through the message loop, so those checks wait for them.
 */
#include "ui/controls/MacroControlledObject.h"
#include "tests/engine/main_controller/support/AutomationTestModules.h"
#include "tests/support/MessageLoop.h"

#include "engine/main_controller/automation/MacroSection.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
/** The least control: shows the attribute's value and counts the updates. */
struct TestKnob  : public juce::Component,
                   public MacroControlledObject
{
    // addChildComponent() leaves the tag hidden, so a visible tag in a test means that a macro
    // connection has shown it.
    TestKnob()                                          { addChildComponent (getNumberTag()); }

    void updateValue (juce::NotificationType) override
    {
        // Copies the lock state into the component's enabled state, which lets the tests observe a
        // lock through isEnabled() once an update has run.
        setEnabled (! isLocked());

        // The processor is null before setup() and after the module has been deleted; shownValue
        // then keeps what it had.
        if (auto* p = getProcessor())
            shownValue = p->getAttribute (getParameter());

        ++numUpdates;
    }

    // The macro tests rely on this range: a control value of 50 is its middle and moves a macro to
    // half of 127.
    juce::NormalisableRange<double> getRange() const override              { return { 0.0, 100.0 }; }

    // Lies outside the range above, so it can't be mistaken for a value that an update has read.
    float shownValue = -1.0f;
    int numUpdates = 0;
};

/** The ids and texts of a menu's items, submenus flattened, section headers as "#" + text. */
juce::StringArray describe (const juce::PopupMenu& menu)
{
    juce::StringArray items;

    // With true the iterator also descends into submenus. It returns the entry that owns a submenu
    // first and the submenu's items after it.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();

        // Separators match none of the three branches and are left out, so an index such as
        // items[1] counts only headers, items and submenu entries. A ticked, enabled item with id
        // 474 becomes "474 CC#74 [x]".
        if (item.isSectionHeader)
            items.add ("#" + item.text);
        else if (item.subMenu == nullptr && ! item.isSeparator)
            items.add (juce::String (item.itemID) + " " + item.text + (item.isTicked ? " [x]" : "") + (item.isEnabled ? "" : " [off]"));
        else if (item.subMenu != nullptr)
            items.add (">" + item.text);
    }

    return items;
}

// Looks into submenus too and compares only the id, so a disabled item counts as present.
bool hasItem (const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == id)
            return true;

    return false;
}

class MacroControlledObjectTest  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Makes the main chain the one whose macro slots are filled by menu results and learning,
        // so that the tests can read them through chain.
        mc.getMacroManager().setMacroChain (&chain);
    }

    // Writes to the module directly rather than through a control, which gives a test a known
    // starting value without a user change.
    void setAttribute (float value)
    {
        mc.target->setAttribute (attribute, value, dispatch::DispatchType::sync);
    }

    // Has to be declared before chain: members are initialised in this order, and chain is a
    // reference obtained from it.
    AutomationTestController mc;
    ModulatorSynthChain& chain = *mc.getMainSynthChain();
    // The same index is used for the extra synths that some tests add and delete.
    const int attribute = ModulatorSynth::KillFadeTime;
};
} // namespace

//==============================================================================
TEST (MacroControlledObject, AControlWithoutAConverterOfItsOwnShowsPlainNumbers)
{
    TestKnob knob;
    const auto converter = knob.getValueToTextConverter();

    EXPECT_FALSE (converter.active);
    EXPECT_TRUE (converter.itemList.isEmpty());
    EXPECT_DOUBLE_EQ (converter.stepSize, 0.01);
    EXPECT_TRUE (converter.suffix.isEmpty());
    // Trailing zeros are dropped: with a step of 0.01 the value 3.0 still reads "3" and not
    // "3.00".
    EXPECT_EQ (converter.getTextForValue (3.0), "3");
}

TEST_F (MacroControlledObjectTest, TwoControlsOfOneAttributeBothShowItsChanges)
{
    TestKnob a, b, unlinked;
    a.setup (mc.target, attribute, "Fade");
    b.setup (mc.target, attribute, "Fade");
    // An attribute index of -1 binds the control to the module without linking it to a value.
    unlinked.setup (mc.target, -1, "Fade");

    EXPECT_EQ (a.numUpdates, 1);   // setup shows the current value
    // Taken after setup(), so that whatever setup() itself triggers doesn't count as an update
    // caused by the change below.
    const auto unlinkedUpdates = unlinked.numUpdates;

    a.setAttributeWithUndo (40.0f);

    EXPECT_TRUE (runMessageLoopUntil ([&] { return a.shownValue == 40.0f && b.shownValue == 40.0f; }));
    // An update that must not happen can't be waited for, so the loop runs on for 50 ms to give a
    // stray one time to arrive before the counts are compared.
    runMessageLoopFor (50);
    EXPECT_EQ (unlinked.numUpdates, unlinkedUpdates) << "a control without a value link is not updated";
}

TEST_F (MacroControlledObjectTest, UserChangesAreUndoableUnlessSwitchedOff)
{
    TestKnob knob;
    knob.setup (mc.target, attribute, "Fade");
    setAttribute (10.0f);

    // Starts a transaction of its own, so that undo() takes back this one change, from 70 to 10,
    // and nothing before it.
    mc.getControlUndoManager()->beginNewTransaction();
    knob.setAttributeWithUndo (70.0f);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return mc.target->getAttribute (attribute) == 70.0f; }));

    mc.getControlUndoManager()->undo();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return mc.target->getAttribute (attribute) == 10.0f; }));

    // A custom old value is what the undo restores.
    mc.getControlUndoManager()->beginNewTransaction();
    // The attribute stands at 10 here. Ending at 25 after the undo shows that the old value passed
    // in was stored and not the current one.
    knob.setAttributeWithUndo (80.0f, true, 25.0f);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return mc.target->getAttribute (attribute) == 80.0f; }));
    mc.getControlUndoManager()->undo();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return mc.target->getAttribute (attribute) == 25.0f; }));

    knob.setUseUndoManagerForEvents (false);
    // A recorded change would add an action to the current transaction, so an equal count after
    // the value has arrived proves that nothing was recorded.
    const auto numActions = mc.getControlUndoManager()->getNumActionsInCurrentTransaction();
    knob.setAttributeWithUndo (5.0f);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return mc.target->getAttribute (attribute) == 5.0f; }));
    EXPECT_EQ (mc.getControlUndoManager()->getNumActionsInCurrentTransaction(), numActions);
}

TEST_F (MacroControlledObjectTest, AnUndoForADeletedModuleDoesNothing)
{
    auto* other = new AutomationTargetSynth (&mc, "Other");
    // The chain's handler holds the synth from here on; remove() with true deletes it, after which
    // the raw pointer must not be used.
    chain.getHandler()->add (other, nullptr);

    MacroControlledObject::UndoableControlEvent event (other, attribute, 1.0f, 2.0f);
    // Succeeds while the module exists, so the two false results below can only come from its
    // deletion.
    EXPECT_TRUE (event.perform());

    chain.getHandler()->remove (other, true);
    // Gives the removal time to finish before the event tries to reach its module.
    runMessageLoopFor (50);
    EXPECT_FALSE (event.undo());
    EXPECT_FALSE (event.perform());
}

TEST_F (MacroControlledObjectTest, AControlOfADeletedModuleDoesNothingAndGoesQuietly)
{
    auto* other = new AutomationTargetSynth (&mc, "Other");
    chain.getHandler()->add (other, nullptr);
    mc.getMacroManager().setMacrosEnabled (true);

    {
        // The inner scope destroys the knob after its module has gone but before the chain is
        // checked, so the destructor is part of the test.
        TestKnob knob;
        knob.setup (other, attribute, "Fade");
        knob.handleAssignmentMenuResult (MacroControlledObject::firstMacroItem + 1);
        // Without a connection at this point, the index of -1 expected below would prove nothing.
        ASSERT_EQ (knob.getMacroIndex(), 1);

        chain.getHandler()->remove (other, true);
        runMessageLoopFor (50);

        EXPECT_EQ (knob.getProcessor(), nullptr);
        EXPECT_EQ (knob.getMacroIndex(), -1);
        EXPECT_FALSE (knob.isLocked());
        EXPECT_FALSE (knob.checkLearnMode());
        EXPECT_EQ (knob.createAssignmentMenu().getNumItems(), 0);

        // These are menu ids: 1 toggles learning, 2 and 5 remove a controller and a macro, 51 is
        // macro slot 1 (50 + 1) and 474 is controller 74 (400 + 74).
        for (const auto result : { 1, 2, 3, 4, 5, 51, 474 })
            knob.handleAssignmentMenuResult (result);

        // These calls return nothing to compare. They have to come back without reaching the
        // deleted module, and the checks after the scope show that they left no connection or
        // learning behind.
        knob.setAttributeWithUndo (3.0f);
        knob.moveMacroWithControl (50.0);
        knob.setCustomAutomationId ("Slot");
        knob.updatePluginParameterLink();
    }

    // Slot 1 held the attribute until the module was deleted, so the entry has to disappear with
    // it.
    EXPECT_EQ (chain.getMacroControlData (1)->getNumParameters(), 0);
    EXPECT_FALSE (mc.automation().isLearning());
}

TEST_F (MacroControlledObjectTest, InMacroLearnModeAUserChangeConnectsTheAttributeReadOnlyInstead)
{
    TestKnob knob;
    knob.setup (mc.target, attribute, "Fade");

    // The same call comes again after learning has started, which shows that only the learn mode
    // changes its answer.
    EXPECT_FALSE (knob.checkLearnMode());

    mc.getMacroManager().startMacroParameterLearn (&chain, 3);
    // More than a query: while a macro is learning, this call makes the connection itself and
    // returns true.
    EXPECT_TRUE (knob.checkLearnMode());

    EXPECT_EQ (knob.getMacroIndex(), 3);
    EXPECT_TRUE (knob.isReadOnly());
    // The tag counts from 1, so slot 3 shows 4. It follows through the message loop, whereas
    // getMacroIndex() is already right.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return knob.getNumberTag().getNumber() == 4; }));
    EXPECT_TRUE (knob.getNumberTag().isVisible());
    EXPECT_TRUE (knob.isLocked());
    EXPECT_FALSE (knob.isEnabled()) << "updateValue disables a control that a read-only macro drives";

    // A read-only entry can't move the macro.
    knob.moveMacroWithControl (100.0);
    EXPECT_EQ (chain.getMacroControlData (3)->getValue(), 0.0f);
}

TEST_F (MacroControlledObjectTest, ConnectingThroughTheMenuLeavesTheControlFreeToMoveTheMacro)
{
    TestKnob knob;
    knob.setup (mc.target, attribute, "Fade");
    mc.getMacroManager().setMacrosEnabled (true);

    knob.handleAssignmentMenuResult (MacroControlledObject::firstMacroItem + 2);

    EXPECT_EQ (knob.getMacroIndex(), 2);
    EXPECT_FALSE (knob.isReadOnly());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return knob.getNumberTag().getNumber() == 3; }));
    // A macro connection alone doesn't lock the control; it takes a read-only one, as learning
    // makes.
    EXPECT_FALSE (knob.isLocked());

    knob.moveMacroWithControl (50.0);
    // 50 in the range 0 to 100 is 0.5, and 0.5 * 127 gives 63.5.
    EXPECT_FLOAT_EQ (chain.getMacroControlData (2)->getValue(), 63.5f);

    // The menu now offers to remove that macro, named after its slot.
    EXPECT_TRUE (describe (knob.createAssignmentMenu()).contains ("5 Remove Macro 3"));

    knob.handleAssignmentMenuResult (MacroControlledObject::removeMacroItem);
    EXPECT_EQ (knob.getMacroIndex(), -1);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! knob.getNumberTag().isVisible(); }));
    // A tag without a macro goes back to 0, which no slot uses because the numbers start at 1.
    EXPECT_EQ (knob.getNumberTag().getNumber(), 0);
}

TEST_F (MacroControlledObjectTest, ResettingTheMacrosTakesTheNumberTagAway)
{
    TestKnob knob;
    knob.setup (mc.target, attribute, "Fade");
    mc.getMacroManager().setMacrosEnabled (true);

    knob.handleAssignmentMenuResult (MacroControlledObject::firstMacroItem + 2);
    // The tag must have been seen first. Otherwise the last check could pass simply because the
    // tag had not appeared yet.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return knob.getNumberTag().isVisible(); }));

    // The reset happens on the chain and not through the control, which has to notice by itself
    // that its connection is gone.
    chain.resetAllMacroControls();

    EXPECT_EQ (knob.getMacroIndex(), -1);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! knob.getNumberTag().isVisible(); }));
}

TEST_F (MacroControlledObjectTest, AnUnknownCustomAutomationIdConnectsNothingThroughTheMenu)
{
    TestKnob knob;
    knob.setup (mc.target, attribute, "Fade");
    knob.setCustomAutomationId ("NoSuchSlot");
    mc.getMacroManager().setMacrosEnabled (true);
    // Guards the rest of the test: the id must really be unknown, and an unknown one gives the
    // index -1.
    ASSERT_EQ (knob.getAutomationIndex(), -1);

    // For a control with a valid index these three results would assign controller 7, connect
    // macro slot 0 and start learning.
    knob.handleAssignmentMenuResult (MacroControlledObject::firstControllerItem + 7);
    knob.handleAssignmentMenuResult (MacroControlledObject::firstMacroItem);
    knob.handleAssignmentMenuResult (MacroControlledObject::learnItem);

    // Asks for the index -1 itself, to catch an assignment stored under the invalid index.
    EXPECT_EQ (mc.automation().findControllerForParameter (mc.target, -1).channel, MidiControllerAutomationHandler::ControllerKey::noController);
    EXPECT_FALSE (mc.automation().isLearning());
    EXPECT_EQ (chain.getMacroControlData (0)->getNumParameters(), 0);
}

TEST_F (MacroControlledObjectTest, TheMenuOffersLearningControllersAndNamedMacroSlots)
{
    TestKnob knob;
    knob.setup (mc.target, attribute, "Fade");
    mc.getMacroManager().setMacrosEnabled (true);

    // Names only slots 1 and 6, so that the menu has both named and unnamed slots to tell apart.
    for (int i = 0; i < MacroControlBroadcaster::numMacroControls; ++i)
        chain.getMacroControlData (i)->setMacroName (i == 1 || i == 6 ? "Tone " + juce::String (i) : juce::String());

    auto items = describe (knob.createAssignmentMenu());

    EXPECT_EQ (items[0], "1 Learn " + mc.automation().getControllerNamePrefix());
    EXPECT_EQ (items[1], ">Assign " + mc.automation().getControllerNamePrefix());
    // A controller item's id is 400 plus its number, hence 400 for the first and 527 for number
    // 127.
    EXPECT_TRUE (items.contains ("400 CC#0"));
    EXPECT_TRUE (items.contains ("527 CC#127"));
    EXPECT_TRUE (items.contains ("#Assign Macro"));
    // A macro item's id is 50 plus the slot, whether or not the slots before it are listed.
    EXPECT_TRUE (items.contains ("51 Connect to Tone 1"));
    EXPECT_TRUE (items.contains ("56 Connect to Tone 6"));
    // contains() on the array compares whole entries; joining them first allows a search for a
    // part of the text in all of them.
    EXPECT_FALSE (items.joinIntoString ("|").contains ("Connect to Macro"));

    // With every slot unnamed the header stands alone.
    for (int i = 0; i < MacroControlBroadcaster::numMacroControls; ++i)
        chain.getMacroControlData (i)->setMacroName ({});

    items = describe (knob.createAssignmentMenu());
    // The header being the last entry means that no macro item follows it.
    EXPECT_EQ (items[items.size() - 1], "#Assign Macro");

    // Without macros no macro item at all.
    mc.getMacroManager().setMacrosEnabled (false);
    EXPECT_FALSE (describe (knob.createAssignmentMenu()).contains ("#Assign Macro"));
}

TEST_F (MacroControlledObjectTest, TheLearnItemTogglesLearningAndAControllerItemAssignsThatController)
{
    TestKnob knob;
    knob.setup (mc.target, attribute, "Fade");
    auto& handler = mc.automation();

    knob.handleAssignmentMenuResult (MacroControlledObject::learnItem);
    EXPECT_TRUE (handler.isLearning (mc.target, attribute));
    // The menu is built anew for each check, since the tick reflects the state at the time of
    // building.
    EXPECT_TRUE (describe (knob.createAssignmentMenu())[0].endsWith ("[x]"));

    knob.handleAssignmentMenuResult (MacroControlledObject::learnItem);
    EXPECT_FALSE (handler.isLearning (mc.target, attribute));

    // Assigns controller 74 at once, without waiting for an incoming controller message, so
    // learning stays off.
    knob.handleAssignmentMenuResult (MacroControlledObject::firstControllerItem + 74);
    EXPECT_EQ (handler.findControllerForParameter (mc.target, attribute).ccNumber, 74);
    EXPECT_FALSE (handler.isLearning());

    const auto items = describe (knob.createAssignmentMenu());
    EXPECT_TRUE (items.contains ("474 CC#74 [x]"));
    EXPECT_TRUE (items.contains ("2 Remove CC#74"));

    knob.handleAssignmentMenuResult (MacroControlledObject::removeControllerItem);
    // The lookup reports a missing assignment through the channel field of the key it returns.
    EXPECT_EQ (handler.findControllerForParameter (mc.target, attribute).channel, MidiControllerAutomationHandler::ControllerKey::noController);
    EXPECT_FALSE (hasItem (knob.createAssignmentMenu(), MacroControlledObject::removeControllerItem));
}

TEST_F (MacroControlledObjectTest, AControllerResultTheMenuCouldNotOfferKeepsTheAssignmentAndStartsNoLearning)
{
    TestKnob knob;
    knob.setup (mc.target, attribute, "Fade");
    auto& handler = mc.automation();

    juce::BigInteger allowed;
    allowed.setBit (1);
    allowed.setBit (74);
    handler.setControllerNumbersInPopup (allowed);
    knob.handleAssignmentMenuResult (MacroControlledObject::firstControllerItem + 74);
    // The loop below checks that 74 survives, which means something only if it was assigned to
    // begin with.
    ASSERT_EQ (handler.findControllerForParameter (mc.target, attribute).ccNumber, 74);

    // Past the last controller number, and a number outside the allowed set.
    for (const auto result : { MacroControlledObject::firstControllerItem + 128,
                               MacroControlledObject::firstControllerItem + 5000,
                               MacroControlledObject::firstControllerItem + 7 })
    {
        // The number has to be checked before the old assignment is touched: removing 74 first and
        // then rejecting the new number would fail here.
        knob.handleAssignmentMenuResult (result);
        EXPECT_EQ (handler.findControllerForParameter (mc.target, attribute).ccNumber, 74) << result;
        EXPECT_FALSE (handler.isLearning()) << result;
    }
}

TEST_F (MacroControlledObjectTest, AllowedControllerNumbersAreListedUnderAHeaderWithoutTheLearnItem)
{
    TestKnob knob;
    knob.setup (mc.target, attribute, "Fade");

    juce::BigInteger allowed;
    allowed.setBit (1);
    allowed.setBit (11);
    mc.automation().setControllerNumbersInPopup (allowed);

    // With an allowed set the controllers move from the submenu to the top level, while their ids
    // stay 400 plus the number: 401 and 411.
    const auto items = describe (knob.createAssignmentMenu());
    EXPECT_EQ (items[0], "#Assign " + mc.automation().getControllerNamePrefix());
    EXPECT_EQ (items[1], "401 CC#1");
    EXPECT_EQ (items[2], "411 CC#11");
    EXPECT_FALSE (hasItem (knob.createAssignmentMenu(), MacroControlledObject::learnItem));
}

TEST_F (MacroControlledObjectTest, TheMpeItemFollowsTheModulatorNamedAfterTheControl)
{
    TestKnob knob;
    // The modulator added below is called "FadeMPE", which is this name followed by MPE.
    knob.setName ("Fade");
    knob.setup (mc.target, attribute, "Fade");

    AutomationTestMpeHooks hooks;
    mc.mpe().setModulatorTypeHooks (&hooks);
    auto* modulator = mc.addMpeModulator ("FadeMPE");

    // The modulator exists already, so the item is missing because of the mode and not for want of
    // a modulator.
    EXPECT_FALSE (hasItem (knob.createAssignmentMenu(), MacroControlledObject::addMpeItem)) << "MPE is off";

    mc.mpe().setMpeMode (true);
    EXPECT_TRUE (hasItem (knob.createAssignmentMenu(), MacroControlledObject::addMpeItem));

    knob.handleAssignmentMenuResult (MacroControlledObject::addMpeItem);
    EXPECT_TRUE (mc.mpe().contains (modulator->token()));
    EXPECT_TRUE (hasItem (knob.createAssignmentMenu(), MacroControlledObject::removeMpeItem));

    knob.handleAssignmentMenuResult (MacroControlledObject::removeMpeItem);
    EXPECT_FALSE (mc.mpe().contains (modulator->token()));
    // hooks is local to this test and the fixture outlives it, so the pointer is cleared before
    // the body returns.
    mc.mpe().setModulatorTypeHooks (nullptr);
}

TEST_F (MacroControlledObjectTest, ModulationDataSeesTheMenuFirst)
{
    struct ExtraItems  : public MacroControlledObject::ModulationPopupData
    {
        void addToPopupMenu (MacroControlledObject&, juce::PopupMenu& m) override     { m.addItem (9000, "Extra"); }
        // Returning true claims the result and keeps the control from acting on it. Claiming 1 as
        // well takes the learn item away from the control.
        bool handlePopupMenuResult (MacroControlledObject&, int r) override             { handled.add (r); return r == 9000 || r == 1; }
        juce::Array<int> handled;
    };

    TestKnob knob;
    knob.setup (mc.target, attribute, "Fade");
    // The test keeps its own reference, so handled can still be read whatever the control does
    // with its pointer.
    juce::ReferenceCountedObjectPtr<ExtraItems> extra (new ExtraItems());
    knob.setModulationData (extra.get());

    EXPECT_TRUE (describe (knob.createAssignmentMenu()).contains ("9000 Extra"));

    knob.handleAssignmentMenuResult (MacroControlledObject::learnItem);   // taken by the data
    EXPECT_FALSE (mc.automation().isLearning());
    EXPECT_EQ (extra->handled, juce::Array<int> ({ 1 }));
    knob.setModulationData (nullptr);
}

TEST_F (MacroControlledObjectTest, ASwitchedOffControlIsAlwaysLocked)
{
    TestKnob knob;
    EXPECT_FALSE (knob.isLocked());   // unbound

    knob.setup (mc.target, attribute, "Fade");
    // No macro is connected in this test, so the lock comes from this call alone.
    knob.setControlEnabled (false);
    // Called directly because the enabled state changes only when updateValue() copies the lock
    // state into it.
    knob.updateValue (juce::dontSendNotification);

    EXPECT_TRUE (knob.isLocked());
    EXPECT_FALSE (knob.isEnabled());
}

} // namespace orvo::testing
