/*
 * Checks that the fade ramps are on in a new controller, off while the disabler lives, and on
 * again once its inner scope has ended.
 */
#include <gtest/gtest.h>

#include "engine/main_controller/services/ScopedSoftBypassDisabler.h"
#include "tests/engine/main_controller/support/SpineTestController.h"

namespace orvo
{

TEST (ScopedSoftBypassDisabler, SwitchesTheFadeRampsOffForItsScopeOnly)
{
    testing::SpineTestController mc;
    ASSERT_TRUE (mc.shouldUseSoftBypassRamps());

    {
        ScopedSoftBypassDisabler disabler (&mc);
        EXPECT_FALSE (mc.shouldUseSoftBypassRamps());
    }

    EXPECT_TRUE (mc.shouldUseSoftBypassRamps());
}

} // namespace orvo
