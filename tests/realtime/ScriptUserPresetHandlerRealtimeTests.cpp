/*
 * Renders blocks of an instrument on a render thread and, between them, moves custom automation
 * slots or sends parameter gestures under a RealtimeWatch, whose counts are summed into a total
 * that must be clean. Where a script listens, it is compiled and the message loop settles before
 * prepareToPlay; after the render the message loop runs again until the script has heard what it
 * should. The setBetweenBlocks callbacks share plain counters with the test body by reference, so
 * these are read once renderUntil has returned. The last test uses C++ listeners instead and
 * changes the listener list from a second thread meanwhile.
 */
#include "app/frontend/FrontendProcessor.h"
#include "engine/main_controller/presets/CustomAutomationData.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/realtime/support/HostSimulation.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{

// A host automating a custom automation slot on its audio thread, between the blocks it
// renders, while an interface script has functions attached to the slot in every delivery
// mode: the slot's change neither allocates nor waits there, and the functions hear the
// last value afterwards.
TEST (ScriptUserPresetHandlerRealtime, AHostMovingASlotWithAttachedFunctionsNeitherAllocatesNorWaits)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    using Slot = MainController::UserPresetHandler::CustomAutomationData;

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };

    auto& presets = instrument.getUserPresetHandler();
    presets.setUseCustomUserPresetModel (true, false);
    Slot::List list;
    // The slot is given the list it is about to join, and the script later finds it by the ID
    // "Cutoff", so the two spellings must stay the same.
    list.add (new Slot (&instrument, 0, juce::JSON::parse (R"({"ID": "Cutoff", "connections": []})"), list));
    ASSERT_TRUE (presets.setCustomAutomation (list));
    auto slot = presets.getCustomAutomationData ("Cutoff");

    // The test never deletes the processor: it goes to the chain's handler below, and the bare
    // pointer is used only while the instrument lives.
    auto* script = new JavascriptMidiProcessor (&instrument, "Interface");
    script->setOwnerSynth (instrument.getMainSynthChain());
    instrument.getMainSynthChain()->getMidiProcessorChain()->getHandler()->add (script, nullptr);

    // The three elements of last belong to the three delivery modes: 0 is synchronous, 1
    // asynchronous, 2 high priority. They start at -1, a value the host never sends, so an element
    // left untouched cannot pass for a delivered one.
    ASSERT_TRUE (script->parseSnippetsFromString (R"(
        Content.makeFrontInterface (600, 400);
        const var uph = Engine.createUserPresetHandler();
        var last = [-1, -1, -1];
        uph.attachAutomationCallback ("Cutoff", function (v) { last[0] = v; }, SyncNotification);
        function onNoteOn() {}
        function onNoteOff() {}
        function onController() {}
        function onTimer() {}
        function onControl(number, value) {}
    )"));

    script->compileScript();
    // Gives messages posted during the compile 50 ms to run, so that they are handled before the
    // result is checked and the render begins.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_TRUE (script->wasLastCompileOK()) << script->getLastErrorMessage().getErrorMessage();

    // A second handler hears the slot asynchronously: the change is delivered later anyway.
    auto* engine = script->getScriptEngine();
    // Runs in the engine that has already compiled the script, so these functions write into the
    // same last array. It has to follow the successful compile, since last does not exist before
    // it.
    ASSERT_TRUE (engine->execute (R"(
        const var uph2 = Engine.createUserPresetHandler();
        uph2.attachAutomationCallback ("Cutoff", function (v) { last[1] = v; }, AsyncNotification);
        const var uph3 = Engine.createUserPresetHandler();
        uph3.attachAutomationCallback ("Cutoff", function (v) { last[2] = v; }, AsyncHiPriorityNotification);
    )").wasOk());

    constexpr int blockSize = 256;
    instrument.prepareToPlay (44100.0, blockSize);

    testing::RenderThread renderThread;
    testing::HostSimulation host (instrument, renderThread, juce::MidiBuffer(), { blockSize }, 32 * blockSize);

    testing::RealtimeCounts automationCounts;
    // Counts the calls of the callback. The expected last value is worked out from it, so the
    // check holds for however many blocks the host renders.
    int step = 0;

    host.setBetweenBlocks ([&]
    {
        // Goes from 0 up to 0.95 in steps of 0.05 and wraps: step 19 gives 0.95, step 20 gives 0
        // again. Two calls in a row never send the same value, so there is a real change to
        // deliver.
        const auto v = (float) (step % 20) / 20.0f;

        // The first change settles the paths in, as the first block does.
        if (step++ == 0)
        {
            // This change is made before the watch below exists, so its cost stays out of
            // automationCounts. It still counts as a step, and the next call sends 0.05.
            slot->setValueAndNotify (v, dispatch::DispatchType::sync);
            return;
        }

        // Built after the value is computed and read before it goes out of scope, so the counts
        // cover the slot change alone.
        const testing::RealtimeWatch watch;
        slot->setValueAndNotify (v, dispatch::DispatchType::sync);
        automationCounts += watch.getCounts();
    });

    // Drops the call sites noted during set-up. Without it, allocations from compiling or
    // preparing could turn up among the problems of the render.
    testing::RealtimeWatch::forgetCallSites();
    host.renderUntil();

    juce::String problems;

    // A site is passed over only if it is a blocking lock and its stack also goes through
    // isThisTheMessageThread. An allocation beneath that same function is still reported, and so
    // is a blocking lock taken elsewhere.
    for (const auto& site : testing::RealtimeWatch::getCallSites())
        if (site.kind != "blocking lock" || ! site.stack.joinIntoString ("\n").contains ("isThisTheMessageThread"))
            problems << site.describe ("setValueAndNotify");

    EXPECT_TRUE (automationCounts.isClean()) << automationCounts.toString();
    EXPECT_TRUE (problems.isEmpty()) << problems;

    // step was raised after its last use, so the last value sent belongs to step - 1. After 32
    // calls that is 31 % 20 = 11, which gives 0.55.
    const auto lastValue = (float) ((step - 1) % 20) / 20.0f;

    EXPECT_TRUE (testing::runMessageLoopUntil ([&]
    {
        // Taken anew in each poll and released when the poll returns: last is not read while a
        // script function writes it, and pending deliveries can get the lock between polls.
        const juce::ScopedLock sl (instrument.getLockForType (LockHelpers::ScriptLock));
        const auto heard = engine->evaluate ("last");

        // All three modes must hold the last value in the same poll. An earlier value still
        // waiting to be replaced only makes the loop go round again, until the 5000 ms are over.
        for (int i = 0; i < 3; ++i)
            if (std::abs ((float) heard[i] - lastValue) > 1.0e-6f)
                return false;

        return true;
    }, 5000)) << engine->evaluate ("last.join (',')").toString() << " instead of " << lastValue;
}


// Many slots, each with functions in every delivery mode, moved by the host in every block of
// several sizes and with the host's own delivery modes: still no allocation and no wait.
TEST (ScriptUserPresetHandlerRealtime, ManySlotsMovedInEveryBlockSizeNeitherAllocateNorWait)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    using Slot = MainController::UserPresetHandler::CustomAutomationData;
    constexpr int numSlots = 32;

    // Each host mode gets its own instrument and script, so deliveries left over from the
    // synchronous round cannot raise heard in the asynchronous one.
    for (const auto hostMode : { dispatch::DispatchType::sync, dispatch::DispatchType::async })
    {
        SCOPED_TRACE (hostMode == dispatch::DispatchType::sync ? "sync" : "async");

        testing::ScopedSettingsFolder settingsFolder;
        FrontendProcessor instrument { juce::ValueTree() };

        auto& presets = instrument.getUserPresetHandler();
        presets.setUseCustomUserPresetModel (true, false);
        Slot::List list;

        // The IDs run from "S0" to "S31", the same names the script builds with "S" + i when it
        // attaches its functions.
        for (int i = 0; i < numSlots; ++i)
            list.add (new Slot (&instrument, i, juce::JSON::parse ("{\"ID\": \"S" + juce::String (i) + "\", \"connections\": []}"), list));

        ASSERT_TRUE (presets.setCustomAutomation (list));

        auto* script = new JavascriptMidiProcessor (&instrument, "Interface");
        script->setOwnerSynth (instrument.getMainSynthChain());
        instrument.getMainSynthChain()->getMidiProcessorChain()->getHandler()->add (script, nullptr);

        // numSlots is spliced into the script text so that its inner loop covers exactly the slots
        // made above. With 3 modes and 32 slots, 96 attachments share one function and one
        // counter.
        ASSERT_TRUE (script->parseSnippetsFromString (R"(
            Content.makeFrontInterface (600, 400);
            const var modes = [SyncNotification, AsyncNotification, AsyncHiPriorityNotification];
            const var handlers = [];
            var heard = 0;
            function hear (v) { heard++; }
            for (m = 0; m < 3; m++)
            {
                handlers.push (Engine.createUserPresetHandler());
                for (i = 0; i < )" + juce::String (numSlots) + R"(; i++)
                    handlers[m].attachAutomationCallback ("S" + i, hear, modes[m]);
            }
            function onNoteOn() {}
            function onNoteOff() {}
            function onController() {}
            function onTimer() {}
            function onControl(number, value) {}
        )"));

        script->compileScript();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        ASSERT_TRUE (script->wasLastCompileOK()) << script->getLastErrorMessage().getErrorMessage();

        // The same instrument is prepared again for the second size, while the render thread, the
        // host, the counts and step start afresh for each.
        for (const int blockSize : { 32, 512 })
        {
            SCOPED_TRACE (blockSize);
            instrument.prepareToPlay (44100.0, blockSize);

            testing::RenderThread renderThread;
            testing::HostSimulation host (instrument, renderThread, juce::MidiBuffer(), { blockSize }, 24 * blockSize);

            testing::RealtimeCounts automationCounts;
            int step = 0;

            host.setBetweenBlocks ([&]
            {
                // Noted before the slots move, because step is already 1 when the values are
                // computed. In the first pass slot 0 gets 0.05, slot 18 gets 0.95 and slot 19
                // wraps to 0.
                const auto first = step++ == 0;
                const testing::RealtimeWatch watch;

                for (int i = 0; i < numSlots; ++i)
                    list[i]->setValueAndNotify ((float) ((step + i) % 20) / 20.0f, hostMode);

                // The first pass for a block size is left out of the sum, as it may still settle
                // the paths in. From the second pass on, moving all 32 slots has to cost nothing.
                if (! first)
                    automationCounts += watch.getCounts();
            });

            testing::RealtimeWatch::forgetCallSites();
            host.renderUntil();

            juce::String problems;

            for (const auto& site : testing::RealtimeWatch::getCallSites())
                if (site.kind != "blocking lock" || ! site.stack.joinIntoString ("\n").contains ("isThisTheMessageThread"))
                    problems << site.describe ("setValueAndNotify");

            EXPECT_TRUE (automationCounts.isClean()) << automationCounts.toString();
            EXPECT_TRUE (problems.isEmpty()) << problems;
            // Lets deliveries still pending from this block size run before the next size is
            // prepared.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        }

        // The functions heard the changes afterwards.
        auto* engine = script->getScriptEngine();

        // heard adds up over both block sizes and all the functions, so one call is enough here.
        // Which slot or mode it came from is not told apart.
        EXPECT_TRUE (testing::runMessageLoopUntil ([&]
        {
            const juce::ScopedLock sl (instrument.getLockForType (LockHelpers::ScriptLock));
            return (int) engine->evaluate ("heard") > 0;
        }, 5000));
    }
}

// A host sending parameter gestures on its audio thread, between the blocks it renders,
// while an interface script listens to the gestures: handing a gesture on neither allocates
// nor waits there, and the script's function hears every one afterwards, in order.
TEST (ScriptUserPresetHandlerRealtime, HostGesturesOnTheAudioThreadNeitherAllocateNorWait)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    auto& presets = instrument.getUserPresetHandler();

    auto* script = new JavascriptMidiProcessor (&instrument, "Interface");
    script->setOwnerSynth (instrument.getMainSynthChain());
    instrument.getMainSynthChain()->getMidiProcessorChain()->getHandler()->add (script, nullptr);

    // The script logs a begin as "+" and an end as "-", followed by the index, so the joined log
    // shows order as well as number.
    ASSERT_TRUE (script->parseSnippetsFromString (R"(
        Content.makeFrontInterface (600, 400);
        const var uph = Engine.createUserPresetHandler();
        var log = [];
        uph.setParameterGestureCallback (function (begins, index) { log.push ((begins ? "+" : "-") + index); });
        function onNoteOn() {}
        function onNoteOff() {}
        function onController() {}
        function onTimer() {}
        function onControl(number, value) {}
    )"));

    script->compileScript();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_TRUE (script->wasLastCompileOK()) << script->getLastErrorMessage().getErrorMessage();

    constexpr int blockSize = 256;
    instrument.prepareToPlay (44100.0, blockSize);

    testing::RenderThread renderThread;
    testing::HostSimulation host (instrument, renderThread, juce::MidiBuffer(), { blockSize }, 32 * blockSize);

    testing::RealtimeCounts gestureCounts;
    int step = 0;

    host.setBetweenBlocks ([&]
    {
        // There is no settling pass here: the very first gesture is already counted.
        const testing::RealtimeWatch watch;
        // The rising step serves as the parameter index, which makes each gesture unique in the
        // log. One that is lost, doubled or out of order therefore changes the text.
        presets.audioProcessorParameterChangeGestureBegin (nullptr, step);
        presets.audioProcessorParameterChangeGestureEnd (nullptr, step);
        gestureCounts += watch.getCounts();
        ++step;
    });

    testing::RealtimeWatch::forgetCallSites();
    host.renderUntil();

    juce::String problems;

    for (const auto& site : testing::RealtimeWatch::getCallSites())
        if (site.kind != "blocking lock" || ! site.stack.joinIntoString ("\n").contains ("isThisTheMessageThread"))
            problems << site.describe ("audioProcessorParameterChangeGesture");

    EXPECT_TRUE (gestureCounts.isClean()) << gestureCounts.toString();
    EXPECT_TRUE (problems.isEmpty()) << problems;

    juce::StringArray expected;

    // Rebuilds the log from the number of calls: with step at 2 it reads +0,-0,+1,-1.
    for (int i = 0; i < step; ++i)
        expected.addArray ({ "+" + juce::String (i), "-" + juce::String (i) });

    const auto heardLog = [&]
    {
        const juce::ScopedLock sl (instrument.getLockForType (LockHelpers::ScriptLock));
        return script->getScriptEngine()->evaluate ("log.join (',')").toString();
    };

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return heardLog() == expected.joinIntoString (","); }, 5000))
        << heardLog();
}

// Host gestures on the audio thread reach several listeners while another thread keeps adding
// and removing one: handing them on still neither allocates nor waits, and a steady listener
// hears each gesture at most once.
TEST (ScriptUserPresetHandlerRealtime, HostGesturesWhileAnotherThreadChangesTheListenersNeitherAllocateNorWait)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // Counts gestures in an atomic, because the thread that delivers them need not be the one that
    // reads the number.
    struct Counter : public MainController::UserPresetHandler::Listener
    {
        void onPresetLoaded (const juce::File&) override {}
        void onPresetListChanged() override {}
        void onParameterGesture (bool, int) override { heard.fetch_add (1); }
        std::atomic<int> heard { 0 };
    };

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    auto& presets = instrument.getUserPresetHandler();

    // Registered before the changer thread starts and removed at the end of the test. They are
    // destroyed before the instrument, so they must not stay in its listener list.
    Counter steady[4];

    for (auto& c : steady)
        presets.addListener (&c);

    constexpr int blockSize = 256;
    instrument.prepareToPlay (44100.0, blockSize);

    std::atomic<bool> stop { false };
    // From here until the join the test must not return early: destroying a std::thread that is
    // still joinable ends the program. That is why no ASSERT stands in between.
    std::thread changer ([&]
    {
        while (! stop.load())
        {
            // Lives for one round only and must be removed before the round ends, or the list
            // would keep a dangling pointer. The yield gives the render thread a chance to meet it
            // while it is registered.
            Counter passing;
            presets.addListener (&passing);
            std::this_thread::yield();
            presets.removeListener (&passing);
        }
    });

    testing::RenderThread renderThread;
    testing::HostSimulation host (instrument, renderThread, juce::MidiBuffer(), { blockSize }, 64 * blockSize);

    testing::RealtimeCounts gestureCounts;
    int sent = 0;

    host.setBetweenBlocks ([&]
    {
        const testing::RealtimeWatch watch;

        // One call sends 8 pairs, so sent grows by 16: three calls make 48.
        for (int i = 0; i < 8; ++i)
        {
            presets.audioProcessorParameterChangeGestureBegin (nullptr, i);
            presets.audioProcessorParameterChangeGestureEnd (nullptr, i);
            sent += 2;
        }

        gestureCounts += watch.getCounts();
    });

    host.renderUntil();
    // The changer leaves its loop after removing its current listener, so once it is joined only
    // the steady ones added here remain to be removed.
    stop.store (true);
    changer.join();

    EXPECT_TRUE (gestureCounts.isClean()) << gestureCounts.toString();

    for (auto& c : steady)
    {
        // Compares totals, with sent as the upper limit. No message loop is run before this point,
        // so a listener may have heard fewer.
        EXPECT_LE (c.heard.load(), sent);
        presets.removeListener (&c);
    }
}

} // namespace orvo
