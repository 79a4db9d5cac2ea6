#include "tests/engine/main_controller/support/AutomationTestModules.h"
#include "tests/support/MessageLoop.h"
#include "engine/main_controller/presets/CustomAutomationData.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/threading/KillStateHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo::testing
{
namespace
{
    using Key = MidiControllerAutomationHandler::ControllerKey;

    constexpr int numAssignedControllers = 16;

    /** A thread that renders blocks like the audio callback: it only tries the audio lock and,
        holding it, sends every assigned controller once. Each block must find the controllers
        all assigned or all unassigned, never a part of them.
    */
    class ControllerAudioThread  : public juce::Thread
    {
    public:
        ControllerAudioThread (MainController& c, MidiControllerAutomationHandler& h)
            : juce::Thread ("Automation Audio"), mc (c), handler (h) {}

        ~ControllerAudioThread() override    { stopThread (2000); }

        void run() override
        {
            juce::MidiBuffer block;
            block.ensureSize (1024);

            while (! threadShouldExit())
            {
                block.clear();

                for (int i = 0; i < numAssignedControllers; ++i)
                    block.addEvent (juce::MidiMessage::controllerEvent (1, i, (numBlocks.load() + i) % 128), i);

                if (mc.getLock().tryEnter())
                {
                    handler.processMidiBuffer (block);
                    mc.getLock().exit();

                    const auto numConsumed = numAssignedControllers - block.getNumEvents();

                    if (numConsumed != 0 && numConsumed != numAssignedControllers)
                        numTornBlocks.fetch_add (1);

                    numBlocks.fetch_add (1);
                }

                juce::Thread::yield();
            }
        }

        MainController& mc;
        MidiControllerAutomationHandler& handler;
        std::atomic<int> numBlocks { 0 };
        std::atomic<int> numTornBlocks { 0 };
    };

    void assignAll (MidiControllerAutomationHandler& handler, Processor* target)
    {
        for (int i = 0; i < numAssignedControllers; ++i)
        {
            handler.prepareMidiLearn (target, ModulatorSynth::Balance, juce::NormalisableRange<double> (0.0, 1.0), {}, -1);
            handler.completeMidiLearn ({ Key::anyChannel, i }, juce::dontSendNotification);
        }
    }
}

TEST (MidiAutomationConcurrency, AudioThreadSeesWholeAssignmentListsWhileTheyAreEdited)
{
    AutomationTestController mc;
    auto& handler = mc.automation();

    assignAll (handler, mc.target);
    const auto stored = handler.exportState();

    ControllerAudioThread audio (mc, handler);
    audio.startThread();

    for (int round = 0; round < 80; ++round)
    {
        switch (round % 4)
        {
            case 0:  handler.restoreState (stored); break;
            case 1:  handler.removeControllerAssignment (mc.target, ModulatorSynth::Balance, juce::dontSendNotification); break;
            case 2:  handler.restoreState (stored); break;
            default: handler.clearAssignments (juce::dontSendNotification); break;
        }

        juce::Thread::sleep (1);
    }

    runMessageLoopUntil ([&] { return audio.numBlocks.load() > 50; }, 1000);
    audio.stopThread (2000);

    EXPECT_GT (audio.numBlocks.load(), 0);
    EXPECT_EQ (audio.numTornBlocks.load(), 0);
}

TEST (MidiAutomationConcurrency, ASaveWhileABlockHoldsTheAudioLockDoesNotWaitForIt)
{
    AutomationTestController mc;
    auto& handler = mc.automation();
    assignAll (handler, mc.target);

    // A host saves on its own thread while a block renders: the block holds the audio lock,
    // and a save that took it would make the next block find it taken and render silence.
    juce::WaitableEvent saved;
    juce::ValueTree exported;
    std::thread saver;
    bool savedWhileTheBlockRendered = false;

    {
        const juce::ScopedLock block (mc.getLock());

        saver = std::thread ([&]
        {
            exported = handler.exportState();
            saved.signal();
        });

        savedWhileTheBlockRendered = saved.wait (5000);
    }

    saver.join();

    EXPECT_TRUE (savedWhileTheBlockRendered) << "the save waited for the audio lock";
    EXPECT_EQ (exported.getNumChildren(), numAssignedControllers);
}

//==============================================================================
// A save walks the table while the audio thread learns and plays controllers, and the message
// thread restores and clears: every save sees whole lists, and no learn is lost to a save.
TEST (MidiAutomationConcurrency, SavesWhileTheTableChangesOnEveryThreadSeeWholeTables)
{
    AutomationTestController mc;
    auto& handler = mc.automation();

    assignAll (handler, mc.target);
    const auto stored = handler.exportState();

    ControllerAudioThread audio (mc, handler);
    audio.startThread();

    std::atomic<bool> stop { false };
    std::atomic<int> numTornSaves { 0 }, numSaves { 0 };

    std::thread saver ([&]
    {
        while (! stop.load())
        {
            const auto n = handler.exportState().getNumChildren();

            if (n != 0 && n != numAssignedControllers)
                numTornSaves.fetch_add (1);

            numSaves.fetch_add (1);
        }
    });

    for (int round = 0; round < 60; ++round)
    {
        if (round % 2 == 0)
            handler.restoreState (stored);
        else
            handler.clearAssignments (juce::dontSendNotification);

        juce::Thread::sleep (1);
    }

    handler.restoreState (stored);
    runMessageLoopUntil ([&] { return audio.numBlocks.load() > 50 && numSaves.load() > 50; }, 2000);
    stop.store (true);
    saver.join();
    audio.stopThread (2000);

    EXPECT_GT (numSaves.load(), 0);
    EXPECT_EQ (numTornSaves.load(), 0);
    EXPECT_EQ (audio.numTornBlocks.load(), 0);
}

// A learn that the audio thread completes while a save walks the table waits for a later
// block instead of for the save, and is not lost.
TEST (MidiAutomationConcurrency, ALearnTheAudioThreadCompletesDuringSavesIsKept)
{
    AutomationTestController mc;
    auto& handler = mc.automation();
    assignAll (handler, mc.target);

    ControllerAudioThread audio (mc, handler);
    std::atomic<bool> stop { false };

    std::thread saver ([&]
    {
        while (! stop.load())
            handler.exportState();
    });

    audio.startThread();

    for (int round = 0; round < 20; ++round)
    {
        // The audio thread's next block learns controller 0 for the attribute again.
        handler.prepareMidiLearn (mc.target, ModulatorSynth::Balance, juce::NormalisableRange<double> (0.0, 1.0), {}, -1);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return ! handler.isLearning(); }, 5000)) << "round " << round;
    }

    stop.store (true);
    saver.join();
    audio.stopThread (2000);

    // Each learn appended one entry to controller 0's list.
    EXPECT_EQ (handler.exportState().getNumChildren(), numAssignedControllers + 20);
}

TEST (MidiAutomationConcurrency, RefusedLockLeavesTheRemovalToTheMessageThread)
{
    AutomationTestController mc;
    auto& handler = mc.automation();
    assignAll (handler, mc.target);

    // The audio side holds its lock while a worker that locked the message manager asks for
    // a change: the lock order refuses that worker the audio lock.
    std::atomic<bool> audioHoldsLock { false }, releaseAudio { false };
    std::atomic<int> assignmentsSeenByWorker { -1 };

    std::thread audio ([&]
    {
        const juce::ScopedLock sl (mc.getLock());
        audioHoldsLock.store (true);

        while (! releaseAudio.load())
            juce::Thread::sleep (1);
    });

    std::thread worker ([&]
    {
        while (! audioHoldsLock.load())
            juce::Thread::sleep (1);

        const juce::MessageManagerLock mml;
        handler.removeControllerAssignment (mc.target, ModulatorSynth::Balance, juce::sendNotification);

        // Still holding the message-manager lock: the table must be unchanged.
        releaseAudio.store (true);
        assignmentsSeenByWorker.store (handler.getNumAssignments());
    });

    EXPECT_TRUE (runMessageLoopUntil ([&] { return assignmentsSeenByWorker.load() >= 0; }, 3000));
    worker.join();
    audio.join();

    EXPECT_EQ (assignmentsSeenByWorker.load(), numAssignedControllers) << "the refused change waits";

    EXPECT_TRUE (runMessageLoopUntil ([&] { return handler.getNumAssignments() == 0; }));
    EXPECT_EQ (handler.findControllerForParameter (mc.target, ModulatorSynth::Balance).channel, Key::noController);
}

// The slot list's lock is held by whoever reads or replaces the list: a learned controller
// on the audio thread must not wait for it, and the value must still reach the slot.
TEST (MidiAutomationConcurrency, ASlotValueThatFindsTheSlotListBusyArrivesLaterAndNeverOverwritesANewerOne)
{
    using Slot = MainController::UserPresetHandler::CustomAutomationData;

    struct Case
    {
        const char* name;
        std::vector<int> before, whileBusy, after;
        int expected;
    };

    const Case cases[] =
    {
        { "a busy block's value comes with the next block",   {},     { 127 },         {},     127 },
        { "the newest of several busy blocks wins",           {},     { 127, 10, 64 }, {},     64  },
        { "a newer value is not overwritten by a kept one",   {},     { 127 },         { 64 }, 64  },
        { "a value equal to one delivered earlier counts",    { 64 }, { 127 },         { 64 }, 64  },
    };

    for (const auto& c : cases)
    {
        AutomationTestController mc;
        auto& handler = mc.automation();
        auto& presets = mc.getUserPresetHandler();

        presets.setUseCustomUserPresetModel (true, false);

        Slot::List list;

        for (auto id : { "Volume", "Pan" })
            list.add (new Slot (&mc, list.size(), juce::JSON::parse (juce::String (R"({"ID": ")") + id + R"(", "min": 0, "max": 127, "connections": []})"), list));

        ASSERT_TRUE (presets.setCustomAutomation (list));

        handler.prepareMidiLearn (mc.target, 1, juce::NormalisableRange<double> (0.0, 127.0), {}, -1);
        handler.completeMidiLearn ({ Key::anyChannel, 7 }, juce::dontSendNotification);

        // One block as the audio callback renders it, answering how long it took.
        auto renderBlock = [&] (std::vector<int> values)
        {
            juce::MidiBuffer block;

            for (auto v : values)
                block.addEvent (juce::MidiMessage::controllerEvent (1, 7, v), 0);

            const auto start = juce::Time::getMillisecondCounterHiRes();
            const juce::ScopedLock sl (mc.getLock());
            handler.processMidiBuffer (block);
            return juce::Time::getMillisecondCounterHiRes() - start;
        };

        // Taken now: looking a slot up takes the lock that the reader below holds.
        const auto pan = presets.getCustomAutomationData ("Pan");
        auto slotValue = [&] { return pan->getLastValue(); };

        for (auto v : c.before)
            renderBlock ({ v });

        const auto valueBefore = slotValue();

        std::atomic<bool> holding { false }, release { false };

        std::thread reader ([&]
        {
            const juce::ScopedLock sl (presets.getCustomAutomationLock());
            holding = true;

            for (int i = 0; i < 1000 && ! release.load(); ++i)
                juce::Thread::sleep (1);
        });

        while (! holding.load())
            juce::Thread::yield();

        double longestBusyBlockMs = 0.0;

        for (auto v : c.whileBusy)
            longestBusyBlockMs = juce::jmax (longestBusyBlockMs, renderBlock ({ v }));

        const auto valueWhileBusy = slotValue();
        release = true;
        reader.join();

        for (auto v : c.after)
            renderBlock ({ v });

        renderBlock ({});
        renderBlock ({});

        EXPECT_LT (longestBusyBlockMs, 100.0) << c.name;
        EXPECT_FLOAT_EQ (valueWhileBusy, valueBefore) << c.name;
        EXPECT_FLOAT_EQ (slotValue(), (float) c.expected) << c.name;
    }
}

// The audio thread asks on every learned controller whether the custom model is on, while the
// message thread may switch the model on and off.
TEST (MidiAutomationConcurrency, ALearnedControllerReadsTheCustomModelSwitchWhileItIsToggled)
{
    AutomationTestController mc;
    auto& handler = mc.automation();
    auto& presets = mc.getUserPresetHandler();

    handler.prepareMidiLearn (mc.target, ModulatorSynth::Balance, juce::NormalisableRange<double> (0.0, 1.0), {}, -1);
    handler.completeMidiLearn ({ Key::anyChannel, 7 }, juce::dontSendNotification);

    std::atomic<bool> stop { false };
    std::atomic<int> numBlocks { 0 };

    std::thread audio ([&]
    {
        juce::MidiBuffer block;
        block.ensureSize (256);

        for (int i = 0; ! stop.load(); ++i)
        {
            block.clear();
            block.addEvent (juce::MidiMessage::controllerEvent (1, 7, i % 128), 0);

            const juce::ScopedLock sl (mc.getLock());
            handler.processMidiBuffer (block);
            numBlocks.fetch_add (1);
        }
    });

    // The switch is not a change of the module tree: it takes no audio lock.
    for (int i = 0; i < 400; ++i)
    {
        presets.setUseCustomUserPresetModel (i % 2 == 0, false);

        while (numBlocks.load() < i / 4)
            juce::Thread::yield();
    }

    stop = true;
    audio.join();

    EXPECT_FALSE (presets.isUsingCustomDataModel());
    EXPECT_GT (numBlocks.load(), 0);
}

// A learned controller may drive a macro whose connection is a custom slot: the slot list's
// lock is tried there too, and a refused value reaches the slot with a later block.
TEST (MidiAutomationConcurrency, AMacroLearnedOnAControllerSetsItsCustomSlotWithoutWaitingForTheSlotList)
{
    using Slot = MainController::UserPresetHandler::CustomAutomationData;

    AutomationTestController mc;
    auto& handler = mc.automation();
    auto& presets = mc.getUserPresetHandler();
    auto& chain = *mc.getMainSynthChain();
    mc.getMacroManager().setMacroChain (&chain);

    presets.setUseCustomUserPresetModel (true, false);

    Slot::List list;

    for (auto id : { "Volume", "Pan" })
        list.add (new Slot (&mc, list.size(), juce::JSON::parse (juce::String (R"({"ID": ")") + id + R"(", "min": 0, "max": 127, "connections": []})"), list));

    ASSERT_TRUE (presets.setCustomAutomation (list));

    chain.getMacroControlData (0)->connectParameter (mc.target, 1, "Pan", {}, juce::NormalisableRange<double> (0.0, 127.0),
                                                     false, true, juce::dontSendNotification);

    handler.prepareMidiLearn (mc.target, 0, juce::NormalisableRange<double> (0.0, 127.0), {}, 0);
    handler.completeMidiLearn ({ Key::anyChannel, 7 }, juce::dontSendNotification);

    const auto pan = presets.getCustomAutomationData ("Pan");

    // One block on an audio thread, as the callback renders it, answering how long it took.
    auto renderBlock = [&] (std::vector<int> values)
    {
        double elapsedMs = 0.0;

        std::thread audio ([&]
        {
            auto& ksh = mc.getKillStateHandler();
            ksh.addThreadIdToAudioThreadList();

            juce::MidiBuffer block;

            for (auto v : values)
                block.addEvent (juce::MidiMessage::controllerEvent (1, 7, v), 0);

            const auto start = juce::Time::getMillisecondCounterHiRes();

            {
                const juce::ScopedLock sl (mc.getLock());
                handler.processMidiBuffer (block);
            }

            elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;
            ksh.removeThreadIdFromAudioThreadList();
        });

        audio.join();
        return elapsedMs;
    };

    renderBlock ({ 10 });
    ASSERT_FLOAT_EQ (pan->getLastValue(), 10.0f);

    std::atomic<bool> holding { false }, release { false };

    std::thread reader ([&]
    {
        const juce::ScopedLock sl (presets.getCustomAutomationLock());
        holding = true;

        for (int i = 0; i < 1000 && ! release.load(); ++i)
            juce::Thread::sleep (1);
    });

    while (! holding.load())
        juce::Thread::yield();

    const auto busyBlockMs = renderBlock ({ 100 });
    const auto valueWhileBusy = pan->getLastValue();
    release = true;
    reader.join();

    renderBlock ({});

    EXPECT_LT (busyBlockMs, 100.0);
    EXPECT_FLOAT_EQ (valueWhileBusy, 10.0f);
    EXPECT_FLOAT_EQ (pan->getLastValue(), 100.0f);
}

} // namespace orvo::testing
