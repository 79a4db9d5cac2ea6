#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include "engine/main_controller/presets/CustomAutomationData.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "scripting/api/ScriptUserPresetHandler.h"
#include "scripting/processors/JavascriptThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace orvo
{
namespace
{
using testing::ScriptProcessorInstrument;
using Slot = MainController::UserPresetHandler::CustomAutomationData;

/** An instrument whose user-preset handler has the custom automation slots "Resonance" and
    "Cutoff" (0..1 each).
*/
struct AutomationInstrument  : public ScriptProcessorInstrument
{
    AutomationInstrument()
    {
        auto& presets = instrument.getUserPresetHandler();
        presets.setUseCustomUserPresetModel (true, false);

        Slot::List list;
        const auto json = juce::JSON::parse (R"([{"ID": "Resonance", "connections": []}, {"ID": "Cutoff", "connections": []}])");

        for (int i = 0; i < json.size(); ++i)
            list.add (new Slot (&instrument, i, json[i], list));

        EXPECT_TRUE (presets.setCustomAutomation (list));
    }

    Slot::Ptr slot (const juce::String& id)     { return instrument.getUserPresetHandler().getCustomAutomationData (id); }

    /** Runs the function on the script thread, as the pool runs script jobs, and waits. */
    void runOnScriptThread (std::function<void()> f)
    {
        std::atomic<bool> done { false };

        script->addCallbackJob ([&] { f(); done.store (true); return juce::Result::ok(); }, true);
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return done.load(); }, 5000));
    }
};

} // namespace

TEST (ScriptUserPresetHandler, AutomationValuesListEverySlotWithItsIdAndCurrentValue)
{
    AutomationInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("const var uph = Engine.createUserPresetHandler();")).r.wasOk());

    s.slot ("Cutoff")->setValueAndNotify (0.75f, dispatch::DispatchType::sync);
    s.slot ("Resonance")->setValueAndNotify (0.25f, dispatch::DispatchType::sync);

    const auto values = s.evaluate ("uph.createObjectForAutomationValues()");
    ASSERT_TRUE (values.isArray());
    ASSERT_EQ (values.size(), 2);
    EXPECT_EQ (values[0].getProperty ("id", {}).toString(), "Resonance");
    EXPECT_FLOAT_EQ ((float) values[0].getProperty ("value", {}), 0.25f);
    EXPECT_EQ (values[1].getProperty ("id", {}).toString(), "Cutoff");
    EXPECT_FLOAT_EQ ((float) values[1].getProperty ("value", {}), 0.75f);
}

// The values of the components a preset saves, as the preset stores them but without their
// component type; components kept out of presets and panels are not in it.
TEST (ScriptUserPresetHandler, SaveInPresetComponentsGiveTheirStoredValuesWithoutTheirType)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (R"(
        const var uph = Engine.createUserPresetHandler();
        const var a = Content.addKnob ("A", 0, 0);
        a.set ("max", 10);
        const var b = Content.addKnob ("B", 0, 50);
        b.set ("saveInPreset", false);
        const var c = Content.addButton ("C", 0, 100);
        const var p = Content.addPanel ("P", 0, 150);
    )")).r.wasOk());

    for (auto* call : { "a.setValue (3)", "b.setValue (0.5)", "c.setValue (1)" })
        s.evaluate (call);

    const auto state = s.evaluate ("uph.createObjectForSaveInPresetComponents()");
    const auto text = juce::JSON::toString (state, true);

    EXPECT_FALSE (text.contains ("\"type\"")) << text;
    EXPECT_FALSE (text.contains ("\"B\"")) << text;
    EXPECT_FALSE (text.contains ("\"P\"")) << text;

    // One entry per component in component order, each with its id and value.
    const auto& children = state;
    ASSERT_TRUE (children.isArray()) << text;
    ASSERT_EQ (children.size(), 2) << text;
    EXPECT_EQ (children[0].getProperty ("id", {}).toString(), "A");
    EXPECT_DOUBLE_EQ ((double) children[0].getProperty ("value", {}), 3.0);
    EXPECT_EQ (children[1].getProperty ("id", {}).toString(), "C");
    EXPECT_DOUBLE_EQ ((double) children[1].getProperty ("value", {}), 1.0) << text;
}

// The delivery mode: the synchronous ones call the function while the slot changes on the
// script thread; the asynchronous ones after the change, from the message thread's delivery.
TEST (ScriptUserPresetHandler, AnAttachedCallbackHearsItsSlotByItsDeliveryMode)
{
    struct Case { const char* mode; bool synchronous; };

    const Case cases[] = {
        { "SyncNotification", true },
        { "true", true },
        { "AsyncNotification", false },
        { "AsyncHiPriorityNotification", false },
        { "false", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);

        AutomationInstrument s;
        ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (juce::String (R"(
            const var uph = Engine.createUserPresetHandler();
            var heard = [];
            uph.attachAutomationCallback ("Cutoff", function (v) { heard.push (v); }, )") + c.mode + ");")).r.wasOk());

        int heardAtOnce = -1;

        s.runOnScriptThread ([&]
        {
            s.slot ("Cutoff")->setValueAndNotify (0.5f, dispatch::DispatchType::sync);
            s.slot ("Resonance")->setValueAndNotify (0.3f, dispatch::DispatchType::sync);
            heardAtOnce = (int) s.evaluate ("heard.length");
        });

        EXPECT_EQ (heardAtOnce, c.synchronous ? 1 : 0);
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("heard.length") >= 1; }));
        testing::runMessageLoopFor (100);

        EXPECT_EQ (s.evaluateLocked ("heard.join (',')").toString(), "0.5") << "the other slot is not heard";
    }
}

// A host or a learned controller moves the slot on an audio thread: the function does not
// run there (beside the script thread); it runs afterwards with the latest value.
TEST (ScriptUserPresetHandler, AChangeOnAnAudioThreadRunsTheFunctionLaterWithTheLatestValue)
{
    AutomationInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (R"(
        const var uph = Engine.createUserPresetHandler();
        var heard = [];
        uph.attachAutomationCallback ("Cutoff", function (v) { heard.push (v); }, SyncNotification);
    )")).r.wasOk());

    int heardOnTheAudioThread = -1;

    std::thread audio ([&]
    {
        auto& handler = s.instrument.getKillStateHandler();
        handler.addThreadIdToAudioThreadList();

        for (auto v : { 0.2f, 0.4f, 0.6f })
            s.slot ("Cutoff")->setValueAndNotify (v, dispatch::DispatchType::sync);

        heardOnTheAudioThread = (int) s.evaluateLocked ("heard.length");
        handler.removeThreadIdFromAudioThreadList();
    });

    audio.join();

    EXPECT_EQ (heardOnTheAudioThread, 0);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("heard.length") >= 1; }));
    testing::runMessageLoopFor (100);

    const auto heard = s.evaluateLocked ("heard");
    ASSERT_GE (heard.size(), 1);
    EXPECT_FLOAT_EQ ((float) heard[heard.size() - 1], 0.6f);
}

// Attaching again for the same slot replaces the earlier function; anything but a function
// only removes it; clearing removes them all; an unknown slot is an error.
TEST (ScriptUserPresetHandler, AttachingAgainReplacesAndANonFunctionOrAClearOnlyRemoves)
{
    AutomationInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (R"(
        const var uph = Engine.createUserPresetHandler();
        var first = 0;
        var second = 0;
        var other = 0;
    )")).r.wasOk());

    auto changeAndCount = [&s] (const juce::String& id)
    {
        s.slot (id)->setValueAndNotify (s.slot (id)->getLastValue() > 0.5f ? 0.1f : 0.9f, dispatch::DispatchType::sync);
        testing::runMessageLoopFor (150);
        return s.evaluateLocked ("[first, second, other]").toString();
    };

    s.evaluate (R"(uph.attachAutomationCallback ("Cutoff", function (v) { first++; }, true);)");
    s.evaluate (R"(uph.attachAutomationCallback ("Resonance", function (v) { other++; }, true);)");
    s.evaluate (R"(uph.attachAutomationCallback ("Cutoff", function (v) { second++; }, true);)");
    changeAndCount ("Cutoff");
    EXPECT_EQ (s.evaluateLocked ("[first, second, other].join (',')").toString(), "0,1,0");

    s.evaluate (R"(uph.attachAutomationCallback ("Cutoff", 0, true);)");
    changeAndCount ("Cutoff");
    changeAndCount ("Resonance");
    EXPECT_EQ (s.evaluateLocked ("[first, second, other].join (',')").toString(), "0,1,1");

    s.evaluate ("uph.clearAttachedCallbacks();");
    changeAndCount ("Resonance");
    EXPECT_EQ (s.evaluateLocked ("[first, second, other].join (',')").toString(), "0,1,1");

    const auto r = s.script->getScriptEngine()->execute (R"(uph.attachAutomationCallback ("Drive", function (v) {}, true);)");
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("Drive not found")) << r.getErrorMessage();
}

// Values come as a list of {"id", "value"} objects or as an object of values by id; unknown
// ids are skipped; the notification value decides whether the slot's listeners hear it.
TEST (ScriptUserPresetHandler, UpdatingAutomationValuesSetsTheNamedSlotsAndNotifiesAsAsked)
{
    struct Case { const char* data; const char* sendMessage; int expectedCalls; };

    const Case cases[] = {
        { R"([{"id": "Cutoff", "value": 0.6}, {"id": "Drive", "value": 1}])", "true", 1 },
        { R"({"Cutoff": 0.6, "Drive": 1})", "SyncNotification", 1 },
        { R"({"Cutoff": 0.6})", "false", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.data) + " " + c.sendMessage);

        AutomationInstrument s;
        ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (R"(
            const var uph = Engine.createUserPresetHandler();
            var calls = 0;
            uph.attachAutomationCallback ("Cutoff", function (v) { calls++; }, true);
        )")).r.wasOk());

        s.slot ("Resonance")->setValueAndNotify (0.3f, dispatch::DispatchType::sync);
        s.runOnScriptThread ([&] { s.evaluate (juce::String ("uph.updateAutomationValues (") + c.data + ", " + c.sendMessage + ", false)"); });

        EXPECT_FLOAT_EQ (s.slot ("Cutoff")->getLastValue(), 0.6f);
        EXPECT_FLOAT_EQ (s.slot ("Resonance")->getLastValue(), 0.3f);
        testing::runMessageLoopFor (100);
        EXPECT_EQ ((int) s.evaluateLocked ("calls"), c.expectedCalls);
    }
}

// A list of values changes the slots in the slots' own order, not in the order the script wrote
// them; an id without a slot counts as the first slot.
TEST (ScriptUserPresetHandler, AListOfValuesChangesTheSlotsInTheirOwnOrder)
{
    AutomationInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (R"(
        const var uph = Engine.createUserPresetHandler();
        var order = [];
        uph.attachAutomationCallback ("Cutoff", function (v) { order.push ("Cutoff"); }, SyncNotification);
        uph.attachAutomationCallback ("Resonance", function (v) { order.push ("Resonance"); }, SyncNotification);
    )")).r.wasOk());

    s.runOnScriptThread ([&] { s.evaluate (R"(uph.updateAutomationValues ([{"id": "Cutoff", "value": 0.6}, {"id": "Drive", "value": 1},
                                                                           {"id": "Resonance", "value": 0.4}], SyncNotification, false))"); });
    testing::runMessageLoopFor (100);

    EXPECT_FLOAT_EQ (s.slot ("Cutoff")->getLastValue(), 0.6f);
    EXPECT_FLOAT_EQ (s.slot ("Resonance")->getLastValue(), 0.4f);
    EXPECT_EQ (s.evaluateLocked ("order.join (',')").toString(), "Resonance,Cutoff");
}

// With the undo manager the change is one step: undoing it brings back the values the named
// slots had, without a step of its own, and redo sets the new ones again. Once the handler
// object is gone (a recompile) the step changes nothing.
TEST (ScriptUserPresetHandler, AnUpdateMadeWithTheUndoManagerIsOneStepThatRestoresTheOldValues)
{
    AutomationInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("const var uph = Engine.createUserPresetHandler();")).r.wasOk());

    auto* undo = s.instrument.getControlUndoManager();
    undo->clearUndoHistory();

    s.slot ("Cutoff")->setValueAndNotify (0.2f, dispatch::DispatchType::sync);
    s.slot ("Resonance")->setValueAndNotify (0.3f, dispatch::DispatchType::sync);

    undo->beginNewTransaction();
    s.evaluate (R"(uph.updateAutomationValues ([{"id": "Cutoff", "value": 0.8}, {"id": "Drive", "value": 1}], true, true))");
    EXPECT_FLOAT_EQ (s.slot ("Cutoff")->getLastValue(), 0.8f);
    ASSERT_TRUE (undo->canUndo());

    EXPECT_TRUE (undo->undo());
    EXPECT_FLOAT_EQ (s.slot ("Cutoff")->getLastValue(), 0.2f);
    EXPECT_FLOAT_EQ (s.slot ("Resonance")->getLastValue(), 0.3f);
    EXPECT_FALSE (undo->canUndo()) << "the undo added no step";
    EXPECT_TRUE (undo->canRedo());

    EXPECT_TRUE (undo->redo());
    EXPECT_FLOAT_EQ (s.slot ("Cutoff")->getLastValue(), 0.8f);

    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("")).r.wasOk());
    testing::runMessageLoopFor (50);
    undo->undo();
    EXPECT_FLOAT_EQ (s.slot ("Cutoff")->getLastValue(), 0.8f) << "the handler object went with the old engine";
}


// A synchronous function may remove itself (by clearing, or by attaching another function or
// a non-function for its slot) while it runs: it finishes its own statements, and only the
// function attached afterwards hears later changes.
TEST (ScriptUserPresetHandler, AFunctionThatRemovesItselfWhileItRunsFinishesItsWork)
{
    const char* removals[] = {
        "uph.clearAttachedCallbacks();",
        "uph.attachAutomationCallback (\"Cutoff\", 0, true);",
        "uph.attachAutomationCallback (\"Cutoff\", function (v) { later++; }, true);",
    };

    for (const auto* removal : removals)
    {
        SCOPED_TRACE (removal);

        AutomationInstrument s;
        ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (R"(
            const var uph = Engine.createUserPresetHandler();
            var before = 0;
            var after = 0;
            var later = 0;
            var text = "";
        )")).r.wasOk());

        // The function is the argument's only owner: nothing else keeps it alive once removed.
        s.evaluate (juce::String (R"(uph.attachAutomationCallback ("Cutoff", function (v)
        {
            before++;
            )") + removal + R"(
            var parts = [];
            for (i = 0; i < 200; i++)
                parts.push ("x" + i);
            text = parts.join ("");
            after++;
        }, SyncNotification);)");

        s.runOnScriptThread ([&]
        {
            s.evaluate (R"(uph.updateAutomationValues ({"Cutoff": 0.7}, SyncNotification, false))");
            s.evaluate (R"(uph.updateAutomationValues ({"Cutoff": 0.2}, SyncNotification, false))");
        });

        testing::runMessageLoopFor (50);
        EXPECT_EQ (s.evaluateLocked ("[before, after, later].join (',')").toString(),
                   juce::String (removal).contains ("later") ? "1,1,1" : "1,1,0");
        EXPECT_EQ (s.evaluateLocked ("text.length").toString(), "690");
    }
}


// A value that an audio thread left is handed on by the function's poll on the message
// thread; with the audio stopped the message thread runs such a call at once, under the
// script lock. The script thread removing the function meanwhile (it holds that lock) must
// not wait for the poll, nor free it under the poll's feet.
TEST (ScriptUserPresetHandler, RemovingAFunctionWhileItsPollWaitsForTheScriptThreadTakesNoTime)
{
    AutomationInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (R"(
        const var uph = Engine.createUserPresetHandler();
        var heard = 0;
        uph.attachAutomationCallback ("Cutoff", function (v) { heard++; }, SyncNotification);
    )")).r.wasOk());

    auto& handler = s.instrument.getKillStateHandler();
    ASSERT_FALSE (handler.isAudioRunning());

    std::atomic<double> removalMs { -1.0 };
    std::atomic<bool> onScriptThread { false };
    std::atomic<bool> done { false };

    // Posted from a worker thread, the job goes to the script thread's queue.
    std::thread worker ([&]
    {
        s.script->addCallbackJob ([&]
        {
            onScriptThread.store (handler.getCurrentThread() == MainController::KillStateHandler::ScriptingThread);

            std::thread audio ([&]
            {
                handler.addThreadIdToAudioThreadList();
                s.slot ("Cutoff")->setValueAndNotify (0.4f, dispatch::DispatchType::sync);
                handler.removeThreadIdFromAudioThreadList();
            });

            audio.join();

            // Long enough for the poll to tick and reach for the script lock this job holds.
            juce::Thread::sleep (200);

            const auto start = juce::Time::getMillisecondCounterHiRes();
            s.script->getScriptEngine()->execute ("uph.clearAttachedCallbacks();");
            removalMs.store (juce::Time::getMillisecondCounterHiRes() - start);
            done.store (true);
            return juce::Result::ok();
        }, true);
    });

    worker.join();
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return done.load(); }, 10000));
    testing::runMessageLoopFor (200);

    EXPECT_TRUE (onScriptThread.load());
    EXPECT_GE (removalMs.load(), 0.0);
    EXPECT_LT (removalMs.load(), 1000.0) << "the removal waited for the poll";
}


// Values that are no numbers in range reach the slot as finite values inside its range; data
// that is neither a list nor an object changes nothing, with or without undo.
TEST (ScriptUserPresetHandler, MalformedAutomationValuesLeaveTheSlotFiniteAndInRange)
{
    struct Case { const char* data; float expected; };

    const Case cases[] = {
        { R"({"Cutoff": Math.sqrt (-1)})", 0.0f },
        { R"({"Cutoff": 1.0 / 0.0})", 0.0f },
        { R"({"Cutoff": -1.0e300})", 0.0f },
        { R"({"Cutoff": "0.25"})", 0.25f },
        { R"({"Cutoff": "text"})", 0.0f },
        { R"({"Cutoff": [0.7, 0.8]})", 0.0f },
        { R"({"Cutoff": {"value": 0.7}})", 0.0f },
        { R"([{"id": "Cutoff"}, 5, "Cutoff", [1], {"value": 0.9}])", 0.0f },
        { R"("Cutoff")", 0.5f },
        { R"(42)", 0.5f },
        { R"(undefined)", 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.data);

        for (const bool withUndo : { false, true })
        {
            AutomationInstrument s;
            ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("const var uph = Engine.createUserPresetHandler();")).r.wasOk());
            s.slot ("Cutoff")->setValueAndNotify (0.5f, dispatch::DispatchType::sync);

            const auto r = s.script->getScriptEngine()->execute (juce::String ("uph.updateAutomationValues (") + c.data
                                                                 + ", SyncNotification, " + (withUndo ? "true" : "false") + ");");
            EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();

            const auto v = s.slot ("Cutoff")->getLastValue();
            EXPECT_TRUE (std::isfinite (v));
            EXPECT_FLOAT_EQ (v, c.expected) << (withUndo ? "with undo" : "without undo");

            if (withUndo)
            {
                s.instrument.getControlUndoManager()->undo();
                EXPECT_FLOAT_EQ (s.slot ("Cutoff")->getLastValue(), 0.5f) << "undone";
            }
        }
    }
}


// A value that an audio thread left for a function of a script that is recompiled, or whose
// processor goes, before the message thread hands it on reaches no engine.
TEST (ScriptUserPresetHandler, AValueLeftForAFunctionOfAGoneScriptReachesNoEngine)
{
    for (const bool deleteProcessor : { false, true })
    {
        SCOPED_TRACE (deleteProcessor ? "processor deleted" : "recompiled");

        AutomationInstrument s;
        ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (R"(
            const var uph = Engine.createUserPresetHandler();
            var heard = 0;
            uph.attachAutomationCallback ("Cutoff", function (v) { heard++; }, SyncNotification);
        )")).r.wasOk());

        std::thread audio ([&]
        {
            auto& handler = s.instrument.getKillStateHandler();
            handler.addThreadIdToAudioThreadList();
            s.slot ("Cutoff")->setValueAndNotify (0.4f, dispatch::DispatchType::sync);
            handler.removeThreadIdFromAudioThreadList();
        });

        audio.join();

        if (deleteProcessor)
        {
            s.sine->getMidiProcessorChain()->getHandler()->remove (s.script);
            s.script = nullptr;
            testing::runMessageLoopFor (200);
            s.slot ("Cutoff")->setValueAndNotify (0.6f, dispatch::DispatchType::sync);
            testing::runMessageLoopFor (100);
            continue;
        }

        ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var heard = 0;")).r.wasOk());
        testing::runMessageLoopFor (200);
        EXPECT_EQ ((int) s.evaluateLocked ("heard"), 0);
    }
}

//==============================================================================
TEST (ScriptUserPresetHandler, OldVersionsAreThoseBelowTheProjectVersion)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("const var uph = Engine.createUserPresetHandler();")).r.wasOk());

    struct Case { const char* version; bool old; };

    // The project version is 1.0.0; a text without three parts reads as 0.0.0.
    const Case cases[] = {
        { "0.9.9", true },  { "1.0.0", false }, { "1.0.1", false }, { "v0.9.10", true },
        { "2.0.0", false }, { "1.0", true },    { "", true },       { "0.10.0", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ ((bool) s.evaluate (juce::String ("uph.isOldVersion (\"") + c.version + "\")"), c.old) << c.version;

    EXPECT_LT (ScriptUserPresetHandler::compareVersions ("1.2.3", "1.10.0"), 0);
    EXPECT_GT (ScriptUserPresetHandler::compareVersions ("v2.0.0", "1.99.99"), 0);
}

TEST (ScriptUserPresetHandler, AutomationValueIsSetOnlyForAnExistingSlot)
{
    AutomationInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("const var uph = Engine.createUserPresetHandler();")).r.wasOk());

    EXPECT_FALSE ((bool) s.evaluate ("uph.setAutomationValue (-1, 0.5)"));
    EXPECT_FALSE ((bool) s.evaluate ("uph.setAutomationValue (2, 0.5)"));
    EXPECT_TRUE ((bool) s.evaluate ("uph.setAutomationValue (1, 0.75)"));
    EXPECT_FLOAT_EQ (s.slot ("Cutoff")->getLastValue(), 0.75f);

    // Clamped to the slot's range.
    EXPECT_TRUE ((bool) s.evaluate ("uph.setAutomationValue (0, 4.0)"));
    EXPECT_FLOAT_EQ (s.slot ("Resonance")->getLastValue(), 1.0f);

    // Without the custom model there is no custom automation.
    s.instrument.getUserPresetHandler().setUseCustomUserPresetModel (false, false);
    EXPECT_FALSE ((bool) s.evaluate ("uph.setAutomationValue (1, 0.25)"));
}

TEST (ScriptUserPresetHandler, LoadStateQueriesAndFlagsReachTheHandler)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("const var uph = Engine.createUserPresetHandler();")).r.wasOk());
    auto& presets = s.instrument.getUserPresetHandler();

    EXPECT_FALSE ((bool) s.evaluate ("uph.isCurrentlyLoadingPreset()"));
    EXPECT_FALSE ((bool) s.evaluate ("uph.isInternalPresetLoad()"));

    {
        ScopedInternalPresetLoadSetter internal (&s.instrument);
        EXPECT_TRUE ((bool) s.evaluate ("uph.isInternalPresetLoad()"));
    }

    EXPECT_NEAR ((double) s.evaluate ("uph.getSecondsSinceLastPresetLoad()"), presets.getSecondsSinceLastPresetLoad(), 0.5);

    s.evaluate ("uph.setUseUndoForPresetLoading (true)");
    EXPECT_TRUE (presets.isUsingUndoForPresetLoading());
    s.evaluate ("uph.setUseUndoForPresetLoading (false)");
    EXPECT_FALSE (presets.isUsingUndoForPresetLoading());

    auto* handler = dynamic_cast<ScriptUserPresetHandler*> (s.evaluate ("uph").getObject());
    ASSERT_NE (handler, nullptr);
    s.evaluate ("uph.setEnableUserPresetPreprocessing (true, false)");
    EXPECT_TRUE (handler->isPreprocessingEnabled());
    EXPECT_FALSE (handler->isUnpackingComplexData());

    // No default preset: nothing happens and nothing is reported.
    const auto r = s.script->getScriptEngine()->execute ("uph.resetToDefaultUserPreset();");
    EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
}

TEST (ScriptUserPresetHandler, ConnectedComponentsTakeTheirModuleParameterValues)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (R"(
        const var uph = Engine.createUserPresetHandler();
        const var knob = Content.addKnob ("Knob", 0, 0);
        knob.set ("processorId", "Sine");
        knob.set ("parameterId", "Balance");
        knob.set ("min", -100);
        knob.set ("max", 100);
        const var free = Content.addKnob ("Free", 0, 50);
    )")).r.wasOk());

    s.evaluate ("free.setValue (0.25)");
    s.sine->setAttribute (ModulatorSynth::Balance, 40.0f, dispatch::DispatchType::ignore);
    EXPECT_NE ((double) s.evaluate ("knob.getValue()"), 40.0);

    s.evaluate ("uph.updateConnectedComponentsFromModuleState()");
    EXPECT_DOUBLE_EQ ((double) s.evaluate ("knob.getValue()"), 40.0);
    EXPECT_DOUBLE_EQ ((double) s.evaluate ("free.getValue()"), 0.25);
}

} // namespace orvo
