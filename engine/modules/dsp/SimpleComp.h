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
class SimpleComp  : public orvo::EnvelopeDynamicsCore
{
public:
    SimpleComp()  : EnvelopeDynamicsCore (10.0, 100.0) {}

    //==============================================================================
    /** The output slope above the threshold, clamped to 0..1. */
    void setRatio (double newRatio) noexcept;
    double getRatio() const noexcept                        { return ratio; }

    //==============================================================================
    /** Compresses one sample pair in place. Audio thread. */
    void process (float& left, float& right) noexcept;

private:
    double ratio = 1.0;

    JUCE_LEAK_DETECTOR (SimpleComp)
};

} // namespace chunkware_simple
