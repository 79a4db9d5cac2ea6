#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "tests/scripting/components/InterfaceScriptFixture.h"

#include <atomic>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{

using testing::InterfaceScript;

const juce::String callbackScript = R"(
var own = 0;
var heard = [];
const var a = Content.addTestComponent("A", 0, 0);
a.set("saveInPreset", false); // the restore after onInit would run its callback once
inline function ownCallback(component, value) { own = own + 1; }
inline function onValue(component, value) { heard.push(value); }
a.setControlCallback(ownCallback);
)";

// changed() from threads that are neither the scripting nor the message thread: the pending
// flag collapses every call before the delivery into one callback.
TEST (ScriptComponentCallbacksConcurrency, ChangedFromOtherThreadsGivesOneCallback)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (callbackScript));
    auto* a = s.component ("A");

    auto changeOften = [a] { for (int i = 0; i < 200; ++i) a->changed(); };
    std::thread first (changeOften), second (changeOften);
    first.join();
    second.join();

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("own") == 1; }));
    testing::runMessageLoopFor (150);
    EXPECT_EQ ((int) s.evaluateLocked ("own"), 1);
}

// The value listener is never called on the audio thread: the value reaches it later on the
// message thread.
TEST (ScriptComponentCallbacksConcurrency, TheValueListenerHearsAudioThreadValuesOnTheMessageThread)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (callbackScript));
    auto* a = s.component ("A");

    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        a->setValueListener (s.evaluate ("onValue").getObject());
    }

    int heardOnAudioThread = -1;

    std::thread audio ([&]
    {
        s.instrument.getKillStateHandler().handleKillState();
        a->setValue (0.25);
        heardOnAudioThread = (int) s.evaluateLocked ("heard.length");
    });

    audio.join();

    EXPECT_EQ (heardOnAudioThread, 1);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("heard.length") == 2; }));
    EXPECT_EQ (juce::JSON::toString (s.evaluateLocked ("heard"), true), "[0.0, 0.25]");
}

// Values set on a thread that holds the audio lock (a module attribute changed under it) while
// the script runs on the message thread: the lock order refuses that thread the script lock,
// so the listener is called later under it, with the last value, never beside the script.
TEST (ScriptComponentCallbacksConcurrency, AValueSetUnderTheAudioLockReachesTheListenerUnderTheScriptLock)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("var last = 0;\n"
                                     "var count = 0;\n"
                                     "const var a = Content.addTestComponent(\"A\", 0, 0);\n"
                                     "a.set(\"saveInPreset\", false);\n"
                                     "inline function onValue(component, value) { count = count + 1; if (value >= 0) last = value; }\n"));
    auto* a = s.component ("A");

    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        a->setValueListener (s.evaluate ("onValue").getObject());
    }

    constexpr int numValues = 300;
    std::atomic<bool> done { false };

    std::thread audioLockHolder ([&]
    {
        for (int i = 1; i <= numValues; ++i)
        {
            const LockHelpers::ScopedTypeLock sl (&s.instrument, LockHelpers::AudioLock);
            a->setValue (i);
        }

        done.store (true);
    });

    // The script calls the same function meanwhile, under its lock.
    while (! done.load())
    {
        s.evaluateLocked ("onValue(a, -1);");
        testing::runMessageLoopFor (0);
    }

    audioLockHolder.join();

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("last") == numValues; }))
        << (int) s.evaluateLocked ("last");
}

// Deferral scopes that end on other threads in any order never leave the deferral on.
TEST (ScriptComponentCallbacksConcurrency, DeferralsEndingOnSeveralThreadsLeaveNoDeferral)
{
    testing::ScriptProcessorInstrument s;
    std::atomic<bool> sawDeferral { false };
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back ([&]
        {
            for (int i = 0; i < 10000; ++i)
            {
                const MainController::ScopedNotificationDeferral deferral (&s.instrument);

                if (s.instrument.shouldDeferNotifications())
                    sawDeferral.store (true);
            }
        });
    }

    for (auto& t : threads)
        t.join();

    EXPECT_TRUE (sawDeferral.load());
    EXPECT_FALSE (s.instrument.shouldDeferNotifications());
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

// The view hands key presses to the component on the message thread while the script sets the
// keys it takes and its key callback on its own thread (a recompile drops the callback).
TEST (ScriptComponentCallbacksConcurrency, KeyPressesWhileTheScriptChangesItsKeysAndCallback)
{
    testing::InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("const var a = Content.addTestComponent(\"A\", 0, 0);\n"
                                     "inline function onKey(event) {}\n"
                                     "a.setKeyPressCallback(onKey);\n"
                                     "a.setConsumedKeyPresses([\"a\", \"b\"]);"));
    auto* a = s.component ("A");
    const auto onKey = s.evaluateLocked ("onKey");
    std::atomic<bool> done { false };

    std::thread scriptSide ([&]
    {
        juce::Array<juce::var> keys;

        for (int i = 0; i < 2000; ++i)
        {
            keys.add (juce::String::charToString ((juce::juce_wchar) ('a' + i % 26)));
            a->setConsumedKeyPresses (juce::var (keys));

            if (i % 3 == 0)
                a->clearScriptReferences();
            else
                a->setKeyPressCallback (onKey);

            if (keys.size() > 20)
                keys.clearQuick();
        }

        a->setKeyPressCallback (onKey);
        a->setConsumedKeyPresses ("all");
        done.store (true);
    });

    while (! done.load())
    {
        a->handleKeyPress (juce::KeyPress ('a'));
        a->hasLiveKeyboardCallback();
    }

    scriptSide.join();

    EXPECT_TRUE (a->handleKeyPress (juce::KeyPress ('z'))) << "all keys are taken in the end";
    testing::runMessageLoopFor (50);
}

// The script thread holds its lock and asks for the message thread (a layout that needs the
// message manager) while a key press on the message thread waits for that lock: the script's
// request gives up, so neither thread hangs.
TEST (ScriptComponentCallbacksConcurrency, AKeyPressAndAScriptWaitingForTheMessageThreadDontHang)
{
    testing::InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("const var a = Content.addTestComponent(\"A\", 0, 0);\n"
                                     "inline function onKey(event) {}\n"
                                     "a.setKeyPressCallback(onKey);\n"
                                     "a.setConsumedKeyPresses(\"all\");"));
    auto* a = s.component ("A");
    std::atomic<bool> holdsScriptLock { false };
    std::atomic<bool> finished { false };

    std::thread scriptSide ([&]
    {
        const LockHelpers::ScopedTypeLock sl (&s.instrument, LockHelpers::ScriptLock);
        holdsScriptLock.store (true);

        // The message thread is waiting for the script lock by now (or will be, which ends the
        // request just as well).
        juce::Thread::sleep (200);

        {
            const LockHelpers::ScopedMessageManagerLock mml (&s.instrument);
        }

        finished.store (true);
    });

    while (! holdsScriptLock.load())
        juce::Thread::yield();

    EXPECT_TRUE (a->handleKeyPress (juce::KeyPress ('a')));
    scriptSide.join();
    EXPECT_TRUE (finished.load());
}

} // namespace
} // namespace orvo
