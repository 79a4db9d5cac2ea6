/*
 * Checks the script-facing queries about threads and locks, both through script code run by an
 * engine and by direct calls on the API object. A fixture ties the engine to an instrument, whose
 * kill-state handler keeps the lock states. The tests bring a lock into a known state, ask about
 * it from the holding thread or from another one, and read the answers of other threads after
 * joining them.
 */
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "scripting/api/Threads.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace orvo
{
namespace threads_api_tests
{

struct ThreadsFixture  : public ScriptEngineOwner
{
    ThreadsFixture()    { engine.registerApiClass (new ScriptingApi::Threads (this)); }

    MainController* getMainControllerForScripts() override     { return &instrument; }

    // A caller that passes error gets the message of a failed run, or an empty string after a good
    // one, so no text from an earlier call survives in it. Without error, a failure is not
    // reported.
    juce::var eval (const juce::String& code, juce::String* error = nullptr)
    {
        juce::Result r = juce::Result::ok();
        auto v = engine.evaluate (code, &r);

        if (error != nullptr)
            *error = r.failed() ? r.getErrorMessage() : juce::String();

        return v;
    }

    // Must stay before the engine: members are destroyed in reverse order, so the engine goes
    // while the controller it was given still exists.
    testing::TestInstrumentProcessor instrument;
    OrvoJavascriptEngine engine { this };
};

TEST (ThreadsApi, LockerThreadMapsTheNamedConstantsToThemselves)
{
    struct Case { int in; int out; };
    // 0, 1, 2, 4 and 6 come back unchanged. 3 lies between them and still maps to 5, the same
    // answer as for 99 and -1.
    const Case cases[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 4, 4 }, { 6, 6 }, { 3, 5 }, { 5, 5 }, { 99, 5 }, { -1, 5 } };

    for (const auto& c : cases)
        EXPECT_EQ (ScriptingApi::Threads::getLockerThread (c.in), c.out) << c.in;
}

TEST (ThreadsApi, ThreadNamesAndTheCallingThread)
{
    ThreadsFixture f;
    EXPECT_EQ (f.eval ("Threads.toString (Threads.Audio)").toString(), "Audio Thread");
    EXPECT_EQ (f.eval ("Threads.toString (3)").toString(), "Iterator Thread (never used)");
    EXPECT_EQ (f.eval ("Threads.toString (42)").toString(), "Unknown Thread");
    EXPECT_EQ (f.eval ("Threads.getCurrentThreadName()").toString(), "Message Thread");
    EXPECT_EQ ((int) f.eval ("Threads.getCurrentThread()"), 0);

    int fromOtherThread = -2;
    std::thread t ([&] { fromOtherThread = (int) f.eval ("Threads.getCurrentThread()"); });
    t.join();
    EXPECT_EQ (fromOtherThread, 5);
}

TEST (ThreadsApi, IsLockedAnswersWhetherThatLockIsHeld)
{
    ThreadsFixture f;

    for (int i = 0; i < LockHelpers::numLockTypes; ++i)
        EXPECT_FALSE ((bool) f.eval ("Threads.isLocked (" + juce::String (i) + ")")) << i;

    auto& handler = f.instrument.getKillStateHandler();
    // Setting the state makes the calling thread the holder: isLocked() is then true for whoever
    // asks, isLockedByCurrentThread() only for this thread.
    handler.setLockState (LockHelpers::SampleLock, true);

    EXPECT_TRUE ((bool) f.eval ("Threads.isLocked (Threads.Loading)"));
    EXPECT_TRUE ((bool) f.eval ("Threads.isLockedByCurrentThread (2)"));
    EXPECT_FALSE ((bool) f.eval ("Threads.isLocked (Threads.Audio)"));

    bool otherThreadHolds = true;
    std::thread t ([&] { otherThreadHolds = (bool) f.eval ("Threads.isLockedByCurrentThread (2)"); });
    t.join();
    EXPECT_FALSE (otherThreadHolds);

    handler.setLockState (LockHelpers::SampleLock, false);
    EXPECT_FALSE ((bool) f.eval ("Threads.isLocked (2)"));
}

TEST (ThreadsApiConcurrency, IsLockedFromSeveralThreadsSeesTheLockAnotherThreadHolds)
{
    ThreadsFixture f;
    auto* threadsObject = new ScriptingApi::Threads (&f);
    // The var takes a reference to the counted object, which keeps the raw pointer valid for the
    // threads below.
    const juce::var keepAlive (threadsObject);

    std::atomic<bool> held { false }, release { false };
    std::atomic<int> readersDone { 0 }, wrongAnswers { 0 };
    constexpr int numReaders = 4;

    std::thread holder ([&]
    {
        const LockHelpers::ScopedTypeLock sl (&f.instrument, LockHelpers::SampleLock);
        held.store (true);

        // The lock goes when this scope ends, so release may be set only after the readers are
        // joined; earlier, they would count a free lock as a wrong answer.
        while (! release.load())
            std::this_thread::yield();
    });

    while (! held.load())
        std::this_thread::yield();

    std::vector<std::thread> readers;

    for (int r = 0; r < numReaders; ++r)
    {
        readers.emplace_back ([&]
        {
            for (int i = 0; i < 2000; ++i)
            {
                // A reader holds nothing itself, so it must see the loading lock as held, but not
                // by itself, and the audio lock as free. A round adds at most one wrong answer,
                // however many of the three checks fail.
                if (! threadsObject->isLocked (ScriptingApi::Threads::Loading)
                    || threadsObject->isLockedByCurrentThread (ScriptingApi::Threads::Loading)
                    || threadsObject->isLocked (ScriptingApi::Threads::Audio))
                    wrongAnswers.fetch_add (1);
            }

            readersDone.fetch_add (1);
        });
    }

    for (auto& t : readers)
        t.join();

    release.store (true);
    holder.join();

    EXPECT_EQ (readersDone.load(), numReaders);
    EXPECT_EQ (wrongAnswers.load(), 0);
    EXPECT_FALSE (threadsObject->isLocked (ScriptingApi::Threads::Loading)) << "released with its holder";
}

// ".lock(Threads.Loading)" takes the sample lock. The inner run finds it held by its own thread
// and leaves it to the outer run, which must still release it when its block ends.
TEST (ThreadsApi, ALockBlockThatRecursesReleasesTheLockWhenTheOutermostRunEnds)
{
    ThreadsFixture f;
    // f(2) calls f(1), which calls f(0): the block is entered three times on one thread and depth
    // ends at 3.
    const auto r = f.engine.execute ("var depth = 0;\n"
                                     "function f(n) { { .lock(Threads.Loading); depth += 1; if (n > 0) f(n - 1); } }\n"
                                     "f(2);");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ ((int) f.eval ("depth"), 3);

    bool freeForOtherThreads = false;

    std::thread other ([&]
    {
        // The try must come from another thread. A juce::CriticalSection is re-entrant, so on the
        // test's own thread it would succeed even with the lock still held there.
        const juce::ScopedTryLock sl (f.instrument.getLockForType (LockHelpers::SampleLock));
        freeForOtherThreads = sl.isLocked();
    });

    other.join();
    EXPECT_TRUE (freeForOtherThreads);
}

TEST (ThreadsApi, LockIndexesOutsideTheLockTypesAreRefused)
{
    ThreadsFixture f;
    auto& handler = f.instrument.getKillStateHandler();

    // Every lock is held, so a refused call can't answer true by reading a neighbour's slot.
    for (int i = 0; i < LockHelpers::numLockTypes; ++i)
        handler.setLockState ((LockHelpers::Type) i, true);

    for (auto* call : { "Threads.isLocked (Threads.Free)", "Threads.isLocked (5)", "Threads.isLocked (-1)",
                        "Threads.isLockedByCurrentThread (5)", "Threads.isLockedByCurrentThread (99)" })
    {
        juce::String error;
        EXPECT_FALSE ((bool) f.eval (call, &error)) << call;
        EXPECT_EQ (error, "") << call << ": the script goes on";
    }

    // 4 is the highest valid index. That it reads true shows the states were really set while the
    // other indexes were refused.
    EXPECT_TRUE ((bool) f.eval ("Threads.isLocked (4)"));

    for (int i = 0; i < LockHelpers::numLockTypes; ++i)
        handler.setLockState ((LockHelpers::Type) i, false);

    ScriptingApi::Threads threads (&f);
    EXPECT_FALSE (threads.isLocked (7));
    EXPECT_EQ (threads.getLastErrorReport(), "Lock index must be between 0 and 4");
}

} // namespace threads_api_tests
} // namespace orvo
