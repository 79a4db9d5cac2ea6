/*
 * Computes stateless stereo balance values: a gain per channel and a short display text.
 */
#include "engine/main_controller/BalanceHelpers.h"

#include <cmath>

namespace orvo
{

float getBalanceGainFactor (float balance, bool leftChannel) noexcept
{
    if (balance == 0.0f)
        return 1.0f;

    constexpr float pi = 3.1415927f;
    constexpr float sqrt2 = 1.4142135f;

    const auto x = juce::jlimit (-1.0f, 1.0f, balance / 100.0f);
    // Maps -1..1 to 0..pi/2: balance 50 gives 3/8 pi, so left gets about 0.54 and right 1.31.
    const auto angle = (x + 1.0f) * pi / 4.0f;

    return leftChannel ? sqrt2 * std::cos (angle)
                       : sqrt2 * std::sin (angle);
}

juce::String getBalanceText (int balance)
{
    if (balance == 0)
        return "C";

    return juce::String (std::abs (balance)) + (balance < 0 ? " L" : " R");
}

} // namespace orvo
