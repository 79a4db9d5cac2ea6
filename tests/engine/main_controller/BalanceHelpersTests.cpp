/*
 * Checks the stereo balance helpers against fixed tables: the gain factor of either channel for a
 * balance from -100 to 100, and the text that shows a balance as an amount and a side.
 */
#include <gtest/gtest.h>

#include "engine/main_controller/BalanceHelpers.h"

namespace orvo
{

TEST (BalanceHelpers, GainFactorsFollowTheEqualPowerCurve)
{
    struct Case { float balance; float left; float right; };

    // A balance of -50 is the angle pi/8: left is about 1.307 and right about 0.541. The squares
    // of the two factors add up to 2 in every row.
    const Case cases[] = {
        {    0.0f, 1.0f,       1.0f       },
        { -100.0f, 1.4142135f, 0.0f       },
        {  100.0f, 0.0f,       1.4142135f },
        { -150.0f, 1.4142135f, 0.0f       },   // beyond the edge counts as the edge
        {  250.0f, 0.0f,       1.4142135f },
        {  -50.0f, 1.4142135f * std::cos (0.125f * 3.1415927f), 1.4142135f * std::sin (0.125f * 3.1415927f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.balance);
        EXPECT_NEAR (getBalanceGainFactor (c.balance, true), c.left, 1.0e-6f);
        EXPECT_NEAR (getBalanceGainFactor (c.balance, false), c.right, 1.0e-6f);
    }
}

// The test above allows an error of 1e-6; a centred balance has to give exactly 1, so that
// multiplying by it leaves samples unchanged.
TEST (BalanceHelpers, CentreIsExactlyUnity)
{
    EXPECT_EQ (getBalanceGainFactor (0.0f, true), 1.0f);
    EXPECT_EQ (getBalanceGainFactor (0.0f, false), 1.0f);
}

TEST (BalanceHelpers, TextNamesTheSide)
{
    struct Case { int balance; const char* text; };

    const Case cases[] = { { 0, "C" }, { 100, "100 R" }, { -30, "30 L" }, { 1, "1 R" } };

    for (const auto& c : cases)
        EXPECT_EQ (getBalanceText (c.balance), juce::String (c.text));
}

} // namespace orvo
