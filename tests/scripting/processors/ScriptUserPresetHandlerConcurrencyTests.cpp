#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include "engine/main_controller/presets/CustomAutomationData.h"
#include "engine/main_controller/presets/UserPresetHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{

// An audio thread moves a slot all the time while the script thread attaches and removes
// functions for it in every delivery mode and the message thread delivers: no function runs
// after it was removed or beside the script thread, and nothing is torn down under a delivery.
TEST (ScriptUserPresetHandlerConcurrency, FunctionsAttachedAndRemovedWhileAnAudioThreadMovesTheSlot)
{
    using Slot = MainController::UserPresetHandler::CustomAutomationData;

    testing::ScriptProcessorInstrument s;
    auto& presets = s.instrument.getUserPresetHandler();
    presets.setUseCustomUserPresetModel (true, false);

    Slot::List list;
    list.add (new Slot (&s.instrument, 0, juce::JSON::parse (R"({"ID": "Cutoff", "connections": []})"), list));
    ASSERT_TRUE (presets.setCustomAutomation (list));
    auto slot = presets.getCustomAutomationData ("Cutoff");

    ASSERT_TRUE (s.compile (testing::ScriptProcessorInstrument::makeScript (R"(
        const var uph = Engine.createUserPresetHandler();
        var heard = 0;
        const var modes = [SyncNotification, AsyncNotification, AsyncHiPriorityNotification, true, false];
    )")).r.wasOk());

    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        auto& handler = s.instrument.getKillStateHandler();
        handler.addThreadIdToAudioThreadList();

        for (int i = 0; ! stop.load(); ++i)
        {
            slot->setValueAndNotify ((float) (i % 100) / 100.0f, dispatch::DispatchType::sync);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        handler.removeThreadIdFromAudioThreadList();
    });

    std::atomic<int> rounds { 0 };

    // Each round is a script-thread job: remove the last round's function (by clearing, or
    // by attaching a non-function) and attach one in the next mode; the message thread
    // delivers in between. Only the audio thread moves the slot: a slot's own stored
    // arguments take one setter at a time.
    for (int round = 0; round < 30; ++round)
    {
        std::atomic<bool> done { false };

        s.script->addCallbackJob ([&, round]
        {
            auto* engine = s.script->getScriptEngine();
            engine->execute (round % 2 == 0 ? "uph.clearAttachedCallbacks();" : "uph.attachAutomationCallback (\"Cutoff\", 0, true);");
            engine->execute ("uph.attachAutomationCallback (\"Cutoff\", function (v) { heard++; }, modes[" + juce::String (round % 5) + "]);");
            rounds.fetch_add (1);
            done.store (true);
            return juce::Result::ok();
        }, true);

        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return done.load(); }, 10000));
        testing::runMessageLoopFor (40);
    }

    s.script->addCallbackJob ([&] { s.script->getScriptEngine()->execute ("uph.clearAttachedCallbacks();"); return juce::Result::ok(); }, true);

    stop.store (true);
    audio.join();
    testing::runMessageLoopFor (100);

    EXPECT_EQ (rounds.load(), 30);
    EXPECT_GT ((int) s.evaluateLocked ("heard"), 0);
}

// Presets load from another thread while the script thread runs jobs that change the same
// script variable: the pre-load and custom-load functions run under the script lock, so
// no increment is lost to one running beside the script thread.
TEST (ScriptUserPresetHandlerConcurrency, LoadsFromAnotherThreadRunTheScriptsFunctionsNeverBesideTheScriptThread)
{
    testing::ScriptProcessorInstrument s;

    ASSERT_TRUE (s.compile (testing::ScriptProcessorInstrument::makeScript (R"(
        Content.makeFrontInterface (600, 400);
        const var uph = Engine.createUserPresetHandler();
        var count = 0;
        var li = 0;
        var ji = 0;
        uph.setPreCallback (function (f) { for (li = 0; li < 100; li++) count = count + 1; });
        uph.setUseCustomUserPresetModel (function (data) { for (li = 0; li < 100; li++) count = count + 1; },
                                         function (name) { return { "a": 1 }; }, false);
    )")).r.wasOk());

    auto& presets = s.instrument.getUserPresetHandler();
    auto* manager = presets.getCustomStateManager();
    ASSERT_NE (manager, nullptr);

    juce::ValueTree preset ("Preset");
    manager->saveToPreset (preset);

    constexpr int numLoads = 40;
    constexpr int numJobs = 200;
    std::atomic<int> jobsDone { 0 };

    std::thread loader ([&]
    {
        for (int i = 0; i < numLoads; ++i)
        {
            presets.loadUserPresetFromTree (preset, {}, {}, false);
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    for (int i = 0; i < numJobs; ++i)
    {
        s.script->addCallbackJob ([&]
        {
            s.script->getScriptEngine()->execute ("for (ji = 0; ji < 100; ji++) count = count + 1;");
            jobsDone.fetch_add (1);
            return juce::Result::ok();
        }, true);
    }

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return jobsDone.load() == numJobs; }, 20000));
    loader.join();

    const int expected = 100 * (numJobs + 2 * numLoads);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("count") >= expected; }, 20000));
    EXPECT_EQ ((int) s.evaluateLocked ("count"), expected);
}

// Host gestures arrive on an audio thread; the gesture function hears each, in order, with
// whether it begins and the parameter index, later through the script thread. A value that
// is no function leaves the installed one.
TEST (ScriptUserPresetHandlerConcurrency, GesturesFromAnAudioThreadReachTheGestureFunctionInOrder)
{
    testing::ScriptProcessorInstrument s;

    ASSERT_TRUE (s.compile (testing::ScriptProcessorInstrument::makeScript (R"(
        const var uph = Engine.createUserPresetHandler();
        var log = [];
        uph.setParameterGestureCallback (function (begins, index) { log.push ((begins ? "+" : "-") + index); });
        uph.setParameterGestureCallback (0);
    )")).r.wasOk());

    auto& presets = s.instrument.getUserPresetHandler();
    constexpr int numGestures = 60;

    std::thread audio ([&]
    {
        auto& handler = s.instrument.getKillStateHandler();
        handler.addThreadIdToAudioThreadList();

        for (int i = 0; i < numGestures; ++i)
        {
            presets.audioProcessorParameterChangeGestureBegin (nullptr, i);
            presets.audioProcessorParameterChangeGestureEnd (nullptr, i);
        }

        handler.removeThreadIdFromAudioThreadList();
    });

    audio.join();
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("log.length") >= 2 * numGestures; }, 20000));

    juce::StringArray expected;

    for (int i = 0; i < numGestures; ++i)
        expected.addArray ({ "+" + juce::String (i), "-" + juce::String (i) });

    EXPECT_EQ (s.evaluateLocked ("log.join (',')").toString(), expected.joinIntoString (","));
}

// Many functions, each with its own message-thread poll, are removed on the script thread
// while their polls hand on values that an audio thread left: a removal never meets a poll
// that is still handing on a value of the removed function.
TEST (ScriptUserPresetHandlerConcurrency, FunctionsRemovedWhileTheirPollsHandOnAudioThreadValues)
{
    using Slot = MainController::UserPresetHandler::CustomAutomationData;
    constexpr int numSlots = 24;

    testing::ScriptProcessorInstrument s;
    auto& presets = s.instrument.getUserPresetHandler();
    presets.setUseCustomUserPresetModel (true, false);

    Slot::List list;

    for (int i = 0; i < numSlots; ++i)
        list.add (new Slot (&s.instrument, i, juce::JSON::parse ("{\"ID\": \"S" + juce::String (i) + "\", \"connections\": []}"), list));

    ASSERT_TRUE (presets.setCustomAutomation (list));

    ASSERT_TRUE (s.compile (testing::ScriptProcessorInstrument::makeScript (R"(
        const var uph = Engine.createUserPresetHandler();
        var heard = 0;
        function hear (v) { heard++; }
    )")).r.wasOk());

    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        auto& handler = s.instrument.getKillStateHandler();
        handler.addThreadIdToAudioThreadList();

        for (int i = 0; ! stop.load(); ++i)
        {
            for (int n = 0; n < numSlots; ++n)
                list[n]->setValueAndNotify ((float) ((i + n) % 100) / 100.0f, dispatch::DispatchType::sync);

            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }

        handler.removeThreadIdFromAudioThreadList();
    });

    // One long script-thread job: the polls tick beside it, and it removes the functions at
    // any moment of their ticks.
    std::atomic<bool> done { false };

    s.script->addCallbackJob ([&]
    {
        auto* engine = s.script->getScriptEngine();
        juce::Random r (7);

        for (int round = 0; round < 40; ++round)
        {
            const auto attached = engine->execute ("for (i = 0; i < " + juce::String (numSlots) + "; i++) uph.attachAutomationCallback (\"S\" + i, hear, SyncNotification);");
            EXPECT_TRUE (attached.wasOk()) << attached.getErrorMessage();
            std::this_thread::sleep_for (std::chrono::milliseconds (45 + r.nextInt (30)));
            engine->execute ("uph.clearAttachedCallbacks();");
        }

        done.store (true);
        return juce::Result::ok();
    }, true);

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return done.load(); }, 60000));

    stop.store (true);
    audio.join();
    testing::runMessageLoopFor (100);

    // The values handed on meanwhile wait for the script thread, which by then has removed
    // every function: none of them runs.
    EXPECT_EQ ((int) s.evaluateLocked ("heard"), 0);
}

// Gestures keep coming on an audio thread while recompiles make and drop gesture listeners:
// a listener is never called after it left, and the last script's function hears a gesture
// sent after the recompiles.
TEST (ScriptUserPresetHandlerConcurrency, GesturesWhileRecompilesReplaceTheListenersReachOnlyLiveOnes)
{
    testing::ScriptProcessorInstrument s;
    auto& presets = s.instrument.getUserPresetHandler();

    const auto script = testing::ScriptProcessorInstrument::makeScript (R"(
        const var uph = Engine.createUserPresetHandler();
        var log = [];
        uph.setParameterGestureCallback (function (begins, index) { log.push (index); });
    )");

    ASSERT_TRUE (s.compile (script).r.wasOk());

    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        auto& handler = s.instrument.getKillStateHandler();
        handler.addThreadIdToAudioThreadList();

        for (int i = 0; ! stop.load(); ++i)
        {
            presets.audioProcessorParameterChangeGestureBegin (nullptr, i % 50);
            presets.audioProcessorParameterChangeGestureEnd (nullptr, i % 50);
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }

        handler.removeThreadIdFromAudioThreadList();
    });

    for (int round = 0; round < 8; ++round)
    {
        EXPECT_TRUE (s.compile (script).r.wasOk());
        testing::runMessageLoopFor (20);
    }

    stop.store (true);
    audio.join();
    testing::runMessageLoopFor (100);

    s.script->addCallbackJob ([&] { s.script->getScriptEngine()->execute ("log = [];"); return juce::Result::ok(); }, true);
    testing::runMessageLoopFor (50);

    presets.audioProcessorParameterChangeGestureBegin (nullptr, 77);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return s.evaluateLocked ("log.join (',')").toString() == "77"; }, 10000))
        << s.evaluateLocked ("log.join (',')").toString();
}

} // namespace orvo
