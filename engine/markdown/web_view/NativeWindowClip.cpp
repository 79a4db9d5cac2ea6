#include "engine/markdown/web_view/NativeWindowClip.h"

// Xlib's macros (None, Bool, Status) would break JUCE's headers: this file includes no other.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace orvo
{

namespace
{
    /** The display connection of the clips, or null when there is none or it lacks the
        extension; opened once and kept, as every view reuses it.
    */
    Display* getClipDisplay()
    {
        static Display* display = []
        {
            auto* d = XOpenDisplay (nullptr);
            int eventBase = 0, errorBase = 0;

            if (d != nullptr && ! XShapeQueryExtension (d, &eventBase, &errorBase))
            {
                XCloseDisplay (d);
                d = nullptr;
            }

            return d;
        }();

        return display;
    }

}

void NativeWindowClip::clipTo (unsigned long window, int x, int y, int width, int height)
{
    auto* display = getClipDisplay();

    if (display == nullptr || window == 0)
        return;

    XRectangle r {};
    const auto visible = width > 0 && height > 0;

    if (visible)
    {
        r.x = (short) x;
        r.y = (short) y;
        r.width = (unsigned short) width;
        r.height = (unsigned short) height;
    }

    // An error (the window gone meanwhile) goes to the process's X error handler, which the
    // interface installs for its own connection as well.
    XShapeCombineRectangles (display, (::Window) window, ShapeBounding, 0, 0, &r, visible ? 1 : 0, ShapeSet, Unsorted);
    XFlush (display);
}

} // namespace orvo
