#include "lattix/core/VoiceIndexHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using lattix::VoiceIndexHandler;

namespace
{
/** Hands numbered steps between threads, so that a test can lay out an exact interleaving. */
struct Steps
{
    void advanceTo (int s)
    {
        const std::lock_guard<std::mutex> l (m);
        step = s;
        cv.notify_all();
    }

    bool waitFor (int s)
    {
        std::unique_lock<std::mutex> l (m);
        return cv.wait_for (l, std::chrono::seconds (30), [&] { return step >= s; });
    }

    std::mutex m;
    std::condition_variable cv;
    int step = 0;
};

constexpr int voices = 256;
}

TEST (VoiceIndexHandler, AllVoicesScopeNestsAndEndsOnOneThread)
{
    VoiceIndexHandler h (true);
    h.setVoiceIndex (3);
    EXPECT_EQ (VoiceIndexHandler::computeVoiceIndex<voices> (&h), 3);

    {
        const VoiceIndexHandler::ScopedRenderingThread outer (&h);
        EXPECT_EQ (VoiceIndexHandler::computeVoiceIndex<voices> (&h), -1);

        {
            const VoiceIndexHandler::ScopedRenderingThread inner (&h);
            EXPECT_EQ (VoiceIndexHandler::computeVoiceIndex<voices> (&h), -1);
        }

        EXPECT_EQ (VoiceIndexHandler::computeVoiceIndex<voices> (&h), -1) << "the outer scope still holds";

        VoiceIndexHandler other (true);
        other.setVoiceIndex (5);
        EXPECT_EQ (VoiceIndexHandler::computeVoiceIndex<voices> (&other), 5) << "a scope covers its own handler only";
    }

    EXPECT_EQ (VoiceIndexHandler::computeVoiceIndex<voices> (&h), 3);
}

// The audio thread (a cable forwarding inside a voice) and the message thread (a parameter set
// from the interface) are both in the all-voices scope; the audio thread leaves first. Neither
// thread may stay marked afterwards, and while the message thread is inside, the audio thread's
// lookups after it left address the rendered voice again.
TEST (VoiceIndexHandler, ConcurrencyOverlappingAllVoicesScopesLeaveNoThreadMarked)
{
    VoiceIndexHandler h (true);
    h.setVoiceIndex (7);
    Steps steps;
    std::atomic<int> audioInScope { 0 }, audioAfterScope { 0 }, audioAtEnd { 0 };
    std::atomic<int> messageInScope { 0 }, messageAfterScope { 0 };

    std::thread audio ([&]
    {
        {
            const VoiceIndexHandler::ScopedRenderingThread srt (&h);
            audioInScope = VoiceIndexHandler::computeVoiceIndex<voices> (&h);
            steps.advanceTo (1);
            steps.waitFor (2);
        }

        audioAfterScope = VoiceIndexHandler::computeVoiceIndex<voices> (&h);
        steps.advanceTo (3);
        steps.waitFor (4);
        audioAtEnd = VoiceIndexHandler::computeVoiceIndex<voices> (&h);
    });

    ASSERT_TRUE (steps.waitFor (1));

    {
        const VoiceIndexHandler::ScopedRenderingThread srt (&h);
        messageInScope = VoiceIndexHandler::computeVoiceIndex<voices> (&h);
        steps.advanceTo (2);
        EXPECT_TRUE (steps.waitFor (3));
    }

    messageAfterScope = VoiceIndexHandler::computeVoiceIndex<voices> (&h);
    steps.advanceTo (4);
    audio.join();

    EXPECT_EQ (audioInScope.load(), -1);
    EXPECT_EQ (messageInScope.load(), -1);
    EXPECT_EQ (audioAfterScope.load(), 7) << "the audio thread left its scope";
    EXPECT_EQ (audioAtEnd.load(), 7) << "the audio thread stays marked as all voices";
    EXPECT_EQ (messageAfterScope.load(), 7);
    EXPECT_EQ (VoiceIndexHandler::computeVoiceIndex<voices> (&h), 7);
}

// Both threads enter and leave the scope as fast as they can, in every order; each lookup
// inside a scope means all voices, and once both are done neither thread is marked.
TEST (VoiceIndexHandler, ConcurrencyScopesEnteredOnTwoThreadsAtOnceEndClean)
{
    VoiceIndexHandler h (true);
    h.setVoiceIndex (2);
    std::atomic<bool> go { false };
    std::atomic<int> wrongInside { 0 };
    constexpr int rounds = 20000;

    auto run = [&]
    {
        while (! go.load())
            std::this_thread::yield();

        for (int i = 0; i < rounds; ++i)
        {
            const VoiceIndexHandler::ScopedRenderingThread srt (&h);

            if (VoiceIndexHandler::computeVoiceIndex<voices> (&h) != -1)
                ++wrongInside;
        }

        return VoiceIndexHandler::computeVoiceIndex<voices> (&h);
    };

    std::atomic<int> otherAfter { -2 };
    std::thread other ([&] { otherAfter = run(); });
    go = true;
    const auto ownAfter = run();
    other.join();

    EXPECT_EQ (wrongInside.load(), 0);
    EXPECT_EQ (ownAfter, 2);
    EXPECT_EQ (otherAfter.load(), 2);

    std::atomic<int> fresh { -2 };
    std::thread later ([&] { fresh = VoiceIndexHandler::computeVoiceIndex<voices> (&h); });
    later.join();
    EXPECT_EQ (fresh.load(), 2);
}
