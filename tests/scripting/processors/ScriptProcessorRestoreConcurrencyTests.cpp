#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{

using testing::ScriptProcessorInstrument;
using Task = JavascriptThreadPool::Task;

const char* restoredInterfaceScript = R"(
    Content.makeFrontInterface (600, 400);
    const var k = Content.addKnob ("K", 0, 0);
)";

} // namespace

// A loading thread restores the processor's state (its interface data and content values)
// while compiles of the same processor run on the script thread: the content's property tree
// and its update watcher are set on one side and rebuilt on the other, never at once.
TEST (ScriptProcessorRestoreConcurrency, RestoringTheStateWhileItsCompileRunsOnTheScriptThread)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (restoredInterfaceScript)).r.wasOk());
    const auto state = s.script->exportState();

    auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
    ASSERT_NE (pool, nullptr);

    constexpr int numRounds = 100;
    std::atomic<int> compiles { 0 };

    for (int i = 0; i < numRounds; ++i)
        pool->pushToQueue (Task::Compilation, s.script, [&compiles] (JavascriptProcessor* p)
        {
            const auto r = p->compileInternal().r;
            compiles.fetch_add (1);
            return r;
        });

    // The loading thread restores for as long as the compiles run.
    std::thread loading ([&]
    {
        while (compiles.load() < numRounds)
            s.script->restoreInterfaceData (state.getChildWithName ("UIData").getChild (0).createCopy());
    });

    loading.join();
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return compiles.load() == numRounds; }, 20000));
    testing::runMessageLoopFor (100);
}

// A processor is deleted while compiles for it wait in the script thread's queue: the queued
// jobs find it gone and do nothing, and the weak references they hold are read and cleared
// without a race on the processor's reference master.
TEST (ScriptProcessorRestoreConcurrency, DeletingAProcessorWhileItsCompileIsQueued)
{
    ScriptProcessorInstrument s;
    auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
    ASSERT_NE (pool, nullptr);

    std::atomic<int> ranForIt { 0 };

    for (int round = 0; round < 10; ++round)
    {
        auto* doomed = new JavascriptMidiProcessor (&s.instrument, "Doomed" + juce::String (round));
        doomed->setOwnerSynth (s.sine);
        s.sine->getMidiProcessorChain()->getHandler()->add (doomed, nullptr);

        // Keeps the script thread busy, so that the compiles below wait in the queue while
        // the processor goes.
        pool->pushToQueue (Task::Compilation, s.script, [] (JavascriptProcessor*)
        {
            juce::Thread::sleep (2);
            return juce::Result::ok();
        });

        for (int i = 0; i < 8; ++i)
            pool->pushToQueue (Task::Compilation, doomed, [&ranForIt] (JavascriptProcessor*)
            {
                ranForIt.fetch_add (1);
                return juce::Result::ok();
            });

        juce::Thread::sleep (round % 4);
        s.sine->getMidiProcessorChain()->getHandler()->remove (doomed, true);

        testing::runMessageLoopFor (30);
    }

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return ! pool->isBusy(); }, 5000));
    testing::runMessageLoopFor (100);
    SUCCEED() << ranForIt.load() << " jobs ran before their processor went";
}

} // namespace orvo
