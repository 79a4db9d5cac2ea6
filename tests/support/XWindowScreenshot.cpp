/*
 * Copies an X window's pixels from the server into a JUCE image over a short-lived connection. A
 * null image comes back when the display, the window's attributes or its pixels can't be had.
 */
#include "tests/support/XWindowScreenshot.h"

// After JUCE: Xlib's macros (None, Status, ...) would break the headers that follow it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace orvo::testing
{

juce::Image takeWindowScreenshot (unsigned long window)
{
    juce::Image result;
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return result;

    XWindowAttributes attributes {};

    if (XGetWindowAttributes (display, (::Window) window, &attributes) != 0)
    {
        if (auto* image = XGetImage (display, (::Window) window, 0, 0, (unsigned int) attributes.width,
                                     (unsigned int) attributes.height, AllPlanes, ZPixmap))
        {
            // Left uncleared, since the loops below write every pixel.
            result = juce::Image (juce::Image::RGB, attributes.width, attributes.height, false);

            for (int y = 0; y < attributes.height; ++y)
            {
                for (int x = 0; x < attributes.width; ++x)
                {
                    const auto pixel = XGetPixel (image, x, y);
                    // The shifts fit masks of 0xff0000, 0xff00 and 0xff: pixel 0x336699 becomes
                    // red 0x33, green 0x66, blue 0x99.
                    result.setPixelAt (x, y, juce::Colour ((juce::uint8) ((pixel & image->red_mask) >> 16),
                                                           (juce::uint8) ((pixel & image->green_mask) >> 8),
                                                           (juce::uint8) (pixel & image->blue_mask)));
                }
            }

            // Frees the pixel data along with the XImage structure.
            XDestroyImage (image);
        }
    }

    XCloseDisplay (display);
    return result;
}

juce::Image takeWindowScreenshot (juce::ComponentPeer& peer)
{
    // The native handle carries the window's id in a pointer, hence the cast through an integer of
    // pointer size.
    return takeWindowScreenshot ((unsigned long) (juce::pointer_sized_uint) peer.getNativeHandle());
}

} // namespace orvo::testing
