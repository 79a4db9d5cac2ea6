/*
 * Fills a square component with the analyser background and then the dots, in that order because
 * the background would otherwise cover them.
 */
#include "lattix/nodes/analysis/SimpleGonDisplay.h"

#include "lattix/nodes/analysis/AnalyserColours.h"

namespace lattix::analyse::ui
{

simple_gon_display::simple_gon_display()
{
    setSize (256, 256);
}

juce::Colour simple_gon_display::getColourForAnalyserBase (int colourId)
{
    return AnalyserColours::get (colourId);
}

void simple_gon_display::paint (juce::Graphics& g)
{
    getDrawingMethods().drawAnalyserBackground (g, *this, getLocalBounds().toFloat());
    paintSpectrum (g);
}

} // namespace lattix::analyse::ui
