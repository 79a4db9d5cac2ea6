#pragma once

#include "engine/foundation/ui/RingBufferComponentBase.h"

namespace orvo
{

/** The drawing of an oscilloscope display: a background, a three-line grid and the buffer's
    waveform between -1 and 1. The subclass is the component; it calls drawWaveform() from its
    paint() and builds nothing else here.
*/
class OscilloscopeBase  : public RingBufferComponentBase
{
public:
    /** Draws nothing without a buffer, or when a resize holds the buffer's data lock. */
    void drawWaveform (juce::Graphics& g);

    /** Lines at the middle of the upper half, the middle of the lower half and between the
        halves, each 2 px in from the sides.
    */
    static juce::Path createGrid (juce::Rectangle<int> area);
};

} // namespace orvo
