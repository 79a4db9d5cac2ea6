#include "engine/foundation/notification/SafeAsyncCall.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace
{
    struct Target
    {
        int numCalls = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Target)
    };
}

TEST (SafeAsyncCall, OnTheMessageThreadTheFunctionRunsBeforeTheCallReturns)
{
    Target t;
    orvo::SafeAsyncCall::call (t, [] (Target& self) { ++self.numCalls; });
    EXPECT_EQ (t.numCalls, 1);
}

TEST (SafeAsyncCall, FromAWorkerTheFunctionRunsLaterOnlyWhileTheObjectExists)
{
    struct Case { const char* name; bool destroyBeforeItRuns; };
    const Case cases[] = { { "object alive", false }, { "object destroyed", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto t = std::make_unique<Target>();
        int numCallsOnTheMessageThread = 0;

        std::thread worker ([&]
        {
            orvo::SafeAsyncCall::call (*t, [&] (Target& self)
            {
                ++self.numCalls;

                if (juce::MessageManager::existsAndIsCurrentThread())
                    ++numCallsOnTheMessageThread;
            });
        });

        worker.join();
        EXPECT_EQ (t->numCalls, 0);

        if (c.destroyBeforeItRuns)
            t.reset();

        orvo::testing::runMessageLoopFor (30);
        EXPECT_EQ (numCallsOnTheMessageThread, c.destroyBeforeItRuns ? 0 : 1);
    }
}

TEST (SafeAsyncCall, AnEmptyFunctionIsNotCalledOnEitherPath)
{
    Target t;
    const std::function<void (Target&)> empty;

    EXPECT_NO_THROW (orvo::SafeAsyncCall::call (t, empty));

    std::thread worker ([&] { orvo::SafeAsyncCall::call (t, empty); });
    worker.join();
    EXPECT_NO_THROW (orvo::testing::runMessageLoopFor (30));

    // A posted caller that holds an empty function, as a caller may build it itself.
    const orvo::SafeAsyncCall::SafeAsyncCaller<Target> caller { juce::WeakReference<Target> (&t), {} };
    EXPECT_NO_THROW (caller());
    EXPECT_EQ (t.numCalls, 0);
}

TEST (SafeAsyncCall, CallAsyncOnTheMessageThreadRunsOnlyAfterTheCallerReturns)
{
    Target t;
    orvo::SafeAsyncCall::callAsync (&t, [] (Target& self) { ++self.numCalls; });
    EXPECT_EQ (t.numCalls, 0);

    orvo::testing::runMessageLoopFor (30);
    EXPECT_EQ (t.numCalls, 1);
}

TEST (SafeAsyncCall, PostedCallsSkipObjectsDestroyedBeforeTheyRunAndNullObjects)
{
    struct Case { const char* name; int delayMs; };
    const Case cases[] = { { "callAsync", 0 }, { "callWithDelay", 20 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int numCalls = 0;
        auto post = [&] (Target* target)
        {
            auto f = [&numCalls] (Target&) { ++numCalls; };

            if (c.delayMs > 0)
                orvo::SafeAsyncCall::callWithDelay (target, f, c.delayMs);
            else
                orvo::SafeAsyncCall::callAsync (target, f);
        };

        auto destroyed = std::make_unique<Target>();
        post (destroyed.get());
        destroyed.reset();
        post (nullptr);

        Target alive;
        post (&alive);

        orvo::testing::runMessageLoopFor (c.delayMs + 60);
        EXPECT_EQ (numCalls, 1);
    }
}
