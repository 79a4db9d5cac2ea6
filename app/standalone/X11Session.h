#pragma once

namespace orvo
{

/** The little the standalone program asks of the X server itself, past what JUCE does.

    Only Xlib's own functions are used, in a source that includes no JUCE header (Xlib's macros
    would break them).
*/
struct X11Session
{
    /** What the program does when its display goes away (the X server ended or the
        connection broke): Xlib ends the process as soon as its I/O error handler returns, so
        no shutdown runs after that. The function runs first, inside the handler, then the
        handler that was installed before (JUCE's, which stops the message loop). It must not
        use the display. nullptr removes the function; the handler itself stays.
    */
    static void installLostDisplayHandler (void (*beforeExit)());

    /** Gives the window equal minimum and maximum sizes, so that a window manager keeps it at
        that size. JUCE replaces the window's size hints whenever it places the window, so
        this is called again after each move or resize. False without a display.
    */
    static bool setFixedSizeHints (unsigned long window, int width, int height);
};

} // namespace orvo
