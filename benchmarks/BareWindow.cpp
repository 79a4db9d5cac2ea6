/*
  ==============================================================================

    BareWindow.cpp

    A JUCE application that opens one window of the standalone's kind and does nothing else. The
    at-rest measurement runs it next to the standalone: what JUCE's own window costs on the
    machine (its display timer, the message loop's wake-ups) is the floor the instrument's figure
    is read against.

  ==============================================================================
*/

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{

class BareWindow final : public juce::DocumentWindow
{
public:
    BareWindow()
        : juce::DocumentWindow ("Bare JUCE Window", juce::Colours::black,
                                juce::DocumentWindow::closeButton | juce::DocumentWindow::minimiseButton)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (new juce::Component(), false);
        setResizable (false, false);
        centreWithSize (900, 600);
        setVisible (true);
    }

    void closeButtonPressed() override
    {
        juce::JUCEApplication::getInstance()->systemRequestedQuit();
    }
};

class BareWindowApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override       { return "Bare JUCE Window"; }
    const juce::String getApplicationVersion() override    { return "1.0"; }

    void initialise (const juce::String&) override          { window = std::make_unique<BareWindow>(); }
    void shutdown() override                                { window = nullptr; }

private:
    std::unique_ptr<BareWindow> window;
};

} // namespace

START_JUCE_APPLICATION (BareWindowApplication)
