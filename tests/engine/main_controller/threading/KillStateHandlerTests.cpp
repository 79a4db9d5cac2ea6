#include "engine/foundation/threading/AudioThreadMark.h"
#include "engine/foundation/threading/LockWaitCounter.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/main_controller/threading/SuspendHelpers.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/effects/MasterEffectProcessor.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/engine/main_controller/support/LocksTestHelpers.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/ProcessOfItsOwn.h"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{
    using Handler = MainController::KillStateHandler;

    SafeFunctionCall::Function countCalls (std::atomic<int>& counter)
    {
        return [&counter] (Processor*) { ++counter; return SafeFunctionCall::OK; };
    }

    /** A master effect with a tail (when asked): the main chain's voice kill starts it. */
    class TailingMasterEffect  : public MasterEffectProcessor
    {
    public:
        TailingMasterEffect (MainController* mc, const juce::String& id)
            : MasterEffectProcessor (mc, id)
        {
            completeChainSetup();
        }

        ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
        juce::Identifier getType() const override          { return "TailingMasterEffect"; }
        juce::String getDescription() const override       { return "a master effect with a tail"; }
        float getAttribute (int) const override            { return 0.0f; }
        void applyAttribute (int, float) override          {}
        bool hasTail() const override                      { return withTail; }
        void applyEffect (juce::AudioSampleBuffer&, int, int) override {}

        // A kill fades only a tail that is still sounding, so one with a tail has just made sound.
        void setHasTail (bool shouldHaveTail)   { withTail = shouldHaveTail; tailActive = shouldHaveTail; }

    private:
        bool withTail = true;
    };

    /** A generator that renders nothing; its voices are what the kill state resets. */
    class SilentSynth  : public ModulatorSynth
    {
    public:
        SilentSynth (MainController* mc, const juce::String& id)
            : ModulatorSynth (mc, id, 4)
        {
            completeChainSetup();
        }

        juce::Identifier getType() const override          { return "SilentSynth"; }
        juce::String getDescription() const override       { return "a silent generator"; }
        void renderSynthBlock (juce::AudioBuffer<float>&, const OrvoEventBuffer&) override {}
    };

    /** A live main chain with a generator and a tailing master effect, as the voice handler
        of the kill state: its voice kill and reset take the audio lock on their own.
    */
    class KillStateChainController  : public testing::LocksTestController
    {
    public:
        explicit KillStateChainController (bool effectHasTail)
            : mainChain (std::make_unique<ModulatorSynthChain> (this, "Master Chain", 8))
        {
            auto* effect = new TailingMasterEffect (this, "Reverb");
            effect->setHasTail (effectHasTail);

            mainChain->getHandler()->add (new SilentSynth (this, "Generator"), nullptr);
            mainChain->getEffectChain()->getHandler()->add (effect, nullptr);
            mainChain->setLive (true);
            handler().setVoiceHandler (mainChain.get());
        }

        ~KillStateChainController() override
        {
            handler().setVoiceHandler (nullptr);
            mainChain->setLive (false);
            mainChain = nullptr;
        }

        ModulatorSynthChain* getMainSynthChain() override              { return mainChain.get(); }
        const ModulatorSynthChain* getMainSynthChain() const override  { return mainChain.get(); }

    private:
        std::unique_ptr<ModulatorSynthChain> mainChain;
    };

    /** Runs a function on a thread that the handler knows as its scripting thread. */
    template <typename Fn>
    void runAsScriptingThread (Handler& handler, Fn&& fn)
    {
        std::thread worker ([&]
        {
            handler.setScriptingThreadId (juce::Thread::getCurrentThreadId());
            fn();
            handler.setScriptingThreadId (nullptr);
        });

        worker.join();
    }

    /** Runs one chunk's audio step on a thread of its own, as a device's callback would. */
    bool runAudioStep (Handler& handler)
    {
        bool rendered = false;
        std::thread audio ([&] { rendered = handler.handleKillState(); });
        audio.join();
        return rendered;
    }

    /** Voices that remember the thread that reset them: the end of the shutdown does. */
    class ResetThreadVoices  : public testing::LocksTestVoices
    {
    public:
        using LocksTestVoices::LocksTestVoices;

        void resetAllVoices() override
        {
            resetThread.store (juce::Thread::getCurrentThreadId());
            LocksTestVoices::resetAllVoices();
        }

        std::atomic<juce::Thread::ThreadID> resetThread { nullptr };
    };

    /** Counts how often the script queues are emptied: once per completed shutdown. */
    struct CountingScriptQueue  : public Handler::ScriptJobQueue
    {
        bool addCompilationJob (Processor*, const Handler::ProcessorFunction&) override    { return true; }
        void clearQueues() noexcept override        { ++numClears; }
        bool isSleeping() const override            { return false; }

        std::atomic<int> numClears { 0 };
    };

    bool isMessageLoopStopped()
    {
        return juce::MessageManager::getInstance()->hasStopMessageBeenSent();
    }
}

//==============================================================================
TEST (KillStateHandler, AudioSuspendsWhileTicketsArePendingAndResumesAfterTheLast)
{
    testing::LocksTestController mc;
    auto& handler = mc.handler();
    testing::LocksTestVoices voices (2);
    handler.setVoiceHandler (&voices);

    EXPECT_EQ (handler.getState(), Handler::WaitingForFirstCallback);
    EXPECT_TRUE (handler.handleKillState());
    EXPECT_EQ (handler.getState(), Handler::Clear);

    EXPECT_EQ (handler.issueTicket(), 1);
    EXPECT_EQ (handler.issueTicket(), 2);

    struct Step
    {
        int ticketToReturn;     // 0: none
        bool rendered;
        Handler::State state;
    };

    const Step steps[] =
    {
        { 0, true,  Handler::PendingVoiceKill },    // voices told to fade, still sounding
        { 0, true,  Handler::PendingVoiceKill },
        { 0, false, Handler::Suspended },           // silent: rendering stops
        { 0, false, Handler::Suspended },
        { 1, false, Handler::Suspended },           // one ticket is still out
        { 2, true,  Handler::Clear },               // the last one lets the audio resume
        { 0, true,  Handler::Clear },
    };

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        SCOPED_TRACE ("chunk " + juce::String ((int) i));

        if (steps[i].ticketToReturn != 0)
        {
            EXPECT_TRUE (handler.removeTicket ((uint16_t) steps[i].ticketToReturn));
        }

        EXPECT_EQ (handler.handleKillState(), steps[i].rendered);
        EXPECT_EQ (handler.getState(), steps[i].state);
    }

    EXPECT_EQ (voices.numKills.load(), 1);
    EXPECT_EQ (voices.numResets.load(), 1);
    EXPECT_FALSE (handler.removeTicket (2));
}

TEST (KillStateHandler, BeforeTheFirstCallbackAJobRunsAtOnceOnTheCallingThread)
{
    testing::LocksTestController mc;
    auto& handler = mc.handler();

    for (auto target : { Handler::SampleLoadingThread, Handler::ScriptingThread, Handler::AudioThread })
    {
        std::atomic<int> calls { 0 };
        EXPECT_TRUE (handler.killVoicesAndCall (nullptr, countCalls (calls), target));
        EXPECT_EQ (calls.load(), 1);
    }

    // Nothing runs yet, so a ticket is neither needed nor taken.
    const SuspendHelpers::ScopedTicket ticket (&mc);
    EXPECT_FALSE (ticket.holdsTicket());
    EXPECT_EQ (handler.getNumPendingTickets(), 0);
}

TEST (KillStateHandler, ScopedTicketKeepsTheAudioSuspendedUntilItEnds)
{
    testing::LocksTestController mc;
    auto& handler = mc.handler();
    handler.handleKillState();

    {
        SuspendHelpers::ScopedTicket ticket (&mc);
        ASSERT_TRUE (ticket.holdsTicket());

        // Moving hands the ticket on: the moved-from object gives nothing back.
        SuspendHelpers::ScopedTicket moved (std::move (ticket));
        EXPECT_FALSE (ticket.holdsTicket());
        {
            const SuspendHelpers::ScopedTicket gone (std::move (ticket));
        }

        EXPECT_FALSE (handler.handleKillState());
        EXPECT_FALSE (handler.handleKillState());
        EXPECT_EQ (handler.getState(), Handler::Suspended);
    }

    EXPECT_TRUE (handler.handleKillState());
    EXPECT_EQ (handler.getState(), Handler::Clear);
}

TEST (KillStateHandler, ATicketBeyondTheListCapacityIsRefused)
{
    testing::LocksTestController mc;
    auto& handler = mc.handler();
    handler.handleKillState();

    constexpr int capacity = Handler::maxNumTickets - 1;
    std::vector<uint16_t> issued;

    for (int i = 0; i < capacity; ++i)
        issued.push_back (handler.issueTicket());

    EXPECT_EQ (std::set<uint16_t> (issued.begin(), issued.end()).size(), (size_t) capacity);
    EXPECT_EQ (std::count (issued.begin(), issued.end(), (uint16_t) 0), 0);
    EXPECT_EQ (handler.getNumPendingTickets(), capacity);

    EXPECT_EQ (handler.issueTicket(), 0);
    EXPECT_FALSE (handler.removeTicket (0));
    EXPECT_EQ (handler.getNumPendingTickets(), capacity);

    EXPECT_TRUE (handler.removeTicket (issued.front()));
    EXPECT_NE (handler.issueTicket(), 0);
}

TEST (KillStateHandler, TicketNumbersSkipZeroWhenTheyWrap)
{
    testing::LocksTestController mc;
    auto& handler = mc.handler();

    for (int i = 0; i < 70000; ++i)
    {
        const auto t = handler.issueTicket();
        ASSERT_NE (t, 0);
        ASSERT_TRUE (handler.removeTicket (t));
    }
}

TEST (KillStateHandler, TellsTheKindOfTheCallingThread)
{
    testing::LocksTestController mc;
    auto& handler = mc.handler();

    EXPECT_EQ (handler.getCurrentThread(), Handler::MessageThread);

    // The message thread never joins the audio threads.
    handler.addThreadIdToAudioThreadList();
    EXPECT_EQ (handler.getCurrentThread(), Handler::MessageThread);

    std::thread worker ([&]
    {
        EXPECT_EQ (handler.getCurrentThread(), Handler::UnknownThread);

        handler.addThreadIdToAudioThreadList();
        EXPECT_EQ (handler.getCurrentThread(), Handler::AudioThread);
        handler.removeThreadIdFromAudioThreadList();
        EXPECT_EQ (handler.getCurrentThread(), Handler::UnknownThread);

        handler.setScriptingThreadId (juce::Thread::getCurrentThreadId());
        EXPECT_EQ (handler.getCurrentThread(), Handler::ScriptingThread);
        handler.setScriptingThreadId (nullptr);

        // The offline render thread counts as an audio thread until it is unregistered.
        handler.setAudioExportThread (juce::Thread::getCurrentThreadId());
        EXPECT_EQ (handler.getCurrentThread(), Handler::AudioThread);
        EXPECT_FALSE (handler.isNotClear());
        handler.setAudioExportThread (nullptr);
        EXPECT_EQ (handler.getCurrentThread(), Handler::UnknownThread);
    });

    worker.join();
}

// A thread that renders audio is marked for the code below the handler (its synchronous data
// events go to a timer); once it leaves the audio threads, whichever way, its events are told at
// once again. An offline render thread that ran a callback leaves by being unregistered.
TEST (KillStateHandler, AThreadThatLeavesTheAudioThreadsIsNoLongerMarkedAsRenderingAudio)
{
    testing::LocksTestController mc;
    auto& handler = mc.handler();

    using Handler = MainController::KillStateHandler;

    struct Row
    {
        const char* name;
        void (*join) (Handler&);
        void (*leave) (Handler&);
    };

    const Row rows[] = {
        { "listed, then unlisted",
          [] (Handler& h) { h.addThreadIdToAudioThreadList(); },
          [] (Handler& h) { h.removeThreadIdFromAudioThreadList(); } },
        { "offline render thread, then unregistered",
          [] (Handler& h) { h.setAudioExportThread (juce::Thread::getCurrentThreadId()); h.handleKillState(); },
          [] (Handler& h) { h.setAudioExportThread (nullptr); } },
    };

    for (const auto& row : rows)
    {
        std::thread worker ([&]
        {
            SCOPED_TRACE (row.name);

            row.join (handler);
            EXPECT_EQ (handler.getCurrentThread(), Handler::AudioThread);
            EXPECT_TRUE (AudioThreadMark::doesCallingThreadRenderAudio());

            row.leave (handler);
            EXPECT_EQ (handler.getCurrentThread(), Handler::UnknownThread);
            EXPECT_FALSE (AudioThreadMark::doesCallingThreadRenderAudio());
        });

        worker.join();
    }
}

// A plug-in host may hand the message thread's role to a thread of its own after the handler
// has asked who it is: the handler follows, and neither names the thread that had the role the
// message thread any more nor keeps it out of the audio threads.
TEST (KillStateHandler, FollowsTheMessageThreadToTheThreadAHostHandsItTo)
{
    testing::LocksTestController mc;
    auto& handler = mc.handler();
    auto* mm = juce::MessageManager::getInstance();
    ASSERT_EQ (handler.getCurrentThread(), Handler::MessageThread);

    Handler::TargetThread onHostThread = Handler::UnknownThread;

    std::thread host ([&]
    {
        mm->setCurrentThreadAsMessageThread();
        onHostThread = handler.getCurrentThread();
    });

    host.join();

    const auto onFormerThread = handler.getCurrentThread();
    handler.addThreadIdToAudioThreadList();
    const auto formerAfterAudioStep = handler.getCurrentThread();
    handler.removeThreadIdFromAudioThreadList();

    mm->setCurrentThreadAsMessageThread();

    EXPECT_EQ (onHostThread, Handler::MessageThread);
    EXPECT_EQ (onFormerThread, Handler::UnknownThread);
    EXPECT_EQ (formerAfterAudioStep, Handler::AudioThread);
    EXPECT_EQ (handler.getCurrentThread(), Handler::MessageThread);
}

TEST (KillStateHandler, WaitForSuspensionGivesUpAfterTheTimeoutSteps)
{
    testing::LocksTestController mc;
    auto& handler = mc.handler();

    // Only worker threads may wait.
    EXPECT_FALSE (handler.waitForSuspension());

    // Running normally, but no audio callback comes to suspend it.
    handler.handleKillState();

    runAsScriptingThread (handler, [&]
    {
        int timeout = 100;
        const auto start = juce::Time::getMillisecondCounter();
        EXPECT_FALSE (handler.waitForSuspension (&timeout));
        const auto elapsed = (int) (juce::Time::getMillisecondCounter() - start);

        // 100 / 20 + 10 = 15 steps of 20 ms.
        EXPECT_GE (elapsed, 15 * Handler::suspensionPollIntervalMs - 5);
        EXPECT_LT (elapsed, 16 * Handler::suspensionPollIntervalMs + 300);
    });
}

TEST (KillStateHandler, AJobWhoseSuspensionTimesOutIsNotRunAndReportsFailure)
{
    testing::LocksTestController mc;
    auto& handler = mc.handler();

    // The audio side was started, then its callbacks stopped coming: it never suspends.
    handler.handleKillState();

    std::atomic<int> calls { 0 };
    bool answer = true;

    runAsScriptingThread (handler, [&]
    {
        answer = handler.killVoicesAndCall (nullptr, countCalls (calls), Handler::ScriptingThread);
    });

    EXPECT_FALSE (answer);
    EXPECT_EQ (calls.load(), 0);
    EXPECT_EQ (handler.getNumPendingTickets(), 0);
}

TEST (KillStateHandler, QuitFadesTheVoicesThenShutsDown)
{
    testing::LocksTestController mc;
    auto& handler = mc.handler();
    testing::LocksTestVoices voices (1);
    handler.setVoiceHandler (&voices);

    // The chunks run on a thread of their own: the end of the shutdown asks the message
    // thread to stop its loop, which must stay queued (and be dropped with the controller).
    auto audioChunk = [&]
    {
        bool rendered = false;
        std::thread audio ([&] { rendered = handler.handleKillState(); });
        audio.join();
        return rendered;
    };

    audioChunk();
    handler.requestQuit();
    EXPECT_EQ (handler.getState(), Handler::ShutdownRequested);
    EXPECT_TRUE (handler.isBeingShutDown());

    EXPECT_TRUE (audioChunk());         // voices told to fade, one still sounds
    EXPECT_EQ (handler.getState(), Handler::ShuttingDown);
    EXPECT_FALSE (audioChunk());
    EXPECT_EQ (handler.getState(), Handler::ShutDown);

    EXPECT_EQ (voices.numKills.load(), 1);
    EXPECT_EQ (voices.numResets.load(), 1);
    EXPECT_FALSE (handler.isAudioRunning());
    EXPECT_FALSE (audioChunk());
    EXPECT_EQ (handler.getLockHolder (LockHelpers::AudioLock), Handler::Free);

    // After the shutdown no ticket is taken and nothing is given back.
    const SuspendHelpers::ScopedTicket ticket (&mc);
    EXPECT_FALSE (ticket.holdsTicket());
}

TEST (KillStateHandler, AQuitWhileTheCallbacksComeIsShutDownByTheAudioSideHoweverLongTheFade)
{
    testing::expectToPassInAProcessOfItsOwn ([]
    {
        testing::LocksTestController mc;
        auto& handler = mc.handler();

        // Fades for longer than the stall time of the quit watch, with the callbacks coming.
        ResetThreadVoices voices (2 * Handler::shutdownStallTimeoutMs);
        handler.setVoiceHandler (&voices);

        testing::SimulatedAudioThread audio (handler);
        audio.startThread();
        ASSERT_TRUE (audio.waitForChunks (2));

        handler.requestQuit();
        EXPECT_FALSE (isMessageLoopStopped());

        EXPECT_TRUE (testing::runMessageLoopUntil (isMessageLoopStopped, 10 * Handler::shutdownStallTimeoutMs));
        EXPECT_EQ (handler.getState(), Handler::ShutDown);
        EXPECT_EQ (voices.numKills.load(), 1);
        EXPECT_EQ (voices.numResets.load(), 1);
        EXPECT_EQ (voices.resetThread.load(), audio.getThreadId()) << "the message thread cut the fade short";

        audio.stopThread (2000);
        handler.setVoiceHandler (nullptr);
    });
}

TEST (KillStateHandler, AQuitAfterTheCallbacksStoppedIsShutDownByTheMessageThreadInBoundedTime)
{
    struct Case
    {
        const char* what;
        int stepsAfterRequest;
        Handler::State stateWhenStalled;
    };

    const Case cases[] =
    {
        { "stopped after the first callback", 0, Handler::ShutdownRequested },
        { "stopped while the voices fade",    1, Handler::ShuttingDown }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        testing::expectToPassInAProcessOfItsOwn ([&c]
        {
            testing::LocksTestController mc;
            auto& handler = mc.handler();
            ResetThreadVoices voices (1000000);
            handler.setVoiceHandler (&voices);

            runAudioStep (handler);
            handler.requestQuit();
            EXPECT_FALSE (isMessageLoopStopped()) << "quit at once while the audio side ran";

            for (int i = 0; i < c.stepsAfterRequest; ++i)
                runAudioStep (handler);

            const auto lastStep = juce::Time::getMillisecondCounter();
            const auto numKills = voices.numKills.load();
            ASSERT_EQ (handler.getState(), c.stateWhenStalled);

            // A second close while it waits changes nothing, and does not put the quit off.
            const auto secondRequestAfter = Handler::shutdownStallTimeoutMs * 4 / 5;
            testing::runMessageLoopFor (secondRequestAfter);
            ASSERT_FALSE (isMessageLoopStopped()) << "quit before the callbacks had stopped for long";

            const auto secondRequest = juce::Time::getMillisecondCounter();
            handler.requestQuit();
            EXPECT_EQ (handler.getState(), c.stateWhenStalled);
            EXPECT_EQ (voices.numKills.load(), numKills);
            EXPECT_FALSE (isMessageLoopStopped());

            EXPECT_TRUE (testing::runMessageLoopUntil (isMessageLoopStopped, 5 * Handler::shutdownStallTimeoutMs));
            const auto stopped = juce::Time::getMillisecondCounter();
            const auto waited = (int) (stopped - lastStep);
            EXPECT_GE (waited, Handler::shutdownStallTimeoutMs);
            // A wait restarted by the second close would end a whole stall time after it at the
            // earliest; measured from the second close, a slow machine only widens the margin.
            EXPECT_LT ((int) (stopped - secondRequest), Handler::shutdownStallTimeoutMs) << "the second close restarted the wait";
            RecordProperty ("waitedMs", waited);

            EXPECT_EQ (handler.getState(), Handler::ShutDown);
            EXPECT_EQ (voices.numKills.load(), 1);
            EXPECT_EQ (voices.numResets.load(), 1);
            EXPECT_EQ (voices.resetThread.load(), juce::Thread::getCurrentThreadId());
            EXPECT_FALSE (handler.isAudioRunning());

            // A callback that comes back late renders nothing and shuts nothing down again.
            EXPECT_FALSE (runAudioStep (handler));
            EXPECT_EQ (voices.numResets.load(), 1);

            handler.setVoiceHandler (nullptr);
        });
    }
}

TEST (KillStateHandler, TheQuitWatchWaitsUntilTheMessageThreadHasLeftItsOwnAudioLock)
{
    testing::expectToPassInAProcessOfItsOwn ([]
    {
        testing::LocksTestController mc;
        auto& handler = mc.handler();
        testing::LocksTestVoices voices (0);
        handler.setVoiceHandler (&voices);

        runAudioStep (handler);
        handler.requestQuit();

        {
            // Work of the message thread's own on the voices, during which messages are handled
            // (a modal window): the callbacks have stopped meanwhile, but the shutdown must not
            // run in the middle of that work.
            const LockHelpers::ScopedTypeLock audioLock (&mc, LockHelpers::AudioLock);
            testing::runMessageLoopFor (2 * Handler::shutdownStallTimeoutMs);

            EXPECT_EQ (handler.getState(), Handler::ShutdownRequested) << "shut down inside the message thread's audio lock";
            EXPECT_EQ (voices.numResets.load(), 0);
            EXPECT_FALSE (isMessageLoopStopped());
        }

        EXPECT_TRUE (testing::runMessageLoopUntil (isMessageLoopStopped, 5 * Handler::shutdownStallTimeoutMs));
        EXPECT_EQ (handler.getState(), Handler::ShutDown);
        EXPECT_EQ (voices.numResets.load(), 1);

        handler.setVoiceHandler (nullptr);
    });
}

//==============================================================================
TEST (KillStateHandlerConcurrency, JobFromAnotherThreadRunsOnTheLoadingThreadOnlyWhileSuspended)
{
    testing::LocksTestController mc;
    auto& handler = mc.handler();
    testing::LocksTestVoices voices (5);
    handler.setVoiceHandler (&voices);

    testing::SimulatedAudioThread audio (handler);
    audio.startThread();
    ASSERT_TRUE (audio.waitForChunks (2));
    ASSERT_EQ (handler.getState(), Handler::Clear);

    testing::LocksTestProcessor processor (&mc, "target");

    std::atomic<bool> ran { false }, onLoadingThread { false }, wasSuspended { false }, renderedMeanwhile { true };

    const bool ranAtOnce = handler.killVoicesAndCall (&processor, [&] (Processor* p)
    {
        EXPECT_EQ (p, &processor);
        onLoadingThread = handler.getCurrentThread() == Handler::SampleLoadingThread
                           && juce::Thread::getCurrentThread() != nullptr
                           && juce::Thread::getCurrentThread()->getThreadName() == "Sample Loading Thread";
        wasSuspended = handler.getState() == Handler::Suspended;

        // The audio renders nothing while the job works.
        const auto renderedBefore = audio.numRenderedChunks.load();
        audio.waitForChunks (5);
        renderedMeanwhile = audio.numRenderedChunks.load() != renderedBefore;

        ran = true;
        return SafeFunctionCall::OK;
    }, Handler::SampleLoadingThread);

    EXPECT_FALSE (ranAtOnce);
    ASSERT_TRUE (testing::waitUntil ([&] { return ran.load(); }));
    EXPECT_TRUE (onLoadingThread.load());
    EXPECT_TRUE (wasSuspended.load());
    EXPECT_FALSE (renderedMeanwhile.load());

    // The job's ticket was the last one: the voices are reset and the audio renders again.
    ASSERT_TRUE (testing::waitUntil ([&] { return handler.getState() == Handler::Clear; }));
    const auto renderedAfterResume = audio.numRenderedChunks.load();
    ASSERT_TRUE (audio.waitForChunks (3));
    EXPECT_GT (audio.numRenderedChunks.load(), renderedAfterResume);
    EXPECT_EQ (voices.numKills.load(), 1);
    EXPECT_GE (voices.numResets.load(), 1);
    EXPECT_EQ (handler.getNumPendingTickets(), 0);

    audio.stopThread (2000);
}

TEST (KillStateHandlerConcurrency, JobRequestedOnItsOwnThreadRunsBeforeTheCallReturns)
{
    testing::LocksTestController mc;
    auto& handler = mc.handler();
    testing::LocksTestVoices voices (3);
    handler.setVoiceHandler (&voices);

    testing::SimulatedAudioThread audio (handler);
    audio.startThread();
    ASSERT_TRUE (audio.waitForChunks (2));

    std::atomic<int> calls { 0 };
    std::atomic<bool> answer { false }, wasSuspended { false };

    runAsScriptingThread (handler, [&]
    {
        answer = handler.killVoicesAndCall (nullptr, [&] (Processor*)
        {
            wasSuspended = handler.getState() == Handler::Suspended;
            ++calls;
            return SafeFunctionCall::OK;
        }, Handler::ScriptingThread);
    });

    EXPECT_TRUE (answer.load());
    EXPECT_EQ (calls.load(), 1);
    EXPECT_TRUE (wasSuspended.load());
    EXPECT_TRUE (testing::waitUntil ([&] { return handler.getState() == Handler::Clear; }));

    audio.stopThread (2000);
}

TEST (KillStateHandlerConcurrency, NoChunkRendersWhileATicketHolderWorks)
{
    testing::LocksTestController mc;
    auto& handler = mc.handler();
    testing::LocksTestVoices voices (2);
    handler.setVoiceHandler (&voices);

    std::atomic<int> working { 0 }, renderedWhileWorking { 0 }, finishedEdits { 0 };

    testing::SimulatedAudioThread audio (handler, [&] (bool rendered)
    {
        if (rendered && working.load() > 0)
            ++renderedWhileWorking;
    });

    audio.startThread();
    ASSERT_TRUE (audio.waitForChunks (2));

    constexpr int numEditors = 4, numEditsEach = 10;
    std::vector<std::thread> editors;

    for (int e = 0; e < numEditors; ++e)
    {
        editors.emplace_back ([&]
        {
            for (int i = 0; i < numEditsEach; ++i)
            {
                const SuspendHelpers::ScopedTicket ticket (&mc);

                if (! ticket.holdsTicket()
                     || ! testing::waitUntil ([&] { return handler.getState() == Handler::Suspended; }))
                    continue;

                ++working;
                juce::Thread::sleep (1);
                --working;
                ++finishedEdits;
            }
        });
    }

    for (auto& t : editors)
        t.join();

    EXPECT_EQ (finishedEdits.load(), numEditors * numEditsEach);
    EXPECT_EQ (renderedWhileWorking.load(), 0);
    EXPECT_TRUE (testing::waitUntil ([&] { return handler.getState() == Handler::Clear; }));

    audio.stopThread (2000);
}

TEST (KillStateHandlerConcurrency, ARefusedTicketIsTakenOnceOneIsReturned)
{
    testing::LocksTestController mc;
    auto& handler = mc.handler();
    handler.handleKillState();

    std::vector<uint16_t> issued;

    while (const auto t = handler.issueTicket())
        issued.push_back (t);

    std::thread returner ([&]
    {
        juce::Thread::sleep (30);
        handler.removeTicket (issued.back());
    });

    std::thread taker ([&]
    {
        const SuspendHelpers::ScopedTicket ticket (&mc);
        EXPECT_TRUE (ticket.holdsTicket());
        EXPECT_EQ (handler.getNumPendingTickets(), Handler::maxNumTickets - 1);
    });

    returner.join();
    taker.join();
    EXPECT_EQ (handler.getNumPendingTickets(), Handler::maxNumTickets - 2);
}

TEST (KillStateHandlerConcurrency, TheAudioStepLeavesItsVoiceWorkForLaterWhileAnotherThreadHoldsTheAudioLock)
{
    // The kill and the reset of the voices each take the audio lock inside the chain. The
    // audio step comes before the callback's own try of that lock, so it must not wait there.
    struct Case
    {
        const char* name;
        bool suspendFirst;              // false: a ticket arrives while rendering (kill)
        Handler::State stateAfterUnlock; // true: the last ticket goes back (reset)
    };

    const Case cases[] =
    {
        { "kill voices",  false, Handler::PendingVoiceKill },   // the effect's tail still sounds
        { "reset voices", true,  Handler::Clear }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Only the kill takes the lock for a tail; without one the voices die at once, so
        // the audio side can suspend without rendering.
        KillStateChainController mc (! c.suspendFirst);
        auto& handler = mc.handler();
        handler.handleKillState();

        auto ticket = std::make_unique<SuspendHelpers::ScopedTicket> (&mc);

        if (c.suspendFirst)
        {
            for (int i = 0; i < 4 && handler.getState() != Handler::Suspended; ++i)
                handler.handleKillState();

            ASSERT_EQ (handler.getState(), Handler::Suspended);
            ticket.reset();
        }

        const auto stateBefore = handler.getState();
        std::future<bool> step;

        {
            const juce::ScopedLock sl (mc.getLock());

            // A step that waits for the lock is let go by the unlock below, so a failure
            // here cannot hang the test.
            step = std::async (std::launch::async, [&handler] { return handler.handleKillState(); });
            EXPECT_EQ (step.wait_for (std::chrono::milliseconds (500)), std::future_status::ready);
        }

        // The refused step rendered nothing and left the state for the next chunk.
        EXPECT_FALSE (step.get());
        EXPECT_EQ (handler.getState(), stateBefore);

        for (int i = 0; i < 4 && handler.getState() != c.stateAfterUnlock; ++i)
            handler.handleKillState();

        EXPECT_EQ (handler.getState(), c.stateAfterUnlock);
        EXPECT_EQ (handler.getLockHolder (LockHelpers::AudioLock), Handler::Free);
    }
}

TEST (KillStateHandlerConcurrency, AStalledShutdownRacingALateCallbackRunsTheShutdownOnce)
{
    for (int round = 0; round < 200; ++round)
    {
        testing::LocksTestController mc;
        auto& handler = mc.handler();
        testing::LocksTestVoices voices (0);
        CountingScriptQueue queue;
        handler.setVoiceHandler (&voices);
        handler.setScriptJobQueue (&queue);

        runAudioStep (handler);
        handler.requestQuit();

        std::atomic<bool> go { false };

        std::thread lateCallback ([&]
        {
            while (! go.load())
                std::this_thread::yield();

            handler.handleKillState();
        });

        // Stands in for the quit watch, which tries again while the audio lock is busy.
        std::thread watch ([&]
        {
            while (! go.load())
                std::this_thread::yield();

            while (! handler.shutDownStalledAudio())
                std::this_thread::yield();
        });

        go.store (true);
        lateCallback.join();
        watch.join();

        ASSERT_EQ (queue.numClears.load(), 1) << "round " << round;
        ASSERT_EQ (voices.numResets.load(), 1) << "round " << round;
        ASSERT_EQ (voices.numKills.load(), 1) << "round " << round;
        ASSERT_EQ (handler.getState(), Handler::ShutDown);

        handler.setScriptJobQueue (nullptr);
        handler.setVoiceHandler (nullptr);
    }
}

} // namespace orvo

//==============================================================================
namespace orvo
{
namespace
{
    /** Voices that record an audio-thread touch made while a job works on them. */
    class WatchedVoices  : public testing::LocksTestVoices
    {
    public:
        using LocksTestVoices::LocksTestVoices;

        void killAllVoices() override       { note(); LocksTestVoices::killAllVoices(); }
        bool areVoicesActive() const override { note(); return LocksTestVoices::areVoicesActive(); }
        void resetAllVoices() override      { note(); LocksTestVoices::resetAllVoices(); }

        std::atomic<bool> jobWorks { false };
        mutable std::atomic<int> touchesDuringJob { 0 };

    private:
        void note() const
        {
            if (jobWorks.load())
                ++touchesDuringJob;
        }
    };

    /** A job that, while it works, lets something happen (a first callback starts, the stop
        flag is cleared, another ticket goes back) and then watches the audio side for a few
        chunks: it must neither render nor touch the voices meanwhile.
    */
    struct WatchingJob
    {
        WatchingJob (Handler& h, WatchedVoices& v, testing::SimulatedAudioThread& a)
            : handler (h), voices (v), audio (a) {}

        SafeFunctionCall::Function make (std::function<void()> whileWorking)
        {
            return [this, whileWorking] (Processor*)
            {
                voices.jobWorks = true;
                const auto renderedBefore = audio.numRenderedChunks.load();

                whileWorking();
                chunksSeen = audio.waitForChunks (6);

                renderedMeanwhile = audio.numRenderedChunks.load() - renderedBefore;
                voices.jobWorks = false;
                ran = true;
                return SafeFunctionCall::OK;
            };
        }

        Handler& handler;
        WatchedVoices& voices;
        testing::SimulatedAudioThread& audio;
        std::atomic<bool> ran { false }, chunksSeen { false };
        std::atomic<int> renderedMeanwhile { -1 };
    };
}

TEST (KillStateHandlerConcurrency, AFirstCallbackThatComesWhileAnEarlyJobWorksStaysSilentUntilItEnds)
{
    // Nothing runs yet, so the job runs at once on this thread; the device starts meanwhile.
    testing::LocksTestController mc;
    auto& handler = mc.handler();
    WatchedVoices voices (2);
    handler.setVoiceHandler (&voices);

    testing::SimulatedAudioThread audio (handler);
    WatchingJob job (handler, voices, audio);

    EXPECT_TRUE (handler.killVoicesAndCall (nullptr, job.make ([&] { audio.startThread(); }), Handler::SampleLoadingThread));

    EXPECT_TRUE (job.ran.load());
    EXPECT_TRUE (job.chunksSeen.load());
    EXPECT_EQ (job.renderedMeanwhile.load(), 0);
    EXPECT_EQ (voices.touchesDuringJob.load(), 0);

    // Once it is done the audio renders.
    const auto renderedAfter = audio.numRenderedChunks.load();
    ASSERT_TRUE (audio.waitForChunks (3));
    EXPECT_GT (audio.numRenderedChunks.load(), renderedAfter);
    EXPECT_EQ (handler.getState(), Handler::Clear);
    EXPECT_EQ (handler.getNumPendingTickets(), 0);

    audio.stopThread (2000);
}

TEST (KillStateHandlerConcurrency, AJobRunWhileTheStopFlagIsSetStaysAheadOfCallbacksThatComeBack)
{
    testing::LocksTestController mc;
    auto& handler = mc.handler();
    WatchedVoices voices (2);
    handler.setVoiceHandler (&voices);
    ASSERT_TRUE (handler.handleKillState());

    // A host-state restore stops the audio side; a job runs at once then, and the restore
    // ends (the flag is cleared and callbacks come again) before the job does.
    handler.setStopFlag (true);

    testing::SimulatedAudioThread audio (handler);
    WatchingJob job (handler, voices, audio);

    EXPECT_TRUE (handler.killVoicesAndCall (nullptr, job.make ([&]
    {
        handler.setStopFlag (false);
        audio.startThread();
    }), Handler::SampleLoadingThread));

    EXPECT_TRUE (job.chunksSeen.load());
    EXPECT_EQ (job.renderedMeanwhile.load(), 0);
    EXPECT_EQ (voices.touchesDuringJob.load(), 0);
    EXPECT_TRUE (testing::waitUntil ([&] { return handler.getState() == Handler::Clear; }));
    EXPECT_EQ (handler.getNumPendingTickets(), 0);

    audio.stopThread (2000);
}

TEST (KillStateHandlerConcurrency, AJobOnItsThreadDuringAnotherHoldersSuspensionOutlastsThatSuspension)
{
    testing::LocksTestController mc;
    auto& handler = mc.handler();
    WatchedVoices voices (1);
    handler.setVoiceHandler (&voices);

    testing::SimulatedAudioThread audio (handler);
    audio.startThread();
    ASSERT_TRUE (audio.waitForChunks (2));

    // Another change holds the audio suspended when the job asks; it gives its ticket back
    // while the job still works.
    auto other = std::make_unique<SuspendHelpers::ScopedTicket> (&mc);
    ASSERT_TRUE (other->holdsTicket());
    ASSERT_TRUE (testing::waitUntil ([&] { return handler.getState() == Handler::Suspended; }));

    WatchingJob job (handler, voices, audio);
    std::atomic<bool> answer { false };

    runAsScriptingThread (handler, [&]
    {
        answer = handler.killVoicesAndCall (nullptr, job.make ([&] { other.reset(); }), Handler::ScriptingThread);
    });

    EXPECT_TRUE (answer.load());
    EXPECT_TRUE (job.chunksSeen.load());
    EXPECT_EQ (job.renderedMeanwhile.load(), 0);
    EXPECT_EQ (voices.touchesDuringJob.load(), 0);
    EXPECT_TRUE (testing::waitUntil ([&] { return handler.getState() == Handler::Clear; }));

    audio.stopThread (2000);
}

TEST (KillStateHandlerConcurrency, AJobOnTheScriptThreadDoesNotWaitForAShutdownThatWaitsForTheScriptLock)
{
    testing::LocksTestController mc;
    auto& handler = mc.handler();
    testing::LocksTestVoices voices;
    handler.setVoiceHandler (&voices);
    handler.handleKillState();
    handler.setShuttingDown();

    // The end of a shutdown empties the script queues under the audio lock, which waits for
    // the script lock; the script thread holds that lock while its job asks for the audio.
    std::atomic<bool> scriptLockHeld { false }, shutdownGotTheScriptLock { false };

    std::thread shutdown ([&]
    {
        const LockHelpers::ScopedTypeLock audioLock (&mc, LockHelpers::AudioLock);

        while (! scriptLockHeld.load())
            juce::Thread::sleep (1);

        auto& scriptLock = mc.getLockForType (LockHelpers::ScriptLock);
        const auto end = juce::Time::getMillisecondCounter() + 3000;

        while (juce::Time::getMillisecondCounter() < end)
        {
            if (scriptLock.tryEnter())
            {
                shutdownGotTheScriptLock = true;
                scriptLock.exit();
                break;
            }

            juce::Thread::sleep (1);
        }
    });

    std::atomic<int> calls { 0 };

    runAsScriptingThread (handler, [&]
    {
        const LockHelpers::ScopedTypeLock scriptLock (&mc, LockHelpers::ScriptLock);
        scriptLockHeld = true;

        while (! handler.isLockedByCurrentThread (LockHelpers::ScriptLock))
            juce::Thread::sleep (1);

        juce::Thread::sleep (20);
        handler.killVoicesAndCall (nullptr, countCalls (calls), Handler::ScriptingThread);
    });

    shutdown.join();
    EXPECT_TRUE (shutdownGotTheScriptLock.load());
    EXPECT_EQ (calls.load(), 0);
}

TEST (KillStateHandler, AJobNoCallbackCameAcrossLeavesTheIdleAudioSideAsItWas)
{
    struct Case
    {
        const char* name;
        bool firstCallbackDone, stopFlag;
        Handler::State expected;
    };

    const Case cases[] =
    {
        { "before the first callback", false, false, Handler::WaitingForFirstCallback },
        { "with the stop flag set",    true,  true,  Handler::Clear },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        testing::LocksTestController mc;
        auto& handler = mc.handler();
        testing::LocksTestVoices voices;
        handler.setVoiceHandler (&voices);

        if (c.firstCallbackDone)
            handler.handleKillState();

        handler.setStopFlag (c.stopFlag);

        std::atomic<int> heldOff { 0 };
        EXPECT_TRUE (handler.killVoicesAndCall (nullptr, [&] (Processor*)
        {
            // Nested as module changes are: the inner one ends first.
            handler.killVoicesAndCall (nullptr, [&] (Processor*)
            {
                heldOff += handler.getState() == Handler::Suspended ? 1 : 0;
                return SafeFunctionCall::OK;
            }, Handler::SampleLoadingThread);

            heldOff += handler.getState() == Handler::Suspended ? 1 : 0;
            return SafeFunctionCall::OK;
        }, Handler::SampleLoadingThread));

        EXPECT_EQ (heldOff.load(), 2);
        EXPECT_EQ (handler.getState(), c.expected);
        EXPECT_EQ (handler.getNumPendingTickets(), 0);
        EXPECT_EQ (voices.numKills.load() + voices.numResets.load(), 0);
    }
}

TEST (KillStateHandlerConcurrency, AJobHeldOffAfterTheStepLetTheChunkRenderKeepsThatChunkFromTheTree)
{
    // The callback asks the step, then tries the audio lock to render. A job that is held off
    // in between suspends the audio side under that lock and works without it: the callback
    // that then gets the lock must not render into the tree the job works on.
    testing::LocksTestController mc;
    auto& handler = mc.handler();
    testing::LocksTestVoices voices (0);
    handler.setVoiceHandler (&voices);

    std::atomic<bool> working { false }, release { false };
    std::atomic<bool> verdict { false }, lockedDuringJob { false }, mayRenderDuringJob { true };
    std::thread job;

    std::thread audio ([&]
    {
        ASSERT_TRUE (handler.handleKillState());
        verdict = handler.handleKillState();

        // Between the step and the callback's try of the lock.
        job = std::thread ([&]
        {
            handler.callWithAudioHeldOff ([&]
            {
                working = true;

                while (! release.load())
                    juce::Thread::sleep (1);
            });
        });

        ASSERT_TRUE (testing::waitUntil ([&] { return working.load(); }));

        const LockHelpers::ScopedTryTypeLock lock (&mc, LockHelpers::AudioLock);
        lockedDuringJob = lock.isLocked();
        mayRenderDuringJob = handler.mayRenderUnderAudioLock();
    });

    audio.join();
    release = true;

    if (job.joinable())
        job.join();

    EXPECT_TRUE (verdict.load());
    EXPECT_TRUE (lockedDuringJob.load());
    EXPECT_FALSE (mayRenderDuringJob.load());

    // After the job the audio side resumes, and a chunk under the lock renders again.
    EXPECT_TRUE (testing::waitUntil ([&] { return runAudioStep (handler); }));

    std::thread later ([&]
    {
        handler.handleKillState();
        const LockHelpers::ScopedTryTypeLock lock (&mc, LockHelpers::AudioLock);
        mayRenderDuringJob = lock.isLocked() && handler.mayRenderUnderAudioLock();
    });

    later.join();
    EXPECT_TRUE (mayRenderDuringJob.load());
}

TEST (KillStateHandlerConcurrency, AQuitWhileAHeldOffJobWorksLeavesTheVoicesAloneUntilTheJobEnds)
{
    testing::LocksTestController mc;
    auto& handler = mc.handler();
    WatchedVoices voices (1);
    handler.setVoiceHandler (&voices);
    ASSERT_TRUE (runAudioStep (handler));

    std::atomic<bool> working { false }, release { false };

    std::thread job ([&]
    {
        handler.callWithAudioHeldOff ([&]
        {
            voices.jobWorks = true;
            working = true;

            while (! release.load())
                juce::Thread::sleep (1);

            voices.jobWorks = false;
        });
    });

    ASSERT_TRUE (testing::waitUntil ([&] { return working.load(); }));

    // The job works without the audio lock: the shutdown's fade must wait until it is done.
    handler.requestQuit();

    int renderedWhileWorking = 0;

    for (int i = 0; i < 4; ++i)
        renderedWhileWorking += runAudioStep (handler) ? 1 : 0;

    EXPECT_EQ (renderedWhileWorking, 0);
    EXPECT_EQ (voices.touchesDuringJob.load(), 0);
    EXPECT_TRUE (handler.isBeingShutDown());

    release = true;
    job.join();

    // Then the quit goes on: the voices fade and the audio side shuts down.
    EXPECT_TRUE (testing::waitUntil ([&]
    {
        runAudioStep (handler);
        return handler.getState() == Handler::ShutDown;
    }));

    EXPECT_EQ (voices.numKills.load(), 1);
}

namespace
{
    /** Watches the audio side and the jobs for overlap: a chunk that renders or a step that
        touches the voices while any job works counts as a clash, seen from either side.
    */
    struct OverlapWatch
    {
        void enterAudio()   { ++audioTouching; if (jobsWorking.load() > 0) ++clashes; }
        void leaveAudio()   { --audioTouching; }
        void enterJob()     { ++jobsWorking; if (audioTouching.load() > 0) ++clashes; }
        void leaveJob()     { --jobsWorking; ++jobsDone; }

        std::atomic<int> audioTouching { 0 }, jobsWorking { 0 }, clashes { 0 }, jobsDone { 0 };
    };

    class OverlapVoices  : public testing::LocksTestVoices
    {
    public:
        OverlapVoices (OverlapWatch& w) : LocksTestVoices (2), watch (w) {}

        void killAllVoices() override           { watch.enterAudio(); LocksTestVoices::killAllVoices(); watch.leaveAudio(); }
        bool areVoicesActive() const override   { watch.enterAudio(); const auto a = LocksTestVoices::areVoicesActive(); watch.leaveAudio(); return a; }
        void resetAllVoices() override          { watch.enterAudio(); LocksTestVoices::resetAllVoices(); watch.leaveAudio(); }

        OverlapWatch& watch;
    };

    /** A device callback as the controller runs it: the step, then the audio lock, tried. */
    class RenderingAudioThread  : public juce::Thread
    {
    public:
        RenderingAudioThread (testing::LocksTestController& c, OverlapWatch& w)
            : juce::Thread ("Rendering Audio"), mc (c), watch (w) {}

        ~RenderingAudioThread() override    { stopThread (2000); }

        void run() override
        {
            auto& handler = mc.handler();

            while (! threadShouldExit())
            {
                ++numChunks;

                if (! handler.isStopFlagSet() && handler.handleKillState())
                {
                    const LockHelpers::ScopedTryTypeLock lock (&mc, LockHelpers::AudioLock);

                    if (lock.isLocked() && ! handler.isStopFlagSet() && handler.mayRenderUnderAudioLock())
                    {
                        watch.enterAudio();
                        ++numRendered;
                        std::this_thread::yield();
                        watch.leaveAudio();
                    }
                }

                std::this_thread::yield();
            }
        }

        testing::LocksTestController& mc;
        OverlapWatch& watch;
        std::atomic<int> numChunks { 0 }, numRendered { 0 };
    };
}

TEST (KillStateHandlerConcurrency, JobsFromEveryThreadNeverOverlapAChunkFromTheFirstCallbackToTheShutdown)
{
    // Outlive the controller: its loading thread may still run a queued job.
    OverlapWatch watch;
    OverlapVoices voices (watch);
    testing::LocksTestController mc;
    auto& handler = mc.handler();
    handler.setVoiceHandler (&voices);

    std::atomic<bool> stop { false };
    std::atomic<int> issued { 0 };

    auto job = [&watch] (Processor*)
    {
        watch.enterJob();
        std::this_thread::yield();
        watch.leaveJob();
        return SafeFunctionCall::OK;
    };

    std::vector<std::thread> workers;

    // The scripting thread runs its own jobs, another thread hands jobs to the loading thread,
    // a third holds the audio off directly. Each pauses between its jobs: the audio side resumes
    // only while no ticket is out, and on a loaded machine jobs back to back from three threads
    // leave it none, so that no chunk renders and the quit, which waits for the last holder of
    // a suspension, never starts (jobs back to back against the quit are tested below).
    workers.emplace_back ([&]
    {
        handler.setScriptingThreadId (juce::Thread::getCurrentThreadId());

        while (! stop.load())
        {
            handler.killVoicesAndCall (nullptr, job, Handler::ScriptingThread);
            ++issued;
            juce::Thread::sleep (1);
        }

        handler.setScriptingThreadId (nullptr);
    });

    workers.emplace_back ([&]
    {
        while (! stop.load())
        {
            handler.killVoicesAndCall (nullptr, job, Handler::SampleLoadingThread);
            ++issued;
            juce::Thread::sleep (1);
        }
    });

    workers.emplace_back ([&]
    {
        while (! stop.load())
        {
            handler.callWithAudioHeldOff ([&] { job (nullptr); });
            ++issued;
            juce::Thread::sleep (1);
        }
    });

    // Jobs run before the first callback, then the device starts.
    ASSERT_TRUE (testing::waitUntil ([&] { return issued.load() > 20; }));

    RenderingAudioThread audio (mc, watch);
    audio.startThread();

    auto waitForChunks = [&audio] (int n)
    {
        const auto target = audio.numChunks.load() + n;
        return testing::waitUntil ([&] { return audio.numChunks.load() >= target; });
    };

    ASSERT_TRUE (waitForChunks (200));

    // A host-state restore stops and restarts the audio side a few times.
    for (int i = 0; i < 5; ++i)
    {
        handler.setStopFlag (true);
        juce::Thread::sleep (5);
        handler.setStopFlag (false);
        ASSERT_TRUE (waitForChunks (50));
    }

    // The quit fades and shuts down while the jobs go on.
    handler.requestQuit();
    EXPECT_TRUE (testing::waitUntil ([&] { return handler.getState() == Handler::ShutDown; }, 5000));
    juce::Thread::sleep (20);

    stop = true;

    for (auto& t : workers)
        t.join();

    audio.stopThread (2000);

    // Jobs handed to the loading thread may still be queued: they must be done or dropped.
    juce::Thread::sleep (50);

    EXPECT_EQ (watch.clashes.load(), 0);
    EXPECT_GT (audio.numRendered.load(), 0);
    EXPECT_GT (watch.jobsDone.load(), 20);
}

TEST (KillStateHandlerConcurrency, AQuitThatRacesNewHeldOffJobsNeverStartsTheFadeWhileOneWorks)
{
    // A quit starts the fade without the audio lock, while a held-off job decides under that
    // lock whether it may work without it, and jobs take tickets back to back: whatever the
    // order, no job may work without the lock once the fade renders. The window is narrow (it
    // shows mostly on a loaded machine), so the quit is raced on a number of fresh controllers.
    for (int round = 0; round < 40; ++round)
    {
        OverlapWatch watch;
        OverlapVoices voices (watch);
        testing::LocksTestController mc;
        auto& handler = mc.handler();
        handler.setVoiceHandler (&voices);

        std::atomic<bool> stop { false };
        std::vector<std::thread> workers;

        for (int i = 0; i < 2; ++i)
            workers.emplace_back ([&]
            {
                while (! stop.load())
                    handler.callWithAudioHeldOff ([&] { watch.enterJob(); std::this_thread::yield(); watch.leaveJob(); });
            });

        RenderingAudioThread audio (mc, watch);
        audio.startThread();

        // No assertion may leave the round before the workers are joined.
        const auto target = audio.numChunks.load() + 20;
        EXPECT_TRUE (testing::waitUntil ([&] { return audio.numChunks.load() >= target; }));

        handler.requestQuit();

        // Jobs that come back to back may hold the quit off; it must go on once they stop.
        testing::waitUntil ([&] { return handler.getState() == Handler::ShutDown; }, 200);
        stop = true;

        for (auto& t : workers)
            t.join();

        EXPECT_TRUE (testing::waitUntil ([&] { return handler.getState() == Handler::ShutDown; }, 5000));
        audio.stopThread (2000);

        ASSERT_EQ (watch.clashes.load(), 0) << "round " << round;
    }
}

TEST (KillStateHandlerConcurrency, AQuitHeldOffByTicketsThatComeAndGoNeverMakesTheAudioStepWait)
{
    // While a quit waits for the holders of a suspension, every audio step takes a share of the
    // ticket lock that ticket takers write under: the step must only try it, never wait for it.
    testing::LocksTestController mc;
    auto& handler = mc.handler();

    std::atomic<bool> stopAudio { false }, stopTickets { false };
    std::atomic<int> numSteps { 0 }, audioWaits { -1 };

    std::thread audio ([&]
    {
        const auto before = LockWaitCounter::getNumWaits();

        while (! stopAudio.load())
        {
            handler.handleKillState();
            ++numSteps;
            std::this_thread::yield();
        }

        audioWaits = LockWaitCounter::getNumWaits() - before;
    });

    ASSERT_TRUE (testing::waitUntil ([&] { return numSteps.load() > 10; }));

    const auto held = handler.issueTicket();
    ASSERT_NE (held, 0);
    ASSERT_TRUE (testing::waitUntil ([&] { return handler.getState() == Handler::Suspended; }));

    std::vector<std::thread> takers;

    for (int i = 0; i < 2; ++i)
        takers.emplace_back ([&]
        {
            while (! stopTickets.load())
                if (const auto t = handler.issueTicket(); t != 0)
                    handler.removeTicket (t);
        });

    handler.requestQuit();

    const auto stepsAtQuit = numSteps.load();
    EXPECT_TRUE (testing::waitUntil ([&] { return numSteps.load() > stepsAtQuit + 200; }));

    // The held ticket keeps the suspension: the quit waits for it.
    EXPECT_EQ (handler.getState(), Handler::Suspended);

    stopTickets = true;

    for (auto& t : takers)
        t.join();

    EXPECT_TRUE (handler.removeTicket (held));
    EXPECT_TRUE (testing::waitUntil ([&] { return handler.getState() == Handler::ShutDown; }, 5000));

    stopAudio = true;
    audio.join();

    EXPECT_EQ (audioWaits.load(), 0);
}

} // namespace orvo
