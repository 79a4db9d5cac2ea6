#include "engine/main_controller/debug/DebugLogger.h"
#include "tests/engine/main_controller/support/LoggerTestController.h"
#include "tests/engine/processors/support/ProcessorTestModules.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"

#include <gtest/gtest.h>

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

} // namespace orvo
