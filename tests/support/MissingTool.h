#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace orvo::testing
{
    /** True under continuous integration (the environment variable CI is set), where every
        outside tool a test compares against is installed by the setup.
    */
    inline bool isRunningUnderCI()
    {
        return juce::SystemStats::getEnvironmentVariable ("CI", {}).isNotEmpty();
    }
}

/** Ends a test whose outside tool is missing: skipped on a developer's machine, failed under
    continuous integration, where a missing tool means a missing install step and must not
    pass as green.
*/
#define ORVO_END_TEST_WITHOUT_TOOL(message)                 \
    do                                                      \
    {                                                       \
        if (orvo::testing::isRunningUnderCI())              \
            GTEST_FAIL() << message;                        \
        else                                                \
            GTEST_SKIP() << message;                        \
    } while (false)
