/*
 * Removes a child module while a simulated audio thread is running and checks where and when the
 * removal step happens. The fixture supplies a detached child whose deletion is counted. The step
 * itself notes its thread and the kill state, and the test pumps the message loop until the child
 * is gone.
 */
#include <gtest/gtest.h>

#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "tests/engine/main_controller/support/ManagerAudioSimulation.h"
#include "tests/engine/main_controller/support/ManagerTestProcessor.h"
#include "tests/engine/main_controller/support/SpineTestController.h"
#include "tests/support/MessageLoop.h"

namespace orvo
{

namespace
{
    using KillStateHandler = MainController::KillStateHandler;

    struct ModuleTreeChangesTest  : public ::testing::Test
    {
        testing::SpineTestController mc;
        testing::ManagerTestProcessor parent { &mc, "parent" };
        int numDeleted = 0;

        /** A child that has left its parent's list and is ready to be handed over. */
        Processor* detachChild()
        {
            auto* child = parent.addChild ("child");
            child->countDeletionIn (numDeleted);
            // Index 0 is the child just added, provided the parent had none before; a test that
            // calls this once meets that condition.
            return parent.releaseChild (0);
        }
    };
}

TEST_F (ModuleTreeChangesTest, TheRemoveStepRunsOnTheLoadingThreadWhileTheAudioIsSuspended)
{
    testing::ManagerTestVoices voices;
    mc.getKillStateHandler().setVoiceHandler (&voices);
    testing::ManagerAudioThread audio (mc);

    auto* child = detachChild();
    // Atomic because the step writes them on another thread than the one that reads them. The -1
    // shows that the step never ran.
    std::atomic<int> threadOfRemoval { -1 }, stateAtRemoval { -1 };

    const bool ranAtOnce = mc.removeProcessorAsync (child, [&] (Processor*)
    {
        threadOfRemoval = (int) mc.getKillStateHandler().getCurrentThread();
        stateAtRemoval = (int) mc.getKillStateHandler().getState();
        return SafeFunctionCall::OK;
    });

    // With the audio running, the call may only queue the step, so it has to report that nothing
    // ran yet.
    EXPECT_FALSE (ranAtOnce);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return numDeleted == 1; }));

    EXPECT_EQ (threadOfRemoval.load(), (int) KillStateHandler::SampleLoadingThread);
    EXPECT_EQ (stateAtRemoval.load(), (int) KillStateHandler::Suspended);
    EXPECT_EQ (voices.numKills.load(), 1);

    // The controller belongs to the fixture and outlives the local voices, so the pointer must be
    // taken back before they are destroyed.
    mc.getKillStateHandler().setVoiceHandler (nullptr);
}

} // namespace orvo
