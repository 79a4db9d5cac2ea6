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
    mainWindow = nullptr;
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
