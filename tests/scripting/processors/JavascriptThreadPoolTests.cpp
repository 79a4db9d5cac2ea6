#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using testing::ScriptProcessorInstrument;
using Task = JavascriptThreadPool::Task;

/** A pool whose thread never starts: the test runs its passes itself. */
struct PoolFixture
{
    PoolFixture() : pool (&s.instrument)
    {
        other = new JavascriptMidiProcessor (&s.instrument, "Other");
        other->setOwnerSynth (s.sine);
        s.sine->getMidiProcessorChain()->getHandler()->add (other, nullptr);
    }

    juce::Result runPass()
    {
        juce::Array<juce::WeakReference<JavascriptProcessor>> compiled;
        return pool.executeQueue (Task::LowPriorityCallbackExecution, compiled);
    }

    Task::Function counter (int& count)
    {
        return [&count] (JavascriptProcessor*) { ++count; return juce::Result::ok(); };
    }

    ScriptProcessorInstrument s;
    JavascriptThreadPool pool;
    JavascriptMidiProcessor* other = nullptr;
};

} // namespace

TEST (ScriptThreadPool, QueuingTheTypesWithoutAQueueDoesNothing)
{
    PoolFixture f;
    int count = 0;

    for (auto type : { Task::ReplEvaluation, Task::DeferredPanelRepaintJob, Task::Free })
        f.pool.pushToQueue (type, f.s.script, f.counter (count));

    EXPECT_TRUE (f.runPass().wasOk());
    EXPECT_EQ (count, 0);
}

TEST (ScriptThreadPool, AJobFromAThreadOtherThanTheMessageThreadIsQueued)
{
    PoolFixture f;
    int count = 0;

    juce::Thread::launch ([&] { f.pool.addJob (Task::Compilation, f.s.script, f.counter (count)); });
    juce::Thread::sleep (100);

    EXPECT_EQ (count, 0);
    EXPECT_TRUE (f.runPass().wasOk());
    EXPECT_EQ (count, 1);
}

// A compile drops the queued callbacks of the processor it compiled; the other processors'
// callbacks still run.
TEST (ScriptThreadPool, ACompileDropsOnlyTheCallbacksOfTheCompiledProcessor)
{
    PoolFixture f;
    int compiledCallbacks = 0, otherCallbacks = 0, compiles = 0;

    f.pool.pushToQueue (Task::HiPriorityCallbackExecution, f.s.script, f.counter (compiledCallbacks));
    f.pool.pushToQueue (Task::LowPriorityCallbackExecution, f.s.script, f.counter (compiledCallbacks));
    f.pool.pushToQueue (Task::HiPriorityCallbackExecution, f.other, f.counter (otherCallbacks));
    f.pool.pushToQueue (Task::LowPriorityCallbackExecution, f.other, f.counter (otherCallbacks));
    f.pool.pushToQueue (Task::Compilation, f.s.script, f.counter (compiles));

    EXPECT_TRUE (f.runPass().wasOk());
    EXPECT_EQ (compiles, 1);
    EXPECT_EQ (compiledCallbacks, 0);
    EXPECT_EQ (otherCallbacks, 2);
}

TEST (ScriptThreadPool, AJobOfADeletedProcessorFailsAndEndsItsLevel)
{
    PoolFixture f;
    int count = 0;

    f.pool.pushToQueue (Task::HiPriorityCallbackExecution, f.other, f.counter (count));
    f.pool.pushToQueue (Task::LowPriorityCallbackExecution, f.s.script, f.counter (count));

    f.s.sine->getMidiProcessorChain()->getHandler()->remove (f.other, true);

    const auto r = f.runPass();
    EXPECT_EQ (r.getErrorMessage(), "Processor deleted");
    EXPECT_EQ (count, 0);
}

TEST (ScriptThreadPool, AJobWithoutFunctionFailsWithItsText)
{
    PoolFixture f;
    EXPECT_EQ (f.pool.executeNow (Task::HiPriorityCallbackExecution, f.s.script, {}).getErrorMessage(), "invalid function");
}

TEST (ScriptThreadPool, TheControllersScriptLockIsThePools)
{
    ScriptProcessorInstrument s;
    auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
    ASSERT_NE (pool, nullptr);
    EXPECT_EQ (&s.instrument.getLockForType (LockHelpers::ScriptLock), &pool->getLock());
    EXPECT_TRUE (pool->isThreadRunning());
}

} // namespace orvo
