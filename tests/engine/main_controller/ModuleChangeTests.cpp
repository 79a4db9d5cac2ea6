/*
 * Checks how modules are added and removed through the controller. Removal takes over a
 * heap-allocated module and deletes it at once, or marks it as pending and leaves the deletion to
 * the message thread, depending on the calling thread and on whether the controller is being
 * deleted. The tests watch this through a weak reference, which turns null on deletion, and a
 * delete listener. The last test checks that deferred work runs on the sample loading thread.
 */
#include <gtest/gtest.h>

#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "tests/engine/main_controller/support/SpineTestController.h"
#include "tests/engine/main_controller/support/SpineTestProcessor.h"
#include "tests/support/MessageLoop.h"

#include <thread>

namespace orvo
{

namespace
{
struct DeleteRecorder  : public Processor::DeleteListener
{
    void processorDeleted (Processor*) override    { ++numDeleted; }
    void childListChanged (bool) override          {}

    int numDeleted = 0;
};
}

class ModuleChangeTest  : public ::testing::Test
{
protected:
    testing::SpineTestController mc;
    DeleteRecorder recorder;
};

TEST_F (ModuleChangeTest, RemovingOnTheMessageThreadWhileSilentDeletesAtOnce)
{
    auto* p = new testing::SpineTestProcessor (&mc, "p");
    p->addDeleteListener (&recorder);
    juce::WeakReference<Processor> ref (p);

    int numRemoveCalls = 0;
    mc.removeProcessorAsync (p, [&] (Processor*) { ++numRemoveCalls; return SafeFunctionCall::OK; });

    EXPECT_EQ (numRemoveCalls, 1);
    EXPECT_EQ (recorder.numDeleted, 1);
    EXPECT_EQ (ref.get(), nullptr);
}

TEST_F (ModuleChangeTest, RemovingFromAWorkerThreadDeletesOnTheMessageThread)
{
    auto* p = new testing::SpineTestProcessor (&mc, "p");
    p->addDeleteListener (&recorder);
    juce::WeakReference<Processor> ref (p);

    std::thread worker ([&] { mc.removeProcessorAsync (p); });
    worker.join();

    // The worker has finished but this test has not run the message loop since, so the module must
    // still exist, marked as pending.
    ASSERT_NE (ref.get(), nullptr);
    EXPECT_TRUE (ref->isPendingDelete());
    EXPECT_EQ (recorder.numDeleted, 0);

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return ref.get() == nullptr; }));
    EXPECT_EQ (recorder.numDeleted, 1);
}

TEST_F (ModuleChangeTest, WhileTheControllerIsDeletedRemovalIsImmediateOnAnyThread)
{
    auto* p = new testing::SpineTestProcessor (&mc, "p");
    juce::WeakReference<Processor> ref (p);

    mc.setBeingDeleted();

    std::thread worker ([&] { mc.removeProcessorAsync (p, [] (Processor*) { return SafeFunctionCall::OK; }); });
    worker.join();

    // No message loop is run here, so the deletion must have happened on the worker thread before
    // the join.
    EXPECT_EQ (ref.get(), nullptr);
}

TEST_F (ModuleChangeTest, AddingRunsTheAddFunctionWhenTheAudioIsNotRunning)
{
    // The module lives on the stack and stays owned by the test: adding it must run the function
    // but never delete it.
    testing::SpineTestProcessor p (&mc, "p");
    Processor* added = nullptr;

    EXPECT_TRUE (mc.addProcessorAsync (&p, [&] (Processor* x) { added = x; return SafeFunctionCall::OK; }));
    EXPECT_EQ (added, &p);
    EXPECT_FALSE (p.isPendingDelete());
}

TEST_F (ModuleChangeTest, TheKillStateHandlerKnowsTheSampleLoadingThread)
{
    testing::SpineTestProcessor p (&mc, "p");
    // Written on another thread and polled here, hence atomic; -1 means that the function has not
    // run yet.
    std::atomic<int> seenThread { -1 };

    mc.getSampleManager().addDeferredFunction (&p, [&] (Processor*)
    {
        seenThread = (int) mc.getKillStateHandler().getCurrentThread();
        return SafeFunctionCall::OK;
    });

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return seenThread.load() != -1; }));
    EXPECT_EQ (seenThread.load(), (int) KillStateHandler::SampleLoadingThread);
}

} // namespace orvo
