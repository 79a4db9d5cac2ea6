/*
 * Checks that engines whose owners name the same controller share one preprocessor, even when
 * several threads ask for it at once, and that an aborted engine drops a message it had pending.
 * The sharing tests compare pointers: the first request creates the object and later requests must
 * return that same one.
 */
#include "language/interpreter/OrvoJavascriptEngine.h"
#include "language/interpreter/RootObject.h"
#include "tests/scripting/api/CoreApiScript.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace orvo
{
namespace script_preprocessor_tests
{



TEST (ScriptPreprocessor, EveryEngineOfOneControllerSharesTheOneItCreatedOnTheFirstRequest)
{
    testing::TestInstrumentProcessor instrument, other;
    // The third owner has no controller, so its engine has nothing to share through and must
    // answer with a null preprocessor.
    ControllerOwner owner (&instrument), otherOwner (&other), withoutController;

    OrvoJavascriptEngine first (&owner), second (&owner), elsewhere (&otherOwner), alone (&withoutController);

    ASSERT_NE (first.getPreprocessor(), nullptr);
    EXPECT_EQ (first.getPreprocessor(), second.getPreprocessor());
    EXPECT_EQ (first.getPreprocessor(), instrument.getScriptPreprocessor());
    EXPECT_NE (elsewhere.getPreprocessor(), first.getPreprocessor());
    EXPECT_EQ (alone.getPreprocessor(), nullptr);
}

TEST (ScriptPreprocessorConcurrency, EnginesMadeOnSeveralThreadsAtOnceGetTheSameOne)
{
    testing::TestInstrumentProcessor instrument;
    ControllerOwner owner (&instrument);

    // Sized before the threads start: each thread writes only its own element, and the vector must
    // not reallocate meanwhile.
    std::vector<OrvoJavascriptPreprocessor::Ptr> seen (8);
    std::vector<std::thread> threads;
    std::atomic<bool> go { false };

    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&, i]
        {
            // Holds every thread here until all have been started, so that their first requests
            // overlap.
            while (! go.load())
                std::this_thread::yield();

            seen[i] = instrument.getScriptPreprocessor();
        });

    go = true;

    for (auto& t : threads)
        t.join();

    for (auto& p : seen)
        EXPECT_EQ (p, seen.front());

    OrvoJavascriptEngine engine (&owner);
    EXPECT_EQ (engine.getPreprocessor(), seen.front());
}

TEST (ScriptEngineBroadcaster, AnAbortedEngineDeliversNoPendingAsynchronousMessage)
{
    OrvoJavascriptEngine engine;

    struct Receiver { int calls = 0; JUCE_DECLARE_WEAK_REFERENCEABLE (Receiver) } receiver;
    engine.getAutocompleteBroadcaster().addListener (receiver, [] (Receiver& r, bool) { ++r.calls; }, false);

    engine.getAutocompleteBroadcaster().sendMessage (juce::sendNotificationAsync, true);
    engine.abortEverything();
    // A queued message is only delivered by a running loop; without this the count would be 0 in
    // any case.
    testing::runMessageLoopFor (100);

    EXPECT_EQ (receiver.calls, 0);
}

} // namespace script_preprocessor_tests
} // namespace orvo
