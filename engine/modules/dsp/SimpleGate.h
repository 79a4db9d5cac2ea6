#pragma once

#include "engine/modules/dsp/DynamicsEnvelope.h"

#include <juce_core/juce_core.h>

namespace chunkware_simple
{

//==============================================================================
/** The simple dynamics kit's stereo-linked noise gate: it opens (with its attack time) while
    the louder channel is above the threshold and closes (with its release time) while it is
    not.

    Used by the dynamics effect. Before any setting: threshold 0 dB, attack 1 ms, release
    100 ms, 44.1 kHz; it starts closed.
*/
class SimpleGate
{
public:
    SimpleGate() = default;

    //==============================================================================
    void setThreshold (double newThresholdDb) noexcept      { threshold = newThresholdDb; }
    double getThreshold() const noexcept                    { return threshold; }

    void setAttack (double newAttackMs) noexcept            { times.setAttack (newAttackMs); }
    void setRelease (double newReleaseMs) noexcept          { times.setRelease (newReleaseMs); }
    double getAttack() const noexcept                       { return times.getAttack(); }
    double getRelease() const noexcept                      { return times.getRelease(); }

    void setSampleRate (double newSampleRate) noexcept      { times.setSampleRate (newSampleRate); }

    /** Closes the gate at once. */
    void reset() noexcept                                   { openAmount = 0.0; }

    //==============================================================================
    /** Gates one sample pair in place. Audio thread. */
    void process (float& left, float& right) noexcept;

    /** How far the gate is open: 0 closed, 1 open. */
    double getEnvelope() const noexcept                     { return openAmount; }

private:
    orvo::DynamicsTimes times { 1.0, 100.0 };
    double threshold = 0.0;
    double openAmount = 0.0;

    JUCE_LEAK_DETECTOR (SimpleGate)
};

} // namespace chunkware_simple
