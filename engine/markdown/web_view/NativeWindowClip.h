#pragma once

namespace orvo
{

/** Clips a native X window to a rectangle of its own with the X Shape extension: the server
    then draws (and sends input to) only that part of it and of the windows inside it. A web
    view's browser is such a window, which the component hierarchy's clipping never reaches.

    Its own connection to the display, made on first use; message thread only. Does nothing
    without a display or the extension.
*/
struct NativeWindowClip
{
    /** Shows only x, y, width, height (in the window's pixels) of the window; an empty
        rectangle hides all of it.
    */
    static void clipTo (unsigned long window, int x, int y, int width, int height);
};

} // namespace orvo
