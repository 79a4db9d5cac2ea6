/*
 * Checks what Console calls print, answer and halt, and when the engine drops them. An engine
 * keeps Console calls only after setKeepsConsoleCalls (true), which must come before the code is
 * parsed; the tests that need a call to run set it first. Printing is observed through a callback
 * that collects lines, assertion texts through static functions that need no engine, and halts
 * through a job queue that records them. The last test runs the same calls on several threads,
 * since the kind of thread decides whether a stop halts.
 */
#include "ApiCase.h"

namespace orvo
{
namespace
{

// The rows that end in "on" show that a failed assertion or a debugger call does not end the
// script, and that the assertion's text does not appear among the printed lines.
const ApiCase consoleCases[] = {
    { "Console.print(\"hi\"); Console.print(3); Console.print(2.5);", "hi|3|2.5" },
    { "Console.print([1, 2]);", "[Array]" },
    { "Console.print(Math.sqrt(-1)); Console.print(Math.atanh(1)); Console.print(-Math.atanh(1));", "nan|inf|-inf" },
    { "Console.assertTrue(false); Console.print(\"on\");", "on" },
    { "Console.assertEqual(1, 2); Console.assertIsDefined(undefined); Console.print(\"on\");", "on" },
    { "var x = Console.assertLegalNumber(Math.sqrt(-1)); Console.print(typeof x);", "undefined" },
    { "Console.blink(); Console.breakInDebugger(); Console.stopBenchmark(); Console.startBenchmark(); Console.print(\"on\");", "on" },
};

TEST (Console, CallsAnswerAsTheirTableSays)
{
    for (const auto& c : consoleCases)
        EXPECT_EQ (runApiScript (c.code), juce::String (c.printed)) << c.code;
}

TEST (Console, TheInstrumentDropsConsoleCallsWhenItParses)
{
    juce::StringArray lines;
    ScriptEngineOwner owner;
    OrvoJavascriptEngine engine (&owner);
    engine.registerApiClass (new ScriptingApi::Console (&owner, [&] (const juce::String& t) { lines.add (t); }));

    // Not even the argument runs: the whole expression is gone.
    EXPECT_TRUE (engine.execute ("var n = 0; Console.print(n++); var r = n;").wasOk());
    EXPECT_TRUE (lines.isEmpty());
    // A call that was merely muted at run time would still have run n++ and left r at 1.
    EXPECT_EQ ((int) engine.evaluate ("r"), 0);

    // Only a call through the name is dropped: the text "Console" is a value like any other.
    EXPECT_TRUE (engine.execute ("var o = { \"Type\": \"Console\" }; var s = \"Console\"; var t = s + \"!\";").wasOk());
    EXPECT_EQ (engine.evaluate ("o.Type").toString(), "Console");
    EXPECT_EQ (engine.evaluate ("s").toString(), "Console");
    EXPECT_EQ (engine.evaluate ("t").toString(), "Console!");
}

TEST (Console, WithoutAPrintTargetPrintDoesNothing)
{
    ScriptEngineOwner owner;
    OrvoJavascriptEngine engine (&owner);
    // Without this the parser would drop the call, and the test would pass without reaching print.
    engine.setKeepsConsoleCalls (true);
    engine.registerApiClass (new ScriptingApi::Console (&owner));
    EXPECT_TRUE (engine.execute ("Console.print(1);").wasOk());
}

TEST (Console, AssertionsComposeTheirFailureTexts)
{
    using C = ScriptingApi::Console;
    EXPECT_EQ (C::getAssertEqualFailure (1, 2), "Assertion failure: values are unequal");
    // An int and a double of the same value count as equal.
    EXPECT_EQ (C::getAssertEqualFailure (1, 1.0), "");
    EXPECT_EQ (C::getAssertIsDefinedFailure (juce::var::undefined()), "Assertion failure: value is undefined");
    EXPECT_EQ (C::getAssertIsObjectOrArrayFailure (3), "Assertion failure: value is not object or array. Type: number");
    EXPECT_EQ (C::getAssertNoStringFailure ("abc"), "Assertion failure: abc");
    EXPECT_EQ (C::getAssertTrueFailure (false), "Assertion failure: condition is false");

    const auto failures = C::getAssertLegalNumberFailures ("x");
    ASSERT_EQ (failures.size(), 1);
    EXPECT_EQ (failures[0], "Assertion failure: value is not a number. Type: string Value: x");

    // NaN is of a number type, so it passes the type check that "x" fails and is reported by the
    // second text instead.
    const auto nan = C::getAssertLegalNumberFailures (std::numeric_limits<double>::quiet_NaN());
    ASSERT_EQ (nan.size(), 1);
    EXPECT_EQ (nan[0], "Assertion failure: value is not a legal number. Value: nan");
    EXPECT_EQ (C::getAssertionTypeName (juce::var()), "void");
}

} // namespace
} // namespace orvo

#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/ScriptJobQueue.h"
#include "tests/scripting/api/ScriptInstrument.h"

#include <thread>

namespace orvo
{
namespace
{

/** A script job queue that notes each halt it is asked for, with the kind of thread that asked,
    and lets the thread go on at once.
*/
struct HaltRecordingQueue  : public ScriptJobQueue,
                             public ScriptingApi::Console::BreakpointHost
{
    explicit HaltRecordingQueue (MainController& mc) : controller (mc) {}

    bool addCompilationJob (Processor*, const SafeFunctionCall::Function&) override    { return false; }
    void clearQueues() noexcept override                                                {}
    bool isSleeping() const override                                                    { return false; }

    void haltAtBreakpoint (const juce::Identifier& processorId, int) override
    {
        // The thread is looked up during the call, so the entry names the kind of thread that
        // asked for the halt. The list has no lock: the test joins each std::thread it starts
        // before it reads the list.
        halts.add (processorId.toString() + "@" + juce::String ((int) controller.getKillStateHandler().getCurrentThread()));
    }

    MainController& controller;
    juce::StringArray halts;
};

} // namespace

// Console.stop (true) halts the script thread only; a MIDI callback on the audio thread, the
// message thread and any other thread go on, and a false condition halts nothing.
TEST (Console, StopHaltsOnlyTheScriptThread)
{
    testing::ScriptInstrument s;
    HaltRecordingQueue* queue = nullptr;

    // The instrument owns the queue that this function returns. The raw pointer is taken before
    // the unique_ptr is handed over, and is valid only as long as the instrument keeps that queue.
    s.instrument.installScriptJobQueue ([&queue] (MainController& mc)
    {
        auto q = std::make_unique<HaltRecordingQueue> (mc);
        queue = q.get();
        return q;
    });

    ASSERT_NE (queue, nullptr);

    auto& engine = s.script->getEngine();
    // Must come before compile, or Console.stop is gone from the callback and the test has nothing
    // to observe.
    engine.setKeepsConsoleCalls (true);
    engine.registerApiClass (new ScriptingApi::Console (s.script));

    const auto r = s.compile ("reg runs = 0; function onNoteOn() { Console.stop (true); runs += 1; }");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    juce::MidiBuffer noteOn;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    s.render (noteOn, testing::ScriptInstrument::blockSize);
    EXPECT_EQ (s.script->firstError, "");
    // The increment stands after the stop, so 1 means that the callback ran on to its end.
    EXPECT_EQ ((int) s.evaluate ("runs"), 1) << "the audio thread went on";

    // The false condition goes first: were it ignored, the script thread would record two halts.
    // The 10 added at the end shows that the code after both stops was reached.
    const auto stopBothWays = juce::String ("Console.stop (false); Console.stop (true); runs += 10;");

    EXPECT_TRUE (engine.execute (stopBothWays).wasOk()) << "the message thread";

    std::thread other ([&] { engine.execute (stopBothWays); });
    other.join();

    // By now the audio callback, the message thread and a plain thread have all called stop
    // (true).
    EXPECT_TRUE (queue->halts.isEmpty()) << queue->halts.joinIntoString (", ");

    auto& killState = s.instrument.getKillStateHandler();

    std::thread scriptThread ([&]
    {
        // A thread counts as the scripting thread by its id, so the id is set from inside the
        // thread, before the script runs.
        killState.setScriptingThreadId (juce::Thread::getCurrentThreadId());
        engine.execute (stopBothWays);
        // Cleared while the thread still runs, so the handler does not keep the id of a thread
        // that has ended.
        killState.setScriptingThreadId ({});
    });

    scriptThread.join();

    // Exactly one entry: stop (true) halted and stop (false) did not.
    EXPECT_EQ (queue->halts.joinIntoString (", "), "Script@" + juce::String ((int) MainController::KillStateHandler::ScriptingThread));
    // 1 from the note plus 10 from each of the three runs of stopBothWays. This also covers the
    // two threads, whose execute results are not checked.
    EXPECT_EQ ((int) s.evaluate ("runs"), 31);
}

} // namespace orvo
