// JUCE's X headers give its display connection; they bring Xlib in the order JUCE needs,
// which a unity batch would break, so this file compiles alone.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <X11/extensions/shape.h>

#include "engine/markdown/web_view/NativeWindowClip.h"

#include <vector>

namespace orvo
{

namespace
{
    /** The interface's display connection when it has the extension, else null. */
    ::Display* getClipDisplay()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

        if (display == nullptr)
            return nullptr;

        // asked once per connection
        static ::Display* checked = nullptr;
        static bool hasShape = false;

        if (checked != display)
        {
            int eventBase = 0, errorBase = 0;
            checked = display;
            hasShape = XShapeQueryExtension (display, &eventBase, &errorBase) != 0;
        }

        return hasShape ? display : nullptr;
    }
}

void NativeWindowClip::clipTo (unsigned long window, const juce::RectangleList<int>& shown)
{
    auto* display = getClipDisplay();

    if (display == nullptr || window == 0)
        return;

    std::vector<XRectangle> rectangles;

    for (const auto& r : shown)
    {
        const auto clipped = r.getIntersection ({ -32768, -32768, 65535, 65535 });

        if (! clipped.isEmpty())
            rectangles.push_back ({ (short) clipped.getX(), (short) clipped.getY(),
                                    (unsigned short) clipped.getWidth(), (unsigned short) clipped.getHeight() });
    }

    // none hides the window; Xlib still wants a pointer to copy no rectangle from
    XRectangle none {};

    // An error (the window gone meanwhile) goes to the interface's X error handler.
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XShapeCombineRectangles (display, (::Window) window, ShapeBounding, 0, 0,
                             rectangles.empty() ? &none : rectangles.data(), (int) rectangles.size(), ShapeSet, Unsorted);
    XFlush (display);
}

} // namespace orvo
