/*
 * Derives the follower's two one-pole coefficients from its times and rate; every setter
 * recomputes both, so process() only picks one.
 */
#include "engine/modules/dsp/EnvelopeFollowerCore.h"

#include <cmath>

namespace orvo
{

EnvelopeFollowerCore::EnvelopeFollowerCore (float attackMs, float releaseMs) noexcept
    : attack (attackMs), release (releaseMs)
{
}

void EnvelopeFollowerCore::setSampleRate (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    updateCoefficients();
}

void EnvelopeFollowerCore::setAttack (float newAttackMs) noexcept
{
    attack = newAttackMs;
    updateCoefficients();
}

void EnvelopeFollowerCore::setRelease (float newReleaseMs) noexcept
{
    release = newReleaseMs;
    updateCoefficients();
}

double EnvelopeFollowerCore::calculateCoefficient (double ms, double rate) noexcept
{
    const auto samples = juce::jmax (0.0, ms) * rate * 0.001;

    // The negated test also catches a NaN product, which would otherwise stay in the envelope.
    if (! (samples > 0.0))
        return 0.0;

    // 10 ms at 44100 Hz is 441 samples: about 0.9896 per step, leaving 1 % after 441.
    return std::exp (std::log (0.01) / samples);
}

void EnvelopeFollowerCore::updateCoefficients() noexcept
{
    // A rate of 0 or less after a valid one keeps the earlier coefficients.
    if (sampleRate <= 0.0)
        return;

    attackCoefficient = calculateCoefficient (attack, sampleRate);
    releaseCoefficient = calculateCoefficient (release, sampleRate);
}

} // namespace orvo
