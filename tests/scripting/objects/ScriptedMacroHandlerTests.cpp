/*
 * Runs scripts against the macro handler and checks the outcome on the C++ side, in the macro
 * slots themselves. A test builds a MacroInstrument, makes connections either directly on the
 * slots or by passing a list to mh.setMacroDataFromObject, and then reads back the slots, the
 * handler's error reports or the counter kept by the script function onUpdate. The first update
 * call happens inside setUpdateCallback and later ones arrive through the message loop. Tests that
 * expect such a call therefore pump the loop until the counter rises, and then a little longer so
 * that a surplus call would show.
 */
#include "scripting/objects/ScriptedMacroHandler.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/presets/CustomAutomationData.h"
#include "engine/main_controller/presets/UserPresetHandler.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
using testing::ScriptProcessorInstrument;
using ScriptingObjects::ScriptedMacroHandler;
using Slot = MainController::UserPresetHandler::CustomAutomationData;

// Assigning the members one by one bypasses the assertions in the JUCE constructors, so the caller
// has to pass a start below the end and a skew above zero. The defaults give a continuous, linear
// range.
juce::NormalisableRange<double> range (double start, double end, double interval = 0.0, double skew = 1.0)
{
    juce::NormalisableRange<double> r;
    r.start = start;
    r.end = end;
    r.interval = interval;
    r.skew = skew;
    return r;
}

/** An instrument whose script holds a macro handler "mh" and an update function that counts
    its calls and keeps the last list it heard; with custom automation slots "Resonance" and
    "Cutoff".
*/
struct MacroInstrument  : public ScriptProcessorInstrument
{
    // The automation slots are installed before the script is compiled, so they exist when its
    // init code runs. extraInit is appended after the fixed declarations and can therefore use mh,
    // calls and onUpdate.
    explicit MacroInstrument (const juce::String& extraInit = {})
    {
        auto& presets = instrument.getUserPresetHandler();
        presets.setUseCustomUserPresetModel (true, false);

        Slot::List list;
        const auto json = juce::JSON::parse (R"([{"ID": "Resonance", "connections": []}, {"ID": "Cutoff", "connections": []}])");

        // The position in the JSON array becomes the slot's index: Resonance is 0 and Cutoff is 1.
        // connect() and the round-trip test depend on this order.
        for (int i = 0; i < json.size(); ++i)
            list.add (new Slot (&instrument, i, json[i], list));

        EXPECT_TRUE (presets.setCustomAutomation (list));

        const auto r = compile (makeScript (R"(
            const var mh = Engine.createMacroHandler();
            var calls = 0;
            var heard = [];
            var heardThis = undefined;
            function onUpdate (list) { calls = calls + 1; heard = list; heardThis = this; }
        )" + extraInit));

        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    MacroControlBroadcaster& macros()      { return *instrument.getMainSynthChain(); }

    // The pointer is borrowed: the script's mh keeps the object alive, so it must not be used
    // after the instrument is compiled again. It is null if mh holds some other kind of object.
    ScriptedMacroHandler* handler()
    {
        return dynamic_cast<ScriptedMacroHandler*> (evaluate ("mh").getObject());
    }

    juce::String parameterId (int index) const     { return sine->getParameterId (index).toString(); }

    // With custom set, parameterIndex counts automation slots instead of parameters of the sine: 0
    // selects Resonance and any other value Cutoff, so tests should pass 0 or 1. No notification
    // is sent, so a connection made here does not raise the script's call counter.
    void connect (int macro, int parameterIndex, juce::NormalisableRange<double> r, bool custom = false)
    {
        const auto name = custom ? juce::String (parameterIndex == 0 ? "Resonance" : "Cutoff") : parameterId (parameterIndex);
        macros().getMacroControlData (macro)->connectParameter (sine, parameterIndex, name, {}, r, true, custom,
                                                                juce::dontSendNotification);
    }

    // Sums over all the slots, so an expected total also rules out a connection that landed in the
    // wrong slot.
    int numConnections()
    {
        int n = 0;

        for (int i = 0; i < MacroControlBroadcaster::numMacroControls; ++i)
            n += macros().getMacroControlData (i)->getNumParameters();

        return n;
    }

    // Puts the whole list on one line of JSON, which lets a test compare two states, including
    // property order, as plain text.
    juce::String listText()         { return juce::JSON::toString (evaluate ("mh.getMacroDataObject()"), true); }
    int calls()                     { return (int) evaluateLocked ("calls"); }

    /** Runs statements in the script's scope. */
    void run (const juce::String& code)
    {
        const auto r = script->getScriptEngine()->execute (code);
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    }
};

} // namespace

//==============================================================================
TEST (MacroHandler, TheListIsEmptyWithoutConnections)
{
    MacroInstrument s;
    const auto list = s.evaluate ("mh.getMacroDataObject()");
    // The type has to be checked first: size() of a var that is not an array is also 0, so the
    // size alone would accept an undefined result.
    ASSERT_TRUE (list.isArray());
    EXPECT_EQ (list.size(), 0);
}

TEST (MacroHandler, EachConnectionGivesAnObjectWithItsOwnRanges)
{
    MacroInstrument s;
    s.connect (2, 0, range (0.0, 1.0, 0.01, 1.0));
    s.connect (2, 1, range (-100.0, 100.0, 1.0, 0.5));
    // Moves the swept range away from the full one, so the two pairs of properties can be told
    // apart: Start becomes -50 while FullStart stays at -100, and End and FullEnd both stay at
    // 100.
    s.macros().getMacroControlData (2)->getParameterData (1)->setTargetStart (-50.0);
    s.macros().getMacroControlData (2)->getParameterData (1)->setInverted (true);

    const auto list = s.evaluate ("mh.getMacroDataObject()");
    ASSERT_EQ (list.size(), 2) << s.listText();

    struct Expected { const char* property; juce::var first, second; };
    // Within a slot the list follows the order of connection, so the first column belongs to
    // parameter 0 and the second to parameter 1. Attribute is written as the parameter's ID, not
    // as its number.
    const Expected rows[] = {
        { "MacroIndex", 2, 2 },
        { "Processor", "Sine", "Sine" },
        { "Attribute", s.parameterId (0), s.parameterId (1) },
        { "FullStart", 0.0, -100.0 },
        { "FullEnd", 1.0, 100.0 },
        { "Start", 0.0, -50.0 },
        { "End", 1.0, 100.0 },
        { "Interval", 0.01, 1.0 },
        { "Skew", 1.0, 0.5 },
        { "Inverted", false, true },
    };

    for (const auto& row : rows)
    {
        EXPECT_EQ (list[0][row.property], row.first) << row.property;
        EXPECT_EQ (list[1][row.property], row.second) << row.property;
    }

    EXPECT_FALSE (list[0].hasProperty ("CustomAutomation")) << "only custom automation targets carry the flag";
}

TEST (MacroHandler, FeedingTheListBackRestoresConnectionsRangesInversionsAndCustomTargets)
{
    MacroInstrument s;
    s.connect (0, 0, range (0.0, 1.0));
    s.connect (0, 1, range (-100.0, 100.0, 1.0, 0.5));
    s.connect (5, 1, range (0.0, 1.0), true);

    auto* slot0 = s.macros().getMacroControlData (0);
    slot0->getParameterData (1)->setTargetStart (-20.0);
    slot0->getParameterData (1)->setTargetEnd (60.0);
    slot0->getParameterData (1)->setInverted (true);

    const auto before = s.listText();
    // Guards the comparison further down: an export that left out the custom target would
    // otherwise match itself after the round trip.
    ASSERT_TRUE (before.contains ("\"CustomAutomation\": true")) << before;
    ASSERT_TRUE (before.contains ("\"Cutoff\"")) << before;

    // The list stays in a script variable, so the import gets the script's own objects rather than
    // reparsed text. Clearing the slots in between shows that the connections really come from the
    // list.
    s.run ("var stored = mh.getMacroDataObject();");
    s.evaluate ("mh.setMacroDataFromObject ([])");
    ASSERT_EQ (s.numConnections(), 0);

    s.evaluate ("mh.setMacroDataFromObject (stored)");
    EXPECT_EQ (s.listText(), before);
    EXPECT_TRUE (s.handler()->getErrorReports().isEmpty()) << s.handler()->getErrorReports().joinIntoString ("\n");

    // The list names a custom target by its ID, so the import has to look up the index again.
    // Cutoff must come back as 1.
    auto* custom = s.macros().getMacroControlData (5)->getParameterData (0);
    ASSERT_NE (custom, nullptr);
    EXPECT_TRUE (custom->isCustomAutomation());
    EXPECT_EQ (custom->getParameterIndex(), 1) << "the slot's index in the user-preset handler";
}

// Every element with an error is reported and skipped; the elements after it are still added.
TEST (MacroHandler, InvalidElementsAreReportedAndSkippedWhileTheOthersAreAdded)
{
    MacroInstrument s;
    s.connect (3, 0, range (0.0, 1.0));

    // One element can cause several reports, hence the array: an object with only a MacroIndex is
    // reported once for Attribute and once for Processor.
    struct Case { juce::String element; juce::StringArray reports; };
    // The upper bound named in the index message is exclusive: 8 is refused, while 7 is a usable
    // slot. With CustomAutomation set, a numeric Attribute is still taken as an ID, so 7 is looked
    // up as a name and not as a slot index.
    const Case cases[] = {
        { R"({"Attribute": "Gain", "Processor": "Sine"})", { "macro object needs property MacroIndex" } },
        { R"({"MacroIndex": 0})", { "macro object needs property Attribute", "macro object needs property Processor" } },
        { R"({"MacroIndex": 8, "Attribute": 0, "Processor": "Sine"})", { "macroIndex must be between 0 and 8" } },
        { R"({"MacroIndex": -1, "Attribute": 0, "Processor": "Sine"})", { "macroIndex must be between 0 and 8" } },
        { R"({"MacroIndex": 0, "Attribute": 0, "Processor": "Nowhere"})", { "module with ID Nowhere does not exist" } },
        { R"({"MacroIndex": 0, "Attribute": "Volume", "Processor": "Sine", "CustomAutomation": true})", { "Can't find custom automation with ID Volume" } },
        { R"({"MacroIndex": 0, "Attribute": 7, "Processor": "Sine", "CustomAutomation": true})", { "Can't find custom automation with ID 7" } },
        { R"({"MacroIndex": 0, "Attribute": "NoSuchParameter", "Processor": "Sine"})", { "Can't find parameter ID NoSuchParameter" } },
    };

    juce::StringArray elements, expectedReports;

    for (const auto& c : cases)
    {
        elements.add (c.element);
        expectedReports.addArray (c.reports);
    }

    // The valid element goes last, so it is reached only if none of the eight before it ended the
    // import.
    elements.add (R"({"MacroIndex": 1, "Attribute": 1, "Processor": "Sine"})");

    s.evaluate ("mh.setMacroDataFromObject ([" + elements.joinIntoString (", ") + "])");

    // Compares the nine reports as one flat list, which fixes their order and number as well as
    // their wording.
    EXPECT_EQ (s.handler()->getErrorReports(), expectedReports);
    EXPECT_EQ (s.numConnections(), 1) << "the earlier connection is gone, the valid element added: " << s.listText();
    ASSERT_EQ (s.macros().getMacroControlData (1)->getNumParameters(), 1);
    EXPECT_EQ (s.macros().getMacroControlData (1)->getParameterData (0)->getParameterIndex(), 1);
}

// An array replaces the whole state even if nothing in it can be used: the old connections, here
// in the first and last slots, are not kept as a fallback. A value that is not an array is treated
// differently and leaves them alone.
TEST (MacroHandler, AListWhoseElementsAreAllInvalidLeavesEverySlotEmpty)
{
    MacroInstrument s;
    s.connect (0, 0, range (0.0, 1.0));
    s.connect (7, 1, range (0.0, 1.0));

    s.evaluate (R"(mh.setMacroDataFromObject ([{"MacroIndex": 9, "Attribute": 0, "Processor": "Sine"}]))");
    EXPECT_EQ (s.numConnections(), 0);
}

TEST (MacroHandler, ANumberAttributeConnectsThatIndexAndATextThatId)
{
    MacroInstrument s;

    // The attribute text is pasted into the JSON as it stands, so the quotes decide the case: 1
    // arrives as a number and is used as an index, while a quoted ID arrives as a string and is
    // looked up.
    struct Case { juce::String attribute; int expectedIndex; };
    const Case cases[] = {
        { "1", 1 },
        { "0", 0 },
        { "\"" + s.parameterId (1) + "\"", 1 },
        { "\"" + s.parameterId (0) + "\"", 0 },
    };

    for (const auto& c : cases)
    {
        s.evaluate ("mh.setMacroDataFromObject ([{\"MacroIndex\": 4, \"Processor\": \"Sine\", \"Attribute\": " + c.attribute + "}])");

        auto* slot = s.macros().getMacroControlData (4);
        // The count stays at 1 although each pass fills the same slot, because every import first
        // removes what the previous one added.
        ASSERT_EQ (slot->getNumParameters(), 1) << c.attribute;
        EXPECT_EQ (slot->getParameterData (0)->getParameterIndex(), c.expectedIndex) << c.attribute;
        EXPECT_EQ (slot->getParameterData (0)->getParameterName(), s.parameterId (c.expectedIndex)) << c.attribute;
        EXPECT_EQ (slot->getParameterData (0)->getProcessor(), s.sine);
    }
}

// The range properties as a stored list may give them: missing ones read as the defaults, a
// full range without extent takes the swept one, and a swept range inside the full one
// narrows what the macro moves.
TEST (MacroHandler, RangesAreReadWithTheirDefaultsAndLimits)
{
    struct Case
    {
        const char* properties;
        double fullStart, fullEnd, start, end, interval, skew;
        bool inverted;
    };

    // In the third row the full range 5 to 5 has no extent and becomes the swept 2 to 4. In the
    // fourth, Start 8 lies above End 2, so the sweep falls back to the full 0 to 10. The next two
    // rows show limits: interval 5 is read as 1 and -1 as 0, skew 0 as 0.001 and 1000 as 100. In
    // the last row the missing Start and End become 0 and 1, not the ends of the full range.
    const Case cases[] = {
        { "", 0.0, 1.0, 0.0, 1.0, 0.0, 1.0, false },
        { R"("FullStart": 0, "FullEnd": 10, "Start": 2, "End": 8, "Inverted": true)", 0.0, 10.0, 2.0, 8.0, 0.0, 1.0, true },
        { R"("FullStart": 5, "FullEnd": 5, "Start": 2, "End": 4)", 2.0, 4.0, 2.0, 4.0, 0.0, 1.0, false },
        { R"("FullStart": 0, "FullEnd": 10, "Start": 8, "End": 2)", 0.0, 10.0, 0.0, 10.0, 0.0, 1.0, false },
        { R"("FullStart": 0, "FullEnd": 10, "Start": 0, "End": 10, "Interval": 5, "Skew": 0)", 0.0, 10.0, 0.0, 10.0, 1.0, 0.001, false },
        { R"("FullStart": 0, "FullEnd": 10, "Start": 0, "End": 10, "Interval": -1, "Skew": 1000)", 0.0, 10.0, 0.0, 10.0, 0.0, 100.0, false },
        { R"("FullStart": 0, "FullEnd": 10)", 0.0, 10.0, 0.0, 1.0, 0.0, 1.0, false },
    };

    MacroInstrument s;

    for (const auto& c : cases)
    {
        const juce::String extra (c.properties);
        // The comma is added only when there are extra properties, since the first row would
        // otherwise leave a trailing one in the object literal.
        s.evaluate ("mh.setMacroDataFromObject ([{\"MacroIndex\": 0, \"Processor\": \"Sine\", \"Attribute\": 0"
                    + (extra.isEmpty() ? juce::String() : ", " + extra) + "}])");

        auto* d = s.macros().getMacroControlData (0)->getParameterData (0);
        ASSERT_NE (d, nullptr) << c.properties;

        EXPECT_DOUBLE_EQ (d->getParameterRange().start, c.fullStart) << c.properties;
        EXPECT_DOUBLE_EQ (d->getParameterRange().end, c.fullEnd) << c.properties;
        EXPECT_DOUBLE_EQ (d->getTargetRange().start, c.start) << c.properties;
        EXPECT_DOUBLE_EQ (d->getTargetRange().end, c.end) << c.properties;
        EXPECT_DOUBLE_EQ (d->getParameterRange().interval, c.interval) << c.properties;
        EXPECT_DOUBLE_EQ (d->getParameterRange().skew, c.skew) << c.properties;
        EXPECT_EQ (d->isInverted(), c.inverted) << c.properties;
    }
}

TEST (MacroHandler, ValuesOfTheWrongKindChangeNothing)
{
    MacroInstrument s;
    s.connect (0, 0, range (0.0, 1.0));

    // The string "[]" matters most here: if it were parsed as a list, it would count as an empty
    // one and remove the connection.
    for (const auto* call : { "mh.setMacroDataFromObject (5)", "mh.setMacroDataFromObject ({})",
                              "mh.setMacroDataFromObject (\"[]\")", "mh.setUpdateCallback (12)",
                              "mh.setUpdateCallback ([])" })
    {
        s.evaluate (call);
        EXPECT_EQ (s.numConnections(), 1) << call;
        EXPECT_EQ (s.calls(), 0) << call;
    }

    // An update could also come late, so the counter is read once more after the loop has run.
    testing::runMessageLoopFor (100);
    EXPECT_EQ (s.calls(), 0);
}

TEST (MacroHandler, TheUpdateFunctionHearsTheListAtOnceThenAfterEachBatchOfChanges)
{
    MacroInstrument s;
    s.connect (6, 0, range (0.0, 1.0));

    s.evaluate ("mh.setUpdateCallback (onUpdate)");
    EXPECT_EQ (s.calls(), 1) << "called during setUpdateCallback";
    EXPECT_EQ ((int) s.evaluate ("heard.length"), 1);
    EXPECT_TRUE ((bool) s.evaluate ("heardThis == mh")) << "the first call has the handler as this";

    // Three changes in a row, announced on the message thread, make one batch.
    auto* slot = s.macros().getMacroControlData (1);

    // Connects directly instead of through the helper, because the helper sends no notification
    // and the handler would hear nothing.
    for (int i = 0; i < 3; ++i)
        slot->connectParameter (s.sine, i, s.parameterId (i), {}, range (0.0, 1.0), true, false, juce::sendNotificationAsync);

    EXPECT_EQ (s.calls(), 1) << "the later calls come asynchronously";
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return s.calls() >= 2; }));
    // The extra time would reveal a second or third call if the three changes were not merged.
    testing::runMessageLoopFor (150);

    EXPECT_EQ (s.calls(), 2);
    // One connection from slot 6 and three from slot 1 make four, so the single call carries the
    // state after the whole batch.
    EXPECT_EQ ((int) s.evaluateLocked ("heard.length"), 4);
}

TEST (MacroHandler, AnEmptyListRemovesEveryConnectionAndNotifiesOnceAsynchronously)
{
    MacroInstrument s;
    s.connect (0, 0, range (0.0, 1.0));
    s.connect (0, 1, range (0.0, 1.0));
    s.connect (3, 2, range (0.0, 1.0));

    s.evaluate ("mh.setUpdateCallback (onUpdate)");
    ASSERT_EQ (s.calls(), 1);

    s.evaluate ("mh.setMacroDataFromObject ([])");
    EXPECT_EQ (s.numConnections(), 0);
    // The slots are already empty at this point, but the script has not been told yet: the removal
    // is immediate and the update is deferred.
    EXPECT_EQ (s.calls(), 1);

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return s.calls() >= 2; }));
    testing::runMessageLoopFor (150);

    EXPECT_EQ (s.calls(), 2) << "one update for the whole rebuild";
    EXPECT_EQ ((int) s.evaluateLocked ("heard.length"), 0);
}

TEST (MacroHandler, ExclusiveModeSetsTheControllersFlag)
{
    MacroInstrument s;

    // Ends on true deliberately: the import below needs exclusive mode to be on.
    for (const bool exclusive : { true, false, true })
    {
        s.evaluate (juce::String ("mh.setExclusiveMode (") + (exclusive ? "true" : "false") + ")");
        EXPECT_EQ (s.instrument.getMacroManager().isExclusive(), exclusive);
    }

    // The broadcaster consults it as connections are added: each one added in exclusive mode
    // drops those after the slot's first.
    s.evaluate (R"(mh.setMacroDataFromObject ([{"MacroIndex": 0, "Attribute": 0, "Processor": "Sine"},
                                               {"MacroIndex": 0, "Attribute": 1, "Processor": "Sine"},
                                               {"MacroIndex": 0, "Attribute": 2, "Processor": "Sine"}]))");
    auto* slot = s.macros().getMacroControlData (0);
    // Parameter 0 goes in first and stays. Parameter 1 joins it, and adding 2 then drops 1, which
    // leaves 0 and 2. Exclusive mode thus still allows two connections in a slot.
    ASSERT_EQ (slot->getNumParameters(), 2);
    EXPECT_EQ (slot->getParameterData (0)->getParameterIndex(), 0);
    EXPECT_EQ (slot->getParameterData (1)->getParameterIndex(), 2);
}

// The handler leaves the broadcaster when the script lets it go: a change afterwards reaches
// no deleted listener, and a pending update is dropped with it.
TEST (MacroHandler, AHandlerThatIsLetGoHearsNoMoreChanges)
{
    MacroInstrument s;
    s.evaluate ("mh.setUpdateCallback (onUpdate)");
    ASSERT_EQ (s.calls(), 1);

    s.connect (0, 0, range (0.0, 1.0));
    // The helper connected silently, so the change is announced here by hand. The handler defers
    // its call to the script, so an update is still pending when the recompile below releases the
    // handler.
    s.macros().sendMacroConnectionChange (0, s.sine, 0, true, juce::sendNotificationSync);

    // Recompiling drops the old engine and with it the handler it made; the new script keeps
    // its own counter.
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var calls = 0;")).r.wasOk());
    // Sent synchronously, so a listener still registered after its deletion would be called right
    // here. The loop then runs to give the earlier pending update its chance to fire.
    s.macros().sendMacroConnectionChange (0, s.sine, 0, true, juce::sendNotificationSync);
    testing::runMessageLoopFor (200);

    EXPECT_EQ (s.calls(), 0);
}

// The guard of a rebuild gives back the saved flag also when a script error passes through
// it; only the outermost guard sends the update that the quiet changes held back.
TEST (MacroHandler, TheRebuildGuardRestoresItsFlagWhenAnErrorPassesAndUpdatesOnce)
{
    MacroInstrument s;
    s.evaluate ("mh.setUpdateCallback (onUpdate)");
    ASSERT_EQ (s.calls(), 1);

    auto* mh = s.handler();
    ASSERT_NE (mh, nullptr);

    {
        const ScriptedMacroHandler::ScopedUpdateSuppressor outer (*mh);

        try
        {
            // Saves the flag as the outer guard set it, so unwinding must put back "suppressed"
            // rather than simply switch it off. It must not send an update either, since it is not
            // the outermost guard.
            const ScriptedMacroHandler::ScopedUpdateSuppressor inner (*mh);
            // Calls the listener method directly, without a real connection, so only the number of
            // updates matters in this test and not the list they carry.
            mh->onMacroAssignmentChanged (0, s.sine, 0, true);
            throw juce::String ("script error");
        }
        catch (const juce::String&) {}

        // Still inside the outer guard: changes stay quiet.
        mh->onMacroAssignmentChanged (1, s.sine, 0, true);
        testing::runMessageLoopFor (150);
        EXPECT_EQ (s.calls(), 1);
    }

    // Leaving the outer scope releases one update for both held-back changes, taking the counter
    // from 1 to 2.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return s.calls() >= 2; }));
    testing::runMessageLoopFor (150);
    EXPECT_EQ (s.calls(), 2);

    // The flag is off again: a change now is heard on its own.
    mh->onMacroAssignmentChanged (2, s.sine, 0, true);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return s.calls() >= 3; }));
}

TEST (MacroHandler, EachCallCreatesANewHandler)
{
    MacroInstrument s;
    // The same operator gives true for heardThis == mh in another test, so false here means two
    // distinct objects and not merely that handlers never compare equal.
    EXPECT_FALSE ((bool) s.evaluate ("Engine.createMacroHandler() == Engine.createMacroHandler()"));
}

} // namespace orvo
