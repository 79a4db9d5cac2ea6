#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvo
{

/** Clips a native X window to rectangles of its own with the X Shape extension: the server
    then draws (and sends input to) only those parts of it and of the windows inside it. A web
    view's browser is such a window, which the component hierarchy's clipping never reaches.

    Goes through the interface's own connection to the display, so the requests keep their
    order with those that place the window and nothing stays open at shutdown; message thread
    only. Does nothing without a display or the extension.
*/
struct NativeWindowClip
{
    /** Shows only the rectangles (in the window's pixels) of the window; none hides all of it. */
    static void clipTo (unsigned long window, const juce::RectangleList<int>& shown);
};

} // namespace orvo
