#include "language/interpreter/CallableObjectHandle.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/main_controller/tempo/TempoListener.h"
#include "tests/engine/main_controller/support/LocksTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

namespace orvo
{
namespace
{
    using namespace LockHelpers;

    /** A callable object whose destructor takes the audio lock after its handle is detached,
        as a broadcaster's does when it lets go of its items (a script transport handler in a
        target's captured values leaves the tempo listeners under that lock).
    */
    struct LockingCallable  : public juce::ReferenceCountedObject,
                              public WeakCallbackHolder::CallableObject
    {
        LockingCallable (MainController& c, std::atomic<bool>& threwFlag, std::atomic<bool>& lockedFlag)
            : mc (c), threw (threwFlag), locked (lockedFlag) {}

        ~LockingCallable() override
        {
            detachHandle();

            // A throw out of a destructor ends the program: it is caught here to be seen.
            try
            {
                const ScopedTypeLock sl (&mc, AudioLock);
                locked = sl.holdsLock();
            }
            catch (const juce::String&)
            {
                threw = true;
            }
        }

        juce::Result call (OrvoJavascriptEngine*, const juce::var::NativeFunctionArgs&, juce::var*) override
        {
            return juce::Result::ok();
        }

        bool isRealtimeSafe() const override                { return true; }
        juce::Identifier getCallId() const override         { return "LockingCallable"; }
        juce::ReferenceCountedObject* getAsObject() override { return this; }

        MainController& mc;
        std::atomic<bool>& threw;
        std::atomic<bool>& locked;
    };
}

// The script lets go of the object's last reference during its own call: it goes when the use
// ends, on this thread, which waits for no other call and may wait for a lock as anywhere else.
// Before, the use still counted as a call into the going object there, and the destructor's lock
// wait (the audio thread holding the lock meanwhile) threw out of the destructor.
TEST (CallableObjectHandleConcurrency, AnObjectLetGoOfInItsOwnCallGoesWithTheLocksItsDestructorWaitsFor)
{
    testing::LocksTestController mc;
    std::atomic<bool> threw { false }, locked { false }, holderLocked { false };

    juce::ReferenceCountedObjectPtr<LockingCallable> object (new LockingCallable (mc, threw, locked));
    CallableObjectHandle::Ptr handle (object->getHandle());

    std::thread holder ([&]
    {
        const ScopedTypeLock al (&mc, AudioLock);
        holderLocked = true;
        juce::Thread::sleep (100);
    });

    while (! holderLocked.load())
        std::this_thread::yield();

    {
        const CallableObjectHandle::ScopedUse use (handle, true);
        ASSERT_NE (use.get(), nullptr);

        // The last reference goes in the call; the object goes when the use ends.
        object = nullptr;
    }

    holder.join();

    EXPECT_FALSE (threw.load());
    EXPECT_TRUE (locked.load());
    EXPECT_FALSE (handle->isAttached());
    EXPECT_EQ (mc.handler().getLockHolder (AudioLock), MainController::KillStateHandler::Free);
}

// A thread that holds the audio lock lets go of the object's last reference and waits in its
// destructor for a use on another thread, whose work lets go of a tempo listener that leaves its
// list under that lock. Before, the removal waited for the lock the going thread holds while
// that thread waited for the use: both hung, and the watchdog ended the run.
TEST (CallableObjectHandleConcurrency, AListenerLeftInAUseOfAnObjectGoingUnderTheAudioLockLeavesItsList)
{
    struct CountingListener  : public TempoListener
    {
        void onTempoChange (double) override    { ++numTempoChanges; }
        std::atomic<int> numTempoChanges { 0 };
    };

    struct ListenerLeaver
    {
        ListenerLeaver (MainController& c, TempoListener& l) : mc (c), listener (l) {}
        ~ListenerLeaver()                       { mc.removeTempoListener (&listener); }

        MainController& mc;
        TempoListener& listener;
    };

    testing::LocksTestController mc;
    CountingListener listener;
    mc.addTempoListener (&listener);
    auto leaver = std::make_unique<ListenerLeaver> (mc, listener);

    std::atomic<bool> threw { false }, locked { false };
    juce::ReferenceCountedObjectPtr<LockingCallable> object (new LockingCallable (mc, threw, locked));
    CallableObjectHandle::Ptr handle (object->getHandle());
    std::atomic<bool> goingThreadLocked { false }, inUse { false }, useDone { false }, released { false };

    std::thread watchdog ([&]
    {
        for (int i = 0; i < 500 && ! (useDone.load() && released.load()); ++i)
            juce::Thread::sleep (10);

        if (! (useDone.load() && released.load()))
        {
            std::fprintf (stderr, "deadlock: the object waits under the audio lock for the use, "
                                  "whose listener waits for the audio lock to leave its list\n");
            std::fflush (stderr);
            std::abort();
        }
    });

    std::thread user ([&]
    {
        const CallableObjectHandle::ScopedUse use (handle);
        inUse = true;

        while (! goingThreadLocked.load())
            std::this_thread::yield();

        // The object's destructor waits for this use by now.
        juce::Thread::sleep (30);
        leaver.reset();
        useDone = true;
    });

    std::thread goingSide ([&]
    {
        const ScopedTypeLock al (&mc, AudioLock);
        goingThreadLocked = true;

        while (! inUse.load())
            std::this_thread::yield();

        object = nullptr;
        released = true;
    });

    user.join();
    goingSide.join();
    watchdog.join();

    EXPECT_FALSE (threw.load());
    EXPECT_FALSE (handle->isAttached());

    const auto numBefore = listener.numTempoChanges.load();
    mc.setCurrentBpm (mc.getBpm() + 17.0);
    EXPECT_EQ (listener.numTempoChanges.load(), numBefore) << "the listener is still listed";
}

} // namespace orvo
