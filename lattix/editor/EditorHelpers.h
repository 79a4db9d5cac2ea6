#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lattix
{

/** Small searches up the component tree that node editors use to reach the views around them. */
struct EditorHelpers
{
    /** Scrolls the nearest enclosing zoomable viewport so that the component's centre lies in
        its middle, keeping the zoom. Nothing without a viewport.
    */
    static void scrollToShow (juce::Component* c);

    /** Lays the nearest enclosing network graph out again and repaints it, at once or on a later
        turn of the message loop. False when there is no graph above the component.
    */
    static bool refreshGraph (juce::Component* c, bool deferred);
};

} // namespace lattix
