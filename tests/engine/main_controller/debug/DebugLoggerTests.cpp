/*
 * Tests DebugLogger from its calls down to the bytes of its log file and its WAV dumps. A test
 * builds a LoggerTestController, starts its logger, makes entries, flushes and compares the text
 * read back; entries reach the file only at a flush, called here or by the logger's timer. Time is
 * the controller's clockMs, moved by hand. Dump tests feed recordAudio() and run the message loop
 * until isRecording() turns false, because the file is written on that loop's poll. The
 * concurrency tests give threads a role in the kill-state handler where it decides between waiting
 * and dropping.
 */
#include "engine/main_controller/debug/DebugLogger.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "tests/engine/main_controller/support/LoggerAllocationCounter.h"
#include "tests/engine/main_controller/support/LoggerTestController.h"
#include "tests/support/MessageLoop.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{
using testing::LoggerTestController;

// The log mixes \n and \r\n, and the expected strings spell out both. Loading raw bytes instead of
// text keeps the line endings as written, so an exact comparison covers them too.
std::string readBytes (const juce::File& f)
{
    juce::MemoryBlock mb;
    f.loadFileAsData (mb);
    return std::string (static_cast<const char*> (mb.getData()), mb.getSize());
}

int countOccurrences (const std::string& text, const std::string& part)
{
    int n = 0;

    for (auto pos = text.find (part); pos != std::string::npos; pos = text.find (part, pos + 1))
        ++n;

    return n;
}

OrvoEvent makeEvent (OrvoEvent::Type type, int number, int value, int channel, int timeStamp, int eventId = 0)
{
    OrvoEvent e (type, number, value, channel);
    e.setTimeStamp (timeStamp);
    e.setEventId ((std::uint16_t) eventId);
    return e;
}

// A start of logging must write exactly this text. Tests compare it byte for byte and also cut it
// off by its length, so a change to the header's format has to be made here as well, or the
// entries behind it shift.
const std::string expectedHeader =
    "# Debug Log file\n\n\n"
    "Product: **Test Company - Test Product**  \n"
    "Version: **1.2.3**  \n"
    "Time created: **17.December 2026 - 10:30:05**  \n\n"
    "## System specification\n\n"
    "Device: **Test Device**  \n"
    "User name: **tester**  \n"
    "CPU vendor: **TestVendor**  \n"
    "CPU cores: **8**  \n"
    "CPU speed: **3000**  \n"
    "Memory size: **16384**  \n"
    "Page size: **4096**  \n"
    "OS: **Linux 64bit**  \n"
    "Host: **Standalone**  \n"
    "Process bit architecture: **64 bit**  \n"
    "Sandboxed: ** No**  \n"
    "\n";

/** Holds a lock on another thread until released, so that the test thread's try fails. */
class LockHolderThread
{
public:
    // Returns only once the new thread owns the lock, so a try made right after construction is
    // sure to fail. The lock is taken by reference and must outlive this object. A separate thread
    // is needed because a juce::CriticalSection lets its owner enter again.
    explicit LockHolderThread (const juce::CriticalSection& lockToHold)
        : thread ([this, &lockToHold]
          {
              // Taken before `locked` is set, so the flag never announces a lock that is not held
              // yet. It stays held while cv.wait() sleeps, since the wait gives up only `mutex`.
              const juce::ScopedLock sl (lockToHold);

              std::unique_lock<std::mutex> ul (mutex);
              locked = true;
              cv.notify_all();
              cv.wait (ul, [this] { return released; });
          })
    {
        std::unique_lock<std::mutex> ul (mutex);
        cv.wait (ul, [this] { return locked; });
    }

    ~LockHolderThread()
    {
        {
            // The flag changes under the mutex so that the thread cannot check it, miss the
            // notification and then sleep for good. The inner scope drops the mutex before join(),
            // because the woken thread needs it to leave its wait.
            std::lock_guard<std::mutex> lg (mutex);
            released = true;
        }

        cv.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable cv;
    bool locked = false, released = false;
    // Declared last because members are built in this order: the thread starts in the constructor
    // and uses the mutex, the condition variable and both flags, so these must exist before it.
    std::thread thread;
};
}

//==============================================================================
TEST (DebugLogger, LogFileHoldsHeaderAndEveryEntryKindInWritingOrder)
{
    LoggerTestController mc;
    auto& logger = mc.getDebugLogger();
    auto* chain = mc.getMainSynthChain();

    // Logged while off, so it waits as text with callback index 0. It still lands behind the click
    // recorded later, because a flush writes by kind: performance warnings, events, failures, then
    // text, setting changes and parameter values.
    logger.logMessage ("Waiting before the start");
    logger.startLogging();
    mc.clockMs += 500.0;

    // Moves the callback index from 0 to 1, which the entries made after it carry. The old rate
    // and size are -1 before the first call, so both settings count as changed and give one entry
    // each.
    logger.checkAudioSettings (44100.0, 512);

    OrvoEventBuffer events;
    events.addEvent (makeEvent (OrvoEvent::Type::NoteOn, 60, 100, 1, 8, 5));
    // Aftertouch is left out of the log: three events go in and two lines come out. The controller
    // event was given no ID and prints 0.
    events.addEvent (makeEvent (OrvoEvent::Type::Aftertouch, 60, 20, 1, 8));
    events.addEvent (makeEvent (OrvoEvent::Type::Controller, 7, 64, 2, 16));
    logger.logEvents (events);

    float samples[16] = {};
    samples[3] = 40.0f;
    EXPECT_FALSE (logger.checkAudioBuffer (chain, DebugLogger::SynthRendering, true, samples, 16));

    logger.addPerformanceWarning (DebugLogger::PerformanceWarning (logger, chain, DebugLogger::MainRenderCallback,
                                                                   3, 85.5f, 40.5f, 0.7f));
    logger.logParameterChange (chain, "Knob1", 0.5);
    // A second value for the same ID before a flush replaces the first, so Knob1 appears once,
    // with 0.75 and not 0.5.
    logger.logParameterChange (chain, "Knob1", 0.75);

    logger.flush();

    const std::string expectedEntries =
        "### PerformanceWarning\n"
        "- Time: **0.50**   / CallbackIndex: **1**  \n"
        "- Location: `Master Chain::MainRenderCallback`  \n"
        "- Voice Amount: **3**  \n"
        "- Limit: `70.0%` Avg: `40.50%`, Peak: `85.5%`  \r\n"
        "**NoteOn** CI: `1` ID: `5` TS: `8` V1: `C3`, V2: `100`, Ch: `1`  \r\n"
        "**Controller** CI: `1` ID: `0` TS: `16` V1: `7`, V2: `64`, Ch: `2`  \r\n"
        "### ClickLeft\n"
        "- Time: **0.50**   / CallbackIndex: **1**  \n"
        "- Location: `Master Chain::SynthRendering`  \n"
        "- AdditionalInfo: **40.000**  \n"
        "\n\r\n"
        "Waiting before the start(CI: `0`)  \r\n"
        "### SampleRateChange\n"
        "- Time: **0.50**   / CallbackIndex: **1**  \n"
        "- Old: **-1**  \n"
        "- New: **44100**  \n\n\r\n"
        "### BufferSizeChange\n"
        "- Time: **0.50**   / CallbackIndex: **1**  \n"
        "- Old: **-1**  \n"
        "- New: **512**  \n\n\r\n"
        "**Parameter Change** ID: `Knob1` value: `0.75`  CI: `1`  \r\n";

    EXPECT_EQ (logger.getLogFile(), mc.folder.getFile().getChildFile ("ORVO/Logs/Debuglog.txt"));
    EXPECT_EQ (readBytes (logger.getLogFile()), expectedHeader + expectedEntries);
    // The performance warning and the click count as errors; events, text, setting changes and
    // parameter values do not. The click is the last error type because failures are written after
    // warnings.
    EXPECT_EQ (logger.getNumErrorsWritten(), 2);
    EXPECT_EQ (logger.getErrorSummary(), "# Errors: 2, Last Error Type: ClickLeft");
}

TEST (DebugLogger, WhileOffOnlyTheLatestTextEntriesWaitForTheNextStart)
{
    LoggerTestController mc;
    auto& logger = mc.getDebugLogger();

    constexpr int numLogged = 5000;

    // These calls come before the start, so the messages wait in memory, where
    // maxWaitingTextMessages bounds how many are kept. Beyond that bound the oldest are given up
    // first.
    for (int i = 0; i < numLogged; ++i)
        logger.logMessage ("Loading preset " + juce::String (i));

    logger.startLogging();
    logger.flush();
    logger.stopLogging();

    const auto text = readBytes (logger.getLogFile());
    constexpr int firstKept = numLogged - DebugLogger::maxWaitingTextMessages;

    EXPECT_EQ (countOccurrences (text, "Loading preset "), DebugLogger::maxWaitingTextMessages);
    // The opening bracket begins the suffix with the callback index and so ends the number;
    // without it, preset 12 would also match presets 120 to 129. The three numbers tested are the
    // last one dropped, the first one kept and the newest.
    EXPECT_EQ (countOccurrences (text, "Loading preset " + std::to_string (firstKept - 1) + "("), 0);
    EXPECT_EQ (countOccurrences (text, "Loading preset " + std::to_string (firstKept) + "("), 1);
    EXPECT_EQ (countOccurrences (text, "Loading preset " + std::to_string (numLogged - 1) + "("), 1);
}

TEST (DebugLogger, FlushWithoutEntriesLeavesTheFileAloneAndTheTimerFlushes)
{
    LoggerTestController mc;
    auto& logger = mc.getDebugLogger();
    logger.startLogging();

    logger.flush();
    EXPECT_EQ (readBytes (logger.getLogFile()), expectedHeader);

    logger.logMessage ("from the timer");

    // No flush() follows this message, so only the logger's timer, run by the message loop, can
    // bring it into the file. Comparing the whole file means that a repeated header or entry would
    // fail too.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&]
    {
        return readBytes (logger.getLogFile()) == expectedHeader + "from the timer(CI: `0`)  \r\n";
    }));
}

TEST (DebugLogger, BufferCheckReportsClicksAndBurstsBeyondThirtyTwo)
{
    // Each case puts its samples next to each other into an otherwise quiet buffer. One sample
    // beyond the limit is a click, two neighbours are a burst, and `left` chooses the side named
    // in the entry.
    struct Case
    {
        std::vector<float> invalidSamples;
        bool left;
        const char* expectedFailure;   // nullptr: the buffer is fine
        const char* expectedValue;
    };

    // The limit itself is allowed: 32 and -32 pass, 33 does not. The burst of 33 and -40 makes one
    // entry, and the value it names is -40.
    const Case cases[] =
    {
        { { 40.0f }, true, "### ClickLeft", "40.000" },
        { { -50.0f, -50.0f }, false, "### BurstRight", "-50.000" },
        { { 32.0f, -32.0f }, true, nullptr, nullptr },
        { { 33.0f, -40.0f }, true, "### BurstLeft", "-40.000" },
        { { std::numeric_limits<float>::infinity() }, false, "### ClickRight", nullptr },
    };

    for (const auto& c : cases)
    {
        LoggerTestController mc;
        auto& logger = mc.getDebugLogger();
        logger.startLogging();

        std::vector<float> samples (64, 0.25f);
        std::copy (c.invalidSamples.begin(), c.invalidSamples.end(), samples.begin() + 10);

        const auto ok = logger.checkAudioBuffer (mc.getMainSynthChain(), DebugLogger::SynthRendering, c.left,
                                                 samples.data(), (int) samples.size(), "Sampler");
        logger.flush();

        // Cutting the header off by length leaves just the entries. substr throws if the file is
        // shorter than the header, so a missing header fails the test as well.
        const auto entries = readBytes (logger.getLogFile()).substr (expectedHeader.size());

        EXPECT_EQ (ok, c.expectedFailure == nullptr);

        if (c.expectedFailure == nullptr)
        {
            EXPECT_EQ (entries, "");
            continue;
        }

        // rfind from position 0 can match only at the very start, so this checks that the entry
        // begins the text, not merely that it occurs.
        EXPECT_EQ (entries.rfind (std::string (c.expectedFailure) + "\n", 0), 0u) << entries;
        EXPECT_NE (entries.find ("`Master Chain::Sampler::SynthRendering`"), std::string::npos) << entries;

        if (c.expectedValue != nullptr)
        {
            EXPECT_NE (entries.find (std::string ("- AdditionalInfo: **") + c.expectedValue + "**"), std::string::npos) << entries;
        }

        EXPECT_EQ (logger.getNumErrorsWritten(), 1);
    }
}

TEST (DebugLogger, PerformanceCheckWarnsAboveTheBudgetScaledByTheWarningLevel)
{
    // One block at 44100 Hz and 512 samples lasts 11.61 ms; the main render callback may
    // take 70 % of it (8.13 ms), times 3 at warning level 0 (24.38 ms).
    struct Case
    {
        int warningLevel;
        double elapsedMs;
        bool expectWarning;
    };

    // At these three levels the factor is 3 minus the level: the limit is 8.13 ms at level 2,
    // 16.25 ms at level 1 and 24.38 ms at level 0. Each pair of cases lies just below and just
    // above its limit.
    const Case cases[] =
    {
        { 2, 8.0, false },
        { 2, 8.3, true },
        { 1, 16.0, false },
        { 1, 16.5, true },
        { 0, 24.2, false },
        { 0, 24.6, true },
    };

    for (const auto& c : cases)
    {
        LoggerTestController mc;
        auto& logger = mc.getDebugLogger();
        logger.setWarningLevel (c.warningLevel);
        logger.startLogging();

        {
            // The check measures from its construction to its destruction, so the clock must move
            // inside this scope, and the flush must come after the closing brace to find the
            // warning.
            DebugLogger::ScopedPerformanceCheck check (mc.getMainSynthChain(), DebugLogger::MainRenderCallback);
            mc.clockMs += c.elapsedMs;
        }

        logger.flush();

        const auto log = readBytes (logger.getLogFile());
        EXPECT_EQ (countOccurrences (log, "### PerformanceWarning"), c.expectWarning ? 1 : 0)
            << "level " << c.warningLevel << ", " << c.elapsedMs << " ms";
        EXPECT_EQ (countOccurrences (log, "New Warning level selected: " + std::to_string (c.warningLevel)), 1);
    }
}

TEST (DebugLogger, WhileOneLocationIsReportedNoOtherLocationWarns)
{
    LoggerTestController mc;
    auto& logger = mc.getDebugLogger();
    logger.startLogging();
    auto* chain = mc.getMainSynthChain();

    // Both sections see the same 20 ms, well above the 8.13 ms allowed for the main render
    // callback. The inner one, built last, is destroyed first and reports; that report keeps the
    // outer one quiet. Building the inner section again in the second pass frees its location,
    // which makes two warnings in total.
    const auto renderSlowBlock = [&]
    {
        DebugLogger::ScopedPerformanceCheck outer (chain, DebugLogger::MainRenderCallback);
        DebugLogger::ScopedPerformanceCheck inner (chain, DebugLogger::SynthRendering);
        mc.clockMs += 20.0;
    };

    renderSlowBlock();
    renderSlowBlock();
    logger.flush();

    // The inner section reports first; the outer one stays silent; the next pass of the
    // inner location may report again.
    const auto log = readBytes (logger.getLogFile());
    EXPECT_EQ (countOccurrences (log, "### PerformanceWarning"), 2);
    EXPECT_EQ (countOccurrences (log, "::SynthRendering`"), 2);
    EXPECT_EQ (countOccurrences (log, "::MainRenderCallback`"), 0);

    // A new section of the reported location frees the report for the other tests.
    DebugLogger::ScopedPerformanceCheck reset (chain, DebugLogger::SynthRendering);
}

TEST (DebugLogger, ChecksStopAfterTwoHundredErrorsUntilANewFileIsStarted)
{
    LoggerTestController mc;
    auto& logger = mc.getDebugLogger();
    logger.startLogging();
    const auto firstFile = logger.getLogFile();

    for (int i = 0; i < DebugLogger::maxNumErrors; ++i)
        logger.checkAssertion (nullptr, DebugLogger::SynthRendering, false, i);

    logger.flush();
    EXPECT_FALSE (logger.isLogging());

    const float bad[] = { 100.0f, 100.0f };
    // Two samples of 100 would be a burst, yet the check returns true: at the error limit the
    // logger answers as it does while off. Text is exempt from the limit and still reaches the
    // first file below.
    EXPECT_TRUE (logger.checkAudioBuffer (nullptr, DebugLogger::SynthRendering, true, bad, 2));
    logger.checkAssertion (nullptr, DebugLogger::SynthRendering, false, 1.0);
    logger.logMessage ("still written");
    logger.flush();

    const auto log = readBytes (firstFile);
    EXPECT_EQ (countOccurrences (log, "### Assertion"), DebugLogger::maxNumErrors);
    EXPECT_EQ (countOccurrences (log, "still written"), 1);

    // Since isLogging() is false at the limit, one toggle starts logging again instead of stopping
    // it. That opens a sibling file with a number in its name, and the buffer check after it fails
    // as usual, so the limit no longer applies.
    logger.toggleLogging();
    EXPECT_TRUE (logger.isLogging());
    EXPECT_EQ (logger.getLogFile(), firstFile.getSiblingFile ("Debuglog (2).txt"));

    EXPECT_FALSE (logger.checkAudioBuffer (nullptr, DebugLogger::SynthRendering, true, bad, 2));
}

TEST (DebugLogger, ASoftBypassCheckFailsWhileLoggingWithNothingPlayingAndOtherwiseFollowsTheBypass)
{
    LoggerTestController mc;
    auto& logger = mc.getDebugLogger();
    auto* synth = mc.getMainSynthChain();

    // While off, the result is just the opposite of the bypass state. Once logging starts below,
    // the chain is no longer bypassed, so the false result there comes from the missing voice
    // alone.
    EXPECT_TRUE (logger.checkSoftBypass (synth, DebugLogger::SampleRendering));
    synth->setBypassed (true, dispatch::DispatchType::ignore);
    EXPECT_FALSE (logger.checkSoftBypass (synth, DebugLogger::SampleRendering));
    synth->setBypassed (false, dispatch::DispatchType::ignore);

    logger.startLogging();
    EXPECT_FALSE (logger.checkSoftBypass (synth, DebugLogger::SampleRendering)) << "no voice plays";
    logger.flush();
    EXPECT_EQ (countOccurrences (readBytes (logger.getLogFile()), "### SoftBypassFailure"), 1);
}

TEST (DebugLogger, PriorityInversionWritesTheLockHoldersBacktraceOnce)
{
    LoggerTestController mc;
    auto& logger = mc.getDebugLogger();
    logger.startLogging();

    // A free lock is no inversion.
    logger.checkPriorityInversion (mc.getLock());

    // The message thread finds the audio lock free: its back trace becomes the holder's.
    mc.getLock();

    {
        // The audio lock can be entered again by its owner, so another thread has to hold it for
        // the try to fail. The holder's scope ends before the later calls, which frees the lock.
        LockHolderThread holder (mc.getLock());
        logger.checkPriorityInversion (mc.getLock());
    }

    logger.checkAssertion (nullptr, DebugLogger::SynthRendering, false, 2.0);
    logger.flush();

    const auto log = readBytes (logger.getLogFile());
    EXPECT_EQ (countOccurrences (log, "### PriorityInversion"), 1);
    EXPECT_EQ (countOccurrences (log, "#### Stack back trace\r\n\r\n```\r\n"), 1);

    // find() gives npos, the largest size, for missing text, so a missing trace would pass the
    // first ordering check; the counts above rule that out.
    const auto inversion = log.find ("### PriorityInversion");
    const auto trace = log.find ("#### Stack back trace");
    const auto assertion = log.find ("### Assertion");
    EXPECT_LT (inversion, trace);
    EXPECT_LT (trace, assertion);
    EXPECT_NE (log.find ("- Location: `MainRenderCallback`"), std::string::npos);
}

TEST (DebugLogger, ConcurrentAccessIsReportedOnlyWhileTheFlagIsHeld)
{
    LoggerTestController mc;
    auto& logger = mc.getDebugLogger();
    logger.startLogging();

    std::atomic<int> flag { 0 };
    // With the flag at 0 nothing is reported, and the flag must read 0 again afterwards, or the
    // next user would be taken for a concurrent one.
    logger.checkConcurrentAccess (flag, DebugLogger::ScriptFXRendering, mc.getMainSynthChain(), "Script");
    EXPECT_EQ (flag.load(), 0);

    flag = 1;
    logger.checkConcurrentAccess (flag, DebugLogger::ScriptFXRendering, mc.getMainSynthChain(), "Script");
    logger.flush();

    const auto log = readBytes (logger.getLogFile());
    EXPECT_EQ (countOccurrences (log, "### PriorityInversion\n"), 1);
    EXPECT_NE (log.find ("`Master Chain::Script::ScriptFXRendering`"), std::string::npos);
}

TEST (DebugLogger, AudioThreadEntryPointsNeitherAllocateNorRecordWhileOff)
{
    LoggerTestController mc;
    auto& logger = mc.getDebugLogger();
    auto* chain = mc.getMainSynthChain();

    OrvoEventBuffer events;
    events.addEvent (makeEvent (OrvoEvent::Type::NoteOn, 60, 100, 1, 0));

    const float bad[] = { 100.0f, -100.0f };
    std::atomic<int> flag { 1 };
    juce::AudioSampleBuffer block (2, 64);
    block.clear();

    bool bufferAccepted = false;
    int numAllocations = -1;

    {
        // The counter has a scope of its own so that the assertions, which may allocate, fall
        // outside it. The events and the audio block were built earlier for the same reason.
        testing::LoggerAllocationCounter counter;

        {
            // The inner scope ends this check before the count is read, so the work of its
            // destructor is counted too.
            DebugLogger::ScopedPerformanceCheck check (chain, DebugLogger::MainRenderCallback);
            logger.checkAudioSettings (48000.0, 256);
            logger.checkPriorityInversion (mc.getLock());
            logger.logEvents (events);
            bufferAccepted = logger.checkAudioBuffer (chain, DebugLogger::SynthRendering, true, bad, 2);
            logger.checkAssertion (chain, DebugLogger::SynthRendering, false, 1.0);
            logger.checkConcurrentAccess (flag, DebugLogger::SynthRendering, chain, {});
            logger.logStreamingFailure (1.0);
            logger.recordAudio ({}, block);
        }

        numAllocations = counter.getNumAllocations();
    }

    EXPECT_TRUE (bufferAccepted);
    EXPECT_EQ (logger.getCallbackIndex(), 0);

    // Nothing waits for the next start except text.
    logger.startLogging();
    logger.flush();
    EXPECT_EQ (readBytes (logger.getLogFile()), expectedHeader);

    // GTEST_SKIP leaves the test at this point, so the checks that need no counting come first and
    // still run under a sanitizer.
    if (! testing::LoggerAllocationCounter::canCount())
        GTEST_SKIP() << "operator new belongs to the sanitizer runtime in this build: allocations are not counted";

    EXPECT_EQ (numAllocations, 0);

    {
        // The counter itself sees what a log entry would cost.
        testing::LoggerAllocationCounter counter;
        const auto text = juce::String::repeatedString ("ab", 100);
        EXPECT_GT (counter.getNumAllocations(), 0);
    }
}

TEST (DebugLogger, ListenersHearStartStopAndWrittenErrors)
{
    struct CountingListener  : public DebugLogger::Listener
    {
        void logStarted() override      { ++numStarted; }
        void logStopped() override      { ++numStopped; }
        void errorsWritten() override   { ++numErrors; }

        int numStarted = 0, numStopped = 0, numErrors = 0;
    };

    LoggerTestController mc;
    auto& logger = mc.getDebugLogger();
    CountingListener listener;
    logger.addListener (&listener);
    // Adding the same listener twice must register it once; otherwise each count of 1 below would
    // be 2.
    logger.addListener (&listener);

    logger.startLogging();
    logger.logMessage ("text alone is no error");
    logger.flush();
    EXPECT_EQ (listener.numErrors, 0);

    logger.checkAssertion (nullptr, DebugLogger::SynthRendering, false, 1.0);
    logger.flush();
    logger.stopLogging();

    EXPECT_EQ (listener.numStarted, 1);
    EXPECT_EQ (listener.numErrors, 1);
    EXPECT_EQ (listener.numStopped, 1);

    logger.removeListener (&listener);
    logger.startLogging();
    EXPECT_EQ (listener.numStarted, 1);
}

//==============================================================================
TEST (DebugLoggerDump, WaitsForAHeldKeyThenWritesTheRecordedAudio)
{
    struct StateListener  : public DebugLogger::Listener
    {
        void recordStateChanged (int state) override  { states.push_back (state); }
        std::vector<int> states;
    };

    LoggerTestController mc;
    auto& logger = mc.getDebugLogger();
    StateListener listener;
    logger.addListener (&listener);

    const auto target = mc.folder.getFile().getChildFile ("dump.wav");
    ASSERT_TRUE (mc.folder.getFile().createDirectory());

    constexpr int blockSize = 64;
    const auto length = 100.0 / LoggerTestController::sampleRate;   // 100 samples
    logger.startRecording (length, target, true);

    juce::AudioSampleBuffer block (2, blockSize);
    int blockIndex = 0;

    const auto renderBlock = [&]
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // Channel 0 is a ramp that runs on across blocks, reaching 0.064 at the start of the
            // second, so a written value tells which sample it came from.
            block.setSample (0, i, (float) (blockIndex * blockSize + i) / 1000.0f);
            block.setSample (1, i, -0.5f);
        }

        logger.recordAudio ({}, block);
        ++blockIndex;
    };

    renderBlock();
    // Key 127 must not start the dump, while key 60 does below. Rendering a block with it held and
    // running the message loop for 20 ms would bring a wrong start to light as a state change.
    mc.getKeyboardState().noteOn (1, 127, 1.0f);
    renderBlock();
    testing::runMessageLoopFor (20);
    EXPECT_TRUE (listener.states.empty());

    // Recording starts with the third block (whose first sample is 0.128).
    mc.getKeyboardState().noteOn (1, 60, 1.0f);
    renderBlock();
    // The third block supplies 64 of the 100 samples, so the dump is unfinished and no file exists
    // yet; the fourth block supplies the other 36.
    EXPECT_FALSE (target.existsAsFile());
    renderBlock();

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return ! logger.isRecording(); }));
    EXPECT_EQ (listener.states, (std::vector<int> { 2, 3 }));

    juce::WavAudioFormat wav;
    // release() hands the stream to the reader, and the true argument has the stream deleted if no
    // reader can be made, so it has an owner in either case.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (target.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, LoggerTestController::sampleRate);
    ASSERT_EQ (reader->lengthInSamples, 100);

    juce::AudioSampleBuffer written (2, 100);
    reader->read (&written, 0, 100, 0, true, true);

    for (int i = 0; i < 100; ++i)
    {
        // Sample i equals (128 + i) / 1000, running from 0.128 to 0.227. The tolerance leaves room
        // for the rounding to 24 bits.
        EXPECT_NEAR (written.getSample (0, i), (float) (2 * blockSize + i) / 1000.0f, 1.0e-5f) << i;
        EXPECT_NEAR (written.getSample (1, i), -0.5f, 1.0e-5f) << i;
    }
}

// A dump recorded on another thread, whether the logger logs or not: what that thread hands
// over at the start and the end waits for the message thread's poll, which tells the listeners
// there and writes the file there.
TEST (DebugLoggerDump, ADumpEndedOnAnotherThreadIsWrittenOnTheMessageThreadWhenPolled)
{
    struct StateListener  : public DebugLogger::Listener
    {
        void recordStateChanged (int state) override
        {
            states.push_back (state);
            allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        }

        std::vector<int> states;
        bool allOnMessageThread = true;
    };

    enum class Logging { off, on, stoppedWhileRecording };
    struct Case { const char* name; Logging logging; };

    const Case cases[] = {
        { "while not logging",                 Logging::off },
        { "while logging",                     Logging::on },
        { "logging stopped during the dump",   Logging::stoppedWhileRecording },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        LoggerTestController mc;
        auto& logger = mc.getDebugLogger();
        StateListener listener;
        logger.addListener (&listener);

        const auto target = mc.folder.getFile().getChildFile ("dump.wav");
        ASSERT_TRUE (mc.folder.getFile().createDirectory());

        if (c.logging != Logging::off)
            logger.startLogging();

        constexpr int blockSize = 64;
        logger.startRecording (2 * blockSize / LoggerTestController::sampleRate, target, false);

        if (c.logging == Logging::stoppedWhileRecording)
            logger.stopLogging();

        std::thread audio ([&]
        {
            juce::AudioSampleBuffer block (2, blockSize);

            for (int b = 0; b < 2; ++b)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    block.setSample (0, i, (float) (b * blockSize + i) / 1000.0f);
                    block.setSample (1, i, 0.25f);
                }

                logger.recordAudio ({}, block);
            }
        });

        // The join blocks the message thread, so no poll can run between the last block and the
        // checks that follow. isRecording() stays true until that poll has dealt with the dump,
        // not just until the samples are complete.
        audio.join();

        // Ended and handed over, but nothing of it is written before the message thread looks.
        EXPECT_TRUE (logger.isRecording());
        EXPECT_TRUE (listener.states.empty());
        EXPECT_FALSE (target.existsAsFile());

        ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return ! logger.isRecording(); }));
        EXPECT_EQ (listener.states, (std::vector<int> { 2, 3 }));
        EXPECT_TRUE (listener.allOnMessageThread);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (target.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->lengthInSamples, 2 * blockSize);

        juce::AudioSampleBuffer written (2, 2 * blockSize);
        reader->read (&written, 0, 2 * blockSize, 0, true, true);

        for (int i = 0; i < 2 * blockSize; ++i)
        {
            EXPECT_NEAR (written.getSample (0, i), (float) i / 1000.0f, 1.0e-5f) << i;
            EXPECT_NEAR (written.getSample (1, i), 0.25f, 1.0e-5f) << i;
        }

        logger.removeListener (&listener);
    }
}

} // namespace orvo

namespace orvo
{

// Entries from a worker thread while the message thread keeps flushing: a thread known to
// render no audio waits for the lists, so every entry is written. (A thread the kill-state
// handler does not know may be an audio thread in its first callback: it would drop entries
// rather than wait.)
TEST (DebugLoggerConcurrency, EntriesFromAWorkerThreadSurviveConcurrentFlushes)
{
    testing::LoggerTestController mc;
    auto& logger = mc.getDebugLogger();
    logger.startLogging();

    constexpr int numCallbacks = 2000;
    std::atomic<bool> finished { false };

    std::thread workerThread ([&]
    {
        // The ID has to be taken inside the thread and set before the first entry, because it is
        // what makes the logger wait for the lists on this thread instead of dropping entries.
        mc.getKillStateHandler().setSampleLoadingThreadId (juce::Thread::getCurrentThreadId());

        OrvoEventBuffer events;
        events.addEvent (OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1));

        for (int i = 0; i < numCallbacks; ++i)
        {
            // Alternating block sizes: one setting change per callback.
            logger.checkAudioSettings (44100.0, i % 2 == 0 ? 256 : 512);
            logger.logEvents (events);
        }

        finished = true;
    });

    while (! finished)
        logger.flush();

    workerThread.join();
    // Entries made after the last racing flush are still waiting, so one more flush is needed once
    // the worker has ended.
    logger.flush();

    const auto log = readBytes (logger.getLogFile());
    EXPECT_EQ (countOccurrences (log, "**NoteOn**"), numCallbacks);
    // Sizes run 256, 512, 256 and so on, and the first one replaces the initial -1, so each of the
    // 2000 calls is a change. The rate changes just once, from -1 to 44100.
    EXPECT_EQ (countOccurrences (log, "### BufferSizeChange"), numCallbacks);
    EXPECT_EQ (countOccurrences (log, "### SampleRateChange"), 1);
}

} // namespace orvo

namespace orvo
{
namespace
{
    /** The sum of the counts of every "Dropped entries" line of the log. */
    int sumOfDroppedCounts (const std::string& log)
    {
        const std::string marker = "**Dropped entries** Count: `";
        int sum = 0;

        // The marker ends right before the digits; atoi reads from there and stops at the closing
        // backtick, so a printed count of 12 adds 12.
        for (auto pos = log.find (marker); pos != std::string::npos; pos = log.find (marker, pos + 1))
            sum += std::atoi (log.c_str() + pos + marker.size());

        return sum;
    }
}

// An audio thread's entries while the message thread keeps flushing: each entry is either
// written or counted as dropped (a drop racing a flush is written with that flush or the
// next), so the two add up to every entry made.
TEST (DebugLoggerConcurrency, AnAudioThreadsEntriesAreEitherWrittenOrCountedWhileFlushesRace)
{
    testing::LoggerTestController mc;
    auto& logger = mc.getDebugLogger();
    logger.startLogging();

    constexpr int numCallbacks = 3000;
    std::atomic<bool> finished { false };

    std::thread audioThread ([&]
    {
        mc.getKillStateHandler().addThreadIdToAudioThreadList();

        OrvoEventBuffer events;
        events.addEvent (OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1));
        events.addEvent (OrvoEvent (OrvoEvent::Type::NoteOff, 60, 0, 1));

        for (int i = 0; i < numCallbacks; ++i)
            logger.logEvents (events);

        finished = true;
    });

    while (! finished)
        logger.flush();

    audioThread.join();
    logger.flush();

    const auto log = readBytes (logger.getLogFile());
    const auto written = countOccurrences (log, "**NoteOn**") + countOccurrences (log, "**NoteOff**");
    // How many entries are dropped depends on timing, so only the sum is fixed: 3000 callbacks of
    // two events make 6000. An entry lost without being counted would lower it, and one written
    // twice would raise it.
    EXPECT_EQ (written + sumOfDroppedCounts (log), 2 * numCallbacks) << written << " written";
}

// A failure found on a thread that renders no audio (the scripting or loading thread) while
// an audio thread keeps taking the lists' lock: that thread waits its turn, so none of its
// entries is dropped.
TEST (DebugLoggerConcurrency, AnotherThreadsFailuresAreKeptWhileAnAudioThreadHoldsTheLists)
{
    testing::LoggerTestController mc;
    auto& logger = mc.getDebugLogger();
    logger.startLogging();

    std::atomic<bool> stop { false };

    std::thread audioThread ([&]
    {
        mc.getKillStateHandler().addThreadIdToAudioThreadList();

        OrvoEventBuffer events;

        for (int n = 0; n < 64; ++n)
            events.addEvent (OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1));

        while (! stop.load())
            logger.logEvents (events);
    });

    constexpr int numFailures = 150;    // within the reserve and below the error limit

    std::thread scriptThread ([&]
    {
        mc.getKillStateHandler().setScriptingThreadId (juce::Thread::getCurrentThreadId());

        for (int n = 0; n < numFailures; ++n)
        {
            logger.checkAssertion (nullptr, DebugLogger::SynthRendering, false, 1.0);
            logger.addPerformanceWarning (DebugLogger::PerformanceWarning (logger, nullptr, DebugLogger::SynthRendering,
                                                                           1, 200.0f, 100.0f, 0.15f));
        }
    });

    // The script thread is joined while the audio thread still logs, so the two compete for the
    // lists up to the last failure. No flush is called until both have ended, and both counts come
    // from that single flush.
    scriptThread.join();
    stop = true;
    audioThread.join();
    logger.flush();

    const auto log = readBytes (logger.getLogFile());
    EXPECT_EQ (countOccurrences (log, "### Assertion"), numFailures);
    EXPECT_EQ (countOccurrences (log, "### PerformanceWarning"), numFailures);
}

// An armed dump that the held key starts on the audio thread reads as recording all along:
// between armed and recording there is no moment at which it reads as idle, when another
// thread could start a dump of its own and resize the buffer the audio thread now copies into
// without a lock. A watcher reads the state throughout each start.
TEST (DebugLoggerConcurrency, AnArmedDumpReadsAsRecordingWhileTheKeyStartsIt)
{
    LoggerTestController mc;
    auto& logger = mc.getDebugLogger();
    const auto target = mc.folder.getFile().getChildFile ("dump.wav");
    ASSERT_TRUE (mc.folder.getFile().createDirectory());

    const auto length = 100.0 / LoggerTestController::sampleRate;
    mc.getKeyboardState().noteOn (1, 60, 1.0f);

    // Odd while the audio thread is inside the block that starts (and, being longer, ends) the dump.
    std::atomic<int> phase { 0 }, go { 0 }, readAsIdle { 0 };
    std::atomic<bool> stop { false };
    constexpr int numStarts = 300;

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer block (2, 128);
        block.clear();

        for (int k = 0; k < numStarts; ++k)
        {
            // Block k may run only after the main loop has armed dump k and set `go` to k + 1.
            // Without this wait a block could pass before the dump is armed and start nothing.
            while (go.load() <= k)
                std::this_thread::yield();

            phase.store (2 * k + 1);
            logger.recordAudio ({}, block);
            phase.store (2 * k + 2);
        }
    });

    std::thread watcher ([&]
    {
        while (! stop.load())
        {
            const auto before = phase.load();
            const auto recording = logger.isRecording();

            // `phase` only grows, so two equal readings mean it did not change in between, and an
            // odd value places the isRecording() call wholly inside the block. In round 0 it goes
            // 0, 1, 2, and a false result counts only if both readings are 1.
            if (phase.load() == before && (before & 1) != 0 && ! recording)
                readAsIdle.fetch_add (1);
        }
    });

    for (int k = 0; k < numStarts; ++k)
    {
        logger.startRecording (length, target, true);
        ASSERT_TRUE (logger.isRecording());
        go.store (k + 1);

        // The message loop must not run before the block has ended: its poll could finish the dump
        // and make isRecording() false while `phase` is still odd, which the watcher would count.
        while (phase.load() != 2 * k + 2)
            std::this_thread::yield();

        ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return ! logger.isRecording(); }));
    }

    stop = true;
    audio.join();
    watcher.join();
    EXPECT_EQ (readAsIdle.load(), 0) << "of " << numStarts << " starts";
}

// An audio thread renders block after block while the message thread starts dump after dump,
// each waiting for the held key, and writes each on its poll: every dump is written whole (the
// consecutive blocks from the one that started it, the last one cut short), and the listeners
// hear each dump's start and then its end, once each.
TEST (DebugLoggerConcurrency, EveryDumpAnAudioThreadEndsIsWrittenWholeAndHeardInOrder)
{
    struct StateListener  : public DebugLogger::Listener
    {
        void recordStateChanged (int state) override    { states.push_back (state); }
        std::vector<int> states;
    };

    LoggerTestController mc;
    auto& logger = mc.getDebugLogger();
    StateListener listener;
    logger.addListener (&listener);

    const auto target = mc.folder.getFile().getChildFile ("dump.wav");
    ASSERT_TRUE (mc.folder.getFile().createDirectory());

    constexpr int blockSize = 64;
    constexpr int length = 150;     // two whole blocks and part of a third
    // Numbers wrap so that they fit below 1.0: block 1234 is stored as 0.234. Neighbours lie 0.001
    // apart, far more than 24-bit rounding can shift them, so multiplying and rounding recovers
    // the number.
    constexpr int numBlockIds = 1000;
    mc.getKeyboardState().noteOn (1, 60, 1.0f);

    std::atomic<bool> stop { false };

    // Channel 0 holds the position in the block, channel 1 the block's number.
    std::thread audio ([&]
    {
        juce::AudioSampleBuffer block (2, blockSize);

        for (int b = 0; ! stop.load(); ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                block.setSample (0, i, (float) i / (float) blockSize);
                block.setSample (1, i, (float) (b % numBlockIds) / (float) numBlockIds);
            }

            logger.recordAudio ({}, block);
            std::this_thread::yield();
        }
    });

    // Also when an assertion leaves the test early.
    struct Joiner
    {
        // The joiner is declared after the thread and so destroyed before it. It has to stop and
        // join first, because destroying a std::thread that is still joinable ends the program;
        // the logger and the listener also outlive the join this way.
        ~Joiner()    { stopFlag = true; thread.join(); }
        std::atomic<bool>& stopFlag;
        std::thread& thread;
    } joiner { stop, audio };

    constexpr int numDumps = 60;

    for (int d = 0; d < numDumps; ++d)
    {
        SCOPED_TRACE ("dump " + std::to_string (d));
        // Removing the previous dump ensures that the file read below comes from this round.
        // deleteFile() also succeeds when there is no file, as in the first round.
        ASSERT_TRUE (target.deleteFile());

        logger.startRecording (length / LoggerTestController::sampleRate, target, true);
        ASSERT_TRUE (logger.isRecording());
        ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return ! logger.isRecording(); }));

        // One listener hears all dumps, so the states pile up: after dump d there are 2d + 2 of
        // them. For d = 3 that is eight, with the new 2 and 3 at positions 6 and 7.
        ASSERT_EQ (listener.states.size(), (size_t) (2 * d + 2));
        EXPECT_EQ (listener.states[(size_t) (2 * d)], 2);
        EXPECT_EQ (listener.states[(size_t) (2 * d + 1)], 3);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (target.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->lengthInSamples, length);

        juce::AudioSampleBuffer written (2, length);
        reader->read (&written, 0, length, 0, true, true);

        // The audio thread runs freely, so the block that starts a dump is not known in advance
        // and is read from the first written sample.
        const auto firstBlock = juce::roundToInt (written.getSample (1, 0) * numBlockIds);

        for (int i = 0; i < length; ++i)
        {
            ASSERT_NEAR (written.getSample (0, i), (float) (i % blockSize) / (float) blockSize, 1.0e-5f) << i;
            // Samples 0 to 63 belong to the first block, 64 to 127 to the next and 128 to 149 to
            // the third. The remainder covers the wrap, where block 999 is followed by 0.
            ASSERT_EQ (juce::roundToInt (written.getSample (1, i) * numBlockIds), (firstBlock + i / blockSize) % numBlockIds) << i;
        }
    }

    logger.removeListener (&listener);
}

} // namespace orvo
