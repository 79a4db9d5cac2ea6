/*
 * Checks that the controller hands out one initialised OrvoRLottieManager, the same one when asked
 * again, and that the reference to it becomes null with the controller's end.
 */
#include "engine/main_controller/lottie/OrvoRLottieManager.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

using namespace orvo;

namespace
{

TEST (OrvoRLottieManager, TheControllerCreatesOneInitialisedManagerOnFirstUse)
{
    // Held by a unique_ptr so that the test can destroy the controller early and still look at the
    // reference.
    auto controller = std::make_unique<orvo::testing::TestMainController>();
    auto& mc = *controller;

    auto manager = mc.getLottieManager();
    ASSERT_NE (manager.get(), nullptr);
    EXPECT_TRUE (manager->getInitResult().wasOk());

    auto* own = dynamic_cast<OrvoRLottieManager*> (manager.get());
    ASSERT_NE (own, nullptr);
    EXPECT_EQ (own->getMainController(), &mc);

    EXPECT_EQ (mc.getLottieManager().get(), manager.get());
    EXPECT_NE (mc.getCurrentOverlayState(), OverlayMessageBroadcaster::CustomErrorMessage);

    // The controller owns it: the reference dies with the controller.
    controller = nullptr;
    EXPECT_EQ (manager.get(), nullptr);
}

} // namespace
