#include "engine/main_controller/debug/DebugLogger.h"
#include "tests/engine/main_controller/support/LoggerTestController.h"
#include "tests/engine/processors/support/ProcessorTestModules.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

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
