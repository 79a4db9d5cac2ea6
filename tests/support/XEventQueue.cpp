// JUCE's X headers give its display connection and lock; they bring Xlib in the order JUCE
// needs, which a unity batch would break, so this file compiles alone.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/support/XEventQueue.h"

namespace orvo::testing
{

bool wakeInterfaceIfEventsWait (unsigned long anyInterfaceWindow)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* interfaceDisplay = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (interfaceDisplay == nullptr || anyInterfaceWindow == 0)
        return false;

    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;

        if (XEventsQueued (interfaceDisplay, QueuedAlready) == 0)
            return false;
    }

    // from a connection of its own, so that the message arrives on the interface's socket
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    XEvent message {};
    message.xclient.type = ClientMessage;
    message.xclient.window = (::Window) anyInterfaceWindow;
    message.xclient.message_type = XInternAtom (display, "ORVO_TEST_WAKE", False);
    message.xclient.format = 32;

    XSendEvent (display, (::Window) anyInterfaceWindow, False, NoEventMask, &message);
    XFlush (display);
    XCloseDisplay (display);
    return true;
}

} // namespace orvo::testing
