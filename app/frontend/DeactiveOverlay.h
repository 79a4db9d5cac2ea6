#pragma once

#include "engine/main_controller/services/OverlayMessageBroadcaster.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace orvo
{

class MainController;
class ModalBaseWindow;
class SampleDataImporter;

/** The layer that covers the instrument's interface while the engine reports a problem.

    It listens to the controller's overlay state and shows the state's text over a dark
    background. When samples are missing or not installed it offers to install them (from
    a sample archive, or by copying the monolith files of a sample bank such as the project's
    own into the sample folder) or to choose the folder that holds them; an error or a piece
    of information that does not stop the instrument can be dismissed; a critical error stays.
*/
class DeactiveOverlay  : public juce::Component,
                         public OverlayMessageBroadcaster::Listener
{
public:
    static constexpr const char* installSamplesText = "Install Samples";
    static constexpr const char* chooseFolderText = "Choose Sample Folder";
    static constexpr const char* dismissText = "OK";
    static constexpr const char* chooseFolderTitle = "Choose the sample folder";
    static constexpr const char* chooseBankTitle = "Choose the sample archive (.vr1) or a monolith file of the sample bank (.ch1)";
    static constexpr const char* bankPatterns = "*.vr1;*.ch1;*.ch2;*.ch3;*.ch4;*.ch5";

    explicit DeactiveOverlay (MainController* mc);
    ~DeactiveOverlay() override;

    /** Shows the state (on the message thread). */
    void overlayMessageSent (int state, const juce::String& message) override;

    /** The state shown, or -1 while the overlay is hidden. */
    int getShownState() const noexcept                   { return shownState; }

    /** The text shown: the custom message for the custom states, else the state's text. */
    juce::String getShownText() const;

    /** Asks for the sample bank: a sample archive or one monolith file of a bank. Cancelled,
        nothing else happens.
    */
    void chooseSampleBank();

    /** Installs what the user chose: an archive opens the installer for it with the sample
        folder as target; a monolith file has the bank's monolith files beside it copied into
        the sample folder, which is then checked. An empty file (a cancelled choice) does
        nothing. False when nothing was installed.
    */
    bool installSampleBank (const juce::File& chosen);

    /** Opens the sample installer for an archive and a target folder chosen beforehand. */
    void showSampleImporter (const juce::File& archive, const juce::File& targetFolder);

    /** Points the sample folder to the folder and checks the samples again; the overlay
        hides when they are all there.
    */
    void useSampleFolder (const juce::File& folder);

    juce::Button& getInstallButton() noexcept            { return installButton; }
    juce::Button& getChooseFolderButton() noexcept       { return chooseFolderButton; }
    juce::Button& getDismissButton() noexcept            { return dismissButton; }

    /** The look the overlay and its buttons draw with. */
    juce::LookAndFeel& getOverlayLookAndFeel() noexcept  { return *lookAndFeel; }

    /** The nearest enclosing audio-processor editor of a component, or null. */
    static juce::AudioProcessorEditor* findEditor (juce::Component* c);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void hideOverlay();

    /** Hides the overlay once the user has dealt with its state. */
    void resolveShownState();

    /** Hands the installer to the editor's modal window, which owns it from then on. */
    void showInEditor (std::unique_ptr<SampleDataImporter> importer);

    /** The editor that shows the installer, or null when the overlay is not inside one. */
    ModalBaseWindow* getModalWindow();
    void chooseSampleFolder();

    MainController* const mc;

    // The interface script's global look when it set one, else the alert-window look; made
    // once, when the overlay is built. Declared before the buttons, which use it.
    std::unique_ptr<juce::LookAndFeel> lookAndFeel;

    int shownState = -1;
    juce::String customMessage;

    juce::TextButton installButton { installSamplesText };
    juce::TextButton chooseFolderButton { chooseFolderText };
    juce::TextButton dismissButton { dismissText };

    std::unique_ptr<juce::FileChooser> folderChooser, bankChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeactiveOverlay)
};

} // namespace orvo
