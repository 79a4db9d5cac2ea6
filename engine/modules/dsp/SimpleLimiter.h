#pragma once

#include "engine/modules/dsp/DynamicsEnvelope.h"

#include <juce_core/juce_core.h>

namespace orvo
{

//==============================================================================
/** A stereo-linked peak limiter without look-ahead (so without latency): after its attack the
    peaks stay at the threshold.

    Used by the dynamics effect and the shape effects' input limiter. Before any setting:
    threshold 0 dB, attack 1 ms, release 10 ms, 44.1 kHz.
*/
class SimpleLimiter
{
public:
    SimpleLimiter();

    //==============================================================================
    void setThreshold (double newThresholdDb) noexcept      { threshold = newThresholdDb; }
    double getThreshold() const noexcept                    { return threshold; }

    void setAttack (double newAttackMs) noexcept            { envelope.setAttack (newAttackMs); }
    void setRelease (double newReleaseMs) noexcept          { envelope.setRelease (newReleaseMs); }
    double getAttack() const noexcept                       { return envelope.getAttack(); }
    double getRelease() const noexcept                      { return envelope.getRelease(); }

    void setSampleRate (double newSampleRate) noexcept      { envelope.setSampleRate (newSampleRate); }

    /** Forgets the envelope: the next sample starts without reduction. */
    void reset() noexcept                                   { envelope.reset(); }

    //==============================================================================
    /** Limits one sample pair in place. Audio thread. */
    void process (float& left, float& right) noexcept;

    /** The current gain reduction in dB (0 or more). */
    double getEnvelope() const noexcept                     { return envelope.getValue(); }

private:
    DynamicsEnvelope envelope;
    double threshold = 0.0;

    JUCE_LEAK_DETECTOR (SimpleLimiter)
};

} // namespace orvo
