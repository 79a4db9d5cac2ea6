#pragma once

#include "engine/foundation/ui/RingBufferComponentBase.h"

namespace orvo
{

/** The drawing of a spectrum display: a background, grid lines at 5, 50 and 500 on a
    logarithmic axis of 1000, and the spectrum path of the buffer's properties. The subclass is
    the component and calls drawSpectrum() from its paint().
*/
class FFTDisplayBase  : public RingBufferComponentBase
{
public:
    /** The background is drawn also without a buffer. */
    void drawSpectrum (juce::Graphics& g);

    /** The three vertical lines, scaled to fill the area. */
    static juce::Path createGrid (juce::Rectangle<int> area);
};

} // namespace orvo
