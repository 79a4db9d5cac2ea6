/*
 * Checks through snapshots that the component is visible between startLogging() and stopLogging(),
 * and that a written error turns its background red until the flash has faded.
 */
#include "engine/main_controller/debug/DebugLoggerComponent.h"
#include "tests/engine/main_controller/support/LoggerTestController.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo
{

TEST (DebugLoggerComponent, ShowsWhileLoggingAndFlashesRedWhenErrorsAreWritten)
{
    testing::LoggerTestController mc;
    auto& logger = mc.getDebugLogger();

    DebugLoggerComponent bar (logger);
    bar.setSize (600, 120);
    EXPECT_FALSE (bar.isVisible());

    logger.startLogging();
    EXPECT_TRUE (bar.isVisible());

    // A corner pixel is covered by the background alone.
    const auto cornerColour = [&bar]
    {
        return bar.createComponentSnapshot (bar.getLocalBounds()).getPixelAt (5, bar.getHeight() - 5);
    };

    EXPECT_EQ (cornerColour().getRed(), 0);

    // The false condition makes this an error, which flush() then writes; the flash is checked
    // before the message loop runs, while the red is still strong.
    logger.checkAssertion (nullptr, DebugLogger::SynthRendering, false, 1.0);
    logger.flush();

    ASSERT_TRUE (bar.isFlashing());
    EXPECT_GT (cornerColour().getRed(), 150);
    EXPECT_LT (cornerColour().getGreen(), 50);

    EXPECT_TRUE (testing::runMessageLoopUntil ([&bar] { return ! bar.isFlashing(); }, 1000));
    EXPECT_EQ (cornerColour().getRed(), 0);
    EXPECT_GT (cornerColour().getAlpha(), 150);

    logger.stopLogging();
    EXPECT_FALSE (bar.isVisible());
}

} // namespace orvo
