/*
 * Tests how the eight macro slots of a synth chain drive module attributes. A macro value of 0 to
 * 127 is mapped through a connection's range, skew and inversion and lands in a recording target
 * module, whose last value and index the tests read back. The fixture owns the controller, the
 * chain and the target, so the tests share no state with one another. Stored forms are built by
 * hand or exported, then restored and checked for names, indexes and refused numbers.
 * Announcements that travel through the message loop are awaited there, while values written to
 * the target are mostly read straight after the call.
 */
#include "tests/engine/main_controller/support/AutomationTestModules.h"
#include "tests/engine/main_controller/support/PresetsTestModules.h"
#include "tests/support/MessageLoop.h"

#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/project/presets/UserPresetHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace orvo::testing
{
namespace
{
    using Range = juce::NormalisableRange<double>;
    using MacroData = MacroControlBroadcaster::MacroControlData;

    /** Records every connection change it hears of. */
    struct ConnectionRecorder  : public MacroControlBroadcaster::MacroConnectionListener
    {
        struct Call { int macroIndex; Processor* processor; int parameterIndex; bool wasAdded; };

        void onMacroAssignmentChanged (int macroIndex, Processor* p, int parameterIndex, bool wasAdded) override
        {
            calls.push_back ({ macroIndex, p, parameterIndex, wasAdded });
        }

        std::vector<Call> calls;
    };

    /** Counts the macro changes (kind 1) a processor announces. */
    struct MacroChangeCounter  : public Processor::OtherListener
    {
        // The base class is given the change type to listen for, so otherChange needs no filter of
        // its own and counts each call it gets.
        explicit MacroChangeCounter (Processor* p) : Processor::OtherListener (p, Processor::macroChange) {}
        void otherChange (Processor*) override     { ++numChanges; }
        int numChanges = 0;
    };

    /** A hand-made "controlled_parameter" tree. */
    juce::ValueTree makeStoredParameter (const juce::String& id, int index, const juce::String& name)
    {
        // The properties low, high, step, skew and inverted are left out. A slot restored from
        // this tree therefore falls back to its defaults for them, and a macro value v reaches the
        // attribute as v / 127.
        juce::ValueTree v ("controlled_parameter");
        v.setProperty ("id", id, nullptr);
        v.setProperty ("parameter", index, nullptr);
        v.setProperty ("parameter_name", name, nullptr);
        v.setProperty ("min", 0.0, nullptr);
        v.setProperty ("max", 1.0, nullptr);
        return v;
    }
}

// Gives each test a fresh controller with one module called "Target". GoogleTest builds a new
// fixture object per test, so connections and names left in the slots don't leak into the next
// test.
class MacroControls  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mc.getMacroManager().setMacroChain (&chain);
    }

    /** Connects an attribute of the target to a macro the way the macro panel does. */
    void connect (int macroIndex, int attribute, Range range = {})
    {
        // The attribute's own name goes along with its index. That name is what the stored form
        // carries as "parameter_name", and restoring looks the index up by it. A call without a
        // range passes the JUCE default of 0 to 1.
        chain.connectParameterToMacro (macroIndex, "Target", attribute,
                                       mc.target->getParameterId (attribute).toString(), {}, range, false);
    }

    AutomationTestController mc;
    // Must stay declared below mc: members are initialised in the order of declaration, and this
    // reference is taken from mc.
    ModulatorSynthChain& chain = *mc.getMainSynthChain();
};

TEST_F (MacroControls, MacroValueSweepsTheTargetRangeWithoutSnapping)
{
    struct Case { double low, high, step; bool inverted; float macroValue; float expected; };

    // The row with step 1.0 is the one that shows the missing snapping: 64 / 127 * 10 is about
    // 5.039, where a snapped value would be 5. The last row enters 200, beyond the macro's end of
    // 127, and expects the top of the range.
    const Case cases[] = {
        { 0.0, 10.0, 0.0, false, 127.0f, 10.0f },
        { 0.0, 10.0, 0.0, true,  127.0f, 0.0f },
        { 0.0, 10.0, 0.0, false, 0.0f,   0.0f },
        { 0.0, 10.0, 0.0, true,  0.0f,   10.0f },
        { 0.0, 10.0, 0.0, false, 63.5f,  5.0f },
        { 0.0, 10.0, 1.0, false, 64.0f,  (float) (64.0 / 127.0 * 10.0) },
        { -100.0, 100.0, 0.0, false, 200.0f, 100.0f },   // past the end: clamped
    };

    for (const auto& c : cases)
    {
        connect (0, ModulatorSynth::KillFadeTime, Range (c.low, c.high, c.step));

        auto* macro = chain.getMacroControlData (0);
        // The inversion belongs to the connection and not to the slot, so it is set after
        // connecting and before the value that has to be mapped with it.
        macro->getParameterData (0)->setInverted (c.inverted);
        macro->setValue (c.macroValue);

        EXPECT_NEAR (mc.target->lastValue.load(), c.expected, 1.0e-5f) << c.low << ".." << c.high << " at " << c.macroValue;
        // The target remembers the attribute written last, which shows that the value went to the
        // connected attribute and not to another one.
        EXPECT_EQ (mc.target->lastIndex.load(), (int) ModulatorSynth::KillFadeTime);

        // Empties the slot, so that index 0 refers to the connection made by the next case.
        macro->disconnectParameter (0, juce::dontSendNotification);
    }
}

TEST_F (MacroControls, OnlySendAndAsyncAnnounceTheChangeOfTheChain)
{
    struct Case { juce::NotificationType n; bool announced; };

    const Case cases[] = {
        { juce::dontSendNotification, false },
        { juce::sendNotificationSync, false },
        { juce::sendNotification, true },
        { juce::sendNotificationAsync, true },
    };

    connect (3, ModulatorSynth::KillFadeTime, Range (0.0, 100.0));
    // Lets announcements still pending from the connection run out first. Otherwise they could
    // reach the counter below and make a silent case look announced.
    runMessageLoopFor (80);

    for (const auto& c : cases)
    {
        MacroChangeCounter counter (&chain);
        chain.setMacroControl (3, 127.0f, c.n);
        // Waits a fixed time instead of for a condition, because two of the cases expect that
        // nothing arrives.
        runMessageLoopFor (80);

        // Compares with "more than none", so the test doesn't depend on how many announcements one
        // change produces.
        EXPECT_EQ (counter.numChanges > 0, c.announced) << (int) c.n;
        // The attribute gets its value with each kind of notification; the kind decides just about
        // the announcement.
        EXPECT_FLOAT_EQ (mc.target->lastValue.load(), 100.0f);

        // Returns the attribute to 0, so the next case has to move it to 100 again. After the last
        // case this is also the value that the check below the loop expects to find untouched.
        chain.setMacroControl (3, 0.0f, juce::dontSendNotification);
    }

    // An index outside the slots changes nothing.
    chain.setMacroControl (MacroControlBroadcaster::numMacroControls, 127.0f, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (mc.target->lastValue.load(), 0.0f);
}

TEST_F (MacroControls, ConnectingToAnotherMacroTakesTheParameterAway)
{
    connect (0, ModulatorSynth::Balance);
    // The same attribute again, now for macro 5. A parameter belongs to one macro at a time, so
    // macro 0 has to lose it.
    connect (5, ModulatorSynth::Balance);

    EXPECT_EQ (chain.getMacroControlData (0)->getNumParameters(), 0);
    EXPECT_EQ (chain.getMacroControlData (5)->getNumParameters(), 1);
    EXPECT_EQ (chain.findMacroForParameter (mc.target, ModulatorSynth::Balance), 5);
    // The answer for an attribute without a macro is -1, which can't be mistaken for slot 0.
    EXPECT_EQ (chain.findMacroForParameter (mc.target, ModulatorSynth::Gain), -1);

    // A processor id that is not in the tree connects nothing.
    chain.connectParameterToMacro (1, "Missing", 0, "Gain", {}, {}, false);
    EXPECT_EQ (chain.getMacroControlData (1)->getNumParameters(), 0);
}

TEST_F (MacroControls, ExclusiveModeKeepsOnlyTheFirstConnectionBeforeAddingTheNewOne)
{
    mc.getMacroManager().setExclusiveMode (true);

    auto* macro = chain.getMacroControlData (2);

    // Traced through the slot: Gain gives [Gain], Balance gives [Gain, Balance], and KillFadeTime
    // first cuts the list back to [Gain] and then appends, giving [Gain, KillFadeTime]. Two
    // connections can thus exist at once even in exclusive mode.
    for (auto attribute : { ModulatorSynth::Gain, ModulatorSynth::Balance, ModulatorSynth::KillFadeTime })
        macro->connectParameter (mc.target, attribute, mc.target->getParameterId (attribute).toString(),
                                 {}, {}, false, false, juce::dontSendNotification);

    ASSERT_EQ (macro->getNumParameters(), 2);
    EXPECT_EQ (macro->getParameterData (0)->getParameterIndex(), (int) ModulatorSynth::Gain);
    EXPECT_EQ (macro->getParameterData (1)->getParameterIndex(), (int) ModulatorSynth::KillFadeTime);
}

TEST_F (MacroControls, ListenersHearConnectionsOnceAndAsyncOnesOnTheMessageThread)
{
    ConnectionRecorder recorder;
    chain.addMacroConnectionListener (&recorder);
    // The second registration is deliberate: the single call expected below shows that a listener
    // is held once however often it is added.
    chain.addMacroConnectionListener (&recorder);

    auto* macro = chain.getMacroControlData (1);
    macro->connectParameter (mc.target, ModulatorSynth::Gain, "Gain", {}, {}, false, false, juce::sendNotificationSync);

    // Stops the test on a wrong count, since the next lines index into the list.
    ASSERT_EQ (recorder.calls.size(), 1u);
    EXPECT_EQ (recorder.calls[0].macroIndex, 1);
    EXPECT_EQ (recorder.calls[0].processor, mc.target);
    EXPECT_TRUE (recorder.calls[0].wasAdded);

    macro->disconnectParameter ("Gain", nullptr, juce::sendNotificationAsync);
    EXPECT_EQ (macro->getNumParameters(), 0);
    // The connection has gone at once, but its announcement has not been delivered: the message
    // loop hasn't run since the asynchronous disconnect.
    EXPECT_EQ (recorder.calls.size(), 1u);

    EXPECT_TRUE (runMessageLoopUntil ([&] { return recorder.calls.size() == 2; }));
    EXPECT_FALSE (recorder.calls[1].wasAdded);

    // The recorder is a local that dies before the fixture's chain, so it has to be taken off the
    // chain's list here.
    chain.removeMacroConnectionListener (&recorder);
}

TEST_F (MacroControls, StoredFormRoundTripsNamesValuesAndConnections)
{
    connect (0, ModulatorSynth::KillFadeTime, Range (0.0, 1000.0));
    connect (4, ModulatorSynth::Balance, Range (-100.0, 100.0));

    auto* first = chain.getMacroControlData (0)->getParameterData (0);
    // Narrows the connection to 250..750 inside the full range of 0..1000. The two pairs are
    // stored apart: low and high hold the narrowed part, min and max the full range.
    first->setTargetStart (250.0);
    first->setTargetEnd (750.0);
    first->setInverted (true);

    chain.getMacroControlData (0)->setMacroName ("Brightness");
    chain.getMacroControlData (0)->setControllerNumber (74);
    chain.setMacroControl (0, 127.0f, juce::dontSendNotification);
    chain.setMacroControl (4, 32.0f, juce::dontSendNotification);

    juce::ValueTree stored ("Preset");
    chain.storeMacros (stored);

    const auto macros = stored.getChildWithName ("macro_controls");
    // All eight slots are written, including the six without a connection, so a child's position
    // in the tree is its macro index.
    ASSERT_EQ (macros.getNumChildren(), 8);
    EXPECT_EQ (macros.getChild (0).getType(), juce::Identifier ("macro"));
    EXPECT_EQ (macros.getChild (0)["name"].toString(), juce::String ("Brightness"));
    EXPECT_EQ ((int) macros.getChild (0)["midi_cc"], 74);
    // Default names count from one: the slot at index 7 is "Macro 8".
    EXPECT_EQ (macros.getChild (7)["name"].toString(), juce::String ("Macro 8"));

    const auto parameter = macros.getChild (0).getChild (0);
    EXPECT_EQ (parameter.getType(), juce::Identifier ("controlled_parameter"));
    EXPECT_EQ (parameter["id"].toString(), juce::String ("Target"));
    EXPECT_EQ (parameter["parameter_name"].toString(), juce::String ("KillFadeTime"));
    EXPECT_DOUBLE_EQ ((double) parameter["low"], 250.0);
    EXPECT_DOUBLE_EQ ((double) parameter["max"], 1000.0);
    EXPECT_TRUE ((bool) parameter["inverted"]);

    // A second controller with its own "Target" module. The stored form holds ids and not
    // pointers, so the connections have to find their module in this other tree.
    AutomationTestController other;
    auto& otherChain = *other.getMainSynthChain();
    otherChain.restoreMacros (stored, true);

    juce::ValueTree again ("Preset");
    otherChain.storeMacros (again);
    // Comparing the whole trees also covers the properties that aren't checked one by one above,
    // such as the second connection's range and value.
    EXPECT_TRUE (again.isEquivalentTo (stored)) << again.toXmlString() << stored.toXmlString();

    // The restored connections drive the other tree's module: inverted 127 gives the start.
    EXPECT_EQ (otherChain.getMacroControlData (0)->getParameterData (0)->getProcessor(), other.target);
    EXPECT_EQ (otherChain.findMacroForParameter (other.target, ModulatorSynth::Balance), 4);
    otherChain.setMacroControl (0, 127.0f, juce::dontSendNotification);
    EXPECT_FLOAT_EQ (other.target->lastValue.load(), 250.0f);
}

TEST_F (MacroControls, RestoreFindsTheIndexByNameAndKeepsUnknownProcessorsDangling)
{
    struct Case { juce::String id; int storedIndex; juce::String name; int expectedIndex; bool found; };

    const Case cases[] = {
        { "Target", 3, "Balance", (int) ModulatorSynth::Balance, true },      // moved attribute
        { "Target", 0, "Gain", (int) ModulatorSynth::Gain, true },
        { "Target", 2, "NoSuchAttribute", 2, true },                           // no match: index stays
        { "Missing", 1, "Balance", 1, false },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree macro ("macro");
        macro.appendChild (makeStoredParameter (c.id, c.storedIndex, c.name), nullptr);

        // The same slot serves all cases. The count of 1 below therefore also shows that restoring
        // replaces the old connections instead of adding to them.
        auto* slot = chain.getMacroControlData (6);
        slot->restoreState (macro);

        ASSERT_EQ (slot->getNumParameters(), 1);
        auto* d = slot->getParameterData (0);
        EXPECT_EQ (d->getParameterIndex(), c.expectedIndex) << c.name;
        EXPECT_EQ (d->getProcessor() != nullptr, c.found) << c.id;
        // A dangling connection is one whose processor wasn't found. Its stored index stays as it
        // was, because there is no module in which to look up the name.
        EXPECT_EQ (slot->isDanglingParameter (0), ! c.found);

        // A connection without its module is kept but not stored.
        EXPECT_EQ (slot->exportState().getNumChildren(), c.found ? 1 : 0);
    }

    // The last case left the connection to "Missing" in the slot, so there is something to remove
    // here.
    chain.getMacroControlData (6)->removeDanglingParameters();
    EXPECT_EQ (chain.getMacroControlData (6)->getNumParameters(), 0);
}

TEST_F (MacroControls, RestoreTouchesOnlyStoredSlotsAndNamesThemUnlessMacrosAreEnabled)
{
    for (int i = 0; i < 8; ++i)
        chain.getMacroControlData (i)->setMacroName ("Kept " + juce::String (i));

    juce::ValueTree preset ("Preset");
    juce::ValueTree macros ("macro_controls");

    for (int i = 0; i < 3; ++i)
    {
        juce::ValueTree m ("macro");
        // Just a value is stored, with neither name nor controller number, so the restored slots
        // show what missing properties turn into. The values are 0, 10 and 20.
        m.setProperty ("value", 10.0 * i, nullptr);
        macros.appendChild (m, nullptr);
    }

    preset.appendChild (macros, nullptr);

    for (auto enabled : { false, true })
    {
        mc.getMacroManager().setMacrosEnabled (enabled);
        chain.restoreMacros (preset, false);

        for (int i = 0; i < 8; ++i)
        {
            // Slot 1 ends as "Macro 2" while macros are disabled and stays "Kept 1" while they are
            // enabled. Slots 3 to 7 have no stored child and keep their names in both passes.
            const auto expected = (i < 3 && ! enabled) ? "Macro " + juce::String (i + 1) : "Kept " + juce::String (i);
            EXPECT_EQ (chain.getMacroControlData (i)->getMacroName(), expected) << i << (enabled ? " enabled" : "");
            // Puts the name back, so the second pass doesn't start with the defaults that the
            // first one left.
            chain.getMacroControlData (i)->setMacroName ("Kept " + juce::String (i));
        }

        // Value and controller number are restored whether macros are enabled or not; the switch
        // affects the name alone. The third child stored 10 * 2, and a missing number reads as -1.
        EXPECT_FLOAT_EQ (chain.getMacroControlData (2)->getValue(), 20.0f);
        EXPECT_EQ (chain.getMacroControlData (2)->getControllerNumber(), -1);
    }
}

TEST_F (MacroControls, DeletedModuleLeavesEveryMacro)
{
    auto* second = new AutomationTargetSynth (&mc, "Second");
    chain.getHandler()->add (second, nullptr);

    chain.connectParameterToMacro (0, "Second", ModulatorSynth::Gain, "Gain", {}, {}, false);
    chain.connectParameterToMacro (1, "Second", ModulatorSynth::Balance, "Balance", {}, {}, false);
    // Shares macro 1 with the module about to go, to show that the removal picks connections by
    // their module and doesn't empty the whole slot.
    connect (1, ModulatorSynth::Gain);

    // The pointer must not be used after this call, so the checks below compare with the remaining
    // target instead.
    chain.getHandler()->remove (second, true);
    runMessageLoopFor (50);     // the announcements of the removal arrive after the module went

    EXPECT_EQ (chain.getMacroControlData (0)->getNumParameters(), 0);
    ASSERT_EQ (chain.getMacroControlData (1)->getNumParameters(), 1);
    EXPECT_EQ (chain.getMacroControlData (1)->getParameterData (0)->getProcessor(), mc.target);
}

TEST_F (MacroControls, MidiLearnGivesTheMacroItsControllerNumber)
{
    auto& section = mc.getMacroManager();

    section.completeMacroMidiLearn (11);     // nothing waits yet
    EXPECT_FALSE (section.hasMacroControllerNumbers());

    section.startMacroMidiLearn (&chain, 2);
    EXPECT_TRUE (section.isMacroMidiLearnActive());

    section.completeMacroMidiLearn (21);

    EXPECT_FALSE (section.isMacroMidiLearnActive());
    // A learnt number is kept in two places, in the section and in the slot itself. The checks
    // further down rely on these being separate.
    EXPECT_EQ (section.getMacroControllerNumber (2), 21);
    EXPECT_EQ (chain.getMacroControlData (2)->getControllerNumber(), 21);
    EXPECT_EQ (section.findMacroForControllerNumber (21), 2);
    EXPECT_TRUE (section.macroHasControllerNumber (2));

    // The section's own numbers leave the slot alone; indexes outside 0..7 do nothing.
    section.clearMacroControllerNumber (2);
    section.setMacroControllerNumber (8, 5);
    EXPECT_EQ (section.getMacroControllerNumber (2), -1);
    EXPECT_EQ (section.getMacroControllerNumber (8), -1);
    EXPECT_EQ (chain.getMacroControlData (2)->getControllerNumber(), 21);
    EXPECT_FALSE (section.hasMacroControllerNumbers());
}

TEST_F (MacroControls, ControllerMovesTheConnectedAttributeThroughTheMacro)
{
    connect (1, ModulatorSynth::KillFadeTime, Range (0.0, 1000.0));

    // A controller learnt for macro 1 drives the macro with its raw value.
    auto& automation = mc.automation();
    // The final argument is the macro index. The controller is then bound to the macro and not to
    // the attribute named here: Gain isn't moved, and KillFadeTime is, through the macro's
    // connection.
    automation.prepareMidiLearn (mc.target, ModulatorSynth::Gain, {}, {}, 1);
    automation.completeMidiLearn ({ MidiControllerAutomationHandler::ControllerKey::anyChannel, 20 },
                                  juce::dontSendNotification);

    struct Case { int controllerValue; float expected; };

    // The raw controller value becomes the macro value, and scaling happens once, in the
    // connection: 64 gives 64 / 127 * 1000, about 503.9.
    for (const auto& c : { Case { 127, 1000.0f }, Case { 0, 0.0f }, Case { 64, (float) (64.0 / 127.0 * 1000.0) } })
    {
        juce::MidiBuffer b;
        b.addEvent (juce::MidiMessage::controllerEvent (1, 20, c.controllerValue), 0);

        {
            // The audio lock is held around the block, as it is when the audio callback renders.
            const juce::ScopedLock sl (mc.getLock());
            automation.processMidiBuffer (b);
        }

        EXPECT_FLOAT_EQ (chain.getMacroControlData (1)->getValue(), (float) c.controllerValue);
        EXPECT_NEAR (mc.target->lastValue.load(), c.expected, 1.0e-3f);
        EXPECT_EQ (mc.target->lastIndex.load(), (int) ModulatorSynth::KillFadeTime);
    }
}

TEST_F (MacroControls, UserPresetsCarryTheMacrosOnlyWhileTheyAreEnabled)
{
    connect (0, ModulatorSynth::KillFadeTime, Range (0.0, 1000.0));
    chain.setMacroControl (0, 127.0f, juce::dontSendNotification);

    EXPECT_FALSE (UserPresetHelpers::buildPresetTree (&chain).getChildWithName ("macro_controls").isValid());

    mc.getMacroManager().setMacrosEnabled (true);
    const auto preset = UserPresetHelpers::buildPresetTree (&chain);
    ASSERT_TRUE (preset.getChildWithName ("macro_controls").isValid());

    // Wipes the value and the connection after the preset was taken, so that the checks at the end
    // can pass only if loading brings both back.
    chain.setMacroControl (0, 0.0f, juce::dontSendNotification);
    chain.getMacroControlData (0)->disconnectParameter (0, juce::dontSendNotification);

    PresetsTestListener listener;
    mc.getUserPresetHandler().addListener (&listener);

    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("MacroControls.preset");
    mc.getUserPresetHandler().loadUserPresetFromTree (preset, {}, file, false);

    // The load is reported through the message loop, so the macros are checked after the listener
    // has heard of it.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return listener.loaded.size() == 1; }));
    mc.getUserPresetHandler().removeListener (&listener);

    EXPECT_FLOAT_EQ (chain.getMacroControlData (0)->getValue(), 127.0f);
    ASSERT_EQ (chain.getMacroControlData (0)->getNumParameters(), 1);
    EXPECT_FLOAT_EQ (mc.target->lastValue.load(), 1000.0f);
}

TEST_F (MacroControls, StoredSkewThatIsNotAPositiveNumberCountsAsLinear)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // None of these can serve as an exponent for the range. Treated as linear, 64 must give 64 /
    // 127, about 0.504, and 0 and 127 must give exact ends.
    for (const auto skew : { 0.0, -1.0, nan, inf, -inf })
    {
        juce::ValueTree macro ("macro");
        auto stored = makeStoredParameter ("Target", (int) ModulatorSynth::Gain, "Gain");
        stored.setProperty ("skew", skew, nullptr);
        macro.appendChild (stored, nullptr);

        auto* slot = chain.getMacroControlData (2);
        slot->restoreState (macro);
        ASSERT_EQ (slot->getNumParameters(), 1);

        for (const auto macroValue : { 0.0f, 1.0f, 64.0f, 127.0f })
        {
            slot->setValue (macroValue);
            EXPECT_NEAR (mc.target->lastValue.load(), macroValue / 127.0f, 1.0e-6f) << "skew " << skew << " at " << macroValue;
        }

        // The next save writes the skew in use.
        EXPECT_EQ ((double) slot->exportState().getChild (0)["skew"], 1.0) << "skew " << skew;
    }
}

TEST_F (MacroControls, StoredRangeBoundsThatAreNotFiniteReadAsTheDefaultRange)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    for (const auto* property : { "min", "max", "low", "high", "step" })
    {
        // The bounds left alone already equal the defaults of 0 and 1. The expected value is
        // therefore the same whether just the bad number or the whole range is replaced.
        for (const auto bad : { nan, inf, -inf })
        {
            juce::ValueTree macro ("macro");
            auto stored = makeStoredParameter ("Target", (int) ModulatorSynth::Gain, "Gain");
            stored.setProperty (property, bad, nullptr);
            macro.appendChild (stored, nullptr);

            auto* slot = chain.getMacroControlData (3);
            slot->restoreState (macro);
            ASSERT_EQ (slot->getNumParameters(), 1);

            for (const auto macroValue : { 0.0f, 64.0f, 127.0f })
            {
                slot->setValue (macroValue);
                EXPECT_NEAR (mc.target->lastValue.load(), macroValue / 127.0f, 1.0e-6f)
                    << property << " " << bad << " at " << macroValue;
            }

            // The next save writes only numbers.
            const auto saved = slot->exportState().getChild (0);

            for (const auto* id : { "min", "max", "low", "high", "step" })
                EXPECT_TRUE (std::isfinite ((double) saved[id])) << property << " " << bad << ": saved " << id;
        }
    }
}

TEST_F (MacroControls, MacroValuesThatAreNotFiniteAreRefused)
{
    // Builds a preset with a single macro child, which by its position belongs to slot 0,
    // connected to the target's Gain over 0 to 1.
    const auto storedMacros = [] (double value)
    {
        juce::ValueTree macro ("macro");
        macro.setProperty ("value", value, nullptr);
        macro.appendChild (makeStoredParameter ("Target", (int) ModulatorSynth::Gain, "Gain"), nullptr);

        juce::ValueTree macros ("macro_controls");
        macros.appendChild (macro, nullptr);

        juce::ValueTree preset ("Preset");
        preset.appendChild (macros, nullptr);
        return preset;
    };

    // The expected value differs by path: setting a value or restoring values alone keeps the 64
    // that was there, while a full restore rebuilds the slot and falls back to 0.
    struct Case { const char* path; std::function<void (ModulatorSynthChain&, float)> apply; float expectedValue; };

    const Case cases[] = {
        { "setMacroControl",    [] (ModulatorSynthChain& c, float v) { c.setMacroControl (0, v, juce::sendNotificationSync); },     64.0f },
        { "restoreMacroValues", [&] (ModulatorSynthChain& c, float v) { c.restoreMacroValues (storedMacros (v)); },             64.0f },
        { "restoreMacros",      [&] (ModulatorSynthChain& c, float v) { c.restoreMacros (storedMacros (v), true); },             0.0f },
    };

    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() })
    {
        for (const auto& c : cases)
        {
            // Starts each case from the same connection and a value of 64, since the case before
            // may have left the slot at 0.
            chain.restoreMacros (storedMacros (0.0), false);
            chain.setMacroControl (0, 64.0f, juce::dontSendNotification);
            ASSERT_NEAR (mc.target->lastValue.load(), 64.0f / 127.0f, 1.0e-6f);

            c.apply (chain, bad);

            auto* slot = chain.getMacroControlData (0);
            // An exact comparison is right here: 64 and 0 have exact float forms, and a NaN that
            // got through would fail, as it equals nothing.
            EXPECT_EQ (slot->getValue(), c.expectedValue) << c.path << " " << bad;
            EXPECT_NEAR (mc.target->lastValue.load(), c.expectedValue / 127.0f, 1.0e-6f) << c.path << " " << bad;
            EXPECT_TRUE (std::isfinite ((double) slot->exportState()["value"])) << c.path << " " << bad;
        }
    }
}

TEST_F (MacroControls, AResetSlotLosesNameValueControllerAndConnectionsButKeepsItsListeners)
{
    ConnectionRecorder recorder;
    chain.addMacroConnectionListener (&recorder);

    auto* slot = chain.getMacroControlData (2);
    slot->setMacroName ("Brightness");
    slot->setControllerNumber (74);
    connect (2, 0);
    chain.setMacroControl (2, 64.0f, juce::dontSendNotification);
    ASSERT_TRUE (chain.hasConnectedParameters (2));
    EXPECT_FALSE (chain.hasConnectedParameters (3));

    MacroChangeCounter changes (&chain);
    chain.resetMacroControl (2);

    // The same object must survive the reset, because pointers to slots are held across it, as
    // this test does with its own.
    EXPECT_EQ (chain.getMacroControlData (2), slot);   // the same slot, not a new one
    EXPECT_EQ (slot->getMacroName(), "Macro 3");
    EXPECT_EQ (slot->getValue(), 0.0f);
    EXPECT_EQ (slot->getControllerNumber(), -1);
    EXPECT_FALSE (chain.hasConnectedParameters (2));

    EXPECT_TRUE (runMessageLoopUntil ([&] { return changes.numChanges == 1; }));

    // The slot still reaches the listeners registered before the reset.
    recorder.calls.clear();
    // The calls recorded by the first connection and the reset were cleared just before, so
    // anything found now comes from this new connection.
    connect (2, 0);
    EXPECT_FALSE (recorder.calls.empty());
    chain.removeMacroConnectionListener (&recorder);
}

TEST_F (MacroControls, ResettingTheChainResetsEveryMacroSlot)
{
    for (int i = 0; i < MacroControlBroadcaster::numMacroControls; ++i)
    {
        chain.getMacroControlData (i)->setMacroName ("Named " + juce::String (i));
        // Attribute 0 wanders from slot to slot, since a parameter belongs to one macro. When the
        // loop ends, the last slot holds the connection, while all the slots carry a changed name.
        connect (i, 0);
    }

    chain.reset();

    for (int i = 0; i < MacroControlBroadcaster::numMacroControls; ++i)
    {
        EXPECT_EQ (chain.getMacroControlData (i)->getMacroName(), "Macro " + juce::String (i + 1));
        EXPECT_FALSE (chain.hasConnectedParameters (i)) << i;
    }
}

} // namespace orvo::testing
