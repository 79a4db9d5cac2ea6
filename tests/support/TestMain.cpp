#include <gtest/gtest.h>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/foundation/graphics/LatoFonts.h"

#include <X11/Xlib.h>

#include <csignal>

namespace
{
    // A plain test process has no X error handler of JUCE's, and Xlib's default one
    // exits the process on harmless errors such as BadAtom.
    int ignoreXErrors (Display*, XErrorEvent*)
    {
        return 0;
    }

    // A write to a socket or pipe whose other end has gone (libxcb's to an X server that
    // dropped the connection, say) fails with EPIPE for its writer to report, instead of
    // ending the test process without a word. A handler rather than SIG_IGN: the programs
    // the tests start get the default back when they are executed.
    void ignoreBrokenPipe (int) {}

    /** The default look-and-feel of every test: text drawn with JUCE's default sans-serif font
        gets the embedded Lato instead of whatever the machine has installed, so that a pixel
        probe sees the same text on every machine.
    */
    struct EmbeddedFontsLookAndFeel  : public juce::LookAndFeel_V4
    {
        juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override
        {
            if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
                return (font.isBold() ? orvo::LatoFonts::getBold (font.getHeight())
                                      : orvo::LatoFonts::getRegular (font.getHeight())).getTypefacePtr();

            return juce::LookAndFeel_V4::getTypefaceForFont (font);
        }
    };
}

int main (int argc, char** argv)
{
    std::signal (SIGPIPE, ignoreBrokenPipe);
    XInitThreads();
    XSetErrorHandler (ignoreXErrors);

    ::testing::InitGoogleTest (&argc, argv);

    // The test body runs on the message thread, so timers and async calls can be
    // driven with MessageManager::runDispatchLoopUntil.
    juce::ScopedJuceInitialiser_GUI juce;

    int result = 0;

    {
        EmbeddedFontsLookAndFeel lookAndFeel;
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        result = RUN_ALL_TESTS();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    return result;
}
