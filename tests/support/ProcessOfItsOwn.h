#pragma once

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace orvo::testing
{
    /** Runs a test body in a child process of the test program and expects it to pass there.

        For bodies that quit the application: a stopped message loop stays stopped for the
        rest of the process, and the tests after them need theirs. The child starts the test
        program again for this test alone (so the body runs on a fresh message thread); its
        failures are written to its error output, which the parent shows when it fails.
    */
    inline void expectToPassInAProcessOfItsOwn (const std::function<void()>& body)
    {
        GTEST_FLAG_SET (death_test_style, "threadsafe");

        const auto runAndReport = [&body]
        {
            ::testing::TestPartResultArray failures;

            {
                const ::testing::ScopedFakeTestPartResultReporter reporter (
                    ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
                body();
            }

            for (int i = 0; i < failures.size(); ++i)
            {
                const auto& failure = failures.GetTestPartResult (i);
                std::fprintf (stderr, "%s:%d: %s\n", failure.file_name() != nullptr ? failure.file_name() : "?",
                              failure.line_number(), failure.message());
            }

            std::_Exit (failures.size() > 0 ? 1 : 0);
        };

        EXPECT_EXIT (runAndReport(), ::testing::ExitedWithCode (0), "");
    }
}
