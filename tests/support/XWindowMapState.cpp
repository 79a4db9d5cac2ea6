/*
 * Answers questions about an X window by its id, asking the X server directly instead of JUCE.
 * Each function opens a connection of its own and closes it before returning, so no state is
 * shared between calls.
 */
#include "tests/support/XWindowMapState.h"

// Only Xlib here: its macros (None, Status, ...) would break JUCE's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace orvo::testing
{

bool isWindowViewable (unsigned long window)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    // A mapped window inside an unmapped parent reports IsUnviewable, so comparing with IsViewable
    // covers the ancestors too.
    XWindowAttributes attributes {};
    const auto viewable = XGetWindowAttributes (display, (::Window) window, &attributes) != 0
                            && attributes.map_state == IsViewable;

    XCloseDisplay (display);
    return viewable;
}

bool getWindowPositionOnScreen (unsigned long window, int& x, int& y)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    ::Window child = 0;
    // Translates the window's own origin to the root: without borders, a window at (10, 20) in a
    // top-level one at (100, 50) gives (110, 70).
    const auto found = XTranslateCoordinates (display, (::Window) window, DefaultRootWindow (display),
                                              0, 0, &x, &y, &child) != 0;

    XCloseDisplay (display);
    return found;
}

bool getWindowSizeLimits (unsigned long window, int& minWidth, int& minHeight, int& maxWidth, int& maxHeight)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    XSizeHints hints {};
    long supplied = 0;
    const auto found = XGetWMNormalHints (display, (::Window) window, &hints, &supplied) != 0
                         && (hints.flags & PMinSize) != 0 && (hints.flags & PMaxSize) != 0;

    // Written even when the answer is false, so check the result before using them.
    minWidth = hints.min_width;
    minHeight = hints.min_height;
    maxWidth = hints.max_width;
    maxHeight = hints.max_height;

    XCloseDisplay (display);
    return found;
}

} // namespace orvo::testing
