#include "tests/support/XWindowMapState.h"

// Only Xlib here: its macros (None, Status, ...) would break JUCE's headers.
#include <X11/Xlib.h>

namespace orvo::testing
{

bool isWindowViewable (unsigned long window)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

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
    const auto found = XTranslateCoordinates (display, (::Window) window, DefaultRootWindow (display),
                                              0, 0, &x, &y, &child) != 0;

    XCloseDisplay (display);
    return found;
}

} // namespace orvo::testing
