/*
 * Checks when a SafeFunctionCall runs its function and which status call() answers: the function's
 * own result for a live processor, or a fixed status when the processor is deleted, pending
 * deletion or absent, or when the function throws the abort signal. The fixture's numCalls shows
 * that a refused call never entered the function.
 */
#include <gtest/gtest.h>

#include "engine/main_controller/SafeFunctionCall.h"
#include "engine/main_controller/threading/LockFreeDispatcher.h"
#include "tests/engine/main_controller/support/SpineTestController.h"
#include "tests/engine/main_controller/support/SpineTestProcessor.h"

namespace orvo
{

class SafeFunctionCallTest  : public ::testing::Test
{
protected:
    testing::SpineTestController mc;
    int numCalls = 0;

    SafeFunctionCall::Function counting (SafeFunctionCall::Status result = SafeFunctionCall::OK)
    {
        return [this, result] (Processor*) { ++numCalls; return result; };
    }
};

TEST_F (SafeFunctionCallTest, CallsALiveProcessorAndPassesItsResult)
{
    testing::SpineTestProcessor p (&mc, "p");
    Processor* seen = nullptr;

    SafeFunctionCall call (&p, [&] (Processor* arg) { seen = arg; return (SafeFunctionCall::Status) 7; });

    EXPECT_EQ ((int) call.call(), 7);
    EXPECT_EQ (seen, &p);
}

TEST_F (SafeFunctionCallTest, ADeletedProcessorIsNotCalled)
{
    auto p = std::make_unique<testing::SpineTestProcessor> (&mc, "p");
    SafeFunctionCall call (p.get(), counting());

    // The processor goes after the call was built from it, so call() has to notice the deletion by
    // itself.
    p.reset();

    EXPECT_EQ (call.call(), SafeFunctionCall::ProcessorDeleted);
    EXPECT_EQ (numCalls, 0);
}

TEST_F (SafeFunctionCallTest, AProcessorPendingDeletionOrNoneIsNotCalled)
{
    testing::SpineTestProcessor p (&mc, "p");
    p.markPendingDelete();

    // The processor still exists here, which is why the answer is NotCalled and not
    // ProcessorDeleted.
    EXPECT_EQ (SafeFunctionCall (&p, counting()).call(), SafeFunctionCall::NotCalled);
    EXPECT_EQ (SafeFunctionCall (nullptr, counting()).call(), SafeFunctionCall::NotCalled);
    EXPECT_EQ (SafeFunctionCall().call(), SafeFunctionCall::NotCalled);
    EXPECT_EQ (numCalls, 0);
}

TEST_F (SafeFunctionCallTest, TheAbortSignalAnswersAborted)
{
    testing::SpineTestProcessor p (&mc, "p");

    // The return type is spelled out because a body that only throws would be deduced as void.
    SafeFunctionCall call (&p, [] (Processor*) -> SafeFunctionCall::Status
    {
        throw MainController::LockFreeDispatcher::AbortSignal();
    });

    EXPECT_EQ (call.call(), SafeFunctionCall::Aborted);
}

} // namespace orvo
