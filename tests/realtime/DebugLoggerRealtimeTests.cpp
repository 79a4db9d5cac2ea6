#include "engine/main_controller/debug/DebugLogger.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "tests/engine/main_controller/support/LoggerTestController.h"
#include "tests/engine/processors/support/ProcessorTestModules.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvo
{

// The first timed section of a module that nothing has referred to weakly yet, while the
// logger logs: opening and closing it on the audio thread takes no heap memory and no lock.
TEST (DebugLoggerRealtime, TheFirstPerformanceSectionOfAModuleAllocatesNothing)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::LoggerTestController mc;
    mc.getDebugLogger().startLogging();

    testing::ProcessorTestModule fresh (&mc, "Fresh");
    fresh.prepareToPlay (testing::LoggerTestController::sampleRate, testing::LoggerTestController::blockSize);

    testing::RealtimeCounts counts;
    testing::RenderThread audioThread;
    testing::RealtimeWatch::forgetCallSites();

    audioThread.run ([&]
    {
        testing::RealtimeWatch watch;

        {
            DebugLogger::ScopedPerformanceCheck check (&fresh, DebugLogger::SynthRendering);
            mc.clockMs += 0.01;     // well inside the block's budget: no warning is made
        }

        counts = watch.getCounts();
    });

    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    mc.getDebugLogger().stopLogging();
}

// A section far over its budget in a module nothing has referred to weakly yet: the warning
// it leaves for the message thread takes no heap memory and no blocking lock either.
TEST (DebugLoggerRealtime, APerformanceWarningOfAFreshModuleNeitherAllocatesNorBlocks)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::LoggerTestController mc;
    mc.getDebugLogger().startLogging();

    testing::ProcessorTestModule fresh (&mc, "Fresh");
    fresh.prepareToPlay (testing::LoggerTestController::sampleRate, testing::LoggerTestController::blockSize);

    testing::RealtimeCounts counts;
    testing::RenderThread audioThread;
    testing::RealtimeWatch::forgetCallSites();

    audioThread.run ([&]
    {
        // As the audio callback does in its first block: the logger tells its audio threads
        // (which never wait for its lock) from the others (which do).
        mc.getKillStateHandler().addThreadIdToAudioThreadList();
        testing::RealtimeWatch watch;

        {
            DebugLogger::ScopedPerformanceCheck check (&fresh, DebugLogger::SynthRendering);
            mc.clockMs += 1000.0;   // many blocks long: a warning is made
        }

        counts = watch.getCounts();
    });

    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    mc.getDebugLogger().stopLogging();
}

// Failures found on the audio thread while the logger logs: leaving each for the message
// thread takes no heap memory and never the blocking lock (a failure met by a busy lock is
// dropped rather than waited for).
TEST (DebugLoggerRealtime, AFailureFoundOnTheAudioThreadNeitherAllocatesNorBlocks)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::LoggerTestController mc;
    auto& logger = mc.getDebugLogger();
    logger.startLogging();

    testing::ProcessorTestModule module (&mc, "Module");
    module.prepareToPlay (testing::LoggerTestController::sampleRate, testing::LoggerTestController::blockSize);
    float burst[8] = { 0.0f, 1000.0f, 0.0f, -1000.0f, 0.0f, 0.0f, 0.0f, 0.0f };

    juce::CriticalSection heldByMessageThread;

    // heldMeanwhile: a lock the test's own thread holds while the audio thread checks
    struct Case { const char* name; std::function<void()> makeFailure; juce::CriticalSection* heldMeanwhile; };

    const Case cases[] = {
        { "assertion",          [&] { logger.checkAssertion (&module, DebugLogger::SynthRendering, false, 1.0); }, nullptr },
        { "streaming failure",  [&] { logger.logStreamingFailure (2.0); }, nullptr },
        { "invalid buffer",     [&] { logger.checkAudioBuffer (&module, DebugLogger::SynthRendering, true, burst, 8); }, nullptr },
        { "priority inversion", [&] { logger.checkPriorityInversion (heldByMessageThread); }, &heldByMessageThread },
    };

    for (const auto& c : cases)
    {
        testing::RealtimeCounts counts;
        testing::RenderThread audioThread;
        testing::RealtimeWatch::forgetCallSites();
        std::unique_ptr<juce::ScopedLock> held;

        if (c.heldMeanwhile != nullptr)
            held = std::make_unique<juce::ScopedLock> (*c.heldMeanwhile);

        audioThread.run ([&]
        {
            mc.getKillStateHandler().addThreadIdToAudioThreadList();
            testing::RealtimeWatch watch;
            c.makeFailure();
            counts = watch.getCounts();
        });

        EXPECT_TRUE (counts.isClean()) << c.name << ": " << counts.toString() << "\n"
                                       << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    }

    logger.stopLogging();
}

} // namespace orvo

namespace orvo
{
namespace
{
    std::string readLog (const juce::File& f)
    {
        return f.loadFileAsString().toStdString();
    }

    /** Threads that fill the handler's table of audio threads and stay alive (a thread id may
        be reused once its thread ends), so that one more audio thread finds no room.
    */
    class FullAudioThreadTable
    {
    public:
        explicit FullAudioThreadTable (MainController::KillStateHandler& handler)
        {
            for (int i = 0; i < MainController::KillStateHandler::maxNumAudioThreads; ++i)
                threads.emplace_back ([this, &handler]
                {
                    handler.addThreadIdToAudioThreadList();
                    std::unique_lock<std::mutex> sl (lock);
                    ++numRegistered;
                    changed.notify_all();
                    changed.wait (sl, [this] { return release; });
                });

            std::unique_lock<std::mutex> sl (lock);
            changed.wait (sl, [this] { return numRegistered == (int) threads.size(); });
        }

        ~FullAudioThreadTable()
        {
            {
                const std::lock_guard<std::mutex> sl (lock);
                release = true;
            }

            changed.notify_all();

            for (auto& t : threads)
                t.join();
        }

    private:
        std::mutex lock;
        std::condition_variable changed;
        int numRegistered = 0;
        bool release = false;
        std::vector<std::thread> threads;
    };

    /** How the thread that makes the entries is known to the kill-state handler. */
    enum class Caller
    {
        registeredAudioThread,
        audioThreadBeforeItsFirstStep,  // the callback logs before the handler's step registers it
        audioThreadBeyondTheTable,      // the handler's table of audio threads is full
        loadingThread
    };

    const char* describe (Caller c)
    {
        switch (c)
        {
            case Caller::registeredAudioThread:         return "on a registered audio thread";
            case Caller::audioThreadBeforeItsFirstStep: return "on an audio thread not registered yet";
            case Caller::audioThreadBeyondTheTable:     return "on an audio thread beyond the handler's table";
            case Caller::loadingThread:                 return "on the sample-loading thread";
        }

        return "";
    }

    /** Makes the calling thread the caller; the table is filled before for the one beyond it. */
    void becomeCaller (Caller c, MainController::KillStateHandler& handler)
    {
        if (c == Caller::registeredAudioThread || c == Caller::audioThreadBeyondTheTable)
            handler.addThreadIdToAudioThreadList();

        if (c == Caller::loadingThread)
            handler.setSampleLoadingThreadId (juce::Thread::getCurrentThreadId());
    }

    int countInLog (const std::string& text, const std::string& part)
    {
        int n = 0;

        for (auto pos = text.find (part); pos != std::string::npos; pos = text.find (part, pos + 1))
            ++n;

        return n;
    }
}

// Each audio-thread entry kind, more than its list has storage for between two flushes: on an
// audio thread the list takes what its reserve holds and drops the rest without allocating or
// waiting, and the flush writes how many were dropped, also on one the handler does not know as
// an audio thread (in its first callback, or beyond the handler's table); a worker thread grows
// the list and keeps every entry.
TEST (DebugLoggerRealtime, AnAudioThreadDropsAndCountsWhatItsFullListHasNoRoomFor)
{
    struct Case
    {
        const char* name;
        int numEntries;         // what fill() makes
        int numKept;            // what the list holds room for while logging
        const char* marker;     // one per entry in the log
        std::function<void (DebugLogger&, int)> fill;
    };

    OrvoEventBuffer noteOns;

    for (int n = 0; n < 128; ++n)
        noteOns.addEvent (OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1));

    const Case cases[] = {
        { "events", 640, 256, "**NoteOn**", [&] (DebugLogger& l, int num)
            {
                for (int n = 0; n < num / 128; ++n)
                    l.logEvents (noteOns);
            } },
        { "failures", 800, 456, "### Assertion", [] (DebugLogger& l, int num)
            {
                for (int n = 0; n < num; ++n)
                    l.checkAssertion (nullptr, DebugLogger::SynthRendering, false, 1.0);
            } },
        { "performance warnings", 400, 256, "### PerformanceWarning", [] (DebugLogger& l, int num)
            {
                for (int n = 0; n < num; ++n)
                    l.addPerformanceWarning (DebugLogger::PerformanceWarning (l, nullptr, DebugLogger::SynthRendering, 1, 200.0f, 100.0f, 0.15f));
            } },
        // every callback changes both the rate and the size
        { "audio-setting changes", 40, 16, "Change\n", [] (DebugLogger& l, int num)
            {
                for (int n = 0; n < num / 2; ++n)
                    l.checkAudioSettings (n % 2 == 0 ? 44100.0 : 48000.0, n % 2 == 0 ? 256 : 512);
            } },
    };

    for (const auto& c : cases)
    {
        for (const auto caller : { Caller::registeredAudioThread, Caller::audioThreadBeforeItsFirstStep,
                                   Caller::audioThreadBeyondTheTable, Caller::loadingThread })
        {
            SCOPED_TRACE (std::string (c.name) + " " + describe (caller));
            const auto onAudioThread = caller != Caller::loadingThread;

            testing::LoggerTestController mc;
            auto& logger = mc.getDebugLogger();
            logger.startLogging();

            std::unique_ptr<FullAudioThreadTable> fullTable;

            if (caller == Caller::audioThreadBeyondTheTable)
                fullTable = std::make_unique<FullAudioThreadTable> (mc.getKillStateHandler());

            testing::RealtimeCounts counts;
            testing::RenderThread thread;
            testing::RealtimeWatch::forgetCallSites();

            thread.run ([&]
            {
                becomeCaller (caller, mc.getKillStateHandler());

                const testing::RealtimeWatch watch;
                c.fill (logger, c.numEntries);
                counts = watch.getCounts();
            });

            logger.flush();
            const auto log = readLog (logger.getLogFile());
            const auto dropped = "**Dropped entries** Count: `" + std::to_string (c.numEntries - c.numKept) + "`";

            if (onAudioThread)
            {
                if (testing::RealtimeWatch::isAvailable())
                {
                    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n"
                                                   << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
                }

                EXPECT_EQ (countInLog (log, c.marker), c.numKept);
                EXPECT_EQ (countInLog (log, dropped), 1);
            }
            else
            {
                EXPECT_EQ (countInLog (log, c.marker), c.numEntries);
                EXPECT_EQ (countInLog (log, "**Dropped entries**"), 0);
            }

            // The flush gave the list its room back, and the count starts again (in a new
            // file: the errors written so far may have used up the checks).
            logger.startLogging();
            thread.run ([&] { c.fill (logger, c.numKept); });
            logger.flush();
            const auto next = readLog (logger.getLogFile());
            EXPECT_EQ (countInLog (next, c.marker), c.numKept);
            EXPECT_EQ (countInLog (next, "**Dropped entries**"), 0);
        }
    }
}

// A one-second dump that records while the audio renders: each block it copies (its audio, or
// its MIDI when the events are recorded) takes no lock and no heap memory on the audio thread.
TEST (DebugLoggerRealtime, ABlockRecordedIntoTheDumpNeitherLocksNorAllocates)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    for (const bool recordEvents : { false, true })
    {
        SCOPED_TRACE (recordEvents ? "recording the events" : "recording the audio");

        testing::LoggerTestController mc;
        auto& logger = mc.getDebugLogger();
        juce::TemporaryFile dump (".wav");
        logger.startRecording (1.0, dump.getFile(), false, recordEvents);
        ASSERT_TRUE (logger.isRecording());

        juce::AudioSampleBuffer block (2, testing::LoggerTestController::blockSize);
        block.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 10);

        testing::RealtimeCounts counts;
        testing::RenderThread audioThread;
        testing::RealtimeWatch::forgetCallSites();

        audioThread.run ([&]
        {
            becomeCaller (Caller::registeredAudioThread, mc.getKillStateHandler());
            logger.recordAudio (midi, block);   // the first block, as the watch's baseline

            testing::RealtimeWatch watch;
            logger.recordAudio (midi, block);   // one second is many blocks: neither ends it
            counts = watch.getCounts();
        });

        EXPECT_TRUE (logger.isRecording());
        EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        logger.stopDumpRendering();
    }
}

// The blocks at which a dump starts and ends, each of which hands the dump over to the message
// thread: the hand-over is a flag the message thread polls, so neither block takes a lock (a
// wake-up of the message thread would lock its queue and write to its pipe) or heap memory.
TEST (DebugLoggerRealtime, TheBlocksThatStartAndEndADumpNeitherLockNorAllocate)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    constexpr int blockSize = testing::LoggerTestController::blockSize;

    struct Case
    {
        const char* name;
        bool waitForKey;
        bool recordEvents;
        int lengthInBlocks;
    };

    // The watched block is the second: a waiting dump starts there (its key is pressed after the
    // first block), and a dump two blocks long ends there.
    const Case cases[] = {
        { "a held key starts the waiting dump",       true,  false, 8 },
        { "a held key starts and then ends the dump", true,  false, 1 },
        { "the last block ends the audio dump",       false, false, 2 },
        { "the last block ends the events dump",      false, true,  2 },
    };

    struct StartListener  : public DebugLogger::Listener
    {
        // 1 when an events dump starts, 2 when an audio dump does.
        void recordStateChanged (int state) override    { started = started || state == 1 || state == 2; }
        bool started = false;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        testing::LoggerTestController mc;
        auto& logger = mc.getDebugLogger();
        StartListener listener;
        logger.addListener (&listener);
        juce::TemporaryFile dump (".wav");
        logger.startRecording (c.lengthInBlocks * blockSize / testing::LoggerTestController::sampleRate,
                               dump.getFile(), c.waitForKey, c.recordEvents);
        ASSERT_TRUE (logger.isRecording());

        juce::AudioSampleBuffer block (2, blockSize);
        block.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 10);

        testing::RealtimeCounts counts;
        testing::RenderThread audioThread;
        testing::RealtimeWatch::forgetCallSites();

        audioThread.run ([&]
        {
            becomeCaller (Caller::registeredAudioThread, mc.getKillStateHandler());
            logger.recordAudio (midi, block);   // the first block, as the watch's baseline
        });

        // A message thread that keeps up has taken the start of a dump that did not wait, so
        // that its end is a hand-over of its own.
        if (c.waitForKey)
            mc.getKeyboardState().noteOn (1, 64, 1.0f);
        else
            ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return listener.started; }));

        audioThread.run ([&]
        {
            testing::RealtimeWatch watch;
            logger.recordAudio (midi, block);
            counts = watch.getCounts();
        });

        EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        logger.removeListener (&listener);
    }
}

// Two priority inversions between flushes, the lock holder's back trace replaced in between:
// the second takes no heap memory and gives none back on the audio thread (replacing the first
// copy would free the only reference to the first trace there), and the log keeps the trace
// taken at the first inversion, the entry it is written with.
TEST (DebugLoggerRealtime, ASecondPriorityInversionBeforeTheFlushFreesNoBackTraceOnTheAudioThread)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::LoggerTestController mc;
    auto& logger = mc.getDebugLogger();
    logger.startLogging();

    juce::CriticalSection heldByMessageThread;
    const juce::ScopedLock held (heldByMessageThread);

    testing::RealtimeCounts counts;
    testing::RenderThread audioThread;
    testing::RealtimeWatch::forgetCallSites();

    logger.setStackBacktrace (juce::String ("first holder's trace ") + juce::String (juce::Random().nextInt()) + "\n");
    audioThread.run ([&]
    {
        becomeCaller (Caller::registeredAudioThread, mc.getKillStateHandler());
        logger.checkPriorityInversion (heldByMessageThread);
    });

    logger.setStackBacktrace (juce::String ("second holder's trace ") + juce::String (juce::Random().nextInt()) + "\n");
    audioThread.run ([&]
    {
        testing::RealtimeWatch watch;
        logger.checkPriorityInversion (heldByMessageThread);
        counts = watch.getCounts();
    });

    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();

    logger.flush();
    const auto log = readLog (logger.getLogFile());
    EXPECT_EQ (countInLog (log, "### PriorityInversion"), 2);
    EXPECT_EQ (countInLog (log, "first holder's trace"), 1);
    EXPECT_EQ (countInLog (log, "second holder's trace"), 0);
}

} // namespace orvo
