/*
 * Paints the waveform through the base class's drawWaveform, in colours from AnalyserColours, on a
 * component sized as getFixedBounds reports.
 */
#include "lattix/nodes/analysis/SimpleOscDisplay.h"

#include "lattix/nodes/analysis/AnalyserColours.h"

namespace lattix::analyse::ui
{

simple_osc_display::simple_osc_display()
{
    setSize (512, 200);
}

juce::Colour simple_osc_display::getColourForAnalyserBase (int colourId)
{
    return AnalyserColours::get (colourId);
}

void simple_osc_display::paint (juce::Graphics& g)
{
    drawWaveform (g);
}

} // namespace lattix::analyse::ui
