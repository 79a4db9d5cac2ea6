#pragma once

#include "engine/modules/dsp/DynamicsEnvelope.h"

#include <juce_core/juce_core.h>

namespace chunkware_simple
{

//==============================================================================
/** The simple dynamics kit's compressor: stereo-linked, feed-forward, with a hard knee.

    Above the threshold the level rises by the ratio's share only: the ratio is given as the
    output's slope (1 = no compression, 0.25 = 4:1, 0 = a limiter). The dynamics effect and
    the dynamics nodes use it. Before any setting: threshold 0 dB, ratio 1, attack 10 ms,
    release 100 ms, 44.1 kHz.
*/
class SimpleComp
{
public:
    SimpleComp();

    //==============================================================================
    void setThreshold (double newThresholdDb) noexcept      { threshold = newThresholdDb; }
    double getThreshold() const noexcept                    { return threshold; }

    /** The output slope above the threshold, clamped to 0..1. */
    void setRatio (double newRatio) noexcept;
    double getRatio() const noexcept                        { return ratio; }

    void setAttack (double newAttackMs) noexcept            { envelope.setAttack (newAttackMs); }
    void setRelease (double newReleaseMs) noexcept          { envelope.setRelease (newReleaseMs); }
    double getAttack() const noexcept                       { return envelope.getAttack(); }
    double getRelease() const noexcept                      { return envelope.getRelease(); }

    void setSampleRate (double newSampleRate) noexcept      { envelope.setSampleRate (newSampleRate); }

    /** Forgets the envelope: the next sample starts without reduction. */
    void reset() noexcept                                   { envelope.reset(); }

    //==============================================================================
    /** Compresses one sample pair in place. Audio thread. */
    void process (float& left, float& right) noexcept;

    /** The current gain reduction in dB (0 or more). */
    double getEnvelope() const noexcept                     { return envelope.getValue(); }

private:
    orvo::DynamicsEnvelope envelope;
    double threshold = 0.0;
    double ratio = 1.0;

    JUCE_LEAK_DETECTOR (SimpleComp)
};

} // namespace chunkware_simple
