#include "engine/main_controller/services/SampleManager.h"
#include "scripting/objects/ScriptBackgroundTask.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace orvo
{
namespace background_task_tests
{

using ScriptingObjects::ScriptBackgroundTask;
using testing::ScriptProcessorInstrument;

/** An instrument whose script made the task "task"; the test keeps the task as well. */
struct TaskScript
{
    explicit TaskScript (const juce::String& onInit = {})
    {
        const auto r = s.compile (ScriptProcessorInstrument::makeScript ("const var task = Engine.createBackgroundTask(\"Worker\");\n" + onInit));
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        kept = s.evaluateLocked ("task");
        task = dynamic_cast<ScriptBackgroundTask*> (kept.getObject());
    }

    juce::var get (const juce::String& expression)      { return s.evaluateLocked (expression); }

    juce::String run (const juce::String& statement)
    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        juce::Result r = juce::Result::ok();
        s.script->getScriptEngine()->evaluate (statement, &r);
        return r.failed() ? r.getErrorMessage() : juce::String();
    }

    bool waitUntilStopped (int timeoutMs = 10000)
    {
        return testing::runMessageLoopUntil ([this] { return ! task->isThreadRunning(); }, timeoutMs);
    }

    ScriptProcessorInstrument s;
    juce::var kept;
    ScriptBackgroundTask* task = nullptr;
};

TEST (ScriptBackgroundTask, EngineCreatesATaskThatScriptsSeeAsBackgroundTask)
{
    TaskScript f;
    ASSERT_NE (f.task, nullptr);
    EXPECT_EQ (f.task->getObjectName().toString(), "BackgroundTask");
    EXPECT_EQ (f.task->getThreadName(), "Worker");
    EXPECT_FALSE (f.task->isThreadRunning());
}

TEST (ScriptBackgroundTask, TheFunctionRunsOnTheTasksThreadWithTheTaskAsItsArgument)
{
    TaskScript f (R"(
        reg reports = [];
        task.setFinishCallback(function(isFinished, wasCancelled) { reports.push([isFinished, wasCancelled]); });
    )");

    f.run (R"(task.callOnBackgroundThread(function(t)
    {
        t.setProperty("thread", Threads.getCurrentThread());
        t.setProperty("same", t == task);
        t.setStatusMessage("working");
        t.setProgress(0.5);
    });)");

    ASSERT_TRUE (f.waitUntilStopped());
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.get ("reports.length").toString() == "3"; }, 10000));

    EXPECT_EQ ((int) f.get ("task.getProperty(\"thread\")"), 5);      // a thread of its own
    EXPECT_TRUE ((bool) f.get ("task.getProperty(\"same\")"));
    EXPECT_EQ (f.get ("task.getStatusMessage()").toString(), "working");
    EXPECT_EQ ((double) f.get ("task.getProgress()"), 0.5);
    EXPECT_TRUE (f.get ("task.getProperty(\"missing\")").isUndefined());

    // The start of the call, the start of the run, then its end.
    EXPECT_EQ (juce::JSON::toString (f.get ("reports"), true), "[[false, false], [false, false], [true, false]]");
}

TEST (ScriptBackgroundTask, AnAbortedRunReportsItWasCancelled)
{
    TaskScript f ("reg reports = []; task.setFinishCallback(function(a, b) { reports.push([a, b]); });");

    f.run ("task.callOnBackgroundThread(function(t) { t.setProperty(\"started\", true); while (!t.shouldAbort()) {} });");
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return (bool) f.task->getProperty ("started"); }, 10000));
    EXPECT_TRUE (f.task->isThreadRunning());

    f.run ("task.sendAbortSignal(true);");
    EXPECT_FALSE (f.task->isThreadRunning());
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.get ("reports.length").toString() == "3"; }, 10000));
    EXPECT_EQ (juce::JSON::toString (f.get ("reports[2]"), true), "[true, true]");
}

TEST (ScriptBackgroundTask, ValuesThatCantBeCalledChangeNothing)
{
    TaskScript f ("reg reports = 0; task.setFinishCallback(function(a, b) { reports = reports + 1; });");

    f.run ("task.callOnBackgroundThread(function(t) { t.setProperty(\"started\", true); while (!t.shouldAbort()) {} });");
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return (bool) f.task->getProperty ("started"); }, 10000));

    const char* calls[] = { "task.callOnBackgroundThread(5);", "task.setFinishCallback(\"no\");", "task.runProcess(\"echo\", [], 1);" };

    for (auto* c : calls)
    {
        EXPECT_TRUE (f.run (c).isEmpty()) << c;
        EXPECT_TRUE (f.task->isThreadRunning()) << c;
    }

    f.run ("task.sendAbortSignal(true);");
    ASSERT_TRUE (f.waitUntilStopped());

    // The first finish callback still hears the run's start and end.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) f.get ("reports") == 3; }, 10000));
}

TEST (ScriptBackgroundTask, ProgressIsClampedForTheTaskAndForwardedAsItIs)
{
    struct Case { double set, stored, forwarded; };
    const Case cases[] = { { 2.0, 1.0, 2.0 }, { -1.0, 0.0, -1.0 }, { 0.25, 0.25, 0.25 } };

    for (const auto& c : cases)
    {
        TaskScript f ("task.setForwardStatusToLoadingThread(true);");
        f.run ("task.setProgress(" + juce::String (c.set) + ");");

        EXPECT_EQ ((double) f.get ("task.getProgress()"), c.stored) << c.set;
        EXPECT_EQ (f.s.instrument.getSampleManager().getPreloadProgressValue().load(), c.forwarded) << c.set;
    }

    TaskScript f ("task.setForwardStatusToLoadingThread(true); task.setStatusMessage(\"Unpacking\");");
    EXPECT_EQ (f.s.instrument.getSampleManager().getCurrentPreloadMessage(), "Unpacking");

    TaskScript quiet ("task.setStatusMessage(\"Quiet\"); task.setProgress(0.75);");
    EXPECT_NE (quiet.s.instrument.getSampleManager().getCurrentPreloadMessage(), "Quiet");
    EXPECT_NE (quiet.s.instrument.getSampleManager().getPreloadProgressValue().load(), 0.75);
}

TEST (ScriptBackgroundTask, RunProcessHandsEachOutputLineToTheLogFunction)
{
    TaskScript f;
    f.task->setProperty ("count", 0);
    f.run (R"(task.runProcess("/bin/sh", ["-c", "echo first; echo second"], function(line)
    {
        task.setProperty("line" + task.getProperty("count"), line);
        task.setProperty("count", task.getProperty("count") + 1);
    });)");

    ASSERT_TRUE (f.waitUntilStopped());

    EXPECT_EQ ((int) f.task->getProperty ("count"), 2);
    EXPECT_EQ (f.task->getProperty ("line0").toString(), "first");
    EXPECT_EQ (f.task->getProperty ("line1").toString(), "second");
}

TEST (ScriptBackgroundTask, RunProcessPassesTheWordsToTheProgramAndEndsWithIt)
{
    const juce::String manyX = juce::String::repeatedString ("x", 200000);

    struct Case { const char* command; const char* args; juce::String expected; };
    const Case cases[] = {
        // No shell reads the words: separators and substitutions reach the program as text.
        { "/bin/echo", "\"a;b $HOME `id` > f\"", "|a;b $HOME `id` > f" },
        { "/bin/echo", "[\"one two\", \"$(id)\"]", "|one two $(id)" },
        // A program that is killed ends the run with what it wrote.
        { "/bin/sh", "[\"-c\", \"echo before; kill -9 $$; echo after\"]", "|before" },
        { "no-such-program-anywhere", "[]", "" },
        // Without a command nothing runs; an empty argument in a list is passed on.
        { "", "[\"/bin/echo\", \"x\"]", "" },
        { "/bin/echo", "[\"a\", \"\", \"b\"]", "|a  b" },
        // A line without end comes in bounded pieces.
        { "/bin/sh", "[\"-c\", \"head -c 200000 /dev/zero | tr '\\\\0' x\"]",
          "|" + manyX.substring (0, 65536) + "|" + manyX.substring (0, 65536) + "|" + manyX.substring (0, 65536) + "|" + manyX.substring (0, 200000 - 3 * 65536) },
    };

    for (const auto& c : cases)
    {
        TaskScript f;
        f.task->setProperty ("out", "");
        f.run (juce::String ("task.runProcess(\"") + c.command + "\", " + c.args
               + ", function(line) { task.setProperty(\"out\", task.getProperty(\"out\") + \"|\" + line); });");

        ASSERT_TRUE (f.waitUntilStopped()) << c.command << " " << c.args;
        EXPECT_EQ (f.task->getProperty ("out").toString(), c.expected) << c.command << " " << c.args;
    }
}

namespace
{
    int numOpenDescriptors()
    {
        return juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles);
    }
}

// The program gets its output pipe as standard output and error and no other descriptor of
// the host: a pipe some other part of the host opened without closing it on exec (as JUCE's
// own message queue is) would stay open as long as the program or what it leaves running, and
// whoever waits for that pipe's end would wait as long. Each run closes its own end too.
TEST (ScriptBackgroundTask, RunProcessLeavesNoDescriptorOfTheHostInTheProgramNorOpenAfterwards)
{
    int hostPipe[2] = { -1, -1 };
    ASSERT_EQ (::pipe (hostPipe), 0);

    struct stat info {};
    ASSERT_EQ (::fstat (hostPipe[1], &info), 0);
    const auto hostPipeName = "pipe:[" + juce::String ((juce::int64) info.st_ino) + "]";

    TaskScript f;
    const auto before = numOpenDescriptors();

    for (int i = 0; i < 3; ++i)
    {
        f.task->setProperty ("out", "");
        f.run (R"(task.runProcess("/bin/sh", ["-c", "for d in /proc/$$/fd/*; do echo ${d##*/} $(readlink $d); done"],
                                  function(line) { task.setProperty("out", task.getProperty("out") + "|" + line); });)");

        ASSERT_TRUE (f.waitUntilStopped());
        const auto out = f.task->getProperty ("out").toString();

        EXPECT_TRUE (out.contains ("|1 pipe:[")) << out;
        EXPECT_FALSE (out.contains (hostPipeName)) << out;
        EXPECT_FALSE (out.contains ("socket:")) << out;
    }

    EXPECT_EQ (numOpenDescriptors(), before);
    ::close (hostPipe[0]);
    ::close (hostPipe[1]);
}

TEST (ScriptBackgroundTask, KillVoicesAndCallRunsTheFunctionOnceTheVoicesAreKilled)
{
    TaskScript f;
    f.s.prepare();

    f.run (R"(task.killVoicesAndCall(function()
    {
        task.setProperty("thread", Threads.getCurrentThread());
    });)");

    // With no audio running the kill-state handler runs it at once; never on the audio thread.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return ! f.task->getProperty ("thread").isUndefined(); }, 10000));
    EXPECT_NE ((int) f.task->getProperty ("thread"), 4);

    f.run ("task.setProperty(\"result\", task.killVoicesAndCall(5));");
    EXPECT_FALSE ((bool) f.task->getProperty ("result"));
}

TEST (ScriptBackgroundTask, ProcessOutputSplitsIntoWholeLinesWhateverTheChunks)
{
    // "é" is two bytes in UTF-8: a chunk boundary between them must not garble it.
    const juce::String text = juce::String::fromUTF8 ("caf\xc3\xa9\r\nsecond line\n\nlast");

    struct Case { size_t chunkSize; };
    const Case cases[] = { { 1 }, { 4 }, { 5 }, { 1024 } };

    for (const auto& c : cases)
    {
        ScriptBackgroundTask::OutputLineSplitter splitter;
        juce::StringArray lines;
        const auto utf8 = text.toStdString();

        for (size_t i = 0; i < utf8.size(); i += c.chunkSize)
        {
            splitter.append (utf8.data() + i, juce::jmin (c.chunkSize, utf8.size() - i));
            lines.addArray (splitter.takeCompleteLines());
        }

        lines.add (splitter.takeRest());

        const juce::StringArray expected { juce::String::fromUTF8 ("caf\xc3\xa9"), "second line", "", "last" };
        EXPECT_EQ (lines, expected) << "chunks of " << c.chunkSize;
        EXPECT_TRUE (splitter.takeRest().isEmpty());
    }
}

TEST (ScriptBackgroundTask, ProcessOutputThatIsNoUtf8IsReadAsLatin1)
{
    struct Case { const char* bytes; size_t size; juce::String expected; };
    const Case cases[] = {
        { "caf\xe9\n", 5, juce::String::charToString (0x63) + "af" + juce::String::charToString (0xe9) },
        { "\x8a\xff\n", 3, juce::String::charToString (0x8a) + juce::String::charToString (0xff) },
        { "a\0b\n", 4, "ab" },
        // Overlong forms of a line end and of zero, and a surrogate, are no UTF-8 either.
        { "\xc0\x8a\n", 3, juce::String::charToString (0xc0) + juce::String::charToString (0x8a) },
        { "x\xc0\x80\n", 4, "x" + juce::String::charToString (0xc0) + juce::String::charToString (0x80) },
        { "\xed\xa0\x80\n", 4, juce::String::charToString (0xed) + juce::String::charToString (0xa0) + juce::String::charToString (0x80) },
    };

    for (const auto& c : cases)
    {
        ScriptBackgroundTask::OutputLineSplitter splitter;
        splitter.append (c.bytes, c.size);
        const auto lines = splitter.takeCompleteLines();

        ASSERT_EQ (lines.size(), 1);
        EXPECT_EQ (lines[0], c.expected);
    }
}

TEST (ScriptBackgroundTask, OutputWithoutLineEndsIsHandedOutInBoundedWholeCharacterPieces)
{
    constexpr auto limit = ScriptBackgroundTask::OutputLineSplitter::maxLineBytes;

    // Plain bytes, and two-byte characters that a cut at the limit would split.
    const std::string units[] = { "x", "\xc3\xa9" };

    for (const auto& unit : units)
    {
        std::string text;

        while (text.size() < 5 * limit + 3)
            text += unit;

        ScriptBackgroundTask::OutputLineSplitter splitter;
        juce::StringArray pieces;

        for (size_t i = 0; i < text.size(); i += 1000)
        {
            splitter.append (text.data() + i, juce::jmin ((size_t) 1000, text.size() - i));
            const auto lines = splitter.takeCompleteLines();

            for (const auto& l : lines)
                EXPECT_LE (l.getNumBytesAsUTF8(), limit);

            pieces.addArray (lines);
        }

        EXPECT_GE (pieces.size(), 5) << "pieces of " << unit.size() << "-byte characters";
        pieces.add (splitter.takeRest());
        EXPECT_EQ (pieces.joinIntoString ({}), juce::String::fromUTF8 (text.data(), (int) text.size()));
    }
}

//==============================================================================
// A task runs a script loop on its thread while the message thread reads its status; the
// script is then recompiled, or its processor deleted: the task's thread has stopped before
// the engine it runs in goes, and the task still answers afterwards.
TEST (ScriptBackgroundTaskConcurrency, ARecompileOrTheProcessorsDeletionStopsARunningTaskFirst)
{
    for (const bool deleteProcessor : { false, true })
    {
        TaskScript f;
        ASSERT_NE (f.task, nullptr);
        f.task->setProperty ("n", 0);

        f.run (R"(task.callOnBackgroundThread(function(t)
        {
            while (!t.shouldAbort())
            {
                t.setProperty("n", t.getProperty("n") + 1);
                t.setStatusMessage("step " + t.getProperty("n"));
                t.setProgress(t.getProperty("n") / 1000.0);
            }
        });)");

        const auto reachedSteps = testing::runMessageLoopUntil ([&]
        {
            // Readers on the message thread while the task's thread writes.
            juce::ignoreUnused (f.task->getStatusMessage(), f.task->getProgress());
            return (int) f.task->getProperty ("n") > 50;
        }, 10000);

        ASSERT_TRUE (reachedSteps);
        EXPECT_TRUE (f.task->isThreadRunning());

        if (deleteProcessor)
            f.s.sine->getMidiProcessorChain()->getHandler()->remove (f.s.script);
        else
            EXPECT_TRUE (f.s.compile (ScriptProcessorInstrument::makeScript ("reg other = 1;")).r.wasOk());

        EXPECT_FALSE (f.task->isThreadRunning()) << (deleteProcessor ? "deleted" : "recompiled");

        const auto stepsAtStop = (int) f.task->getProperty ("n");
        testing::runMessageLoopFor (50);
        EXPECT_EQ ((int) f.task->getProperty ("n"), stepsAtStop);
        EXPECT_TRUE (f.task->getStatusMessage().startsWith ("step "));
    }
}

//==============================================================================
// A background function that lets go of the last reference to a timer or another task while
// its engine goes: the object's end on the task's thread must not wait for the engine, which
// waits for that very run.
TEST (ScriptBackgroundTaskConcurrency, AFunctionThatDropsATimerOrTaskWhileItsEngineGoesDoesNotHang)
{
    const char* makers[] = { "Engine.createTimerObject()", "Engine.createBackgroundTask(\"inner\")" };

    for (auto* maker : makers)
    {
        TaskScript f;
        ASSERT_NE (f.task, nullptr);

        f.run (juce::String (R"(task.callOnBackgroundThread(function(t)
        {
            t.setProperty("kept", MAKER);
            t.setProperty("started", true);
            while (!t.shouldAbort()) {}
            t.setProperty("kept", 0);
        });)").replace ("MAKER", maker));

        ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return (bool) f.task->getProperty ("started"); }, 10000)) << maker;

        // The engine and the task's thread would wait for each other: nothing could be
        // cleaned up, so a watchdog ends the test process.
        std::promise<void> done;
        std::thread watchdog ([maker, finished = done.get_future()]
        {
            if (finished.wait_for (std::chrono::seconds (30)) != std::future_status::ready)
            {
                std::fprintf (stderr, "the recompile hangs while a background function drops %s\n", maker);
                std::_Exit (1);
            }
        });

        const auto recompiled = f.s.compile (ScriptProcessorInstrument::makeScript ("reg other = 1;")).r.wasOk();
        done.set_value();
        watchdog.join();

        EXPECT_TRUE (recompiled) << maker;
        EXPECT_FALSE (f.task->isThreadRunning()) << maker;
    }
}

// A program that never ends, silent after its first line or flooding the log function: the
// line reaches the log function at once, and stopping the task (an abort or a recompile) ends
// the run promptly.
TEST (ScriptBackgroundTaskConcurrency, ASilentProcessThatNeverEndsStillHandsOverItsLinesAndStops)
{
    for (const auto* program : { "echo started; exec sleep 30", "exec yes started" })
    for (const bool recompile : { false, true })
    {
        TaskScript f;
        f.run (juce::String (R"(task.runProcess("/bin/sh", ["-c", "PROGRAM"], function(line)
        {
            task.setProperty("line", line);
        });)").replace ("PROGRAM", program));

        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.task->getProperty ("line").toString() == "started"; }, 10000))
            << program << (recompile ? ", recompile" : ", abort");

        const auto start = juce::Time::getMillisecondCounter();

        if (recompile)
            EXPECT_TRUE (f.s.compile (ScriptProcessorInstrument::makeScript ("reg other = 1;")).r.wasOk());
        else
            f.run ("task.sendAbortSignal(true);");

        EXPECT_TRUE (f.waitUntilStopped (10000)) << program << (recompile ? ", recompile" : ", abort");
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 10000u) << program << (recompile ? ", recompile" : ", abort");
    }
}

// A program still running when its run stops is killed, and every program, stopped or ended
// by itself, is reaped: neither a running program nor a zombie is left behind for the host.
TEST (ScriptBackgroundTaskConcurrency, EveryProgramIsGoneOnceItsRunEndsWhetherStoppedOrEnded)
{
    struct Case { const char* program; bool stop; };
    const Case cases[] = { { "echo $$; exec sleep 30", true }, { "echo $$", false }, { "echo $$; exec sleep 0.2", false } };

    for (const auto& c : cases)
    {
        TaskScript f;
        f.task->setProperty ("pid", "");
        f.run (juce::String (R"(task.runProcess("/bin/sh", ["-c", "PROGRAM"], function(line)
        {
            task.setProperty("pid", line);
        });)").replace ("PROGRAM", c.program));

        ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return f.task->getProperty ("pid").toString().isNotEmpty(); }, 10000)) << c.program;
        const auto pid = (pid_t) f.task->getProperty ("pid").toString().getIntValue();
        ASSERT_GT (pid, 0) << c.program;

        if (c.stop)
            f.run ("task.sendAbortSignal(true);");

        ASSERT_TRUE (f.waitUntilStopped (10000)) << c.program;

        // A zombie still answers a signal test: only a reaped program is gone.
        errno = 0;
        EXPECT_EQ (::kill (pid, 0), -1) << c.program;
        EXPECT_EQ (errno, ESRCH) << c.program;
    }
}

// A task's run gives a timer and another task, both made before it and so told of the
// recompile before it is stopped, new functions all the while the engine goes: the objects'
// engine references are read by the run and let go by the recompile on two threads.
TEST (ScriptBackgroundTaskConcurrency, ObjectsGivenFunctionsByARunWhileTheirEngineGoesDoNotRaceIt)
{
    // A few rounds: the run's call and the recompile's meet at a moment neither controls.
    for (int round = 0; round < 4; ++round)
    {
        TaskScript f ("const var t = Engine.createTimerObject();\n"
                      "const var other = Engine.createBackgroundTask(\"other\");\n"
                      "const var runner = Engine.createBackgroundTask(\"runner\");\n");

        f.task->setProperty ("started", false);
        f.run (R"(runner.callOnBackgroundThread(function(k)
        {
            task.setProperty("started", true);

            while (!k.shouldAbort())
            {
                t.setTimerCallback(function() {});
                other.setFinishCallback(function(a, b) {});
            }
        });)");

        ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return (bool) f.task->getProperty ("started"); }, 10000)) << round;
        EXPECT_TRUE (f.s.compile (ScriptProcessorInstrument::makeScript ("reg other = 1;")).r.wasOk()) << round;
    }
}

} // namespace background_task_tests
} // namespace orvo
