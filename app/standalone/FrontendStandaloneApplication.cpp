#include "app/standalone/FrontendStandaloneApplication.h"

#include "engine/project/files/ProjectInfo.h"

namespace orvo
{

//==============================================================================
FrontendStandaloneApplication::MainWindow::MainWindow (const juce::String& name)
    : juce::DocumentWindow (name, juce::Colours::black, juce::DocumentWindow::closeButton | juce::DocumentWindow::minimiseButton)
{
    setUsingNativeTitleBar (true);

    auto ownedContent = std::make_unique<StandaloneContentComponent>();
    content = ownedContent.get();
    setContentOwned (ownedContent.release(), true);

    setResizable (false, false);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

FrontendStandaloneApplication::MainWindow::~MainWindow()
{
    content = nullptr;
    clearContentComponent();
}

void FrontendStandaloneApplication::MainWindow::closeButtonPressed()
{
    content->getHolder().requestQuit();
}

//==============================================================================
FrontendStandaloneApplication::FrontendStandaloneApplication() = default;

FrontendStandaloneApplication::~FrontendStandaloneApplication()
{
    releaseWindowAndLook();
}

void FrontendStandaloneApplication::releaseWindowAndLook()
{
    mainWindow = nullptr;

    if (lookAndFeel != nullptr && &juce::LookAndFeel::getDefaultLookAndFeel() == lookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    lookAndFeel = nullptr;
}

const juce::String FrontendStandaloneApplication::getApplicationName()
{
    return ProjectInfo::getProductName();
}

const juce::String FrontendStandaloneApplication::getApplicationVersion()
{
    return ProjectInfo::getVersionString();
}

void FrontendStandaloneApplication::initialise (const juce::String&)
{
    // Before the window exists, so that it and everything it builds start with this look.
    lookAndFeel = std::make_unique<GlobalOrvoLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());

    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void FrontendStandaloneApplication::shutdown()
{
    if (mainWindow != nullptr)
        mainWindow->shutdown();
}

void FrontendStandaloneApplication::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->closeButtonPressed();
    else
        quit();
}

} // namespace orvo
