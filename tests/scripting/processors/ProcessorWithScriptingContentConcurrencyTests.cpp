#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{

// A host thread sets a scripted parameter (its "onControl" runs on the host thread) while the
// script thread runs the callbacks that the message thread queued: the callbacks take turns,
// and once all have run no callback is said to be running.
TEST (ProcessorWithScriptingContentConcurrency, AHostThreadsCallbackBesideTheScriptThreadsLeavesNoCallbackRunning)
{
    testing::ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (testing::ScriptProcessorInstrument::makeScript ("var calls = 0;", {}, {}, {}, {},
                                                                            "for (i = 0; i < 50; i++) {} calls++;")).r.wasOk());

    auto* content = s.script->getScriptingContent();
    auto* knob = new testing::TestComponent (content, "Knob");
    content->addComponent (knob);

    constexpr int numHostChanges = 200;
    constexpr int numQueuedChanges = 200;
    std::atomic<bool> hostDone { false };

    std::thread host ([&]
    {
        for (int i = 0; i < numHostChanges; ++i)
            s.script->controlCallback (knob, (double) i / numHostChanges);

        hostDone = true;
    });

    for (int i = 0; i < numQueuedChanges; ++i)
    {
        s.script->controlCallback (knob, (double) i / numQueuedChanges);

        if (i % 10 == 0)
            testing::runMessageLoopFor (1);
    }

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return hostDone.load(); }, 20000));
    host.join();

    // Queued callbacks may coalesce, but the host's all run.
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("calls") > numHostChanges; }, 10000));
    testing::runMessageLoopFor (100);

    const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
    EXPECT_FALSE (s.script->isInsideCallback());
}

} // namespace orvo

#include "scripting/processors/JavascriptThreadPool.h"

namespace orvo
{

// A host sets the interface's parameters (on its audio thread, or on a thread of its own)
// and asks for their count, names, indices and the interface's tree while the script thread
// recompiles and a loading thread restores the interface: each change reaches a component
// the list still holds, the components' own callbacks are looked up while a compile drops
// them, and the audio thread's changes that found the queue full are forwarded while the
// list is rebuilt.
TEST (ProcessorWithScriptingContentConcurrency, HostAutomationWhileTheScriptThreadRecompilesAndALoadingThreadRestores)
{
    struct HostCase
    {
        const char* name;
        bool onAudioThread;
    };

    const HostCase cases[] = { { "audio thread", true }, { "host thread", false } };

    for (const auto& hostCase : cases)
    {
        SCOPED_TRACE (hostCase.name);

        testing::ScriptProcessorInstrument s;
        ASSERT_TRUE (s.compile (testing::ScriptProcessorInstrument::makeScript (R"(
            Content.makeFrontInterface (600, 400);
            var calls = 0;
            const var k1 = Content.addKnob ("K1", 0, 0);
            const var k2 = Content.addKnob ("K2", 150, 0);
            const var b1 = Content.addButton ("B1", 300, 0);
            const var b2 = Content.addButton ("B2", 450, 0);
            b1.set ("radioGroup", 1);
            b2.set ("radioGroup", 1);
            inline function onKnob (c, v) { calls++; }
            k1.setControlCallback (onKnob);
            k2.setControlCallback (onKnob);
        )", {}, {}, {}, {}, "calls++;")).r.wasOk());

        const auto interfaceData = s.script->exportState().getChildWithName ("UIData").getChild (0);
        ASSERT_TRUE (interfaceData.isValid());

        auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
        ASSERT_NE (pool, nullptr);

        constexpr int numCompiles = 50;
        constexpr int numBursts = 16;
        constexpr int burstLength = ProcessorWithScriptingContent::pendingControlQueueSize + 100;
        std::atomic<int> compiles { 0 }, burstsAllowed { 0 }, burstsDone { 0 };

        for (int i = 0; i < numCompiles; ++i)
            pool->pushToQueue (JavascriptThreadPool::Task::Compilation, s.script, [&compiles] (JavascriptProcessor* p)
            {
                const auto r = p->compileInternal().r;
                compiles.fetch_add (1);
                return r;
            });

        std::atomic<bool> stop { false };

        // Bursts longer than the audio thread's queue, each while the message thread waits:
        // the newest changes of a burst wait in the overflow until it forwards them.
        std::thread host ([&]
        {
            auto& killState = s.instrument.getKillStateHandler();

            if (hostCase.onAudioThread)
                killState.addThreadIdToAudioThreadList();

            while (burstsDone.load() < numBursts)
            {
                if (burstsAllowed.load() == burstsDone.load())
                {
                    juce::Thread::yield();
                    continue;
                }

                auto& parameters = s.script->getContentParameterHandler();

                for (int i = 0; i < burstLength; ++i)
                {
                    parameters.setParameter (i % 4, (float) (i % 2));
                    juce::ignoreUnused (parameters.getNumParameters(), parameters.getParameterIndexForIdentifier ("K2"),
                                        s.script->getPluginParameterName (i % 4),
                                        s.script->getNumScriptParameters(), s.script->getInterfacePropertyTree());
                }

                burstsDone.fetch_add (1);
            }

            if (hostCase.onAudioThread)
                killState.removeThreadIdFromAudioThreadList();
        });

        std::thread loading ([&]
        {
            while (! stop.load())
            {
                s.script->restoreInterfaceData (interfaceData.createCopy());
                juce::Thread::sleep (1);
            }
        });

        // The message thread forwards each burst to the script thread while the compiles and
        // the restores run.
        for (int b = 1; b <= numBursts; ++b)
        {
            burstsAllowed.store (b);

            while (burstsDone.load() < b)
                juce::Thread::sleep (1);

            testing::runMessageLoopFor (50);
        }

        const auto compiled = testing::runMessageLoopUntil ([&] { return compiles.load() == numCompiles; }, 60000);
        stop.store (true);
        host.join();
        loading.join();

        EXPECT_TRUE (compiled);
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return ! pool->isBusy(); }, 10000));
        testing::runMessageLoopFor (50);

        // The rebuilt interface still takes the host's values.
        s.script->getContentParameterHandler().setParameter (1, 0.25f);
        EXPECT_FLOAT_EQ (s.script->getContentParameterHandler().getParameter (1), 0.25f);
    }
}

} // namespace orvo

namespace orvo
{

// The audio thread sets a parameter whose component the list lets go of while it holds it,
// many more times than the message thread, busy meanwhile, hands such components on: each
// one the audio thread held last is deleted on the message thread, none on the audio thread.
TEST (ProcessorWithScriptingContentConcurrency, ComponentsTheListLetsGoOfWhileTheAudioThreadSetsThemAreDeletedOnTheMessageThread)
{
    testing::ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (testing::ScriptProcessorInstrument::makeScript ("", {}, {}, {}, {}, "")).r.wasOk());

    auto* content = s.script->getScriptingContent();

    struct Deletions
    {
        std::atomic<int> total { 0 }, onAudioThread { 0 };
        std::atomic<std::thread::id> audioThread;
    };

    // Tells the loading thread that the audio thread holds it, and waits until the list let go.
    struct HeldKnob  : public testing::TestComponent
    {
        HeldKnob (ScriptingApi::Content* c, Deletions& d, std::atomic<int>& s)
            : TestComponent (c, "Knob"), deletions (d), step (s) {}

        ~HeldKnob() override
        {
            deletions.total.fetch_add (1);

            if (std::this_thread::get_id() == deletions.audioThread.load())
                deletions.onAudioThread.fetch_add (1);
        }

        void setValue (const juce::var& newValue) override
        {
            TestComponent::setValue (newValue);
            step.store (2);

            while (step.load() != 3)
                std::this_thread::yield();
        }

        Deletions& deletions;
        std::atomic<int>& step;
    };

    constexpr int numComponents = 100;
    Deletions deletions;
    std::atomic<int> step { 0 };

    std::thread audio ([&]
    {
        auto& killState = s.instrument.getKillStateHandler();
        killState.addThreadIdToAudioThreadList();
        deletions.audioThread.store (std::this_thread::get_id());

        for (int i = 0; i < numComponents; ++i)
        {
            while (step.load() != 1)
                std::this_thread::yield();

            s.script->setControlValue (0, 0.5f);
            step.store (4);
        }

        killState.removeThreadIdFromAudioThreadList();
    });

    // The loading thread: no message is handled until every component went.
    for (int i = 0; i < numComponents; ++i)
    {
        content->addComponent (new HeldKnob (content, deletions, step));
        step.store (1);

        while (step.load() != 2)
            std::this_thread::yield();

        content->cleanJavascriptObjects();
        step.store (3);

        while (step.load() != 4)
            std::this_thread::yield();
    }

    audio.join();

    EXPECT_EQ (deletions.onAudioThread.load(), 0);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return deletions.total.load() == numComponents; }, 5000))
        << deletions.total.load();
}

} // namespace orvo

#include <cstddef>

namespace orvo
{

namespace
{
// Every one is built in the same storage, as an allocator may reuse a freed block.
struct SameAddressKnob  : public testing::TestComponent
{
    using TestComponent::TestComponent;

    static void* operator new (size_t size)
    {
        EXPECT_LE (size, sizeof (storage));
        return storage;
    }

    static void operator delete (void*) {}

    alignas (std::max_align_t) static inline std::byte storage[32768];
};
} // namespace

// A change the audio thread made waits for the message thread while a restore deletes its
// component and makes another one at the same address: the change reaches no component.
TEST (ProcessorWithScriptingContentConcurrency, AnAudioThreadChangeWaitingWhileItsComponentIsReplacedAtTheSameAddressReachesNoComponent)
{
    testing::ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (testing::ScriptProcessorInstrument::makeScript ("var calls = 0;", {}, {}, {}, {},
                                                                            "calls++;")).r.wasOk());

    auto* content = s.script->getScriptingContent();
    auto* first = new SameAddressKnob (content, "First");
    content->addComponent (first);

    std::thread audio ([&]
    {
        auto& killState = s.instrument.getKillStateHandler();
        killState.addThreadIdToAudioThreadList();
        s.script->setControlValue (0, 0.75f);
        killState.removeThreadIdFromAudioThreadList();
    });

    audio.join();

    content->cleanJavascriptObjects();
    auto* second = new SameAddressKnob (content, "Second");
    ASSERT_EQ ((void*) second, (void*) first);
    content->addComponent (second);

    testing::runMessageLoopFor (300);

    EXPECT_EQ ((int) s.evaluateLocked ("calls"), 0);
    EXPECT_FLOAT_EQ ((float) (double) second->getValue(), 0.0f);
}

} // namespace orvo
