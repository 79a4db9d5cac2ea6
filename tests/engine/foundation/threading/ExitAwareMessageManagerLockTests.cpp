#include "engine/foundation/threading/ExitAwareMessageManagerLock.h"
#include "tests/support/ProcessOfItsOwn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{

// A request gained before a quit and released after it can't be released through the message
// queue: it is kept until JUCE's shutdown, and deleted at once where that shutdown is past
// already. Before, a release after the shutdown made a new holder that no shutdown of this
// run deletes: the request stayed live.
TEST (ExitAwareMessageManagerLock, ARequestReleasedAfterAQuitIsDeletedByShutdownOrAtOnceAfterIt)
{
    struct Case
    {
        bool shutDownWhileHeld;
        int liveAfterRelease;
    };

    const Case cases[] = { { false, 1 },   // kept until the shutdown
                           { true,  0 } }; // the shutdown is past: deleted at once

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shutDownWhileHeld ? "shut down while held" : "quit while held");

        testing::expectToPassInAProcessOfItsOwn ([&c]
        {
            std::atomic<bool> gained { false }, released { false };

            std::thread requester ([&]
            {
                {
                    const ExitAwareMessageManagerLock mml;
                    gained = mml.lockWasGained();

                    // The holder stands in for the message thread, which waits in the grant.
                    juce::MessageManager::getInstance()->stopDispatchLoop();

                    if (c.shutDownWhileHeld)
                        juce::DeletedAtShutdown::deleteAll();
                }

                released = true;
            });

            while (! released.load())
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

            requester.join();

            ASSERT_TRUE (gained.load());
            EXPECT_EQ (ExitAwareMessageManagerLock::Request::getNumLive(), c.liveAfterRelease);

            juce::DeletedAtShutdown::deleteAll();
            EXPECT_EQ (ExitAwareMessageManagerLock::Request::getNumLive(), 0);
        });
    }
}

} // namespace orvo
