/*
 * Polls a modulation value on a timer and passes a new one to the level meter.
 */
#include "lattix/editor/VuMeterWithModValue.h"

namespace lattix
{

VuMeterWithModValue::VuMeterWithModValue (orvo::PooledUIUpdater* updater)
    : VuMeter (0.0f, 0.0f, 0),
      SimpleTimer (updater, true)
{
    setColour (2, juce::Colour (0xff333333));
    setColour (0, juce::Colour (0x45ffffff));
    setType (0);
    setColour (1, juce::Colour (0xff808080));
}

VuMeterWithModValue::~VuMeterWithModValue()
{
    stop();
}

void VuMeterWithModValue::timerCallback()
{
    float v = 0.0f;

    // modValue starts as null; without a value to take, the meter keeps its last peak.
    if (modValue != nullptr && modValue->take (v))
        setPeak (v, 0.0f);
}

} // namespace lattix
