#include "engine/modules/dsp/SimpleGate.h"

namespace chunkware_simple
{

SimpleGate::SimpleGate()
{
    updateCoefficients();
}

void SimpleGate::setSampleRate (double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : orvo::DynamicsEnvelope::defaultSampleRate;
    updateCoefficients();
}

void SimpleGate::updateCoefficients() noexcept
{
    attackCoefficient = orvo::DynamicsEnvelope::getCoefficient (attackMs, sampleRate);
    releaseCoefficient = orvo::DynamicsEnvelope::getCoefficient (releaseMs, sampleRate);
}

void SimpleGate::process (float& left, float& right) noexcept
{
    const auto target = orvo::getLinkedLevelDb (left, right) > threshold ? 1.0 : 0.0;
    const auto coefficient = target > openAmount ? attackCoefficient : releaseCoefficient;

    openAmount = target + coefficient * (openAmount - target);

    left *= (float) openAmount;
    right *= (float) openAmount;
}

} // namespace chunkware_simple
