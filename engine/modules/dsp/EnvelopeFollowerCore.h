#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

//==============================================================================
/** A one-pole attack/release smoother whose coefficients come from times in milliseconds: the
    envelope covers 99 % of a step within the given time. The envelope follower node of the
    dynamics nodes is made of it.

    Until the sample rate is known the coefficients stay -1 and process() passes the input
    through, so an unprepared follower never produces values outside its input.
*/
class EnvelopeFollowerCore
{
public:
    EnvelopeFollowerCore (float attackMs, float releaseMs) noexcept;

    /** Store the value and recompute both coefficients (nothing while the rate is unknown).
        Negative times count as 0, which follows the input at once.
    */
    void setSampleRate (double newSampleRate) noexcept;
    void setAttack (float newAttackMs) noexcept;
    void setRelease (float newReleaseMs) noexcept;

    /** One step towards the input: the attack coefficient while rising, the release
        coefficient otherwise. Audio thread.
    */
    double process (double input) noexcept
    {
        const auto c = current < input ? attackCoefficient : releaseCoefficient;

        if (c < 0.0)
            return current = input;

        current = input + (current - input) * c;
        return current;
    }

    double getAttackCoefficient() const noexcept    { return attackCoefficient; }
    double getReleaseCoefficient() const noexcept   { return releaseCoefficient; }
    double getCurrentValue() const noexcept         { return current; }

    /** exp (ln (0.01) / (ms x sampleRate x 0.001)); 0 for a time of 0. */
    static double calculateCoefficient (double ms, double sampleRate) noexcept;

private:
    void updateCoefficients() noexcept;

    float attack;
    float release;
    double sampleRate = -1.0;
    double attackCoefficient = -1.0;
    double releaseCoefficient = -1.0;
    double current = 0.0;
};

} // namespace orvo
