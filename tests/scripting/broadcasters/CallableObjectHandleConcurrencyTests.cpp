#include "language/interpreter/CallableObjectHandle.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "tests/engine/main_controller/support/LocksTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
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

} // namespace orvo
