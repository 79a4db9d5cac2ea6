#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo::testing
{
    /** What the X server shows of a native window (an X window id), the windows inside it
        included (a hosted plug-in's editor is a window of its own inside the host's): its
        pixels read back from the server. Invalid when there is no display or no such window.
    */
    juce::Image takeWindowScreenshot (unsigned long window);

    /** The same for the window of a component's peer. */
    juce::Image takeWindowScreenshot (juce::ComponentPeer& peer);
}
