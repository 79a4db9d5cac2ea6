/*
 * Paints the ring buffer's spectrum through the base class's drawSpectrum, in colours looked up in
 * AnalyserColours, and outlines it at the size that getFixedBounds reports.
 */
#include "lattix/nodes/analysis/SimpleFftDisplay.h"

#include "lattix/nodes/analysis/AnalyserColours.h"

namespace lattix::analyse::ui
{

simple_fft_display::simple_fft_display()
{
    setSize (512, 256);
}

juce::Colour simple_fft_display::getColourForAnalyserBase (int colourId)
{
    return AnalyserColours::get (colourId);
}

void simple_fft_display::paint (juce::Graphics& g)
{
    drawSpectrum (g);

    // drawn last: the spectrum's background would cover it
    g.setColour (juce::Colour (0xff717171));
    g.drawRect (getLocalBounds(), 1);
}

} // namespace lattix::analyse::ui
