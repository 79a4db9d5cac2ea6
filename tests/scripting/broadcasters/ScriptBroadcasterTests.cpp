#include "scripting/broadcasters/BroadcasterItems.h"
#include "scripting/broadcasters/ScriptBroadcaster.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/foundation/threading/ObjectCallsOfThread.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <future>
#include <optional>
#include <thread>

namespace orvo
{
namespace script_broadcaster_tests
{

using ScriptingObjects::ScriptBroadcaster;
using testing::ScriptProcessorInstrument;

/** An instrument whose script made the broadcaster "b" from the given value and keeps what
    its listeners hear in "calls" (one text per call: the arguments joined by commas).
*/
struct BroadcasterScript
{
    explicit BroadcasterScript (const juce::String& defaultValues, const juce::String& onInit = {})
    {
        const auto r = s.compile (ScriptProcessorInstrument::makeScript ("const var b = Engine.createBroadcaster(" + defaultValues + ");\n"
                                                                         "const var calls = [];\n"
                                                                         "inline function joined(list) { return list.join(\",\"); }\n"
                                                                         + onInit));
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    juce::var get (const juce::String& expression)      { return s.evaluateLocked (expression); }

    /** The error text of the statements, empty when they ran. */
    juce::String run (const juce::String& statement)
    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        const auto r = s.script->getScriptEngine()->execute (statement, false);
        return r.failed() ? r.getErrorMessage() : juce::String();
    }

    juce::String calls()                                { return get ("calls.join(\"|\")").toString(); }
    int numCalls()                                      { return (int) get ("calls.length"); }

    ScriptBroadcaster* broadcaster()
    {
        return dynamic_cast<ScriptBroadcaster*> (get ("b").getObject());
    }

    /** A listener that records its parameters; its metadata id is the name. */
    void addRecorder (const juce::String& name, int priority = 0, const juce::String& parameters = "x")
    {
        const auto error = run ("b.addListener(\"\", { id: \"" + name + "\", priority: " + juce::String (priority) + " }, function("
                                + parameters + ") { calls.push(\"" + name + ":\" + [" + parameters + "].join(\",\")); });");
        EXPECT_TRUE (error.isEmpty()) << error;
    }

    ScriptProcessorInstrument s;
};

//==============================================================================
TEST (ScriptBroadcaster, EngineMakesArgumentsFromTheValueItIsGiven)
{
    struct Case { const char* value; const char* names; const char* defaults; const char* id; };
    const Case cases[] = {
        { "{ a: 1, b: [] }",                                "a,b",  "[1, []]",                     "" },
        { "[\"x\", \"y\"]",                                 "x,y",  "[null, null]",                "" },
        { "12",                                             "",     "[12]",                        "" },
        { "{ id: \"Main\", args: [\"x\"], colour: -1 }",    "x",    "[null]",                      "Main" },
        { "{ id: \"Main\", args: { p: 4, q: \"t\" } }",     "p,q",  "[4, \"t\"]",                  "Main" },
    };

    for (const auto& c : cases)
    {
        BroadcasterScript f (c.value);
        auto* b = f.broadcaster();
        ASSERT_NE (b, nullptr) << c.value;

        EXPECT_EQ (b->getObjectName().toString(), "Broadcaster");

        juce::StringArray names;

        for (const auto& id : b->getArgumentIds())
            names.add (id.toString());

        EXPECT_EQ (names.joinIntoString (","), juce::String (c.names)) << c.value;
        EXPECT_EQ (juce::JSON::toString (juce::var (b->getLastValues()), true), juce::JSON::toString (juce::JSON::parse (c.defaults), true)) << c.value;
        EXPECT_EQ (b->getMetadata().id.toString(), juce::String (c.id)) << c.value;
        EXPECT_EQ (b->getNumChildElements(), b->getNumArguments()) << c.value;
    }
}

TEST (ScriptBroadcaster, MetadataFromATextAndFromAnObjectWithThatIdAreEqual)
{
    auto object = juce::JSON::parse ("{ \"id\": \"Main\", \"comment\": \"x\" }");
    const ScriptBroadcaster::Metadata fromText (juce::var ("Main"), true);
    const ScriptBroadcaster::Metadata fromObject (object, true);

    EXPECT_TRUE (fromText == fromObject);
    EXPECT_EQ (fromText.hash, juce::String ("Main").hashCode64());
    EXPECT_EQ (fromText.colour.getARGB(), 0xff808080u);
    EXPECT_EQ (fromObject.colour.getARGB(), 0xffd3d3d3u);
    EXPECT_EQ (fromObject.comment, "x");

    auto derived = juce::JSON::parse ("{ \"id\": \"Main\", \"colour\": -1 }");
    const ScriptBroadcaster::Metadata a (derived, true), b (derived, true);
    EXPECT_EQ (a.colour.getARGB(), b.colour.getARGB());
    EXPECT_NE (a.colour.getARGB(), 0xffd3d3d3u);

    const ScriptBroadcaster::Metadata hex (juce::JSON::parse ("{ \"id\": \"H\", \"colour\": \"0xff102030\" }"), true);
    EXPECT_EQ (hex.colour.getARGB(), 0xff102030u);
}

TEST (ScriptBroadcaster, InvalidMetadataFailsWithItsOwnText)
{
    struct Case { juce::var value; const char* error; };
    const Case cases[] = {
        { juce::var (""),                                  "metadata string must not be empty" },
        { juce::var (5),                                   "metadata must be a JSON object with `id`, [`commment` and `colour`]" },
        { juce::JSON::parse ("{ \"comment\": \"c\" }"),     "metadata must have at least a id property" },
    };

    for (const auto& c : cases)
    {
        const ScriptBroadcaster::Metadata m (c.value, true);
        EXPECT_EQ (m.result.getErrorMessage(), juce::String (c.error));
        EXPECT_TRUE (ScriptBroadcaster::Metadata (c.value, false).result.wasOk());
    }
}

TEST (ScriptBroadcaster, MetadataAsJsonCarriesIdCommentColourAndTags)
{
    const ScriptBroadcaster::Metadata m (juce::JSON::parse ("{ \"id\": \"A\", \"comment\": \"c\", \"colour\": 16711680, \"tags\": [\"t1\", \"t2\"], \"priority\": 3 }"), true);
    const auto json = m.toJSON();

    EXPECT_EQ (json["id"].toString(), "A");
    EXPECT_EQ (json["comment"].toString(), "c");
    EXPECT_EQ ((juce::int64) json["colour"], (juce::int64) 16711680);
    EXPECT_EQ (juce::JSON::toString (json["tags"], true), "[\"t1\", \"t2\"]");
    EXPECT_FALSE (json.hasProperty ("priority"));
    EXPECT_EQ (m.priority, 3);
}

//==============================================================================
TEST (ScriptBroadcaster, SynchronousMessagesReachTheListenersOnlyWhenAValueChanged)
{
    BroadcasterScript f ("{ a: 1 }");
    f.addRecorder ("L");
    EXPECT_EQ (f.calls(), "L:1");       // a new listener hears the defined last values

    f.run ("b.sendSyncMessage(1);");
    EXPECT_EQ (f.calls(), "L:1");

    f.run ("b.sendSyncMessage(2);");
    EXPECT_EQ (f.calls(), "L:1|L:2");

    f.run ("b.resendLastMessage(true);");
    EXPECT_EQ (f.calls(), "L:1|L:2|L:2");
}

TEST (ScriptBroadcaster, AShortOrUndefinedMessageIsStoredButReachesNoListener)
{
    BroadcasterScript f ("[\"x\", \"y\"]");
    f.addRecorder ("L", 0, "x, y");
    EXPECT_EQ (f.numCalls(), 0);

    f.run ("b.sendSyncMessage([1]);");
    EXPECT_EQ (f.numCalls(), 0);
    EXPECT_EQ ((int) f.get ("b.x"), 1);
    EXPECT_TRUE (f.get ("b.y").isVoid());

    f.run ("b.sendSyncMessage(5);");
    EXPECT_EQ (f.calls(), "L:5,5");
}

TEST (ScriptBroadcaster, AsyncMessagesMergeWithoutTheQueueAndEachArrivesWithIt)
{
    for (const bool queue : { false, true })
    {
        BroadcasterScript f ("{ v: 0 }");
        f.addRecorder ("L");
        f.run ("calls.clear();");
        f.s.prepare();

        // From a thread the pool does not run at once: the jobs wait for the script thread.
        auto* b = f.broadcaster();
        b->setEnableQueue (queue);

        {
            // Held, the script lock keeps the script thread from running a job in between.
            const juce::ScopedLock sl (f.s.instrument.getLockForType (LockHelpers::ScriptLock));

            std::thread sender ([b]
            {
                for (int i = 1; i <= 3; ++i)
                    b->sendAsyncMessage (i);
            });
            sender.join();
        }

        const auto expected = queue ? juce::String ("L:1|L:2|L:3") : juce::String ("L:3");
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.calls() == expected; }, 5000)) << queue << ": " << f.calls();
        testing::runMessageLoopFor (100);
        EXPECT_EQ (f.calls(), expected) << queue;
    }
}

// The queue switched on between an asynchronous send made without it and the job that
// delivers it: the job still delivers the message it was posted for.
TEST (ScriptBroadcaster, AnAsyncMessageSentWithoutTheQueueArrivesWhenTheQueueIsSwitchedOnBeforeItGoes)
{
    BroadcasterScript f ("{ v: 0 }");
    f.addRecorder ("L");
    f.run ("calls.clear();");
    f.s.prepare();

    auto* b = f.broadcaster();
    b->setEnableQueue (false);

    {
        // Held, the script lock keeps the script thread from running the job before the switch.
        const juce::ScopedLock sl (f.s.instrument.getLockForType (LockHelpers::ScriptLock));

        std::thread sender ([b] { b->sendAsyncMessage (7); });
        sender.join();
        b->setEnableQueue (true);
    }

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.numCalls() > 0; }, 5000)) << "the message was lost";
    testing::runMessageLoopFor (100);
    EXPECT_EQ (f.calls(), juce::String ("L:7"));
}

// Asynchronous sends with the queue switched between them, all before the script thread runs
// a job: a message sent with the queue arrives with its own values, those sent without it
// merge into one delivery of the newest of them, and no delivery repeats or overtakes another.
// The sequence: a number is sent, "q" switches the queue on, "u" off.
TEST (ScriptBroadcaster, AsyncMessagesKeepTheirOrderAndArriveOnceWhileTheQueueIsSwitched)
{
    struct Case { const char* sequence; const char* expected; };
    const Case cases[] = {
        { "7 q 8",          "L:7|L:8" },
        { "1 2 q 3 4",      "L:2|L:3|L:4" },
        { "1 q 2 u 3",      "L:1|L:2|L:3" },
        { "1 q 2 u 3 4 q 5", "L:1|L:2|L:4|L:5" },
        { "q 1 2 u 3 q",    "L:1|L:2|L:3" },
    };

    for (const auto& c : cases)
    {
        BroadcasterScript f ("{ v: 0 }");
        f.addRecorder ("L");
        f.run ("calls.clear();");
        f.s.prepare();

        auto* b = f.broadcaster();
        b->setEnableQueue (false);
        const auto steps = juce::StringArray::fromTokens (c.sequence, " ", "");

        {
            // Held, the script lock keeps the script thread from running a job in between.
            const juce::ScopedLock sl (f.s.instrument.getLockForType (LockHelpers::ScriptLock));

            std::thread sender ([b, &steps]
            {
                for (const auto& step : steps)
                {
                    if (step == "q" || step == "u")
                        b->setEnableQueue (step == "q");
                    else
                        b->sendAsyncMessage (step.getIntValue());
                }
            });
            sender.join();
        }

        const juce::String expected (c.expected);
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.numCalls() >= juce::StringArray::fromTokens (expected, "|", "").size(); }, 5000)) << c.sequence;
        testing::runMessageLoopFor (100);
        EXPECT_EQ (f.calls(), expected) << c.sequence;
    }
}

// A message sent without the queue while the job of the one before is delivering: that job
// took its values already, so the message goes in a job of its own instead of merging into
// one that will not deliver it.
TEST (ScriptBroadcaster, AnAsyncMessageSentWhileTheMergedJobDeliversArrivesAfterIt)
{
    BroadcasterScript f ("{ v: 0 }");
    juce::WaitableEvent entered, release;

    juce::DynamicObject::Ptr gate (new juce::DynamicObject());
    gate->setMethod ("wait", [&] (const juce::var::NativeFunctionArgs&) -> juce::var
    {
        entered.signal();
        release.wait (5000);
        return {};
    });

    f.s.script->getScriptEngine()->registerNativeObject ("Gate", gate.get());
    ASSERT_EQ (f.run ("b.addListener(\"\", \"L\", function(x) { calls.push(\"L:\" + x); if (x == 1) Gate.wait(); }); calls.clear();"), "");
    f.s.prepare();

    auto* b = f.broadcaster();
    b->setEnableQueue (false);

    std::thread first ([b] { b->sendAsyncMessage (1); });
    first.join();
    ASSERT_TRUE (entered.wait (5000));

    std::thread second ([b] { b->sendAsyncMessage (2); });
    second.join();
    release.signal();

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.numCalls() >= 2; }, 5000)) << f.calls();
    testing::runMessageLoopFor (100);
    EXPECT_EQ (f.calls(), juce::String ("L:1|L:2"));
}

// Two threads sending with the queue: each message arrives with its own values, once.
TEST (ScriptBroadcasterConcurrency, QueuedMessagesFromTwoThreadsEachArriveOnceWithTheirOwnValues)
{
    BroadcasterScript f ("{ v: 0 }");
    f.addRecorder ("L");
    f.run ("calls.clear();");
    f.s.prepare();

    auto* b = f.broadcaster();
    b->setEnableQueue (true);
    constexpr int numPerThread = 200;

    {
        const juce::ScopedLock sl (f.s.instrument.getLockForType (LockHelpers::ScriptLock));
        std::atomic<bool> go { false };

        auto send = [&] (int first)
        {
            while (! go.load())
                std::this_thread::yield();

            for (int i = 0; i < numPerThread; ++i)
                b->sendAsyncMessage (first + i);
        };

        std::thread one (send, 1000), two (send, 2000);
        go = true;
        one.join();
        two.join();
    }

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.numCalls() >= 2 * numPerThread; }, 20000));
    testing::runMessageLoopFor (100);

    juce::StringArray expected, heard;

    for (int i = 0; i < numPerThread; ++i)
        expected.add ("L:" + juce::String (1000 + i)), expected.add ("L:" + juce::String (2000 + i));

    heard.addTokens (f.calls(), "|", "");
    expected.sort (false);
    heard.sort (false);
    EXPECT_EQ (heard.joinIntoString ("|"), expected.joinIntoString ("|"));
}

// One thread sends rising numbers while another switches the queue on and off and the script
// thread delivers: no number arrives twice or after a higher one, and the last one arrives.
TEST (ScriptBroadcasterConcurrency, AsyncMessagesWhileAnotherThreadSwitchesTheQueueArriveOnceAndInOrder)
{
    BroadcasterScript f ("{ v: 0 }", "const var heard = [];\n");
    ASSERT_EQ (f.run ("b.addListener(\"\", \"H\", function(x) { heard.push(x); }); heard.clear();"), "");
    f.s.prepare();

    auto* b = f.broadcaster();
    constexpr int numMessages = 3000;
    std::atomic<bool> sending { true };

    std::thread toggler ([&]
    {
        for (int i = 0; sending.load(); ++i)
        {
            b->setEnableQueue ((i & 1) != 0);
            std::this_thread::yield();
        }
    });

    std::thread sender ([&]
    {
        for (int i = 1; i <= numMessages; ++i)
            b->sendAsyncMessage (i);
    });

    sender.join();
    sending = false;
    toggler.join();

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) f.get ("heard.length > 0 ? heard[heard.length - 1] : 0") == numMessages; }, 20000));
    testing::runMessageLoopFor (200);

    const auto heard = f.get ("heard");
    ASSERT_TRUE (heard.isArray());
    int previous = 0, numOutOfOrder = 0;

    for (const auto& v : *heard.getArray())
    {
        if ((int) v <= previous)
            ++numOutOfOrder;

        previous = (int) v;
    }

    EXPECT_EQ (numOutOfOrder, 0) << juce::JSON::toString (heard, true);
    EXPECT_EQ (previous, numMessages);
}

// A busy script thread whose queue is full: the broadcaster's job waits behind the queue
// instead of being lost (it alone clears the broadcaster's pending flag, so nothing would be
// sent again), and the next message goes too.
TEST (ScriptBroadcaster, AMessageThatMeetsAFullScriptQueueArrivesAndSoDoesTheNext)
{
    BroadcasterScript f ("{ v: 0 }");
    f.addRecorder ("L");
    f.run ("calls.clear();");
    f.s.prepare();
    auto* b = f.broadcaster();
    auto* pool = JavascriptThreadPool::getOrCreate (&f.s.instrument);
    ASSERT_NE (pool, nullptr);
    std::atomic<bool> queueWasFull { false }, filled { false }, mayEnd { false };

    // The audio thread uses the queue alone, so it fills it. It stays until the end: a thread
    // made after it ends may get its id, and count as the audio thread.
    std::thread audio ([&]
    {
        f.s.instrument.getKillStateHandler().handleKillState();

        {
            // the script thread can run no job meanwhile
            const juce::ScopedLock sl (f.s.instrument.getLockForType (LockHelpers::ScriptLock));

            for (int i = 0; i < 4 * JavascriptThreadPool::highPriorityQueueSize && ! queueWasFull.load(); ++i)
                queueWasFull = ! pool->pushToQueue (JavascriptThreadPool::Task::HiPriorityCallbackExecution, f.s.script,
                                                    [] (JavascriptProcessor*) { return juce::Result::ok(); });

            std::thread sender ([b] { b->sendAsyncMessage (1); });
            sender.join();
            filled = true;
        }

        while (! mayEnd.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });

    while (! filled.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    const auto endAudio = [&] { mayEnd = true; audio.join(); };

    if (! queueWasFull.load())
        endAudio();

    ASSERT_TRUE (queueWasFull.load());
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.calls() == "L:1"; }, 5000)) << f.calls();

    std::thread sender ([b] { b->sendAsyncMessage (2); });
    sender.join();

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.calls() == "L:1|L:2"; }, 5000)) << f.calls();
    endAudio();
}

TEST (ScriptBroadcaster, OnlyTheLastDelayedMessageWithinTheDelayIsSent)
{
    BroadcasterScript f ("{ v: 0 }");
    f.addRecorder ("L");
    f.run ("calls.clear();");

    f.run ("b.sendMessageWithDelay(1, 150);");
    testing::runMessageLoopFor (40);
    f.run ("b.sendMessageWithDelay(2, 150);");
    EXPECT_EQ (f.numCalls(), 0);

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.numCalls() > 0; }, 5000));
    testing::runMessageLoopFor (300);
    EXPECT_EQ (f.calls(), "L:2");

    f.run ("b.setForceSynchronousExecution(true); b.sendMessageWithDelay(3, 5000);");
    EXPECT_EQ (f.calls(), "L:2|L:3");
}

TEST (ScriptBroadcaster, BypassKeepsTheValuesAndResendsThemWhenAskedAtTheEnd)
{
    BroadcasterScript f ("{ v: 0 }");
    f.addRecorder ("L");
    f.run ("calls.clear();");

    f.run ("b.setBypassed(true, false, false); b.sendSyncMessage(7);");
    EXPECT_EQ (f.numCalls(), 0);
    EXPECT_TRUE ((bool) f.get ("b.isBypassed()"));
    EXPECT_EQ ((int) f.get ("b.v"), 7);

    f.run ("b.setBypassed(false, true, true);");
    EXPECT_EQ (f.calls(), "L:7");

    // No change of state: nothing happens whatever the other arguments.
    f.run ("b.setBypassed(false, true, true);");
    EXPECT_EQ (f.calls(), "L:7");
}

TEST (ScriptBroadcaster, RealtimeMessagesReachTheListenersAlthoughBypassedAndUnchanged)
{
    BroadcasterScript f ("{ v: 0 }");
    f.addRecorder ("L");
    f.run ("calls.clear();");

    f.run ("b.setRealtimeMode(true); b.setBypassed(true, false, false);");
    f.run ("b.sendSyncMessage(4); b.sendSyncMessage(4);");
    EXPECT_EQ (f.calls(), "L:4|L:4");
}

TEST (ScriptBroadcaster, ResetSendsTheDefaultsAndKeepsTheLastValues)
{
    BroadcasterScript f ("{ v: 1 }");
    f.addRecorder ("L");
    f.run ("b.sendSyncMessage(5); calls.clear();");

    f.run ("b.reset();");
    EXPECT_EQ (f.calls(), "L:1");

    f.run ("b.sendSyncMessage(5);");
    EXPECT_EQ (f.calls(), "L:1");
}

TEST (ScriptBroadcaster, AssigningAnArgumentSendsAndUnknownNamesAreRefused)
{
    BroadcasterScript f ("{ a: 0 }");
    f.addRecorder ("L");
    f.run ("calls.clear();");

    EXPECT_TRUE (f.run ("b.a = 3;").isEmpty());
    EXPECT_EQ (f.calls(), "L:3");
    EXPECT_EQ ((int) f.get ("b.a"), 3);

    f.run ("b.a = 3;");
    EXPECT_EQ (f.calls(), "L:3");

    EXPECT_TRUE (f.run ("b.c = 3;").contains ("Cannot assign to c property"));
    EXPECT_TRUE (f.get ("b.c").isVoid());
}

// A misspelt method is reported and answers undefined; the statements after it still run,
// whether the broadcaster is reached through a const variable or another expression.
TEST (ScriptBroadcaster, AnUnknownMethodIsReportedAndTheScriptGoesOn)
{
    BroadcasterScript f ("{ a: 0 }", "var plain = b;\n");
    auto* b = f.broadcaster();
    ASSERT_NE (b, nullptr);

    for (auto* target : { "b", "plain" })
    {
        f.run ("var answer = 1; var after = 0;");
        const auto error = f.run (juce::String ("answer = ") + target + ".sendSyncMesage(1); after = 1;");

        EXPECT_TRUE (error.isEmpty()) << target << ": " << error;
        EXPECT_TRUE (f.get ("answer").isUndefined()) << target;
        EXPECT_EQ ((int) f.get ("after"), 1) << target;
        EXPECT_EQ (std::get<1> (b->errorBroadcaster.getLastValue()), "Unknown function 'sendSyncMesage'") << target;
    }
}

TEST (ScriptBroadcaster, ListenersRunInPriorityOrderAndEqualOnesInOrderOfAdding)
{
    BroadcasterScript f ("{ v: 0 }");
    f.addRecorder ("first");
    f.addRecorder ("second");
    f.addRecorder ("urgent", 5);
    f.run ("calls.clear(); b.sendSyncMessage(1);");
    EXPECT_EQ (f.calls(), "urgent:1|first:1|second:1");
}

TEST (ScriptBroadcaster, ANewListenerHearsUndefinedValuesOnlyWhenAskedTo)
{
    for (const bool sendUndefined : { false, true })
    {
        BroadcasterScript f ("[\"x\"]");
        f.run (juce::String ("b.setSendMessageForUndefinedArgs(") + (sendUndefined ? "true" : "false") + ");");
        f.addRecorder ("L");
        EXPECT_EQ (f.numCalls(), sendUndefined ? 1 : 0);
    }
}

TEST (ScriptBroadcaster, AFailingListenerStopsTheMessageAndIsReported)
{
    BroadcasterScript f ("{ id: \"Main\", args: { v: 0 } }");
    f.addRecorder ("first");
    f.run ("b.addListener(\"\", \"bad\", function(v) { if (v > 0) Engine.createTimerObject().startTimer(1); calls.push(\"bad\"); });");
    f.addRecorder ("third", -1);
    f.run ("calls.clear();");

    auto* b = f.broadcaster();
    f.run ("b.sendSyncMessage(1);");

    EXPECT_EQ (f.calls(), "first:1");
    EXPECT_TRUE (b->getLastResult().failed());

    const auto& [item, message] = b->errorBroadcaster.getLastValue();
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->metadata.id.toString(), "bad");
    EXPECT_TRUE (message.startsWith ("Main: ")) << message;
}

TEST (ScriptBroadcaster, RemovingAListenerTakesTheFirstWithThatIdOnce)
{
    BroadcasterScript f ("{ v: 0 }");
    f.addRecorder ("A");
    f.addRecorder ("B");
    f.addRecorder ("C");

    EXPECT_TRUE ((bool) f.get ("b.removeListener(\"B\")"));
    EXPECT_FALSE ((bool) f.get ("b.removeListener({ id: \"B\" })"));
    f.run ("calls.clear(); b.sendSyncMessage(1);");
    EXPECT_EQ (f.calls(), "A:1|C:1");

    f.run ("b.removeAllListeners(); calls.clear(); b.sendSyncMessage(2);");
    EXPECT_EQ (f.numCalls(), 0);
}

TEST (ScriptBroadcaster, ADelayedListenerCallsOnceWithTheLastValues)
{
    BroadcasterScript f ("{ v: 0 }");
    f.run ("b.addDelayedListener(100, \"\", \"D\", function(v) { calls.push(\"D:\" + v); });");
    EXPECT_EQ (f.numCalls(), 0);

    for (int i = 1; i <= 3; ++i)
    {
        f.run ("b.sendSyncMessage(" + juce::String (i) + ");");
        testing::runMessageLoopFor (10);
    }

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.numCalls() > 0; }, 5000));
    testing::runMessageLoopFor (250);
    EXPECT_EQ (f.calls(), "D:3");
}

TEST (ScriptBroadcaster, ADelayedListenerOfZeroIsAPlainListener)
{
    BroadcasterScript f ("{ v: 2 }");
    f.run ("b.addDelayedListener(0, \"\", \"D\", function(v) { calls.push(\"D:\" + v); });");
    EXPECT_EQ (f.calls(), "D:2");
}

TEST (ScriptBroadcaster, CallWithDelayReplacesThePendingCallAndANonArrayOnlyCancels)
{
    BroadcasterScript f ("{ v: 0 }");
    f.run ("b.callWithDelay(200, [1, 2], function(a, c) { calls.push(\"f:\" + a + \",\" + c); });");
    testing::runMessageLoopFor (50);
    f.run ("b.callWithDelay(200, [3], function(a) { calls.push(\"g:\" + a); });");

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.numCalls() > 0; }, 5000));
    testing::runMessageLoopFor (300);
    EXPECT_EQ (f.calls(), "g:3");

    f.run ("calls.clear(); b.callWithDelay(100, [4], function(a) { calls.push(\"h:\" + a); });");
    f.run ("b.callWithDelay(100, 5, function(a) { calls.push(\"k:\" + a); });");
    testing::runMessageLoopFor (400);
    EXPECT_EQ (f.numCalls(), 0);
}

TEST (ScriptBroadcaster, ModuleParameterSyncersNeedAModuleAndAParameter)
{
    BroadcasterScript f ("{ v: 0 }");

    struct Case { const char* call; bool added; };
    const Case cases[] = {
        { "b.addModuleParameterSyncer(\"Nothing\", 0, \"m\")",        false },
        { "b.addModuleParameterSyncer(\"Sine\", \"NoSuchParameter\", \"m\")", false },
        { "b.addModuleParameterSyncer(\"Sine\", -1, \"m\")",          false },
        { "b.addModuleParameterSyncer(\"Sine\", 0, \"m\")",           true },
    };

    for (const auto& c : cases)
        EXPECT_EQ ((bool) f.get (c.call), c.added) << c.call;

    const auto numAttributes = f.s.sine->getNumAttributes();
    EXPECT_FALSE ((bool) f.get ("b.addModuleParameterSyncer(\"Sine\", " + juce::String (numAttributes) + ", \"m\")"));
    EXPECT_EQ (f.broadcaster()->getNumTargets(), 1);

    f.run ("b.sendSyncMessage(0.25);");
    EXPECT_FLOAT_EQ (f.s.sine->getAttribute (0), 0.25f);
}

TEST (ScriptBroadcaster, AnotherBroadcasterForwardsItsMessagesThroughTheTransform)
{
    BroadcasterScript f ("{ id: \"Receiver\", args: { v: 0 } }",
                         "const var s1 = Engine.createBroadcaster({ v: 0 });\n"
                         "const var s2 = Engine.createBroadcaster({ v: 0 });\n");
    f.addRecorder ("L");
    f.run ("calls.clear();");
    f.run ("b.attachToOtherBroadcaster([s1, s2, 4], function(v) { return v > 10 ? [v * 2] : \"no array\"; }, true, \"src\");");

    EXPECT_EQ (f.broadcaster()->getNumSources(), 1);
    EXPECT_EQ ((int) f.get ("s1.v"), 0);

    // Attaching brings the listeners up to each other broadcaster's last values.
    EXPECT_EQ (f.calls(), "L:0|L:0");

    f.run ("s1.sendSyncMessage(3);");
    f.run ("s2.sendSyncMessage(20);");
    EXPECT_EQ (f.calls(), "L:0|L:0|L:3|L:40");

    // Forwarders stay in the other broadcasters when the source goes.
    EXPECT_TRUE ((bool) f.get ("b.removeSource(\"src\")"));
    EXPECT_EQ (f.broadcaster()->getNumSources(), 0);
    f.run ("s1.sendSyncMessage(4);");
    EXPECT_EQ (f.calls(), "L:0|L:0|L:3|L:40|L:4");
}

TEST (ScriptBroadcaster, AsCallbackItForwardsMatchingArgumentsAndRefusesOthers)
{
    BroadcasterScript f ("{ id: \"Cb\", args: [\"a\", \"c\"] }");
    f.addRecorder ("L", 0, "x, y");
    auto* b = f.broadcaster();

    const juce::var args[] = { 1, 2 };
    const juce::ScopedLock sl (f.s.instrument.getLockForType (LockHelpers::ScriptLock));

    EXPECT_TRUE (b->call (nullptr, juce::var::NativeFunctionArgs ({}, args, 2), nullptr).wasOk());
    EXPECT_EQ (f.calls(), "L:1,2");

    const auto r = b->call (nullptr, juce::var::NativeFunctionArgs ({}, args, 1), nullptr);
    EXPECT_EQ (r.getErrorMessage(), "Cb - argument amount mismatch for connected callback. Expected: 2");
}

TEST (ScriptBroadcaster, ABypassBlockSilencesTheBroadcasterAndResendsAtItsEnd)
{
    struct Case { const char* resend; const char* before; const char* expected; };
    const Case cases[] = {
        { "true",  "",                                  "L:2" },
        { "false", "",                                  "" },
        { "true",  "b.setBypassed(true, false, false);", "" },
    };

    for (const auto& c : cases)
    {
        BroadcasterScript f ("{ v: 0 }");
        f.addRecorder ("L");
        f.run (juce::String ("calls.clear(); b.setForceSynchronousExecution(true);") + c.before);

        const auto error = f.run (juce::String ("if (true) { .bypass(b, ") + c.resend + "); b.sendSyncMessage(2); calls.push(b.isBypassed() ? \"in\" : \"out\"); }");
        EXPECT_TRUE (error.isEmpty()) << error;

        const auto expected = juce::String ("in") + (juce::String (c.expected).isEmpty() ? "" : "|") + c.expected;
        EXPECT_EQ (f.calls(), expected) << c.resend << " " << c.before;
        EXPECT_EQ ((int) f.get ("b.v"), 2);
    }

    BroadcasterScript f ("{ v: 0 }");
    EXPECT_TRUE (f.run ("if (true) { .bypass(5, true); }").contains ("expression is not a broadcaster"));
}

TEST (ScriptBroadcaster, TheDebuggerSeesOneLiveEntryPerArgument)
{
    struct Case { const char* value; const char* firstName; };
    const Case cases[] = { { "{ a: 1, c: 2 }", "%PARENT%.a" }, { "12", "%PARENT%.arg0" } };

    for (const auto& c : cases)
    {
        BroadcasterScript f (c.value);
        auto* b = f.broadcaster();
        ASSERT_NE (b, nullptr);

        auto entry = b->getChildElement (0);
        ASSERT_NE (entry, nullptr);
        EXPECT_EQ (entry->getTextForName(), juce::String (c.firstName));

        f.run ("b.sendSyncMessage(" + juce::String (b->getNumArguments() == 2 ? "[7, 8]" : "7") + ");");
        EXPECT_EQ (entry->getTextForValue(), "7");
    }
}

TEST (ScriptBroadcaster, ListsThatHoldThemselvesCompareWithoutRunningOutOfStack)
{
    // Two such lists of the same shape are equal: the second message and the assignment send nothing.
    const char* secondSends[] = { "b.sendSyncMessage([a2]);", "b.v = a2;" };

    for (auto* second : secondSends)
    {
        BroadcasterScript f ("{ v: 0 }", "var n = 0; var a1 = []; a1.push(a1); var a2 = []; a2.push(a2);\n");
        f.run ("b.addListener(\"\", \"L\", function(x) { n++; });");

        EXPECT_EQ (f.run ("b.sendSyncMessage([a1]);"), "");
        EXPECT_EQ (f.run (second), "") << second;
        EXPECT_EQ ((int) f.get ("n"), 2) << second;

        EXPECT_EQ (f.run ("b.sendSyncMessage(5);"), "");
        EXPECT_EQ ((int) f.get ("n"), 3) << second;

        // A list holding itself is a cycle of references that only the script can break.
        EXPECT_EQ (f.run ("a1.clear(); a2.clear();"), "");
    }
}

TEST (ScriptBroadcaster, ADelayedMessageOfAListThatCannotBeCopiedIsSentAsItIs)
{
    // A list that holds itself and one nested deeper than a copy can follow.
    const char* makers[] = {
        "var a = []; a.push(a);",
        "var a = []; var inner = a; for (i = 0; i < 5000; i++) { inner.push([]); inner = inner[0]; }",
    };

    for (auto* maker : makers)
    {
        BroadcasterScript f ("{ v: 0 }", "var n = 0; var got;\n");
        f.run ("b.addListener(\"\", \"L\", function(x) { n++; got = x; });");
        EXPECT_EQ (f.run (maker), "") << maker;

        EXPECT_EQ (f.run ("b.sendMessageWithDelay([a], 5);"), "") << maker;
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) f.get ("n") == 2; }, 5000)) << maker;
        EXPECT_TRUE ((bool) f.get ("got == a")) << maker;

        // A list holding itself is a cycle of references that only the script can break.
        EXPECT_EQ (f.run ("a.clear();"), "") << maker;
    }
}

TEST (ScriptBroadcaster, ForwardingInACircleEndsInAReportedFailure)
{
    // With the queue on every message counts as new, so a circle of synchronous forwarders
    // never settles by itself.
    const char* circles[] = {
        "b.attachToOtherBroadcaster(b, 0, true, \"self\");",
        "b.attachToOtherBroadcaster(o, 0, true, \"fromO\"); o.attachToOtherBroadcaster(b, 0, true, \"fromB\");",
    };

    for (auto* circle : circles)
    {
        BroadcasterScript f ("{ id: \"B\", args: { v: 0 } }", "var n = 0; const var o = Engine.createBroadcaster({ v: 0 }); o.setEnableQueue(true);\n");
        EXPECT_EQ (f.run ("b.setEnableQueue(true); b.addListener(\"\", \"L\", function(x) { n++; });"), "");
        EXPECT_EQ (f.run (circle), "") << circle;
        f.run ("n = 0;");

        EXPECT_EQ (f.run ("b.sendSyncMessage(3);"), "") << circle;

        const auto result = f.broadcaster()->getLastResult();
        EXPECT_TRUE (result.failed()) << circle;
        EXPECT_EQ (result.getErrorMessage(), "Stack overflow: too many nested broadcaster messages") << circle;
        EXPECT_GT ((int) f.get ("n"), 0) << circle;
        EXPECT_LE ((int) f.get ("n"), 200) << circle;
    }
}

TEST (ScriptBroadcaster, BroadcastersForwardingToEachOtherGoWithTheScript)
{
    // The circle, and the receiver of the forwarder that b holds.
    struct Case { const char* circle; const char* receiver; };
    const Case cases[] = {
        { "b.attachToOtherBroadcaster(b, 0, true, \"self\");",                                                         "b" },
        { "b.attachToOtherBroadcaster(o, 0, true, \"fromO\"); o.attachToOtherBroadcaster(b, 0, false, \"fromB\");",   "o" },
    };

    for (const auto& c : cases)
    {
        BroadcasterScript f ("{ v: 0 }", "const var o = Engine.createBroadcaster({ v: 0 });\n");
        EXPECT_EQ (f.run (c.circle), "") << c.circle;

        juce::WeakReference<ScriptBroadcaster> b (f.broadcaster());
        juce::WeakReference<ScriptBroadcaster> o (dynamic_cast<ScriptBroadcaster*> (f.get ("o").getObject()));

        // The forwarder shows its receiver in the debug display.
        ASSERT_EQ (b->getNumTargets(), 1) << c.circle;
        EXPECT_EQ (b->getTarget (0)->getDebugChildren(), juce::Array<juce::var> { f.get (c.receiver) }) << c.circle;

        const auto r = f.s.compile (ScriptProcessorInstrument::makeScript ("const var other = 1;"));
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        testing::runMessageLoopFor (50);

        EXPECT_EQ (b.get(), nullptr) << c.circle;
        EXPECT_EQ (o.get(), nullptr) << c.circle;
    }
}

//==============================================================================
TEST (ScriptBroadcaster, ARecompileDropsTheDeliveriesThatWerePending)
{
    // Each kind of pending work: a delayed message, a delayed listener's call, callWithDelay.
    const char* starters[] = {
        "b.addListener(\"\", \"L\", function(v) { Synth.setAttribute(0, v); }); b.sendMessageWithDelay(0.5, 150);",
        "b.addDelayedListener(150, \"\", \"D\", function(v) { Synth.setAttribute(0, v); }); b.sendSyncMessage(0.5);",
        "b.callWithDelay(150, [0.5], function(v) { Synth.setAttribute(0, v); });",
    };

    for (auto* starter : starters)
    {
        BroadcasterScript f ("{ v: 0 }");
        juce::WeakReference<ScriptBroadcaster> old (f.broadcaster());

        EXPECT_TRUE (f.run (starter).isEmpty()) << starter;
        const auto before = f.s.sine->getAttribute (0);
        const auto r = f.s.compile (ScriptProcessorInstrument::makeScript ("const var other = 1;"));
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

        testing::runMessageLoopFor (400);
        EXPECT_EQ (old.get(), nullptr) << starter;
        EXPECT_FLOAT_EQ (f.s.sine->getAttribute (0), before) << starter;
    }
}

TEST (ScriptBroadcaster, AnAbortedEngineGetsNoMoreMessages)
{
    BroadcasterScript f ("{ v: 0 }");
    f.addRecorder ("L");
    f.run ("calls.clear();");
    auto* b = f.broadcaster();

    f.s.script->getScriptEngine()->abortEverything();
    b->sendSyncMessage (3);
    b->sendMessageWithDelay (4, 20);
    testing::runMessageLoopFor (150);

    const juce::ScopedLock sl (f.s.instrument.getLockForType (LockHelpers::ScriptLock));
    EXPECT_EQ (b->getLastValues()[0], juce::var (0));
}

TEST (ScriptBroadcaster, AJobOfADeletedBroadcasterCallsNothing)
{
    BroadcasterScript f ("{ v: 0 }");
    f.addRecorder ("L");
    f.run ("calls.clear();");
    f.s.prepare();

    // The job waits in the pool's queue while the broadcaster goes.
    float before = 0.0f;

    {
        // The script lock keeps the script thread from running the job before the broadcaster goes.
        const juce::ScopedLock sl (f.s.instrument.getLockForType (LockHelpers::ScriptLock));
        ScriptBroadcaster::Ptr loose (new ScriptBroadcaster (f.s.script, f.s.script->getScriptEngine(), juce::var (0)));
        ASSERT_TRUE (loose->addModuleParameterSyncer ("Sine", 0, "M"));
        before = f.s.sine->getAttribute (0);

        std::thread sender ([&loose] { loose->sendAsyncMessage (0.5); });
        sender.join();
    }

    testing::runMessageLoopFor (300);
    EXPECT_FLOAT_EQ (f.s.sine->getAttribute (0), before);
}

//==============================================================================
TEST (ScriptBroadcasterConcurrency, MessagesFromSeveralThreadsWhileListenersComeAndGo)
{
    BroadcasterScript f ("{ v: 0 }");
    f.run ("b.setEnableQueue(true);");
    f.s.prepare();

    auto* b = f.broadcaster();
    constexpr int numSenders = 4;
    constexpr int messagesPerSender = 200;

    std::atomic<int> finished { 0 };
    std::vector<std::thread> senders;

    for (int t = 0; t < numSenders; ++t)
    {
        senders.emplace_back ([b, t, &finished]
        {
            for (int i = 0; i < messagesPerSender; ++i)
            {
                b->sendAsyncMessage (t * 1000 + i);
                (void) b->getLastValues();
            }

            finished.fetch_add (1);
        });
    }

    // The script side adds and removes listeners meanwhile, as scripts do under the script lock.
    int round = 0;

    while (finished.load() < numSenders)
    {
        f.addRecorder ("R" + juce::String (round % 3));
        f.run ("b.removeListener(\"R" + juce::String ((round + 1) % 3) + "\");");
        f.run ("if (calls.length > 50) calls.clear();");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        ++round;
    }

    for (auto& s : senders)
        s.join();

    testing::runMessageLoopFor (200);
    f.run ("b.removeAllListeners();");
    EXPECT_EQ (b->getNumTargets(), 0);
    EXPECT_TRUE (b->getLastResult().wasOk());
}

TEST (ScriptBroadcasterConcurrency, RealtimeMessagesFromTwoThreadsReachTheTargetsWhole)
{
    // A realtime broadcaster sent to from the audio thread and another thread at once, while
    // the script adds and removes targets and queues asynchronous deliveries and assignments:
    // each target reads values that no other thread rewrites meanwhile.
    BroadcasterScript f ("{ v: 0 }");
    f.s.prepare();

    auto* b = f.broadcaster();
    b->setRealtimeMode (true);
    ASSERT_TRUE (b->addModuleParameterSyncer ("Sine", 0, "M"));

    std::atomic<bool> stop { false };
    std::vector<std::thread> senders;

    for (int t = 0; t < 2; ++t)
    {
        senders.emplace_back ([b, t, &stop]
        {
            // Numbers and texts: a value read while it is rewritten would mix the two.
            for (int i = 0; ! stop.load(); ++i)
                b->sendSyncMessage (t == 0 ? juce::var ((i % 100) / 100.0) : juce::var (juce::String (i % 2 == 0 ? "0.5" : "0.25")));
        });
    }

    for (int round = 0; round < 200; ++round)
    {
        const juce::ScopedLock sl (f.s.instrument.getLockForType (LockHelpers::ScriptLock));
        b->addModuleParameterSyncer ("Sine", 0, "M" + juce::String (round));
        b->removeListener ("M" + juce::String (round));
        b->sendAsyncMessage (0.1 * (round % 10));
        b->assign ("v", 0.75);
    }

    stop.store (true);

    for (auto& s : senders)
        s.join();

    testing::runMessageLoopFor (100);
    EXPECT_EQ (b->getNumTargets(), 1);

    b->sendSyncMessage (0.3);
    EXPECT_FLOAT_EQ (f.s.sine->getAttribute (0), 0.3f);
}

TEST (ScriptBroadcasterConcurrency, AudioThreadReportsArePublishedOnceWhileTwoThreadsPublish)
{
    // The audio thread leaves failures and refused sends in its slots while the script and the
    // message thread both publish them: each report is taken by one thread alone.
    BroadcasterScript f ("{ v: 0 }");
    f.s.prepare();

    auto* b = f.broadcaster();
    ASSERT_TRUE (b->addModuleParameterSyncer ("Sine", 0, "M"));
    const auto target = b->getTarget (0);
    ASSERT_NE (target, nullptr);

    const juce::String failure ("failed on the audio thread");
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;

    threads.emplace_back ([&]
    {
        f.s.instrument.getKillStateHandler().addThreadIdToAudioThreadList();

        for (int i = 0; i < 20000 && ! stop.load(); ++i)
        {
            b->reportItemError (target.get(), failure);
            b->sendAsyncMessage (0.5);
        }

        f.s.instrument.getKillStateHandler().removeThreadIdFromAudioThreadList();
        stop.store (true);
    });

    for (int t = 0; t < 2; ++t)
        threads.emplace_back ([&] { while (! stop.load()) b->flushAudioThreadReports(); });

    for (auto& t : threads)
        t.join();

    b->flushAudioThreadReports();
    EXPECT_EQ (b->getNumRefusedAudioThreadMessages(), 0);

    b->reportItemError (target.get(), failure);
    const auto& [item, message] = b->errorBroadcaster.getLastValue();
    EXPECT_EQ (item, target.get());
    EXPECT_EQ (message, failure);
}

// An offline render renders on a thread of its own, which is an audio thread as the device's
// callback is: a send that would build lists or post jobs is refused on both.
TEST (ScriptBroadcasterConcurrency, SendsAreRefusedOnTheDeviceAndTheOfflineRenderThread)
{
    BroadcasterScript f ("{ v: 0 }");
    f.addRecorder ("L");
    f.s.prepare();

    auto* b = f.broadcaster();
    ASSERT_NE (b, nullptr);
    auto& handler = f.s.instrument.getKillStateHandler();

    struct Case { const char* name; std::function<void()> enter, leave; };
    const Case cases[] = {
        { "device callback", [&] { handler.addThreadIdToAudioThreadList(); }, [&] { handler.removeThreadIdFromAudioThreadList(); } },
        { "offline render", [&] { handler.setAudioExportThread (juce::Thread::getCurrentThreadId()); }, [&] { handler.setAudioExportThread (nullptr); } },
    };

    for (const auto& c : cases)
    {
        const auto callsBefore = f.numCalls();
        int refused = -1;

        std::thread render ([&]
        {
            c.enter();
            b->sendAsyncMessage (0.5);
            b->sendMessageWithDelay (0.25, 1);
            refused = b->getNumRefusedAudioThreadMessages();
            c.leave();
        });

        render.join();
        EXPECT_EQ (refused, 2) << c.name;

        b->flushAudioThreadReports();
        testing::runMessageLoopFor (50);
        EXPECT_EQ (f.numCalls(), callsBefore) << c.name;
    }
}

TEST (ScriptBroadcasterConcurrency, DelayedWorkFromTheScriptThreadNeverWaitsForItsOwnTimers)
{
    // The script thread sets delayed messages, delayed calls and delayed listeners' calls under
    // the script lock while their timers fire on the message thread and deliver: the two threads
    // would wait for each other if they took the script lock and a broadcaster lock in both orders.
    BroadcasterScript f ("{ v: 0 }", "var heard = 0;\n");
    f.run ("b.addListener(\"\", \"L\", function(v) { heard++; });");
    f.run ("b.addDelayedListener(1, \"\", \"D\", function(v) { heard++; });");
    f.run ("b.setEnableQueue(true);");
    const auto function = f.get ("function(a) { heard++; }");
    f.s.prepare();

    auto* b = f.broadcaster();
    std::atomic<bool> finished { false };

    std::thread scriptSide ([&]
    {
        for (int i = 0; i < 300; ++i)
        {
            const juce::ScopedLock sl (f.s.instrument.getLockForType (LockHelpers::ScriptLock));
            b->sendMessageWithDelay (i, 1);
            b->callWithDelay (1, juce::Array<juce::var> { i }, function);
            b->sendSyncMessage (i);

            if (i % 8 == 0)
                juce::Thread::sleep (1);
        }

        finished.store (true);
    });

    std::promise<void> done;
    std::thread watchdog ([finished = done.get_future()]
    {
        if (finished.wait_for (std::chrono::seconds (60)) != std::future_status::ready)
        {
            std::fprintf (stderr, "the script thread and the broadcaster's timers wait for each other\n");
            std::_Exit (1);
        }
    });

    while (! finished.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    scriptSide.join();
    done.set_value();
    watchdog.join();

    testing::runMessageLoopFor (100);
    EXPECT_GT ((int) f.get ("heard"), 300);
}

// The script thread holds its lock and asks for the message thread (a layout that needs the
// message manager) while a deferred delivery waits on the message thread for that lock: the
// script's request gives up, so neither thread hangs, and the delivery comes afterwards.
// A thread holding the audio lock is refused the typed script lock by the lock order and only
// tries it. In a call into an object whose going thread holds the script lock and waits for
// the call, the try uses it as lent; outside such a call it is refused at once. Before, the
// try never borrowed: the broadcaster's work in that call was left undone.
TEST (ScriptBroadcasterConcurrency, TheScriptLockTriedUnderALaterLockIsUsedAsLentByAGoingHolder)
{
    for (const auto inTheCall : { true, false })
    {
        SCOPED_TRACE (inTheCall ? "in the call" : "outside the call");
        BroadcasterScript f ("{ v: 0 }");
        auto* owner = f.broadcaster()->getScriptProcessor();
        auto* mc = &f.s.instrument;

        std::atomic<bool> going { false }, lending { false }, callDone { false }, held { true };
        double tryMs = 0;

        std::thread caller ([&]
        {
            std::optional<ObjectCallsOfThread::ScopedCall> call;

            if (inTheCall)
                call.emplace (&going);

            while (! lending.load())
                std::this_thread::yield();

            {
                const LockHelpers::ScopedTypeLock audio (mc, LockHelpers::AudioLock, true,
                                                         LockHelpers::ScopedTypeLock::IfCalledObjectGoes::wait);
                const auto start = juce::Time::getMillisecondCounterHiRes();
                const ScriptBroadcaster::ScopedScriptLock sl (owner);
                tryMs = juce::Time::getMillisecondCounterHiRes() - start;
                held = sl.isHeld();
            }

            callDone = true;
        });

        auto lenderTimedOut = false;

        {
            const LockHelpers::ScopedTypeLock sl (mc, LockHelpers::ScriptLock);
            going = true;
            const LockHelpers::ScopedLendingToCallsInto lend (&going);
            lending = true;

            for (int i = 0; i < 5000 && ! callDone.load(); ++i)
                juce::Thread::sleep (1);

            lenderTimedOut = ! callDone.load();
        }

        caller.join();
        EXPECT_FALSE (lenderTimedOut);
        EXPECT_EQ (held.load(), inTheCall);
        EXPECT_LT (tryMs, 500.0) << "the try waited";
    }
}

TEST (ScriptBroadcasterConcurrency, ADeferredDeliveryAndAScriptWaitingForTheMessageThreadDontHang)
{
    BroadcasterScript f ("{ v: 0 }", "var heard = 0;\n");
    f.run ("b.addListener(\"\", \"L\", function(v) { heard++; });");
    auto* b = f.broadcaster();
    const auto heardBefore = (int) f.get ("heard");

    std::atomic<bool> holdsScriptLock { false };
    std::atomic<bool> finished { false };

    std::thread scriptSide ([&]
    {
        const LockHelpers::ScopedTypeLock sl (&f.s.instrument, LockHelpers::ScriptLock);
        holdsScriptLock.store (true);

        // The message thread is waiting for the script lock by now.
        juce::Thread::sleep (200);

        {
            const LockHelpers::ScopedMessageManagerLock mml (&f.s.instrument);
        }

        finished.store (true);
    });

    while (! holdsScriptLock.load())
        juce::Thread::yield();

    ScriptBroadcaster::sendDeferred (b, juce::Array<juce::var> { 1 });

    std::promise<void> done;
    std::thread watchdog ([ended = done.get_future()]
    {
        if (ended.wait_for (std::chrono::seconds (30)) != std::future_status::ready)
        {
            std::fprintf (stderr, "the deferred delivery and the script thread wait for each other\n");
            std::_Exit (1);
        }
    });

    while (! finished.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    scriptSide.join();
    done.set_value();
    watchdog.join();

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) f.get ("heard") > heardBefore; }));
}

// While another thread holds the script lock and the message thread holds the audio lock (so it
// may only try the script lock), deferred deliveries wait without spinning the message thread
// (a refused try that posted itself again would keep it busy the whole time), and come in their
// order once the lock is free.
TEST (ScriptBroadcasterConcurrency, DeferredDeliveriesWaitForTheScriptLockWithoutSpinningTheMessageThread)
{
    BroadcasterScript f ("{ v: 0 }", "var heard = [];\n");
    f.run ("b.addListener(\"\", \"L\", function(v) { heard.push(v); });");
    auto* b = f.broadcaster();
    f.run ("heard = [];");

    std::atomic<bool> holdsScriptLock { false };
    std::atomic<bool> release { false };

    std::thread scriptSide ([&]
    {
        const LockHelpers::ScopedTypeLock sl (&f.s.instrument, LockHelpers::ScriptLock);
        holdsScriptLock.store (true);

        while (! release.load())
            juce::Thread::sleep (1);
    });

    while (! holdsScriptLock.load())
        juce::Thread::yield();

    for (int i = 1; i <= 3; ++i)
        ScriptBroadcaster::sendDeferred (b, juce::Array<juce::var> { i });

    const auto threadCpuMs = []
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
    };

    // A message thread that re-posts a refused delivery after each try never leaves the loop.
    std::promise<void> done;
    std::thread watchdog ([ended = done.get_future()]
    {
        if (ended.wait_for (std::chrono::seconds (30)) != std::future_status::ready)
        {
            std::fprintf (stderr, "the message thread spins on the refused deliveries\n");
            std::_Exit (1);
        }
    });

    double busyShare = 0.0;

    {
        const LockHelpers::ScopedTypeLock audioLock (&f.s.instrument, LockHelpers::AudioLock);
        const auto cpuBefore = threadCpuMs();
        const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
        busyShare = (threadCpuMs() - cpuBefore) / (juce::Time::getMillisecondCounterHiRes() - wallBefore);
    }

    done.set_value();
    watchdog.join();

    release.store (true);
    scriptSide.join();
    EXPECT_EQ (f.get ("heard").size(), 0);

    EXPECT_LT (busyShare, 0.25);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.get ("heard").size() == 3; }));
    EXPECT_EQ (juce::JSON::toString (f.get ("heard"), true), "[1, 2, 3]");
}

TEST (ScriptBroadcasterConcurrency, AnInstrumentTornDownWhileDeliveriesArePending)
{
    for (int round = 0; round < 5; ++round)
    {
        auto f = std::make_unique<BroadcasterScript> ("{ v: 0 }");
        f->addRecorder ("L");
        f->run ("b.addDelayedListener(30, \"\", \"D\", function(v) { calls.push(v); });");
        f->s.prepare();

        auto* b = f->broadcaster();
        std::atomic<bool> stop { false };

        std::thread sender ([b, &stop]
        {
            for (int i = 0; i < 100 && ! stop.load(); ++i)
                b->sendAsyncMessage (i);
        });

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        stop.store (true);
        sender.join();

        // Queued jobs, a delayed call and the delayed listener's timer are all pending here.
        f->run ("b.sendMessageWithDelay(5, 20); b.callWithDelay(20, [1], function(a) { calls.push(a); });");
        f.reset();
        testing::runMessageLoopFor (60);
    }

    SUCCEED();
}

} // namespace script_broadcaster_tests
} // namespace orvo
