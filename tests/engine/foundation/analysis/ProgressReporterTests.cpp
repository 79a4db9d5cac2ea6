/*
 * Nested entries are pushed from the outermost inwards and an update is folded back through them
 * in reverse, while its return value tells the job whether to go on.
 */
#include "engine/foundation/analysis/ProgressReporter.h"

#include <gtest/gtest.h>

TEST (ProgressReporter, FoldsTheInnermostProgressThroughEveryEntry)
{
    double progress = -1.0;
    orvo::ProgressReporter reporter (&progress);

    reporter.pushStep (1, 2);       // second half
    reporter.pushRange (0.5, 1.0);  // upper half of that
    reporter.pushStep (2, 4);       // third quarter of that

    reporter.update (0.5);
    // Step 2 of 4 gives (0.5 + 2) / 4 = 0.625, the range makes that 0.8125, and step 1 of 2 ends
    // at 0.90625.
    EXPECT_DOUBLE_EQ (progress, (0.5 + (1.0 - 0.5) * ((0.5 + 2.0) / 4.0) + 1.0) / 2.0);

    reporter.pop();
    reporter.update (2.0);          // clamped at every entry
    EXPECT_DOUBLE_EQ (progress, 1.0);
}

TEST (ProgressReporter, AnswersWhetherTheJobMayContinue)
{
    double progress = 0.0;
    juce::uint32 stamp = 0;

    struct IdleThread  : juce::Thread
    {
        IdleThread() : juce::Thread ("progress test") {}
        void run() override {}
    } thread;

    EXPECT_TRUE (orvo::ProgressReporter (nullptr, &thread).update (0.5));
    // With no thread to ask, the answer is false.
    EXPECT_FALSE (orvo::ProgressReporter (&progress).update (0.5));

    orvo::ProgressReporter withThread (&progress, &thread, &stamp, 100);
    EXPECT_TRUE (withThread.update (0.25));
    EXPECT_GT (stamp, 0u);
    EXPECT_EQ (withThread.getUpdateInterval(), 100);

    thread.signalThreadShouldExit();
    EXPECT_FALSE (withThread.update (0.5));
}
