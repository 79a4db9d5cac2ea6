#pragma once

#include <algorithm>
#include <cmath>

namespace orvo
{

//==============================================================================
/** The attack and release times of a dynamics core at its sample rate, and the one-pole
    coefficients they give; every core keeps its times in one. The coefficients are right from
    construction on. A sample rate of 0 (or less) means the default one. Audio-thread safe.
*/
class DynamicsTimes
{
public:
    DynamicsTimes (double initialAttackMs, double initialReleaseMs) noexcept
        : attackMs (initialAttackMs),
          releaseMs (initialReleaseMs)
    {
        updateCoefficients();
    }

    /** The coefficient of a one-pole follower with the time constant: 0 for a time of 0 ms or
        less, which follows at once.
    */
    static double getCoefficient (double timeMs, double sampleRate) noexcept
    {
        const auto numSamples = timeMs * 0.001 * sampleRate;
        return numSamples > 0.0 ? std::exp (-1.0 / numSamples) : 0.0;
    }

    void setSampleRate (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate > 0.0 ? newSampleRate : defaultSampleRate;
        updateCoefficients();
    }

    void setAttack (double newAttackMs) noexcept    { attackMs = newAttackMs; updateCoefficients(); }
    void setRelease (double newReleaseMs) noexcept  { releaseMs = newReleaseMs; updateCoefficients(); }

    double getAttack() const noexcept               { return attackMs; }
    double getRelease() const noexcept              { return releaseMs; }
    double getSampleRate() const noexcept           { return sampleRate; }

    double getAttackCoefficient() const noexcept    { return attackCoefficient; }
    double getReleaseCoefficient() const noexcept   { return releaseCoefficient; }

    static constexpr double defaultSampleRate = 44100.0;

private:
    void updateCoefficients() noexcept
    {
        attackCoefficient = getCoefficient (attackMs, sampleRate);
        releaseCoefficient = getCoefficient (releaseMs, sampleRate);
    }

    double sampleRate = defaultSampleRate;
    double attackMs;
    double releaseMs;
    double attackCoefficient = 0.0;
    double releaseCoefficient = 0.0;
};

//==============================================================================
/** The envelope of the dynamics cores: a gain-reduction amount in dB that follows its input
    with separate attack and release times (10 ms and 100 ms until set).

    It is a decoupled peak follower: a rise is taken at once and a fall decays with the release
    time, then the result is smoothed with the attack time. On a steady tone the reduction
    therefore stays at the tone's peak instead of rippling with every cycle, an upward step
    reaches 63 % after the attack time and a downward step falls to 37 % after about the
    release time. A time of 0 ms (or less) follows at once. Audio-thread safe.
*/
class DynamicsEnvelope  : public DynamicsTimes
{
public:
    DynamicsEnvelope() noexcept  : DynamicsTimes (10.0, 100.0) {}

    /** Forgets the runtime state: no reduction. */
    void reset() noexcept                           { peak = 0.0; value = 0.0; }

    /** Takes the wanted reduction of one sample (dB, 0 or more); returns the smoothed one.
        A non-finite reduction (from an infinite sample) is skipped: it would stay in the
        follower for good.
    */
    double process (double wantedReduction) noexcept
    {
        if (! std::isfinite (wantedReduction))
            return value;

        peak = std::max (wantedReduction, wantedReduction + getReleaseCoefficient() * (peak - wantedReduction));
        value = peak + getAttackCoefficient() * (value - peak);
        return value;
    }

    double getValue() const noexcept                { return value; }

private:
    double peak = 0.0;
    double value = 0.0;
};

//==============================================================================
/** The settings a dynamics core with a gain-reduction envelope shares: its threshold and the
    envelope's times, forwarded to the envelope. The compressor and the limiter derive from it
    and compute the wanted reduction themselves. Audio-thread safe.
*/
class EnvelopeDynamicsCore
{
public:
    void setThreshold (double newThresholdDb) noexcept      { threshold = newThresholdDb; }
    double getThreshold() const noexcept                    { return threshold; }

    void setAttack (double newAttackMs) noexcept            { envelope.setAttack (newAttackMs); }
    void setRelease (double newReleaseMs) noexcept          { envelope.setRelease (newReleaseMs); }
    double getAttack() const noexcept                       { return envelope.getAttack(); }
    double getRelease() const noexcept                      { return envelope.getRelease(); }

    void setSampleRate (double newSampleRate) noexcept      { envelope.setSampleRate (newSampleRate); }

    /** Forgets the envelope: the next sample starts without reduction. */
    void reset() noexcept                                   { envelope.reset(); }

    /** The current gain reduction in dB (0 or more). */
    double getEnvelope() const noexcept                     { return envelope.getValue(); }

protected:
    EnvelopeDynamicsCore (double initialAttackMs, double initialReleaseMs) noexcept
    {
        envelope.setAttack (initialAttackMs);
        envelope.setRelease (initialReleaseMs);
    }

    ~EnvelopeDynamicsCore() = default;

    DynamicsEnvelope envelope;
    double threshold = 0.0;
};

//==============================================================================
/** The level of a stereo sample pair in dB: the louder channel, at least -120 dB. */
inline double getLinkedLevelDb (float left, float right) noexcept
{
    constexpr double floorGain = 0.000001;
    const auto level = std::max ((double) std::abs (left), (double) std::abs (right));
    return 20.0 * std::log10 (std::max (level, floorGain));
}

} // namespace orvo
