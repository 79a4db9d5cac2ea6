#include "engine/modules/dsp/SimpleGate.h"

namespace orvo
{

SimpleGate::SimpleGate()
{
    updateCoefficients();
}

void SimpleGate::setSampleRate (double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : DynamicsEnvelope::defaultSampleRate;
    updateCoefficients();
}

void SimpleGate::updateCoefficients() noexcept
{
    attackCoefficient = DynamicsEnvelope::getCoefficient (attackMs, sampleRate);
    releaseCoefficient = DynamicsEnvelope::getCoefficient (releaseMs, sampleRate);
}

void SimpleGate::process (float& left, float& right) noexcept
{
    const auto target = getLinkedLevelDb (left, right) > threshold ? 1.0 : 0.0;
    const auto coefficient = target > openAmount ? attackCoefficient : releaseCoefficient;

    openAmount = target + coefficient * (openAmount - target);

    left *= (float) openAmount;
    right *= (float) openAmount;
}

} // namespace orvo
