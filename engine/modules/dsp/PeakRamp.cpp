#include "engine/modules/dsp/PeakRamp.h"

namespace orvo
{

void PeakRamp::prepare (int newBlockLength)
{
    blockLength = juce::jmax (0, newBlockLength);
    buffer.setSize (1, blockLength, true, false, true);
    numWritten = 0;
    value = 0.0f;
    ramp.ramping = false;
    ramp.target = 0.0f;
    ramp.step = 0.0f;     // a ramp of the last run must not carry the new value away
}

} // namespace orvo
