#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** A tooltip client that may move its tooltip box, so that the tip sits beside what it
    describes (a hovered point of a graph) rather than at the mouse.
*/
class TooltipClientWithCustomPosition  : public juce::TooltipClient
{
public:
    ~TooltipClientWithCustomPosition() override = default;

    /** Moves the box (in the coordinates origin is given in) as the client likes. */
    virtual void positionTooltip (juce::Point<int> origin, juce::Rectangle<int>& tooltipBounds) = 0;
};

} // namespace orvo
