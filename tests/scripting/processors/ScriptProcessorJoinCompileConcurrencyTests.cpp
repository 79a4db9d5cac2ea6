#include "engine/main_controller/scripts/GlobalScriptCompileBroadcaster.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{

using testing::ScriptProcessorInstrument;
using Task = JavascriptThreadPool::Task;

const juce::String joinCountingOnInit = "Globals.inits = isDefined(Globals.inits) ? Globals.inits + 1 : 1;\nvar ready = 7;";

int numJoinInits (ScriptProcessorInstrument& s)
{
    const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
    return (int) s.instrument.getGlobalVariableObject()->getProperty ("inits");
}

/** Calls the audio side's state step every millisecond, as the device does while it runs. */
struct JoinRunningAudio
{
    explicit JoinRunningAudio (ScriptProcessorInstrument& s) : handler (s.instrument.getKillStateHandler())
    {
        thread = std::thread ([this]
        {
            while (! stop.load())
            {
                handler.handleKillState();
                juce::Thread::sleep (1);
            }
        });

        while (! handler.isAudioRunning())
            juce::Thread::sleep (1);
    }

    ~JoinRunningAudio()
    {
        stop = true;
        thread.join();
    }

    MainController::KillStateHandler& handler;
    std::atomic<bool> stop { false };
    std::thread thread;
};

struct JoinCompileCounter  : public GlobalScriptCompileListener
{
    void onScriptCompiled (JavascriptProcessorBase* p) override     { if (p == watched) ++count; }
    JavascriptProcessorBase* watched = nullptr;
    int count = 0;
};

/** Holds the script thread in a job until released. The job may still run after the holder
    is gone, so the flags live as long as either of them.
*/
struct JoinBusyScriptThread
{
    struct Flags
    {
        std::atomic<bool> busy { false }, release { false };
    };

    JoinBusyScriptThread (ScriptProcessorInstrument& s)
    {
        auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
        pool->pushToQueue (Task::Compilation, s.script, [f = flags] (JavascriptProcessor*)
        {
            f->busy = true;

            // Ends by itself as well: a deletion or restore waits for the script lock it holds.
            for (int i = 0; i < 200 && ! f->release.load(); ++i)
                juce::Thread::sleep (1);

            return juce::Result::ok();
        });

        testing::runMessageLoopUntil ([this] { return flags->busy.load(); }, 5000);
    }

    ~JoinBusyScriptThread()     { flags->release = true; }

    std::shared_ptr<Flags> flags = std::make_shared<Flags>();
};

} // namespace

TEST (ScriptProcessorJoinCompileConcurrency, AnAddThenACompileWhileTheAudioRunsRunsTheOnInitOnce)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (joinCountingOnInit)).r.wasOk());
    ASSERT_EQ (numJoinInits (s), 1);

    JoinRunningAudio audio (s);

    auto* joined = new JavascriptMidiProcessor (&s.instrument, "Joined");
    joined->setOwnerSynth (s.sine);
    ASSERT_TRUE (joined->parseSnippetsFromString (ScriptProcessorInstrument::makeScript (joinCountingOnInit)));

    {
        JoinBusyScriptThread busy (s);
        s.sine->getMidiProcessorChain()->getHandler()->add (joined, nullptr);
        joined->compileScript();
    }

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return numJoinInits (s) >= 2; }, 5000));
    testing::runMessageLoopFor (300);
    EXPECT_EQ (numJoinInits (s), 2);
}

TEST (ScriptProcessorJoinCompileConcurrency, ASupersededCompileWithACallbackIsHeardOfAndReportsOnce)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (joinCountingOnInit)).r.wasOk());

    JoinCompileCounter counter;
    counter.watched = s.script;
    s.instrument.addScriptCompileListener (&counter);

    JoinRunningAudio audio (s);
    std::atomic<int> heard { 0 };

    {
        JoinBusyScriptThread busy (s);
        s.script->compileScript ([&heard] (const JavascriptProcessor::SnippetResult&) { ++heard; });
        s.script->compileScript();
    }

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return numJoinInits (s) >= 3 && heard.load() == 1; }, 5000));
    testing::runMessageLoopFor (300);
    EXPECT_EQ (numJoinInits (s), 3);
    EXPECT_EQ (heard.load(), 1);
    EXPECT_EQ (counter.count, 1);
    s.instrument.removeScriptCompileListener (&counter);
}

TEST (ScriptProcessorJoinCompileConcurrency, TheBuilderMakesACompiledProcessorWhileTheAudioRuns)
{
    ScriptProcessorInstrument s;
    JoinRunningAudio audio (s);

    ASSERT_TRUE (s.script->parseSnippetsFromString (ScriptProcessorInstrument::makeScript (
        "const var b = Synth.createBuilder();\n"
        "for (i = 0; i < 5; i++) b.create (\"ScriptProcessor\", \"Built\" + i, b.getExisting (\"Sine\"), 0);")));

    std::atomic<bool> done { false };
    s.script->compileScript ([&done] (const JavascriptProcessor::SnippetResult&) { done = true; });
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return done.load(); }, 10000));
    ASSERT_TRUE (s.script->wasLastCompileOK());

    auto* handler = s.sine->getMidiProcessorChain()->getHandler();
    ASSERT_EQ (handler->getNumProcessors(), 6);

    for (int i = 1; i < 6; ++i)
    {
        auto* built = dynamic_cast<JavascriptMidiProcessor*> (handler->getProcessor (i));
        ASSERT_NE (built, nullptr);
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return built->wasLastCompileOK(); }, 5000)) << i;
        EXPECT_TRUE (built->getScriptingContent()->isInitialised()) << i;
    }
}

// A processor removed with deletion while its join compile is queued or runs on the script
// thread: the deletion must neither clear its references and engine under the compile
// (ThreadSanitizer: setupApi against cleanupEngine, registerApiClasses against the deletion's
// clearing of the module's weak references) nor wait out the script that holds the thread.
TEST (ScriptProcessorJoinCompileConcurrency, AProcessorRemovedBeforeItsJoinCompileRuns)
{
    ScriptProcessorInstrument s;
    JoinRunningAudio audio (s);

    for (int round = 0; round < 20; ++round)
    {
        auto* doomed = new JavascriptMidiProcessor (&s.instrument, "Doomed" + juce::String (round));
        doomed->setOwnerSynth (s.sine);
        doomed->parseSnippetsFromString (ScriptProcessorInstrument::makeScript (joinCountingOnInit));

        {
            JoinBusyScriptThread busy (s);
            s.sine->getMidiProcessorChain()->getHandler()->add (doomed, nullptr);
            juce::Thread::sleep (round % 3);

            if (round % 2 == 0)
                s.sine->getMidiProcessorChain()->getHandler()->remove (doomed, true);
        }

        if (round % 2 == 1)
        {
            juce::Thread::sleep (round % 4);
            s.sine->getMidiProcessorChain()->getHandler()->remove (doomed, true);
        }

        testing::runMessageLoopFor (10);
    }

    auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return ! pool->isBusy(); }, 5000));
    testing::runMessageLoopFor (100);
}

// The deletion waits for the compile that runs on its module, on the message thread, while
// that compile asks for the message thread (as a script's builder does): the request gives
// way instead of both threads waiting for each other, and the compile ends before the module.
TEST (ScriptProcessorJoinCompileConcurrency, ADeletionWaitsForItsModulesRunningCompileThatAsksForTheMessageThread)
{
    ScriptProcessorInstrument s;
    JoinRunningAudio audio (s);

    struct State
    {
        std::atomic<bool> compiling { false }, deleting { false }, gaveWay { false }, finished { false };
    };

    auto state = std::make_shared<State>();
    auto* mc = &s.instrument;

    auto* doomed = new JavascriptMidiProcessor (&s.instrument, "Doomed");
    doomed->setOwnerSynth (s.sine);
    ASSERT_TRUE (doomed->parseSnippetsFromString (ScriptProcessorInstrument::makeScript (joinCountingOnInit)));

    // Runs inside the compile, on the script thread under the script lock.
    doomed->addPreprocessor ([state, mc] (const juce::Identifier&, juce::String&)
    {
        if (state->compiling.exchange (true))
            return;

        for (int i = 0; i < 5000 && ! state->deleting.load(); ++i)
            juce::Thread::sleep (1);

        {
            const LockHelpers::ScopedMessageManagerLock mml (mc);
            state->gaveWay = ! mml.lockWasGained();
        }

        juce::Thread::sleep (20);
        state->finished = true;
    });

    s.sine->getMidiProcessorChain()->getHandler()->add (doomed, nullptr);
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return state->compiling.load(); }, 5000));

    state->deleting = true;
    s.sine->getMidiProcessorChain()->getHandler()->remove (doomed, true);

    EXPECT_TRUE (state->finished.load()) << "the module went before its compile ended";
    EXPECT_TRUE (state->gaveWay.load());
    EXPECT_EQ (s.sine->getMidiProcessorChain()->getHandler()->getNumProcessors(), 1);

    auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return ! pool->isBusy(); }, 5000));
    testing::runMessageLoopFor (50);
}

// A deletion on the sample-loading thread (a removal's own thread) that begins while a compile
// of its module runs on the script thread waits for that compile before it clears the module's
// references, whether the module goes or the synth that holds it: a reference the compile makes
// after the deletion began still reaches the module (ThreadSanitizer: the compile's weak
// reference against the deletion's clearing of them).
TEST (ScriptProcessorJoinCompileConcurrency, ADeletionOnTheLoadingThreadOfTheModuleOrItsSynthWaitsForTheModulesRunningCompile)
{
    for (const bool removeSynth : { false, true })
    {
        SCOPED_TRACE (removeSynth ? "synth" : "module");

        ScriptProcessorInstrument s;
        auto* synth = new SineSynth (&s.instrument, "Parent", 4);
        synth->ensureDefaultEnvelope();
        s.instrument.getMainSynthChain()->getHandler()->add (synth, nullptr);

        JoinRunningAudio audio (s);

        struct State
        {
            std::atomic<bool> compiling { false }, deleting { false }, finished { false }, reachedModule { false }, deleted { false };
        };

        auto state = std::make_shared<State>();
        auto* doomed = new JavascriptMidiProcessor (&s.instrument, "Doomed");
        doomed->setOwnerSynth (synth);
        ASSERT_TRUE (doomed->parseSnippetsFromString (ScriptProcessorInstrument::makeScript (joinCountingOnInit)));

        // Runs inside the compile, on the script thread under the script lock.
        doomed->addPreprocessor ([state, doomed] (const juce::Identifier&, juce::String&)
        {
            if (state->compiling.exchange (true))
                return;

            for (int i = 0; i < 5000 && ! state->deleting.load(); ++i)
                juce::Thread::sleep (1);

            juce::Thread::sleep (30);
            const juce::WeakReference<Processor> made (doomed);
            state->reachedModule = made.get() != nullptr;
            state->finished = true;
        });

        synth->getMidiProcessorChain()->getHandler()->add (doomed, nullptr);
        ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return state->compiling.load(); }, 5000));

        const juce::WeakReference<Processor> doomedRef (doomed);
        Processor* target = removeSynth ? static_cast<Processor*> (synth) : doomed;
        auto* handler = removeSynth ? s.instrument.getMainSynthChain()->getHandler() : synth->getMidiProcessorChain()->getHandler();
        state->deleting = true;

        s.instrument.getKillStateHandler().killVoicesAndCall (s.sine, [state, handler, target] (Processor*)
        {
            handler->remove (target, true);
            state->deleted = true;
            return SafeFunctionCall::OK;
        }, MainController::KillStateHandler::SampleLoadingThread);

        ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return state->deleted.load(); }, 5000));
        EXPECT_EQ (doomedRef.get(), nullptr);
        EXPECT_TRUE (state->finished.load());
        EXPECT_TRUE (state->reachedModule.load()) << "the deletion cleared the module's references under its compile";

        auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return ! pool->isBusy(); }, 5000));
        testing::runMessageLoopFor (50);
    }
}

// A compile may start another on its thread, however deep (a built module that links to a
// script compiles at once, and that script may build again). The deletion's first step, taken
// inside the twentieth compile for the module compiled eighteenth, must know that compile as its
// own thread's and not wait for it.
TEST (ScriptProcessorJoinCompileConcurrency, ADeletionInsideTwentyNestedCompilesDoesNotWaitForACompileOfItsOwnThread)
{
    auto owned = std::make_unique<ScriptProcessorInstrument>();
    auto& s = *owned;
    constexpr int depth = 20;
    constexpr int deleted = 17;

    struct State
    {
        std::atomic<bool> armed { false }, returned { false };
    };

    auto state = std::make_shared<State>();
    auto* mc = &s.instrument;
    std::vector<JavascriptMidiProcessor*> nest;

    // Added while the audio does not run: each compiles at once, on the calling thread.
    for (int i = 0; i < depth; ++i)
    {
        auto* p = new JavascriptMidiProcessor (&s.instrument, "Nested" + juce::String (i));
        p->setOwnerSynth (s.sine);
        ASSERT_TRUE (p->parseSnippetsFromString (ScriptProcessorInstrument::makeScript ("var x = 1;")));
        s.sine->getMidiProcessorChain()->getHandler()->add (p, nullptr);
        nest.push_back (p);
    }

    for (int i = 0; i < depth; ++i)
    {
        nest[(size_t) i]->addPreprocessor ([state, mc, &nest, i] (const juce::Identifier& id, juce::String&)
        {
            if (! state->armed.load() || id.toString() != "onInit")
                return;

            if (i + 1 < depth)
            {
                nest[(size_t) i + 1]->compileScript();
                return;
            }

            nest[(size_t) deleted]->stopCompilingForDeletion (mc);
            state->returned = true;
        });
    }

    state->armed = true;
    std::thread worker ([&nest] { nest.front()->compileScript(); });

    const auto end = juce::Time::getMillisecondCounter() + 5000;

    while (! state->returned.load() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (5);

    if (! state->returned.load())
    {
        // The worker waits for itself for good: it and the instrument it reads are left be.
        ADD_FAILURE() << "the deletion waited for a compile of its own thread";
        worker.detach();
        owned.release();
        return;
    }

    worker.join();
    state->armed = false;
}

} // namespace orvo
