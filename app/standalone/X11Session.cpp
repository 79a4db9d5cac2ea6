#include "app/standalone/X11Session.h"

// Only Xlib here: its macros (None, Bool, Status) would break JUCE's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>

namespace orvo
{

namespace
{
    std::atomic<void (*)()> beforeExitFunction { nullptr };
    XIOErrorHandler previousIOErrorHandler = nullptr;
    bool ioErrorHandlerInstalled = false;

    int onLostDisplay (Display* display)
    {
        // Once only: what the function does may reach Xlib's error path again.
        if (auto* f = beforeExitFunction.exchange (nullptr))
            f();

        return previousIOErrorHandler != nullptr ? previousIOErrorHandler (display) : 0;
    }
}

void X11Session::installLostDisplayHandler (void (*beforeExit)())
{
    beforeExitFunction.store (beforeExit);

    // After the windowing system has set up its own handler, which this one then calls.
    if (beforeExit != nullptr && ! ioErrorHandlerInstalled)
    {
        previousIOErrorHandler = XSetIOErrorHandler (onLostDisplay);
        ioErrorHandlerInstalled = true;
    }
}

bool X11Session::setFixedSizeHints (unsigned long window, int width, int height)
{
    if (window == 0 || width <= 0 || height <= 0)
        return false;

    // A connection of its own: the property lives on the server, whoever sets it.
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    XSizeHints hints {};
    long supplied = 0;
    XGetWMNormalHints (display, (::Window) window, &hints, &supplied);

    hints.flags |= PMinSize | PMaxSize;
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    XSetWMNormalHints (display, (::Window) window, &hints);

    XCloseDisplay (display);
    return true;
}

} // namespace orvo
