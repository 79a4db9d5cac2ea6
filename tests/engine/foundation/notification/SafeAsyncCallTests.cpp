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
