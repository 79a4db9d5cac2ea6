/*
 * Drives a script's MIDI automation handler through script code and compares the outcome with the
 * engine's own MidiControllerAutomationHandler. An AutomationInstrument compiles a script that
 * leaves the handler in "ah"; learn() then changes assignments on the engine side, while
 * evaluate() and run() work from the script side. The JSON table and the popup numbers read the
 * state back. Update calls after the first one arrive through the message loop, so a test must run
 * that loop before it reads the script's counter. The last two tests cover what the automation and
 * macro handlers share: their names, and outliving the instrument.
 */
#include "scripting/objects/ScriptedMacroHandler.h"
#include "scripting/objects/ScriptedMidiAutomationHandler.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
using testing::ScriptProcessorInstrument;
using ScriptingObjects::ScriptedMidiAutomationHandler;
using Key = MidiControllerAutomationHandler::ControllerKey;

/** An instrument whose script holds a MIDI automation handler "ah" and an update function
    that counts its calls and keeps the last table it heard.
*/
struct AutomationInstrument  : public ScriptProcessorInstrument
{
    AutomationInstrument()
    {
        // A failed compile is recorded with EXPECT, because the fatal ASSERT macros return a value
        // and so can't be used in a constructor. The test body then still runs.
        const auto r = compile (makeScript (R"(
            const var ah = Engine.createMidiAutomationHandler();
            var calls = 0;
            var heard = [];
            var heardThis = undefined;
            function onUpdate (list) { calls = calls + 1; heard = list; heardThis = this; }
        )"));

        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    MidiControllerAutomationHandler& automation()      { return *instrument.getMacroManager().getMidiControlAutomationHandler(); }

    /** Learns the controller for the sine's attribute, as a control's learn menu does. */
    void learn (int attribute, int controller, juce::NotificationType n = juce::dontSendNotification)
    {
        // The target comes first (processor, attribute, range 0 to 1), then the controller that
        // completes it; the second call has nothing to bind without the first. Tests that wait for
        // the update function pass sendNotification, the others keep the default and just need the
        // assignment.
        automation().prepareMidiLearn (sine, attribute, { 0.0, 1.0 }, {}, -1);
        automation().completeMidiLearn ({ Key::anyChannel, controller }, n);
    }

    /** The controller numbers the popup offers, or none when it offers every number. */
    juce::Array<int> popupNumbers()
    {
        // The numbers are collected by counting upwards, so the result is sorted and holds no
        // number twice, whatever order the script gave. Expected lists must be written the same
        // way: ["7", 3.9, {}] reads back as 0, 3, 7.
        juce::Array<int> numbers;

        if (automation().hasControllerNumbersInPopup())
            for (int i = 0; i < MidiControllerAutomationHandler::numControllerNumbers; ++i)
                if (automation().isControllerNumberInPopup (i))
                    numbers.add (i);

        return numbers;
    }

    // One line of JSON, so that two reads compare by content and not by the identity of the
    // objects in them.
    juce::String tableText()        { return juce::JSON::toString (evaluate ("ah.getAutomationDataObject()"), true); }
    int calls()                     { return (int) evaluateLocked ("calls"); }

    /** Runs statements in the script's scope. */
    void run (const juce::String& code)
    {
        // Variables declared here stay in the script's scope, so a later evaluate() can use them,
        // as "stored" and "mh" do.
        const auto r = script->getScriptEngine()->execute (code);
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    }
};

} // namespace

//==============================================================================
TEST (MidiAutomationHandler, TheListIsEmptyWithoutAssignments)
{
    AutomationInstrument s;
    const auto list = s.evaluate ("ah.getAutomationDataObject()");
    // A var that holds no array also has size 0, so the type has to be checked before the size
    // means anything.
    ASSERT_TRUE (list.isArray());
    EXPECT_EQ (list.size(), 0);
}

TEST (MidiAutomationHandler, EachAssignmentGivesAnObjectWithEveryStoredProperty)
{
    AutomationInstrument s;
    s.learn (1, 7);

    const auto list = s.evaluate ("ah.getAutomationDataObject()");
    ASSERT_EQ (list.size(), 1) << s.tableText();

    for (const auto* property : { "Controller", "Channel", "Processor", "MacroIndex", "Start", "End", "FullStart",
                                  "FullEnd", "Skew", "Interval", "Converter", "Attribute", "Inverted" })
        EXPECT_TRUE (list[0].hasProperty (property)) << property << " in " << s.tableText();

    EXPECT_EQ ((int) list[0]["Controller"], 7);
    EXPECT_EQ (list[0]["Processor"].toString(), "Sine");
    // The attribute is stored as the parameter's id text and not as the index that learn() was
    // given.
    EXPECT_EQ (list[0]["Attribute"].toString(), s.sine->getParameterId (1).toString());
}

TEST (MidiAutomationHandler, FeedingTheListBackKeepsTheSameAssignments)
{
    AutomationInstrument s;
    s.learn (0, 1);
    s.learn (1, 7);
    s.learn (2, 64);

    const auto before = s.tableText();
    s.run ("var stored = ah.getAutomationDataObject();");

    // Emptying the engine in between shows that the equal text afterwards comes from the fed list
    // and not from assignments that were still there.
    s.evaluate ("ah.setAutomationDataFromObject ([])");
    EXPECT_EQ (s.automation().getNumAssignments(), 0);

    s.evaluate ("ah.setAutomationDataFromObject (stored)");
    EXPECT_EQ (s.tableText(), before);
    // Controller 64 was learned third, so index 2 shows that the order survives too.
    EXPECT_EQ (s.automation().indexOfController ({ Key::anyChannel, 64 }), 2);
}

TEST (MidiAutomationHandler, AValueThatIsNoArrayRemovesEveryAssignment)
{
    AutomationInstrument s;
    s.learn (0, 1);

    s.evaluate ("ah.setAutomationDataFromObject (17)");
    EXPECT_EQ (s.tableText(), "[]");
}

TEST (MidiAutomationHandler, ThePopupOffersTheIntegerOfEachElement)
{
    struct Case { const char* value; juce::Array<int> offered; };
    // Elements become integers one by one: "7" gives 7, 3.9 gives 3 and an object gives 0. A
    // repeated 7 counts once. Out of -1, 128 and 1000000000 no number remains that popupNumbers()
    // could find.
    const Case cases[] = {
        { "[1, 7, 11]", { 1, 7, 11 } },
        { "[1, 7, 7, 64]", { 1, 7, 64 } },
        { "[\"7\", 3.9, {}]", { 0, 3, 7 } },
        { "0", {} },
        { "[-1, 128, 1000000000]", {} },
    };

    for (const auto& c : cases)
    {
        AutomationInstrument s;
        // A first list of [5] makes a call without effect visible: 5 would still be in the result.
        s.evaluate ("ah.setControllerNumbersInPopup ([5])");
        s.evaluate (juce::String ("ah.setControllerNumbersInPopup (") + c.value + ")");
        EXPECT_EQ (s.popupNumbers(), c.offered) << c.value;
    }
}

TEST (MidiAutomationHandler, NamesAndTheControllerWordReplaceThePreviousOnes)
{
    struct Case { const char* call; const char* prefix; juce::StringArray names; };
    // The number 3 in the list is read as the text "3", a second argument that is no array gives
    // an empty list of names, and a numeric prefix becomes its text.
    const Case cases[] = {
        { "ah.setControllerNumberNames (\"Knob\", [\"Mod\", \"Breath\", 3])", "Knob", { "Mod", "Breath", "3" } },
        { "ah.setControllerNumberNames (\"Knob\", \"Mod\")", "Knob", {} },
        { "ah.setControllerNumberNames (42, [])", "42", {} },
    };

    for (const auto& c : cases)
    {
        AutomationInstrument s;
        // The old name sits at index 0. In the two cases without names the check past the list
        // asks for index 0 and expects "CC#0", which fails if "Old" is still there.
        s.automation().setControllerNames ({ "Old" });
        s.evaluate (c.call);

        EXPECT_EQ (s.automation().getControllerNamePrefix(), c.prefix) << c.call;

        for (int i = 0; i < c.names.size(); ++i)
            EXPECT_EQ (s.automation().getControllerName (i), c.names[i]) << c.call;

        // The fallback text starts with "CC#" whatever the prefix is: after three names, index 3
        // gives "CC#3" and not "Knob".
        EXPECT_EQ (s.automation().getControllerName (c.names.size()), "CC#" + juce::String (c.names.size()))
            << c.call << ": no name past the list";
    }
}

TEST (MidiAutomationHandler, TheFlagsReachTheControllersHandler)
{
    AutomationInstrument s;

    // On, off and on again, so a flag that sticks in either state fails.
    for (const bool on : { true, false, true })
    {
        const juce::String value (on ? "true" : "false");
        s.evaluate ("ah.setExclusiveMode (" + value + ")");
        s.evaluate ("ah.setConsumeAutomatedControllers (" + value + ")");
        EXPECT_EQ (s.automation().isExclusiveMode(), on);
        EXPECT_EQ (s.automation().shouldConsumeAutomatedControllers(), on);
    }
}

TEST (MidiAutomationHandler, TheUpdateFunctionHearsTheTableAtOnceThenAfterALearnAsynchronously)
{
    AutomationInstrument s;

    s.evaluate ("ah.setUpdateCallback (onUpdate)");
    // No message loop has run since the script call, so a count of 1 means that the function was
    // called synchronously.
    EXPECT_EQ (s.calls(), 1) << "called during setUpdateCallback";
    EXPECT_EQ ((int) s.evaluate ("heard.length"), 0);
    EXPECT_TRUE ((bool) s.evaluate ("heardThis == ah")) << "the first call has the handler as this";

    s.learn (1, 11, juce::sendNotification);
    EXPECT_EQ (s.calls(), 1) << "the later calls come asynchronously";

    // The broadcast is delivered by the message loop, so the count can't reach 2 before the loop
    // runs here.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return s.calls() >= 2; }));
    EXPECT_EQ ((int) s.evaluateLocked ("heard.length"), 1);
    EXPECT_EQ ((int) s.evaluateLocked ("heard[0].Controller"), 11);
}

TEST (MidiAutomationHandler, SeveralChangesBeforeOneBroadcastGiveOneCall)
{
    AutomationInstrument s;
    s.evaluate ("ah.setUpdateCallback (onUpdate)");
    ASSERT_EQ (s.calls(), 1);

    s.learn (0, 1, juce::sendNotification);
    s.learn (1, 2, juce::sendNotification);
    s.learn (2, 3, juce::sendNotification);

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return s.calls() >= 2; }));
    // The wait above ends with the second call. These further 150 ms give a surplus third call the
    // time to arrive before the count is compared.
    testing::runMessageLoopFor (150);
    EXPECT_EQ (s.calls(), 2);
    EXPECT_EQ ((int) s.evaluateLocked ("heard.length"), 3);
}

TEST (MidiAutomationHandler, AValueThatIsNoFunctionInstallsNothing)
{
    AutomationInstrument s;

    for (const auto* value : { "12", "\"onUpdate\"", "[]", "{}" })
        s.evaluate (juce::String ("ah.setUpdateCallback (") + value + ")");

    s.learn (0, 1, juce::sendNotification);
    // That something doesn't happen can only be seen by waiting: the learn above would have led to
    // a call within this time.
    testing::runMessageLoopFor (150);
    EXPECT_EQ (s.calls(), 0);
}

TEST (MidiAutomationHandler, AHandlerThatIsLetGoHearsNoMoreChanges)
{
    AutomationInstrument s;
    s.evaluate ("ah.setUpdateCallback (onUpdate)");
    ASSERT_EQ (s.calls(), 1);

    s.learn (0, 1, juce::sendNotification);
    // The learn just before leaves a broadcast pending while compiling replaces the script that
    // held the handler. The new script declares its own "calls", which starts at 0 and must stay
    // there.
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var calls = 0;")).r.wasOk());

    s.learn (1, 2, juce::sendNotification);
    testing::runMessageLoopFor (200);
    EXPECT_EQ (s.calls(), 0);
}

//==============================================================================
TEST (HandlerObjects, TypeAndDebugNamesAreTheScriptClassNames)
{
    AutomationInstrument s;
    s.run ("var mh = Engine.createMacroHandler();");

    struct Case { const char* variable; const char* name; };
    const Case cases[] = { { "ah", "MidiAutomationHandler" }, { "mh", "MacroHandler" } };

    for (const auto& c : cases)
    {
        auto* object = dynamic_cast<ConstScriptingObject*> (s.evaluate (c.variable).getObject());
        ASSERT_NE (object, nullptr) << c.variable;
        EXPECT_EQ (object->getObjectName().toString(), c.name);
        EXPECT_EQ (object->getDebugName(), c.name);
        EXPECT_EQ (object->getInstanceName().toString(), c.name);
        EXPECT_EQ (object->getNumChildElements(), 0) << "no constants";
    }
}

// A script value may keep a handler after the instrument is gone: the handler then finds
// neither the broadcaster it listened to nor the processor, and leaves them alone.
TEST (HandlerObjects, AHandlerThatOutlivesTheInstrumentTouchesNothingOfIt)
{
    for (const auto* factory : { "Engine.createMacroHandler()", "Engine.createMidiAutomationHandler()" })
    {
        // Declared outside the inner block, so this reference keeps the handler alive when the
        // instrument is destroyed at the block's end.
        ApiClass::Ptr kept;

        {
            AutomationInstrument s;
            s.run (juce::String ("var h = ") + factory + "; h.setUpdateCallback (onUpdate);");
            kept = dynamic_cast<ApiClass*> (s.evaluate ("h").getObject());
            ASSERT_NE (kept, nullptr) << factory;
            EXPECT_TRUE (dynamic_cast<ConstScriptingObject*> (kept.get())->objectExists()) << factory;
        }

        // An update that was still queued when the instrument went would reach the kept handler
        // now.
        testing::runMessageLoopFor (50);
        EXPECT_FALSE (dynamic_cast<ConstScriptingObject*> (kept.get())->objectExists()) << factory;
        // If this is the last reference, the handler's destructor runs here, with the instrument
        // already gone.
        kept = nullptr;
    }
}

} // namespace orvo
