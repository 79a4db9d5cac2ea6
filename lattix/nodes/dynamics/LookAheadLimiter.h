#pragma once

#include "engine/modules/dsp/DynamicsEnvelope.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace lattix::dynamics
{

/** The limiter core of the "limiter" node: a stereo-linked peak limiter that looks ahead.

    The louder magnitude of each pair is held for the look-ahead time, an attack/release
    envelope follows the held peak, and the pair leaves delayed by the look-ahead, scaled by
    threshold / envelope while the envelope is above the threshold. The attack time is the
    look-ahead (at least 0.02 ms, at most 4095 samples), so the gain is already falling when a
    peak comes out. The threshold is linear (0 at -100 dB or below). Before any setting:
    threshold 0 dB, attack 1 ms, release 10 ms, 44.1 kHz.

    The delay lines are part of the object: nothing is allocated, setters and processing are
    audio-thread safe.
*/
class LookAheadLimiter
{
public:
    static constexpr int maxLookAhead = 4095;

    LookAheadLimiter() noexcept     { update(); }

    //==============================================================================
    void setThreshold (double newThresholdDb) noexcept
    {
        thresholdDb = newThresholdDb;
        threshold = newThresholdDb <= -100.0 ? 0.0 : std::pow (10.0, newThresholdDb / 20.0);
    }

    double getThreshold() const noexcept            { return thresholdDb; }

    void setAttack (double newAttackMs) noexcept    { attackMs = std::max (minAttackMs, newAttackMs); update(); }
    void setRelease (double newReleaseMs) noexcept  { releaseMs = std::max (0.0, newReleaseMs); update(); }
    double getAttack() const noexcept               { return attackMs; }
    double getRelease() const noexcept              { return releaseMs; }

    void setSampleRate (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate > 0.0 ? newSampleRate : orvo::DynamicsEnvelope::defaultSampleRate;
        update();
    }

    /** The delay in samples between a pair going in and coming out. */
    int getLookAhead() const noexcept               { return lookAhead; }

    /** Empties the delay lines and forgets the envelope. */
    void reset() noexcept
    {
        for (auto& d : delay)
            d.fill (0.0f);

        writePosition = 0;
        peakHold = 0.0;
        peakTimer = 0;
        envelope = 0.0;
        gain = 1.0;
    }

    //==============================================================================
    /** Limits one sample pair in place, keyed by its own louder magnitude. Audio thread. */
    void process (float& left, float& right) noexcept
    {
        process (left, right, std::max (std::abs (left), std::abs (right)));
    }

    /** Limits one sample pair in place, keyed by the magnitude of another signal. Audio thread. */
    void process (float& left, float& right, float key) noexcept
    {
        auto level = (double) std::abs (key);

        if (! std::isfinite (level))
            level = peakHold;

        if (level >= peakHold)
        {
            peakHold = level;
            peakTimer = lookAhead;
        }
        else if (peakTimer > 0)
        {
            --peakTimer;
        }
        else
        {
            peakHold = level;
        }

        const auto coefficient = peakHold > envelope ? attackCoefficient : releaseCoefficient;
        envelope = peakHold + coefficient * (envelope - peakHold);
        gain = envelope > threshold ? threshold / envelope : 1.0;

        delay[0][(size_t) writePosition] = left;
        delay[1][(size_t) writePosition] = right;

        const auto readPosition = (writePosition - lookAhead) & mask;
        writePosition = (writePosition + 1) & mask;

        left = (float) (delay[0][(size_t) readPosition] * gain);
        right = (float) (delay[1][(size_t) readPosition] * gain);
    }

    /** The gain factor applied to the last pair (1 = no reduction). */
    double getGainFactor() const noexcept           { return gain; }

private:
    static constexpr double minAttackMs = 0.02;
    static constexpr int bufferSize = maxLookAhead + 1;
    static constexpr int mask = bufferSize - 1;
    static_assert ((bufferSize & mask) == 0);

    void update() noexcept
    {
        lookAhead = juce::jlimit (0, maxLookAhead, juce::roundToInt (attackMs * 0.001 * sampleRate));
        attackCoefficient = orvo::DynamicsEnvelope::getCoefficient (attackMs, sampleRate);
        releaseCoefficient = orvo::DynamicsEnvelope::getCoefficient (releaseMs, sampleRate);
    }

    double sampleRate = orvo::DynamicsEnvelope::defaultSampleRate;
    double thresholdDb = 0.0;
    double threshold = 1.0;
    double attackMs = 1.0;
    double releaseMs = 10.0;
    double attackCoefficient = 0.0;
    double releaseCoefficient = 0.0;
    int lookAhead = 0;

    std::array<std::array<float, (size_t) bufferSize>, 2> delay {};
    int writePosition = 0;
    double peakHold = 0.0;
    int peakTimer = 0;
    double envelope = 0.0;
    double gain = 1.0;

    JUCE_LEAK_DETECTOR (LookAheadLimiter)
};

} // namespace lattix::dynamics
