#include "app/standalone/FrontendStandaloneApplication.h"

#include "app/standalone/X11Session.h"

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
    updateSizeHints();
}

void FrontendStandaloneApplication::MainWindow::resized()
{
    juce::DocumentWindow::resized();
    updateSizeHints();
}

void FrontendStandaloneApplication::MainWindow::moved()
{
    juce::DocumentWindow::moved();
    updateSizeHints();
}

void FrontendStandaloneApplication::MainWindow::updateSizeHints()
{
    // The peer replaces the hints whenever it places the window, through a connection of its
    // own whose requests may reach the server after these: they are written again a moment
    // later, after the last placement.
    if (auto* peer = getPeer())
        X11Session::setFixedSizeHints ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle(),
                                       peer->getBounds().getWidth(), peer->getBounds().getHeight());

    startTimer (sizeHintDelayMs);
}

void FrontendStandaloneApplication::MainWindow::timerCallback()
{
    stopTimer();

    if (auto* peer = getPeer())
        X11Session::setFixedSizeHints ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle(),
                                       peer->getBounds().getWidth(), peer->getBounds().getHeight());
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
    X11Session::installLostDisplayHandler (nullptr);

    // The window's holder stores the state as it goes: until then a further SIGTERM or SIGHUP
    // (a logout sends both) only asks again, instead of ending the program half-way.
    mainWindow = nullptr;
    terminationSignals = nullptr;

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

    // A logout, a shutdown or the closed terminal ask to quit as the close button does, so
    // that the state is stored on the way out.
    terminationSignals = std::make_unique<TerminationSignals> ([this] { systemRequestedQuit(); });

    // Once the window exists, the windowing system has its own handler, which this one calls.
    X11Session::installLostDisplayHandler (&FrontendStandaloneApplication::storeStateOfLostDisplay);
}

void FrontendStandaloneApplication::storeStateOfLostDisplay()
{
    // Runs on the thread that found the display gone, and the process ends right after.
    auto* app = dynamic_cast<FrontendStandaloneApplication*> (juce::JUCEApplicationBase::getInstance());

    if (app != nullptr && app->mainWindow != nullptr)
        app->mainWindow->getContent().getHolder().stopAudioAndStoreState();
}

void FrontendStandaloneApplication::shutdown()
{
    X11Session::installLostDisplayHandler (nullptr);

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
