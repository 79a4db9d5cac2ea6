#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo::dyncomp
{

/** Orders the items of a drag container by their current bounds along its axis, so that a
    dragged item takes the place its position implies. Items of equal size compare by start;
    otherwise by centre, except that a larger item (the one being dragged over smaller ones)
    touching the start or the far end of the container goes first or last.
*/
class DragOrderComparator
{
public:
    /** extent: the container's size along the axis. */
    DragOrderComparator (bool isVertical, int extent) noexcept
        : vertical (isVertical), length (extent) {}

    /** -1 when the first item comes before the second, 1 after, 0 for no order. */
    int compareElements (const juce::Component* first, const juce::Component* second) const noexcept;

    /** The same for two rectangles. */
    int compareBounds (juce::Rectangle<int> first, juce::Rectangle<int> second) const noexcept;

private:
    const bool vertical;
    const int length;
};

} // namespace orvo::dyncomp
