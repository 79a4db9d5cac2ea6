/*
 * Checks how MIDI controller values reach parameters, macros and custom preset slots through the
 * automation handler owned by a test main controller. Most tests arm a learn and complete it with
 * a key, send a MIDI buffer through the handler under the audio lock, then read what arrived at
 * the target processor, which records the last index, the last value and the number of changes.
 * The rest save and restore the assignments as value trees, where channels, attributes and ranges
 * change their form. Change messages usually arrive through the message loop, so tests that count
 * them let the loop run before attaching a listener and again before reading the count.
 */
#include "tests/engine/main_controller/support/AutomationTestModules.h"
#include "tests/support/MessageLoop.h"
#include "engine/main_controller/presets/CustomAutomationData.h"
#include "engine/main_controller/presets/UserPresetHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvo::testing
{
namespace
{
    using Key = MidiControllerAutomationHandler::ControllerKey;
    using Range = juce::NormalisableRange<double>;

    // Keys count channels from 0 and use this marker for a match on whatever channel, while
    // juce::MidiMessage counts from 1. The stored-children test shows the step between them:
    // channel 3 becomes 2.
    constexpr auto any = Key::anyChannel;

    // Must be removed from the handler before it goes out of scope, because the handler belongs to
    // the fixture and outlives a counter declared inside a test.
    struct ChangeCounter  : public SafeChangeListener
    {
        void changeListenerCallback (SafeChangeBroadcaster*) override   { ++numChanges; }
        int numChanges = 0;
    };

    // The second value of each pair is the sample position. Callers keep the result in a named
    // variable, since processing takes the buffer by reference and may remove events from it.
    juce::MidiBuffer makeBuffer (std::initializer_list<std::pair<juce::MidiMessage, int>> messages)
    {
        juce::MidiBuffer b;

        for (auto& m : messages)
            b.addEvent (m.first, m.second);

        return b;
    }

    juce::MidiMessage cc (int number, int value, int channel = 1)
    {
        return juce::MidiMessage::controllerEvent (channel, number, value);
    }
}

class MidiAutomationHandler  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The construction's change message is delivered before the tests count messages.
        runMessageLoopFor (20);
    }

    /** Assigns controller cc (any channel) to an attribute of the target, as a control's menu does. */
    void assign (int cc, int attribute, Range range = {}, int macroIndex = -1)
    {
        // Uses the same two steps as a real learn, but completes it with a given key, so no MIDI
        // message is needed. A macroIndex of -1 means a plain parameter assignment. The default
        // range is juce's 0 to 1.
        handler.prepareMidiLearn (mc.target, attribute, range, {}, macroIndex);
        handler.completeMidiLearn ({ any, cc }, juce::dontSendNotification);
    }

    /** Runs a block through the handler the way the audio callback does: under the audio lock. */
    void process (juce::MidiBuffer& b)
    {
        const juce::ScopedLock sl (mc.getLock());
        handler.processMidiBuffer (b);
    }

    AutomationTestController mc;
    // A reference into mc, so mc has to stay declared above it: members are initialised in the
    // order of their declaration.
    MidiControllerAutomationHandler& handler = mc.automation();
};

// The value is divided by 127, flipped if the assignment is inverted, mapped into the range and
// snapped to its interval. For 0 to 10 in steps of 0.5, the value 64 gives 64 / 127 = 0.504, so
// 5.04, which snaps to 5.0.
TEST_F (MidiAutomationHandler, ControllerValuesMapIntoTheParameterRange)
{
    struct Case { Range range; bool inverted; int value; float expected; };

    const Case cases[] = {
        { Range (0.0, 1.0), false, 0, 0.0f },
        { Range (0.0, 1.0), false, 127, 1.0f },
        { Range (0.0, 1.0), true, 0, 1.0f },
        { Range (0.0, 1.0), true, 127, 0.0f },
        { Range (0.0, 10.0, 0.5), false, 64, 5.0f },
        { Range (-100.0, 100.0), false, 127, 100.0f },
    };

    for (const auto& c : cases)
    {
        // Leaves the table empty, so that the assignment made next has index 0, the one inverted
        // below.
        handler.clearAssignments (juce::dontSendNotification);
        assign (7, ModulatorSynth::Balance, c.range);
        ASSERT_TRUE (handler.setAssignmentInverted (0, c.inverted));

        auto b = makeBuffer ({ { cc (7, c.value), 0 } });
        process (b);

        EXPECT_EQ (mc.target->lastIndex.load(), (int) ModulatorSynth::Balance);
        EXPECT_FLOAT_EQ (mc.target->lastValue.load(), c.expected) << "value " << c.value << (c.inverted ? " inverted" : "");
    }
}

// The handler remembers the last value it sent per assignment and skips an equal one. Restoring
// resets that memory, so the same controller value 100 reaches the target a second time, even
// though the assignments themselves are unchanged.
TEST_F (MidiAutomationHandler, EqualValuesAreSentOnceUntilTheAssignmentsAreRestored)
{
    assign (7, ModulatorSynth::Balance, Range (0.0, 1.0));

    for (int i = 0; i < 2; ++i)
    {
        auto b = makeBuffer ({ { cc (7, 100), 0 } });
        process (b);
    }

    EXPECT_EQ (mc.target->numChanges.load(), 1);

    // A round trip through the exported tree: the assignment is the same afterwards, but its last
    // value is back at -1.
    handler.restoreState (handler.exportState());

    auto b = makeBuffer ({ { cc (7, 100), 0 } });
    process (b);
    EXPECT_EQ (mc.target->numChanges.load(), 2);
}

// Sends one block in both modes. Controller 7 is assigned and controller 8 is not, so only 7 may
// disappear; the notes and controller 8 keep their order and sample positions.
TEST_F (MidiAutomationHandler, DrivingMessagesLeaveTheBufferOnlyWhileConsuming)
{
    assign (7, ModulatorSynth::Balance);

    for (const bool consume : { true, false })
    {
        handler.setConsumeAutomatedControllers (consume);

        // The value is 11 in the consuming pass and 10 in the other, so the second pass does not
        // repeat the value sent before it and cannot be skipped as equal.
        auto b = makeBuffer ({ { juce::MidiMessage::noteOn (1, 60, 0.5f), 0 },
                               { cc (7, 10 + (int) consume), 5 },
                               { cc (8, 10), 6 },
                               { juce::MidiMessage::noteOff (1, 60), 10 } });
        process (b);

        // Messages are compared by their description text together with the sample position, so a
        // moved event fails the test as well as a missing one.
        std::vector<std::pair<juce::String, int>> remaining;

        for (const auto m : b)
            remaining.push_back ({ m.getMessage().getDescription(), m.samplePosition });

        std::vector<std::pair<juce::String, int>> expected { { juce::MidiMessage::noteOn (1, 60, 0.5f).getDescription(), 0 } };

        if (! consume)
            expected.push_back ({ cc (7, 10).getDescription(), 5 });

        expected.push_back ({ cc (8, 10).getDescription(), 6 });
        expected.push_back ({ juce::MidiMessage::noteOff (1, 60).getDescription(), 10 });

        EXPECT_EQ (remaining, expected) << (consume ? "consuming" : "not consuming");
    }
}

// The learn is finished inside the audio block itself: controller 20 at sample 3 becomes the
// assigned key and its value 127 is applied at once, giving 1.0. Controller 21 at sample 4 finds
// no learn armed and no assignment, so it stays in the buffer.
TEST_F (MidiAutomationHandler, ArmedLearnIsCompletedAndDrivenByTheFirstControllerMessage)
{
    ChangeCounter counter;
    handler.addChangeListener (&counter);

    handler.prepareMidiLearn (mc.target, ModulatorSynth::Balance, Range (0.0, 1.0), {}, -1);
    EXPECT_TRUE (handler.isLearning (mc.target, ModulatorSynth::Balance));

    auto b = makeBuffer ({ { cc (20, 127), 3 }, { cc (21, 0), 4 } });
    process (b);

    EXPECT_FALSE (handler.isLearning());
    EXPECT_EQ (handler.getNumAssignments(), 1);
    // The message came in on channel 1, yet the learned key holds the any-channel marker.
    EXPECT_EQ (handler.findControllerForParameter (mc.target, ModulatorSynth::Balance), Key (any, 20));
    EXPECT_FLOAT_EQ (mc.target->lastValue.load(), 1.0f);
    EXPECT_EQ (b.getNumEvents(), 1) << "the learned message is consumed, the next one stays";

    // The listener is told from the message loop and not during process(), so the loop has to run
    // before the counter can move.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return counter.numChanges > 0; }));
    handler.removeChangeListener (&counter);
}

// In exclusive mode a controller drives one parameter at a time. canAssignController() reports 7
// as taken, but completing a learn with it still succeeds and pushes out the old Gain assignment.
TEST_F (MidiAutomationHandler, ExclusiveLearnReplacesTheControllersOtherAssignment)
{
    handler.setExclusiveMode (true);
    assign (7, ModulatorSynth::Gain);
    EXPECT_FALSE (handler.canAssignController (7));

    assign (7, ModulatorSynth::Balance);

    ASSERT_EQ (handler.getNumAssignments(), 1);
    EXPECT_EQ (handler.getAssignmentCopy (0).attribute, (int) ModulatorSynth::Balance);
    // A parameter without a controller is reported through a key whose channel is noController, so
    // callers test the channel and not an index.
    EXPECT_EQ (handler.findControllerForParameter (mc.target, ModulatorSynth::Gain).channel, Key::noController);
}

// A non-empty popup set restricts both ways of assigning: learning passes over controllers outside
// it and stays armed, and canAssignController() refuses them.
TEST_F (MidiAutomationHandler, PopupSetLimitsLearningAndDirectAssignment)
{
    juce::BigInteger popup;
    popup.setBit (1);
    popup.setBit (11);
    handler.setControllerNumbersInPopup (popup);

    handler.prepareMidiLearn (mc.target, ModulatorSynth::Balance, {}, {}, -1);
    auto b = makeBuffer ({ { cc (7, 64), 0 } });
    process (b);

    EXPECT_TRUE (handler.isLearning()) << "a controller outside the set is ignored";
    EXPECT_EQ (handler.getNumAssignments(), 0);

    struct Case { int number; bool exclusive; bool expected; };
    // Neither 7 nor 11 is assigned here, so exclusive mode changes no result and the set alone
    // decides. 128 and -1 lie outside the controller numbers 0 to 127.
    const Case cases[] = { { 7, false, false }, { 11, false, true }, { 7, true, false },
                           { 11, true, true }, { 128, false, false }, { -1, false, false } };

    for (const auto& c : cases)
    {
        handler.setExclusiveMode (c.exclusive);
        EXPECT_EQ (handler.canAssignController (c.number), c.expected) << c.number << (c.exclusive ? " exclusive" : "");
    }

    // An empty set means no restriction, not that every controller is refused. The last case left
    // exclusive mode off.
    handler.setControllerNumbersInPopup ({});
    EXPECT_TRUE (handler.canAssignController (7));
}

// The position in the name list is the controller number: 1 gives the second entry, "Breath",
// while 3 lies past the end of the two names and becomes "CC#3".
TEST_F (MidiAutomationHandler, ControllerNamesFallBackToTheNumber)
{
    handler.setControllerNames ({ "Mod Wheel", "Breath" });

    EXPECT_EQ (handler.getControllerName (1), "Breath");
    EXPECT_EQ (handler.getControllerName (3), "CC#3");
    EXPECT_EQ (handler.getControllerNamePrefix(), "MIDI CC");
}

// Only the plain sendNotification value produces a change message. The Async and Sync variants
// stay as silent as dontSendNotification, so a caller who passes one of them gets no update.
TEST_F (MidiAutomationHandler, RemovalNotifiesOnlyForSendNotification)
{
    struct Case { juce::NotificationType n; bool notified; };
    const Case cases[] = { { juce::sendNotification, true }, { juce::sendNotificationAsync, false },
                           { juce::sendNotificationSync, false }, { juce::dontSendNotification, false } };

    for (const auto& c : cases)
    {
        // Two controllers drive Balance, and one removal call has to drop both of them, leaving
        // the Gain assignment as the single entry.
        assign (7, ModulatorSynth::Balance);
        assign (9, ModulatorSynth::Balance);
        assign (8, ModulatorSynth::Gain);
        // Change messages still queued are delivered before the counter is attached, so that they
        // cannot be counted as the result of the removal.
        runMessageLoopFor (20);

        ChangeCounter counter;
        handler.addChangeListener (&counter);

        handler.removeControllerAssignment (mc.target, ModulatorSynth::Balance, c.n);
        // The silent cases need this wait too: without it a message still on its way would look
        // like no message.
        runMessageLoopFor (40);

        EXPECT_EQ (counter.numChanges > 0, c.notified) << (int) c.n;
        EXPECT_EQ (handler.getNumAssignments(), 1);
        EXPECT_EQ (handler.getAssignmentCopy (0).attribute, (int) ModulatorSynth::Gain);

        handler.removeChangeListener (&counter);
        handler.clearAssignments (juce::dontSendNotification);
    }
}

// Sets each stored field to something other than its default on at least one of three assignments,
// so that a field lost on the way shows up in the comparison.
TEST_F (MidiAutomationHandler, ExportedAssignmentsRestoreEveryField)
{
    assign (7, ModulatorSynth::Balance, Range (-50.0, 50.0, 0.5, 0.7));
    assign (30, -1, Range (0.0, 127.0), 3);
    handler.setAssignmentInverted (0, true);
    // Narrows the parameter range after the assignment was made with -50 to 50, so that the
    // parameter range and the full range are told apart when both are compared.
    handler.setAssignmentRange (0, Range (-20.0, 20.0, 0.5, 0.7));

    handler.prepareMidiLearn (mc.target, ModulatorSynth::Gain, {}, ValueToTextConverter::createForMode ("Decibel"), -1);
    handler.completeMidiLearn ({ any, 12 }, juce::dontSendNotification);

    const auto exported = handler.exportState();
    ASSERT_EQ (exported.getNumChildren(), 3);
    // The any-channel key is written as -1, and the attribute as its name and not its index.
    EXPECT_EQ ((int) exported.getChild (0)[MidiAutomationIds::Channel], -1);
    EXPECT_EQ (exported.getChild (0)[MidiAutomationIds::Attribute].toString(), "Balance");

    std::vector<MidiControllerAutomationHandler::AutomationData> before;

    for (int i = 0; i < handler.getNumAssignments(); ++i)
        before.push_back (handler.getAssignmentCopy (i));

    handler.clearAssignments (juce::dontSendNotification);
    handler.restoreState (exported);

    ASSERT_EQ (handler.getNumAssignments(), (int) before.size());

    // Entries are compared index by index, so the restore has to keep their order as well as their
    // content.
    for (int i = 0; i < (int) before.size(); ++i)
    {
        const auto a = handler.getAssignmentCopy (i);
        const auto& b = before[(size_t) i];

        EXPECT_EQ (a.controller, b.controller);
        EXPECT_EQ (a.processor.get(), b.processor.get());
        EXPECT_EQ (a.attribute, b.attribute) << i;
        EXPECT_EQ (a.macroIndex, b.macroIndex);
        EXPECT_EQ (a.parameterRange.start, b.parameterRange.start);
        EXPECT_EQ (a.parameterRange.end, b.parameterRange.end);
        EXPECT_EQ (a.parameterRange.interval, b.parameterRange.interval);
        EXPECT_DOUBLE_EQ (a.parameterRange.skew, b.parameterRange.skew);
        EXPECT_EQ (a.fullRange.start, b.fullRange.start);
        EXPECT_EQ (a.fullRange.end, b.fullRange.end);
        EXPECT_EQ (a.inverted, b.inverted);
        EXPECT_EQ (a.converter.toString(), b.converter.toString());
        EXPECT_TRUE (a.used);
        // -1 lies outside a controller's normalised 0 to 1 and marks that nothing has been sent
        // since the restore.
        EXPECT_EQ (a.lastValue, -1.0f);
    }
}

// Stored channels count from 1: 16 becomes 15 and 3 becomes 2, while 0 and -1 both mean any
// channel. An attribute may be a name or a number in text form; an unknown name or an absent
// attribute gives -1.
TEST_F (MidiAutomationHandler, StoredChildrenRestoreWithTheirDefaultsAndAttributeNames)
{
    struct Case { juce::var attribute; juce::var channel; int expectedAttribute; juce::uint8 expectedChannel; };

    const Case cases[] = {
        { "Balance", -1, ModulatorSynth::Balance, any },
        { "1", 0, 1, any },
        { "NoSuchParameter", 3, -1, 2 },
        { juce::var(), 16, -1, 15 },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree child (MidiAutomationIds::Controller);
        child.setProperty (MidiAutomationIds::Processor, "Target", nullptr);
        child.setProperty (MidiAutomationIds::Channel, c.channel, nullptr);
        child.setProperty (MidiAutomationIds::Start, 0.0, nullptr);
        child.setProperty (MidiAutomationIds::End, 1.0, nullptr);

        if (! c.attribute.isVoid())
            child.setProperty (MidiAutomationIds::Attribute, c.attribute, nullptr);

        MidiControllerAutomationHandler::AutomationData a;
        // Set before restoring, because the entry stands outside a handler and the stored id
        // "Target" has to be resolved to a processor of this controller.
        a.mainController = &mc;
        a.restoreState (child);

        EXPECT_EQ (a.attribute, c.expectedAttribute) << c.attribute.toString();
        EXPECT_EQ (a.controller.channel, c.expectedChannel) << c.channel.toString();
        EXPECT_EQ (a.controller.ccNumber, 1) << "an absent controller number reads as 1";
        EXPECT_EQ (a.macroIndex, 0) << "an absent macro index reads as 0";
        EXPECT_EQ (a.processor.get(), mc.target);
        EXPECT_TRUE (a.used);
    }
}

// Two stages are covered. A range read from a tree is repaired while restoring, so its fields come
// out finite with a positive skew and an interval of at least 0. A range set by a caller is kept
// as given, and non-finite results are held back when a value is processed.
TEST_F (MidiAutomationHandler, StoredRangesThatAreNoNumbersNeverSendANonFiniteValue)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case { double start, end, skew, interval; };

    const Case cases[] = {
        { 0.0, 1.0, 0.0, 0.0 },     // skew 0: the top value reads 0 / 0
        { 0.0, 1.0, nan, 0.0 },
        { 0.0, 1.0, -inf, 0.0 },
        { nan, 1.0, 1.0, 0.0 },
        { 0.0, inf, 1.0, 0.0 },
        { -inf, inf, 1.0, 0.0 },
        { 0.0, 1.0, 1.0, nan },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree child (MidiAutomationIds::Controller);
        child.setProperty (MidiAutomationIds::Processor, "Target", nullptr);
        child.setProperty (MidiAutomationIds::Controller, 7, nullptr);
        // Written explicitly because an absent macro index reads as 0, which would make this a
        // macro assignment instead of one for Balance.
        child.setProperty (MidiAutomationIds::MacroIndex, -1, nullptr);
        child.setProperty (MidiAutomationIds::Attribute, "Balance", nullptr);
        child.setProperty (MidiAutomationIds::Start, c.start, nullptr);
        child.setProperty (MidiAutomationIds::End, c.end, nullptr);
        child.setProperty (MidiAutomationIds::Skew, c.skew, nullptr);
        child.setProperty (MidiAutomationIds::Interval, c.interval, nullptr);

        juce::ValueTree state (UserPresetIds::MidiAutomation);
        state.appendChild (child, nullptr);
        handler.restoreState (state);
        ASSERT_EQ (handler.getNumAssignments(), 1);

        const auto range = handler.getAssignmentCopy (0).parameterRange;
        EXPECT_TRUE (std::isfinite (range.start) && std::isfinite (range.end) && range.skew > 0.0
                     && std::isfinite (range.skew) && std::isfinite (range.interval) && range.interval >= 0.0)
            << c.start << " " << c.end << " " << c.skew << " " << c.interval;

        // Both ends, their neighbours and the middle: a bad skew or limit can show at a single
        // position, as skew 0 does at the top value.
        for (const int value : { 0, 1, 64, 126, 127 })
        {
            auto b = makeBuffer ({ { cc (7, value), 0 } });
            process (b);
            // The target keeps the last value it received, so this holds both when a finite value
            // was sent and when nothing was sent at all.
            EXPECT_TRUE (std::isfinite (mc.target->lastValue.load()))
                << c.start << " " << c.end << " " << c.skew << " " << c.interval << " at " << value;
        }

        // A range given by a caller is not checked: what it makes is still never sent.
        Range given (0.0, 1.0);
        // The fields are written after construction because juce's range constructor asserts an
        // ordered range and a positive skew. The interval stays 0, so the last case is an ordinary
        // 0 to 1 range in this part.
        given.start = c.start;
        given.end = c.end;
        given.skew = c.skew;
        ASSERT_TRUE (handler.setAssignmentRange (0, given));

        // Moves between the two ends, so that the return to 127 is a change and not a repeat of
        // the value before it.
        for (const int value : { 127, 0, 127 })
        {
            auto b = makeBuffer ({ { cc (7, value), 0 } });
            process (b);
            EXPECT_TRUE (std::isfinite (mc.target->lastValue.load()))
                << c.start << " " << c.end << " " << c.skew << " set by a caller, at " << value;
        }
    }
}

// The attribute -1 has to survive the round trip. If it came back as 0, the macro's controller
// would also be found for the target's first parameter, which the last check rules out.
TEST_F (MidiAutomationHandler, MacroAssignmentKeepsNoAttributeThroughSaveAndRestore)
{
    assign (30, -1, Range (0.0, 127.0), 2);

    handler.restoreState (handler.exportState());

    ASSERT_EQ (handler.getNumAssignments(), 1);
    EXPECT_EQ (handler.getAssignmentCopy (0).attribute, -1);
    EXPECT_EQ (handler.getAssignmentCopy (0).macroIndex, 2);
    EXPECT_EQ (handler.findControllerForParameter (mc.target, 0).channel, Key::noController);
}

// Two kinds of incomplete data are told apart. An entry whose processor is missing keeps its place
// in the table but does nothing, while a controller number of 200 has no place in the table and is
// dropped.
TEST_F (MidiAutomationHandler, MissingProcessorsAndForeignTreesAreHandledAsStored)
{
    assign (7, ModulatorSynth::Balance);

    juce::ValueTree foreign ("SomethingElse");
    handler.restoreState (foreign);
    EXPECT_EQ (handler.getNumAssignments(), 1) << "a tree of another type changes nothing";

    juce::ValueTree stored (UserPresetIds::MidiAutomation);
    juce::ValueTree child (MidiAutomationIds::Controller);
    child.setProperty (MidiAutomationIds::Controller, 5, nullptr);
    child.setProperty (MidiAutomationIds::Processor, "Gone", nullptr);
    child.setProperty (MidiAutomationIds::Attribute, "0", nullptr);
    child.setProperty (MidiAutomationIds::End, 1.0, nullptr);
    stored.appendChild (child, nullptr);

    juce::ValueTree outside (MidiAutomationIds::Controller);
    outside.setProperty (MidiAutomationIds::Controller, 200, nullptr);
    outside.setProperty (MidiAutomationIds::Processor, "Target", nullptr);
    outside.setProperty (MidiAutomationIds::End, 1.0, nullptr);
    stored.appendChild (outside, nullptr);

    // Replaces the assignment of controller 7. The count is 1 before and after, but the remaining
    // entry is now the one for controller 5.
    handler.restoreState (stored);

    EXPECT_EQ (handler.getNumAssignments(), 1) << "the entry without processor counts, the key outside the table is lost";

    auto b = makeBuffer ({ { cc (5, 64), 0 } });
    process (b);
    EXPECT_EQ (b.getNumEvents(), 1) << "an entry without processor never acts";
    EXPECT_EQ (handler.exportState().getNumChildren(), 0) << "and is not stored again";
}

// Between setPendingState() and applyPendingState() the table is empty, yet an export returns the
// pending tree, so a save made in that time does not lose the assignments.
TEST_F (MidiAutomationHandler, PendingStateIsExportedUntilApplied)
{
    assign (7, ModulatorSynth::Balance);
    const auto stored = handler.exportState();

    handler.clearAssignments (juce::dontSendNotification);
    handler.setPendingState (stored);

    EXPECT_EQ (handler.getNumAssignments(), 0);
    EXPECT_TRUE (handler.exportState().isEquivalentTo (stored));

    handler.applyPendingState();

    EXPECT_EQ (handler.getNumAssignments(), 1);
    // Clearing after the apply shows where the export comes from: a pending tree that was still
    // held would be exported here.
    handler.clearAssignments (juce::dontSendNotification);
    EXPECT_EQ (handler.exportState().getNumChildren(), 0) << "the pending state is gone once applied";
}

// Events from a player go through processControllerEvent(), which returns true when an assignment
// took the event. An armed learn is left armed, so playback cannot choose the controller in place
// of the user.
TEST_F (MidiAutomationHandler, PlayerEventsUseTheSameAssignmentsButNeverLearn)
{
    handler.prepareMidiLearn (mc.target, ModulatorSynth::Balance, Range (0.0, 1.0), {}, -1);

    const OrvoEvent controller (OrvoEvent::Type::Controller, 7, 127, 1);
    EXPECT_FALSE (handler.processControllerEvent (controller));
    EXPECT_TRUE (handler.isLearning());

    handler.cancelMidiLearn();
    assign (7, ModulatorSynth::Balance, Range (0.0, 1.0));

    EXPECT_TRUE (handler.processControllerEvent (controller));
    EXPECT_FLOAT_EQ (mc.target->lastValue.load(), 1.0f);

    OrvoEvent pitchBend (OrvoEvent::Type::PitchBend, 0, 64, 1);
    EXPECT_FALSE (handler.processControllerEvent (pitchBend));
}

// Channels in a key run from 0 to 15, so 16 has no place: the learn ends without an assignment. A
// key for one channel, such as { 2, 7 }, is not found by index either.
TEST_F (MidiAutomationHandler, KeysOutsideTheTableAreDropped)
{
    handler.prepareMidiLearn (mc.target, ModulatorSynth::Balance, {}, {}, -1);
    handler.completeMidiLearn ({ 16, 7 }, juce::dontSendNotification);

    EXPECT_FALSE (handler.isLearning());
    EXPECT_EQ (handler.getNumAssignments(), 0);

    handler.prepareMidiLearn (mc.target, ModulatorSynth::Balance, {}, {}, -1);
    handler.completeMidiLearn ({ 2, 7 }, juce::dontSendNotification);

    EXPECT_EQ (handler.indexOfController ({ 2, 7 }), -1) << "only the any-channel row is listed";

    const Key packed (3, 42);
    EXPECT_EQ (Key::fromInt (packed.toInt()), packed);
    // The channel takes the low 16 bits and the controller number the bits above: 3 + 42 * 65536 =
    // 2752515.
    EXPECT_EQ (packed.toInt(), 3 | (42 << 16));
}

// Both ways to the handler have to give the same object, since assignments made through one must
// be seen through the other.
TEST_F (MidiAutomationHandler, ControllerIsOwnedByTheMacroSection)
{
    EXPECT_EQ (&mc.automation(), mc.getMacroManager().getMidiControlAutomationHandler());
    EXPECT_EQ (mc.automation().getStateId(), UserPresetIds::MidiAutomation);
    EXPECT_EQ (mc.mpe().getStateId(), UserPresetIds::MPEData);
    EXPECT_TRUE (mc.shouldNotifyHost()) << "controller values hold the host notification off only while they apply";
}

//==============================================================================
/** The custom preset model with unconnected slots, so that only the slots themselves move. */
class MidiAutomationOfCustomSlots  : public MidiAutomationHandler
{
protected:
    using Slot = MainController::UserPresetHandler::CustomAutomationData;

    void SetUp() override
    {
        // The base set-up runs first, then the custom model is switched on before the slots are
        // installed.
        MidiAutomationHandler::SetUp();
        mc.getUserPresetHandler().setUseCustomUserPresetModel (true, false);
        install ({ "Volume", "Pan" });
    }

    // A slot's index is the list size at the time it is added, so the order of the ids decides
    // which attribute number means which slot: "Volume" is 0 and "Pan" is 1. Ids go into the JSON
    // text unescaped and must not contain quotes or backslashes.
    void install (const juce::StringArray& ids)
    {
        Slot::List list;

        for (const auto& id : ids)
            list.add (new Slot (&mc, list.size(), juce::JSON::parse (R"({"ID": ")" + id + R"(", "connections": []})"), list));

        // A failure here ends only this helper; the calling test goes on.
        ASSERT_TRUE (mc.getUserPresetHandler().setCustomAutomation (list));
    }

    // Looks the slot up anew on each call, so after another install() it gives the slot of the new
    // list.
    Slot::Ptr slot (const juce::String& id)   { return mc.getUserPresetHandler().getCustomAutomationData (id); }
};

// With custom slots, the attribute number of an assignment is a slot index: 1 moves "Pan" to 1.0.
// The target's own attribute 1 has to stay untouched, which the change count of 0 confirms.
TEST_F (MidiAutomationOfCustomSlots, ALearnedControllerMovesTheSlotAndNoAttribute)
{
    assign (7, 1);

    auto b = makeBuffer ({ { cc (7, 127), 0 } });
    process (b);

    EXPECT_FLOAT_EQ (slot ("Pan")->getLastValue(), 1.0f);
    EXPECT_FLOAT_EQ (slot ("Volume")->getLastValue(), 0.0f);
    EXPECT_EQ (mc.target->numChanges.load(), 0) << "attribute " << mc.target->lastIndex.load() << " was moved";
}

// The id in the stored tree, not the index, decides what is restored. "Pan" is slot 1 when saved
// and slot 0 after the new install, so the restored attribute is 0 and controller 7 still moves
// "Pan".
TEST_F (MidiAutomationOfCustomSlots, AssignmentsAreStoredBySlotIdAndFindTheirSlotAfterAReorder)
{
    assign (7, 1);

    const auto stored = handler.exportState();
    ASSERT_EQ (stored.getNumChildren(), 1);
    EXPECT_EQ (stored.getChild (0)[MidiAutomationIds::Attribute].toString(), juce::String ("Pan"));

    install ({ "Pan", "Volume", "Gain" });
    handler.restoreState (stored);

    ASSERT_EQ (handler.getNumAssignments(), 1);
    EXPECT_EQ (handler.getAssignmentCopy (0).attribute, 0);

    auto b = makeBuffer ({ { cc (7, 127), 0 } });
    process (b);
    EXPECT_FLOAT_EQ (slot ("Pan")->getLastValue(), 1.0f);
    EXPECT_FLOAT_EQ (slot ("Volume")->getLastValue(), 0.0f);
}

// Within a ScopedInternalPresetLoadSetter, restoreState() calls the listeners before it returns,
// so the count is 1 without running the message loop. Otherwise the count is still 0 at that point
// and rises once the loop runs.
TEST_F (MidiAutomationHandler, AHostStateRestoreNotifiesAtOnceAndAPresetLoadLater)
{
    assign (7, ModulatorSynth::Balance);
    const auto stored = handler.exportState();
    runMessageLoopFor (20);

    for (const bool hostState : { true, false })
    {
        ChangeCounter counter;
        handler.addChangeListener (&counter);

        {
            // Held by pointer so that it exists in the host-state round alone; the enclosing block
            // ends its effect before the counter is read.
            std::unique_ptr<ScopedInternalPresetLoadSetter> setter;

            if (hostState)
                setter = std::make_unique<ScopedInternalPresetLoadSetter> (&mc);

            handler.restoreState (stored);
        }

        EXPECT_EQ (counter.numChanges, hostState ? 1 : 0) << (hostState ? "host state" : "preset");

        runMessageLoopFor (40);
        // At least one and not exactly one, so a further message after the immediate one is
        // accepted.
        EXPECT_GE (counter.numChanges, 1);

        handler.removeChangeListener (&counter);
    }
}

} // namespace orvo::testing
