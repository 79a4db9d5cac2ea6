#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

namespace
{
    // A plain test process has no X error handler of JUCE's, and Xlib's default one
    // exits the process on harmless errors such as BadAtom.
    int ignoreXErrors (Display*, XErrorEvent*)
    {
        return 0;
    }
}

int main (int argc, char** argv)
{
    XInitThreads();
    XSetErrorHandler (ignoreXErrors);

    ::testing::InitGoogleTest (&argc, argv);

    // The test body runs on the message thread, so timers and async calls can be
    // driven with MessageManager::runDispatchLoopUntil.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
