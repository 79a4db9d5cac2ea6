#include "engine/foundation/threading/ObjectCallsOfThread.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "language/interpreter/OrvoJavascriptEngine.h"
#include "tests/support/EndsWithin.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{
    using namespace LockHelpers;

    /** An engine whose lock directives take a controller's locks. */
    struct LockingScript  : public ScriptEngineOwner
    {
        MainController* getMainControllerForScripts() override     { return &mc; }

        testing::TestMainController mc;
        OrvoJavascriptEngine engine { this }, engineOfAnotherThread { this };
    };
}

// A script's lock in a call into an object that goes while its going thread holds that lock
// and waits for the call: the going thread lends it, so the script runs under it. Before the
// lock statement borrowed, it gave up with an error (and a waiting entry hung with the
// lender).
TEST (ScriptLockDirectiveConcurrency, AScriptInACallIntoAGoingObjectRunsUnderTheLockItsGoingThreadLends)
{
    for (const auto type : { ScriptLock, SampleLock, IteratorLock })
    {
        SCOPED_TRACE (getLockName (type));
        LockingScript s;
        std::atomic<bool> going { false }, lending { false }, callDone { false };
        juce::Result result = juce::Result::ok();

        std::thread caller ([&]
        {
            const ObjectCallsOfThread::ScopedCall call (&going);

            while (! lending.load())
                std::this_thread::yield();

            result = s.engine.execute ("var x = 0; { .lock(" + juce::String ((int) type) + "); x = 1; }");
            callDone = true;
        });

        auto lenderTimedOut = false;

        {
            const ScopedTypeLock sl (&s.mc, type);
            going = true;
            const ScopedLendingToCallsInto lend (&going);
            lending = true;

            for (int i = 0; i < 5000 && ! callDone.load(); ++i)
                juce::Thread::sleep (1);

            lenderTimedOut = ! callDone.load();
        }

        caller.join();
        EXPECT_FALSE (lenderTimedOut) << "the script waited for the lock its waiter holds";
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ ((int) s.engine.getScriptVariableFromRootNamespace ("x"), 1);
    }
}

// A script on the message thread takes the script lock while a script thread holds it and
// asks for the message thread: the holder gives way (its request fails as a script error)
// and the message thread's script runs. Before, the message thread waited for the lock and
// the holder for the message thread, for ever (the watchdog ends the run); a holder that took
// the lock through its own script's lock statement (no holder recorded) still hung that way.
TEST (ScriptLockDirectiveConcurrency, AScriptLockOnTheMessageThreadMakesAHolderWaitingForItGiveWay)
{
    for (const auto holderScriptLocks : { false, true })
    {
        SCOPED_TRACE (holderScriptLocks ? "held by the holder's lock statement" : "held as the script thread holds it");
        LockingScript s;
        std::atomic<bool> holds { false };
        juce::Result holderResult = juce::Result::ok(), result = juce::Result::ok();

        // tells the test that the holder's script holds the lock, then lets the message thread wait for it
        juce::DynamicObject::Ptr hook (new juce::DynamicObject());
        hook->setMethod ("held", [&holds] (const juce::var::NativeFunctionArgs&)
        {
            holds = true;
            juce::Thread::sleep (100);
            return juce::var();
        });
        s.engineOfAnotherThread.registerNativeObject ("Hook", hook.get());

        std::thread scriptThread ([&]
        {
            if (holderScriptLocks)
            {
                holderResult = s.engineOfAnotherThread.execute ("{ .lock(1); Hook.held(); { .lock(0); } }");
                return;
            }

            // as the script thread runs its callbacks
            const ScopedTypeLock sl (&s.mc, ScriptLock);
            holds = true;

            juce::Thread::sleep (100);
            holderResult = s.engineOfAnotherThread.execute ("{ .lock(0); }");
        });

        while (! holds.load())
            std::this_thread::yield();

        {
            const testing::EndsWithin guard (20000, "the message thread's script lock");
            result = s.engine.execute ("var x = 0; { .lock(1); x = 1; }");
        }

        scriptThread.join();
        testing::runMessageLoopFor (20);

        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ ((int) s.engine.getScriptVariableFromRootNamespace ("x"), 1);
        EXPECT_EQ (holderResult.getErrorMessage(), "Error at acquiring MessageLock");
    }
}

} // namespace orvo
