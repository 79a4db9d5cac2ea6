#pragma once

namespace orvo::testing
{
    /** True when the X window (an id) and every window above it are mapped, so that the
        server draws it: what a user could see of a native child window. False when there is
        no display or no such window.
    */
    bool isWindowViewable (unsigned long window);

    /** Where the X window's top left corner is on the screen; false when there is no
        display or no such window.
    */
    bool getWindowPositionOnScreen (unsigned long window, int& x, int& y);

    /** The minimum and maximum sizes the X window asks of a window manager; false when
        there is no display or the window sets neither.
    */
    bool getWindowSizeLimits (unsigned long window, int& minWidth, int& minHeight, int& maxWidth, int& maxHeight);
}
