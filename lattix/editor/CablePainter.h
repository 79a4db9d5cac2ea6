#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lattix
{

/** Draws a cable of the network graph between the centres of two pin rectangles: a plug at
    each end, then the curve (hanging: one sagging segment; otherwise an S through the middle,
    shifted by the swing), black underneath and the colour on top. With the mid-point flag it
    returns the point halfway along the curve, else (0, 0).
*/
juce::Point<float> paintCable (juce::Graphics& g, juce::Rectangle<float> start, juce::Rectangle<float> end,
                               juce::Colour colour, float alpha, juce::Colour holeColour,
                               bool returnMidPoint, bool hanging, juce::Point<float> swing);

} // namespace lattix
