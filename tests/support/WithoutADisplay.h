#pragma once

#include "tests/support/ProcessOfItsOwn.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace orvo::testing
{
    /** True when this process found no display to show windows on. */
    inline bool hasNoDisplay()
    {
        return juce::Desktop::getInstance().getDisplays().displays.isEmpty();
    }

    /** Runs a test body in a child process of the test program started with DISPLAY unset, as a
        program run from a terminal without X or from a build server is, and expects it to pass
        there. Without DISPLAY, X is still tried at ":0": a machine with a server there can't
        run the body without a display and skips it.
    */
    inline void expectToPassWithoutADisplay (const std::function<void()>& body)
    {
        if (juce::File ("/tmp/.X11-unix/X0").exists())
            GTEST_SKIP() << "an X server at :0 answers programs without DISPLAY";

        const juce::String display (std::getenv ("DISPLAY"));
        ::unsetenv ("DISPLAY");

        expectToPassInAProcessOfItsOwn ([&body]
        {
            ASSERT_TRUE (hasNoDisplay());
            body();
        });

        if (display.isNotEmpty())
            ::setenv ("DISPLAY", display.toRawUTF8(), 1);
    }
}
