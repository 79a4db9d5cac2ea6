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
class SimpleLimiter  : public EnvelopeDynamicsCore
{
public:
    SimpleLimiter()  : EnvelopeDynamicsCore (1.0, 10.0) {}

    //==============================================================================
    /** Limits one sample pair in place. Audio thread. */
    void process (float& left, float& right) noexcept;

private:
    JUCE_LEAK_DETECTOR (SimpleLimiter)
};

} // namespace orvo
