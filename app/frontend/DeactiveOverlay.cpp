#include "app/frontend/DeactiveOverlay.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/dialogs/ModalBaseWindow.h"
#include "engine/main_controller/dialogs/SampleDataImporter.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/files/FrontendHandler.h"
#include "scripting/components/ScriptedLookAndFeel.h"

namespace orvo
{

namespace
{
    const juce::Colour backgroundColour { 0xee161616 };
    const juce::Colour overlayTextColour { 0xffdddddd };

    constexpr int buttonWidth = 200;
    constexpr int buttonHeight = 32;
    constexpr int buttonGap = 10;
    constexpr int textWidth = 500;
    constexpr int textHeight = 120;
    constexpr float fontHeight = 16.0f;

    bool usesCustomMessage (int state)
    {
        return state == OverlayMessageBroadcaster::CriticalCustomErrorMessage
            || state == OverlayMessageBroadcaster::CustomErrorMessage
            || state == OverlayMessageBroadcaster::CustomInformation;
    }

    bool isAboutSamples (int state)
    {
        return state == OverlayMessageBroadcaster::SamplesNotInstalled
            || state == OverlayMessageBroadcaster::SamplesNotFound;
    }

    // The instrument cannot work on without the application folder or after a critical error.
    bool canBeDismissed (int state)
    {
        return state == OverlayMessageBroadcaster::IllegalBufferSize
            || state == OverlayMessageBroadcaster::CustomErrorMessage
            || state == OverlayMessageBroadcaster::CustomInformation;
    }
}

DeactiveOverlay::DeactiveOverlay (MainController* mainController)
    : mc (mainController),
      lookAndFeel (ScriptingObjects::ScriptedLookAndFeel::createLookAndFeelForController (mainController))
{
    setLookAndFeel (lookAndFeel.get());

    installButton.onClick = [this] { chooseSampleBank(); };
    chooseFolderButton.onClick = [this] { chooseSampleFolder(); };
    dismissButton.onClick = [this] { resolveShownState(); };

    addChildComponent (installButton);
    addChildComponent (chooseFolderButton);
    addChildComponent (dismissButton);

    setVisible (false);
    mc->addOverlayListener (this);

    // A state set while the instrument was built may have been sent before this overlay
    // existed. State 0 is also the initial value, so only a message tells it apart.
    if (const auto state = mc->getCurrentOverlayState(); state != OverlayMessageBroadcaster::AppDataDirectoryNotFound)
        overlayMessageSent (state, mc->getCurrentOverlayMessage());
}

DeactiveOverlay::~DeactiveOverlay()
{
    setLookAndFeel (nullptr);
    mc->removeOverlayListener (this);
}

//==============================================================================
void DeactiveOverlay::overlayMessageSent (int state, const juce::String& message)
{
    shownState = state;
    customMessage = message;

    installButton.setVisible (isAboutSamples (state));
    chooseFolderButton.setVisible (isAboutSamples (state));
    dismissButton.setVisible (canBeDismissed (state));

    setVisible (true);
    toFront (false);
    resized();
    repaint();
}

juce::String DeactiveOverlay::getShownText() const
{
    if (shownState < 0)
        return {};

    if (usesCustomMessage (shownState))
        return customMessage;

    // The broadcaster's own text for samples that are not installed is a placeholder that
    // should never show; the user is told what the buttons below do instead.
    if (shownState == OverlayMessageBroadcaster::SamplesNotInstalled)
        return OverlayMessageBroadcaster::getOverlayTextMessage (OverlayMessageBroadcaster::SamplesNotFound);

    return OverlayMessageBroadcaster::getOverlayTextMessage (shownState);
}

void DeactiveOverlay::resolveShownState()
{
    // Forgotten by the controller too, or the next editor would replay it.
    mc->resetOverlayMessage (shownState, customMessage);
    hideOverlay();
}

void DeactiveOverlay::hideOverlay()
{
    shownState = -1;
    customMessage = {};
    setVisible (false);
}

//==============================================================================
ModalBaseWindow* DeactiveOverlay::getModalWindow()
{
    return dynamic_cast<ModalBaseWindow*> (findEditor (this));
}

void DeactiveOverlay::chooseSampleBank()
{
    // JUCE's own chooser: the same on every desktop, and its Cancel comes back as no file.
    bankChooser = std::make_unique<juce::FileChooser> (chooseBankTitle, juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                       bankPatterns, false);

    juce::Component::SafePointer<DeactiveOverlay> safeThis (this);

    bankChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeThis] (const juce::FileChooser& chooser)
    {
        if (safeThis != nullptr)
            safeThis->installSampleBank (chooser.getResult());
    });
}

bool DeactiveOverlay::installSampleBank (const juce::File& chosen)
{
    if (! chosen.existsAsFile())
        return false;

    const auto target = FrontendHandler::getSampleLocation();

    if (chosen.hasFileExtension ("vr1"))
    {
        showSampleImporter (chosen, target);
        return true;
    }

    if (! target.createDirectory())
        return false;

    // A bank's monolith files lie side by side (Name.ch1, Name.ch2 ...), as the set-up
    // script copies them.
    for (const auto& f : chosen.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.ch*"))
        if (f.getParentDirectory() != target && ! f.copyFileTo (target.getChildFile (f.getFileName())))
            return false;

    auto* handler = dynamic_cast<FrontendHandler*> (&mc->getSampleManager().getFileHandler());

    // The check shows the overlay again when samples are still missing.
    if (handler != nullptr && handler->checkSampleReferences (true).isEmpty())
        resolveShownState();

    return true;
}

void DeactiveOverlay::showSampleImporter (const juce::File& archive, const juce::File& targetFolder)
{
    if (auto* window = getModalWindow())
        showInEditor (std::make_unique<SampleDataImporter> (window, archive, targetFolder));
}

void DeactiveOverlay::showInEditor (std::unique_ptr<SampleDataImporter> importer)
{
    importer->setModalBaseWindowComponent (findEditor (this));

    // The window owns a dialog it has taken; one it could not take goes with this scope.
    if (importer->isShownQuasiModal())
        importer.release();
}

void DeactiveOverlay::chooseSampleFolder()
{
    folderChooser = std::make_unique<juce::FileChooser> (chooseFolderTitle, FrontendHandler::getSampleLocation());

    juce::Component::SafePointer<DeactiveOverlay> safeThis (this);

    folderChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                [safeThis] (const juce::FileChooser& chooser)
    {
        if (safeThis == nullptr)
            return;

        const auto folder = chooser.getResult();

        if (folder.isDirectory())
            safeThis->useSampleFolder (folder);
    });
}

void DeactiveOverlay::useSampleFolder (const juce::File& folder)
{
    if (! FrontendHandler::setSampleLocation (folder))
        return;

    auto* handler = dynamic_cast<FrontendHandler*> (&mc->getSampleManager().getFileHandler());

    // The check shows the overlay again, with the first missing sample, when samples are
    // still missing.
    if (handler != nullptr && handler->checkSampleReferences (true).isEmpty())
        resolveShownState();
}

juce::AudioProcessorEditor* DeactiveOverlay::findEditor (juce::Component* c)
{
    return c != nullptr ? c->findParentComponentOfClass<juce::AudioProcessorEditor>() : nullptr;
}

//==============================================================================
void DeactiveOverlay::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    g.setColour (overlayTextColour);
    g.setFont (juce::Font (fontHeight));

    const auto textArea = getLocalBounds().withSizeKeepingCentre (textWidth, textHeight)
                                          .translated (0, -textHeight / 2);
    g.drawFittedText (getShownText(), textArea, juce::Justification::centred, 6);
}

void DeactiveOverlay::resized()
{
    juce::Array<juce::Component*> shown;

    for (auto* b : { (juce::Component*) &installButton, (juce::Component*) &chooseFolderButton, (juce::Component*) &dismissButton })
        if (b->isVisible())
            shown.add (b);

    auto y = getHeight() / 2 + textHeight / 2;

    for (auto* b : shown)
    {
        b->setBounds ((getWidth() - buttonWidth) / 2, y, buttonWidth, buttonHeight);
        y += buttonHeight + buttonGap;
    }
}

} // namespace orvo
