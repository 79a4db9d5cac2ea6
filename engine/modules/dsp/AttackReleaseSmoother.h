#pragma once

#include <cmath>

namespace orvo
{

/** A one-pole smoother with separate attack and release times: a step towards a target above
    the value uses the attack coefficient, else the release coefficient. Each coefficient makes
    a step cover 99 % of its distance in its time. Plain record; audio-thread safe.
*/
struct AttackReleaseSmoother
{
    /** An attack of 0 gives the coefficient 0 (the value jumps up). */
    void setAttackTime (float ms) noexcept          { attack = ms; refreshCoefficients(); }
    void setReleaseTime (float ms) noexcept         { release = ms; refreshCoefficients(); }
    void setSampleRate (double newRate) noexcept    { sampleRate = newRate; refreshCoefficients(); }

    /** Nothing while the sample rate is unknown (-1). */
    void refreshCoefficients() noexcept
    {
        if (sampleRate == -1.0)
            return;

        attackCoefficient = coefficientOf (attack);
        releaseCoefficient = coefficientOf (release);
    }

    /** One step towards the target; returns the new value. */
    double step (double target) noexcept
    {
        const auto c = target > value ? attackCoefficient : releaseCoefficient;
        value = (value - target) * c + target;
        return value;
    }

    float attack = 0.0f;
    float release = 0.0f;
    double sampleRate = -1.0;
    double attackCoefficient = 0.0;
    double releaseCoefficient = 0.0;
    double value = 0.0;

private:
    double coefficientOf (float ms) const noexcept
    {
        const auto samples = (double) ms * sampleRate * 0.001;
        return samples > 0.0 ? std::exp (std::log (0.01) / samples) : 0.0;
    }
};

} // namespace orvo
