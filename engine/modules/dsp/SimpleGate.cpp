/*
 * Glides one gain, shared by both channels, towards 1 above the threshold, else towards 0.
 */
#include "engine/modules/dsp/SimpleGate.h"

namespace chunkware_simple
{

void SimpleGate::process (float& left, float& right) noexcept
{
    const auto target = orvo::getLinkedLevelDb (left, right) > threshold ? 1.0 : 0.0;
    const auto coefficient = target > openAmount ? times.getAttackCoefficient() : times.getReleaseCoefficient();

    // Coefficient 0.9 keeps 90% of the distance: opening runs 0, 0.1, 0.19.
    openAmount = target + coefficient * (openAmount - target);

    left *= (float) openAmount;
    right *= (float) openAmount;
}

} // namespace chunkware_simple
