#pragma once

#include "app/standalone/StandaloneContentComponent.h"
#include "app/standalone/TerminationSignals.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** The standalone program: it creates the main window, which holds the audio device, the
    player and the instrument, and sends every quit request through the instrument's
    kill-state handler so that the voices fade before the program ends. SIGTERM and SIGHUP
    are such requests too, and so the state is stored however the program is ended; a lost
    display, after which no shutdown can run, stores it before the program exits. While it
    runs, the interface's global look is the default look of every window and control that
    sets none.
*/
class FrontendStandaloneApplication  : public juce::JUCEApplication
{
public:
    /** The program's only window; its content owns the audio holder. Its size is the
        content's: it tells the window manager so, which then cannot stretch it.
    */
    class MainWindow  : public juce::DocumentWindow,
                        private juce::Timer
    {
    public:
        explicit MainWindow (const juce::String& name);
        ~MainWindow() override;

        /** Runs the close request of the audio holder. */
        void closeButtonPressed() override;

        void resized() override;
        void moved() override;

        /** How long after a placement the size hints are written again. */
        static constexpr int sizeHintDelayMs = 100;

        /** Called by the application's shutdown; nothing needs to happen before deletion. */
        virtual void shutdown() {}

        StandaloneContentComponent& getContent() noexcept     { return *content; }

    private:
        /** Equal minimum and maximum sizes for the window manager, after each placement. */
        void updateSizeHints();
        void timerCallback() override;

        StandaloneContentComponent* content = nullptr;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

    FrontendStandaloneApplication();
    ~FrontendStandaloneApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override               { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    /** Quits through the kill-state handler (at once when no audio runs). */
    void systemRequestedQuit() override;
    void anotherInstanceStarted (const juce::String&) override {}

    MainWindow* getMainWindow() const noexcept               { return mainWindow.get(); }

private:
    /** Puts JUCE's own default back and deletes the window, in that order of need: the
        window's components must not outlive the look they use.
    */
    void releaseWindowAndLook();

    /** Called from the lost-display handler: stops the audio and stores the state. */
    static void storeStateOfLostDisplay();

    std::unique_ptr<TerminationSignals> terminationSignals;
    std::unique_ptr<GlobalOrvoLookAndFeel> lookAndFeel;
    std::unique_ptr<MainWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrontendStandaloneApplication)
};

} // namespace orvo
