#include <gtest/gtest.h>

#include "tests/engine/main_controller/support/SpineTestController.h"
#include "tests/support/MessageLoop.h"
#include "engine/main_controller/threading/ScriptJobQueue.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace orvo
{

namespace
{
    /** Hears the block size on the message thread; outlives every controller of the test. */
    struct BlockSizeWatcher
    {
        BlockSizeWatcher()
        {
            // The weak-reference holder is made here, before the host thread refers to it.
            juce::WeakReference<BlockSizeWatcher> createMaster (this);
        }

        std::atomic<int> numCalls { 0 };
        std::atomic<bool> calledOffTheMessageThread { false };

        JUCE_DECLARE_WEAK_REFERENCEABLE (BlockSizeWatcher)
    };
}

TEST (MainControllerConcurrency, ControllersBuiltAndDeletedOnAHostThreadWhileTheMessageThreadDeliversEndCleanly)
{
    // A plug-in host may make and delete instances on a thread of its own while the plug-in's
    // message thread runs the interface timers of the instances still alive.
    constexpr int numControllers = 12;

    BlockSizeWatcher watcher;
    std::atomic<int> numDeleted { 0 };
    std::atomic<bool> hostDone { false }, stalled { false };

    std::thread hostThread ([&]
    {
        for (int i = 0; i < numControllers; ++i)
        {
            auto mc = std::make_unique<testing::SpineTestController>();
            const int callsBefore = watcher.numCalls.load();

            mc->getBlockSizeBroadcaster().addListener (watcher, [] (BlockSizeWatcher& w, int)
            {
                if (! juce::MessageManager::existsAndIsCurrentThread())
                    w.calledOffTheMessageThread = true;

                w.numCalls.fetch_add (1);
            }, false);

            // The audio side of a running instance announces its block size through the
            // controller's pooled updater; the message thread delivers it.
            mc->getBlockSizeBroadcaster().sendMessage (juce::sendNotificationAsync, 256 + i);

            const auto deadline = juce::Time::getMillisecondCounter() + 5000;

            while (watcher.numCalls.load() == callsBefore)
            {
                if (juce::Time::getMillisecondCounter() > deadline)
                {
                    stalled = true;
                    break;
                }

                juce::Thread::sleep (1);
            }

            // Deleted at once, with its timers ticking on the message thread.
            mc->getBlockSizeBroadcaster().sendMessage (juce::sendNotificationAsync, 512 + i);
            mc.reset();
            numDeleted.fetch_add (1);

            if (stalled.load())
                break;
        }

        hostDone = true;
    });

    const bool finished = testing::runMessageLoopUntil ([&] { return hostDone.load(); }, 60000);
    hostThread.join();

    // Whatever the deleted controllers left queued for the message thread runs out harmlessly.
    testing::runMessageLoopFor (100);

    ASSERT_TRUE (finished);
    EXPECT_FALSE (stalled.load());
    EXPECT_EQ (numDeleted.load(), numControllers);
    EXPECT_GE (watcher.numCalls.load(), numControllers);
    EXPECT_FALSE (watcher.calledOffTheMessageThread.load());
}

} // namespace orvo

namespace orvo
{

TEST (MainControllerConcurrency, ThreadsSilencingTheHostAtOverlappingTimesLeaveItHeard)
{
    // The message thread passes a parameter to the host while the audio thread sends a MIDI
    // controller's value; each saves the flag, clears it and puts it back, and they overlap.
    testing::SpineTestController mc;
    std::atomic<int> step { 0 };
    std::atomic<bool> audioHeardWhileSilenced { true }, mainHeardWhileAudioSilenced { false },
                      audioHeardAfterwards { false };

    auto waitFor = [&step] (int s) { while (step.load() < s) std::this_thread::yield(); };

    std::thread audio ([&]
    {
        waitFor (1);
        const auto previous = mc.shouldNotifyHost();
        mc.setShouldNotifyHost (false);
        audioHeardWhileSilenced = mc.shouldNotifyHost();
        step = 2;

        waitFor (3);
        mc.setShouldNotifyHost (previous);
        audioHeardAfterwards = mc.shouldNotifyHost();
        step = 4;
    });

    const auto previous = mc.shouldNotifyHost();
    mc.setShouldNotifyHost (false);
    step = 1;
    waitFor (2);

    // The main thread's own changes stay silent while it has the flag cleared.
    EXPECT_FALSE (mc.shouldNotifyHost());
    mc.setShouldNotifyHost (previous);

    // The audio thread's silence is its own: the main thread is heard again.
    mainHeardWhileAudioSilenced = mc.shouldNotifyHost();
    step = 3;
    waitFor (4);
    audio.join();

    EXPECT_FALSE (audioHeardWhileSilenced.load());
    EXPECT_TRUE (mainHeardWhileAudioSilenced.load());
    EXPECT_TRUE (audioHeardAfterwards.load());
    EXPECT_TRUE (mc.shouldNotifyHost());

    bool heardOnAFreshThread = false;
    std::thread ([&] { heardOnAFreshThread = mc.shouldNotifyHost(); }).join();
    EXPECT_TRUE (heardOnAFreshThread);
}

// More threads than there are places, each silencing the host around a nested silence of its
// own (a controller's value sent while a macro sends its values): a thread silenced keeps its
// silence through the inner restore, and every thread is heard once it has restored.
TEST (MainControllerConcurrency, MoreThreadsThanPlacesSilenceTheHostInNestedScopes)
{
    testing::SpineTestController mc;
    constexpr int numThreads = 2 * MainController::maxHostSilencingThreads + 1;
    std::atomic<int> lostSilence { 0 }, leftSilenced { 0 }, silencedRounds { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
    {
        threads.emplace_back ([&]
        {
            for (int i = 0; i < 2000; ++i)
            {
                const auto outer = mc.shouldNotifyHost();
                mc.setShouldNotifyHost (false);
                const auto silenced = ! mc.shouldNotifyHost();

                const auto inner = mc.shouldNotifyHost();
                mc.setShouldNotifyHost (false);
                mc.setShouldNotifyHost (inner);

                if (silenced)
                {
                    ++silencedRounds;

                    if (mc.shouldNotifyHost())
                        ++lostSilence;
                }

                mc.setShouldNotifyHost (outer);

                if (! mc.shouldNotifyHost())
                    ++leftSilenced;
            }
        });
    }

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (lostSilence.load(), 0);
    EXPECT_EQ (leftSilenced.load(), 0);
    EXPECT_GT (silencedRounds.load(), 0);

    bool heardOnAFreshThread = false;
    std::thread ([&] { heardOnAFreshThread = mc.shouldNotifyHost(); }).join();
    EXPECT_TRUE (heardOnAFreshThread);
}

namespace
{
    /** A script job queue that runs nothing: only its address matters here. */
    struct IdleScriptJobQueue  : public ScriptJobQueue
    {
        bool addCompilationJob (Processor*, const SafeFunctionCall::Function&) override  { return false; }
        void clearQueues() noexcept override {}
        bool isSleeping() const override                                              { return true; }
    };
}

// The first script processor installs the pool on a loading thread while another thread asks
// the controller for it: the asker sees none or the whole pool. Run under ThreadSanitizer.
TEST (MainControllerConcurrency, ThePoolInstalledOnOneThreadIsSeenWholeOnAnother)
{
    testing::SpineTestController mc;
    std::atomic<ScriptJobQueue*> installed { nullptr };

    std::thread loader ([&]
    {
        installed = mc.installScriptJobQueue ([] (MainController&) { return std::make_unique<IdleScriptJobQueue>(); });
    });

    ScriptJobQueue* seen = nullptr;

    while (seen == nullptr)
        seen = mc.getJavascriptThreadPool();

    loader.join();
    EXPECT_EQ (seen, installed.load());
    EXPECT_TRUE (seen->isSleeping());
}

} // namespace orvo
