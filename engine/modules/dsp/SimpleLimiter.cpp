/*
 * Turns both channels down by one shared gain, which the envelope derives from the louder level's
 * overshoot in dB.
 */
#include "engine/modules/dsp/SimpleLimiter.h"

namespace orvo
{

void SimpleLimiter::process (float& left, float& right) noexcept
{
    const auto over = getLinkedLevelDb (left, right) - threshold;
    const auto gain = (float) std::pow (10.0, -envelope.process (std::max (0.0, over)) / 20.0);

    left *= gain;
    right *= gain;
}

} // namespace orvo
