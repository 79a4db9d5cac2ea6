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

// A program may shut JUCE down and start it again (a plug-in loaded a second time in a host).
// The message manager that follows may be made where the last one was; it holds requests
// released after its quit all the same, until its own shutdown.
TEST (ExitAwareMessageManagerLock, ARequestReleasedAfterAQuitOfASecondMessageManagerIsKeptUntilItsShutdown)
{
    testing::expectToPassInAProcessOfItsOwn ([]
    {
        const auto gainAndRelease = [] (bool quitWhileHeld)
        {
            std::atomic<bool> gained { false }, released { false };

            std::thread requester ([&]
            {
                {
                    const ExitAwareMessageManagerLock mml;
                    gained = mml.lockWasGained();

                    if (quitWhileHeld)
                        juce::MessageManager::getInstance()->stopDispatchLoop();
                }

                released = true;
            });

            while (! released.load())
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

            requester.join();
            return gained.load();
        };

        ASSERT_TRUE (gainAndRelease (false));
        juce::DeletedAtShutdown::deleteAll();
        juce::MessageManager::deleteInstance();

        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        ASSERT_TRUE (gainAndRelease (true));
        EXPECT_EQ (ExitAwareMessageManagerLock::Request::getNumLive(), 1) << "kept until the shutdown";

        juce::DeletedAtShutdown::deleteAll();
        EXPECT_EQ (ExitAwareMessageManagerLock::Request::getNumLive(), 0);
    });
}

} // namespace orvo
