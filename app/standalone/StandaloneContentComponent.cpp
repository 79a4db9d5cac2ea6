#include "app/standalone/StandaloneContentComponent.h"

#include "app/frontend/FrontendProcessor.h"
#include "app/frontend/FrontendProcessorEditor.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "ui/controls/AudioDeviceDialog.h"

namespace orvo
{

StandaloneContentComponent::StandaloneContentComponent()
    : holder (std::make_unique<StandaloneProcessor>())
{
    setOpaque (true);

    editor = holder->createEditor();

    if (editor != nullptr)
    {
        addAndMakeVisible (*editor);
        scaleFactorChanged (holder->getScaleFactor());
    }

    if (auto* instrument = holder->getCurrentProcessor())
        instrument->addScaleFactorListener (this);

    settingsButton.onClick = [this] { showAudioSettings(); };
    addAndMakeVisible (settingsButton);

    deviceNotice.setText (noDeviceText, juce::dontSendNotification);
    deviceNotice.setColour (juce::Label::textColourId, juce::Colour (0xffff6060));
    deviceNotice.setJustificationType (juce::Justification::centredRight);
    deviceNotice.setInterceptsMouseClicks (false, false);
    addChildComponent (deviceNotice);

    if (auto* manager = holder->getDeviceManager())
        manager->addChangeListener (this);

    refreshDeviceNotice();
    resized();

    // Said once the window is up: the user's sound is not what was left, and why.
    if (const auto problem = holder->getStateRestoreProblem(); problem.isNotEmpty())
    {
        juce::Component::SafePointer<StandaloneContentComponent> safeThis (this);

        juce::MessageManager::callAsync ([safeThis, problem]
        {
            if (safeThis != nullptr)
                MessageWithIcon::showMessageWindow (StandaloneProcessor::unreadableStateTitle, problem, MessageWithIcon::Warning);
        });
    }
}

StandaloneContentComponent::~StandaloneContentComponent()
{
    if (settingsWindow != nullptr)
        delete settingsWindow.getComponent();

    if (auto* manager = holder->getDeviceManager())
        manager->removeChangeListener (this);

    if (auto* instrument = holder->getCurrentProcessor())
        instrument->removeScaleFactorListener (this);

    // The processor forgets its editor only when told, as a host would tell it.
    if (editor != nullptr)
        if (auto* instrument = holder->getCurrentProcessor())
            instrument->editorBeingDeleted (editor.get());

    editor = nullptr;
    holder = nullptr;
}

void StandaloneContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void StandaloneContentComponent::scaleFactorChanged (float newScaleFactor)
{
    if (editor == nullptr || newScaleFactor <= 0.0f)
        return;

    editor->setTransform (juce::AffineTransform::scale (newScaleFactor));

    // The window fits itself around its content.
    setSize (juce::roundToInt ((float) editor->getWidth() * newScaleFactor),
             juce::roundToInt ((float) editor->getHeight() * newScaleFactor));
}

void StandaloneContentComponent::resized()
{
    if (editor != nullptr)
        editor->setTopLeftPosition (0, 0);

    // In the status strip's free right end, scaled with the editor.
    const auto scale = holder->getScaleFactor() > 0.0f ? holder->getScaleFactor() : 1.0f;
    const auto stripHeight = juce::roundToInt ((float) FrontendProcessorEditor::statusStripHeight * scale);
    auto strip = getLocalBounds().removeFromTop (stripHeight).reduced (4, 2);

    settingsButton.setBounds (strip.removeFromRight (juce::roundToInt (110.0f * scale)));
    strip.removeFromRight (8);
    deviceNotice.setFont (juce::Font (13.0f * scale));
    deviceNotice.setBounds (strip.removeFromRight (juce::roundToInt (380.0f * scale)));

    settingsButton.toFront (false);
    deviceNotice.toFront (false);
}

void StandaloneContentComponent::showAudioSettings()
{
    auto* instrument = holder->getCurrentProcessor();

    if (instrument == nullptr || instrument->getDeviceManager() == nullptr)
        return;

    if (settingsWindow != nullptr)
    {
        settingsWindow->toFront (true);
        return;
    }

    auto dialog = std::make_unique<AudioDeviceDialog> (*instrument);
    dialog->setSize (500, 420);

    // The dialog applies the choice itself; closing is its window's part, after either button.
    auto closeWindow = [this]
    {
        juce::Component::SafePointer<StandaloneContentComponent> safeThis (this);

        juce::MessageManager::callAsync ([safeThis]
        {
            if (safeThis != nullptr && safeThis->settingsWindow != nullptr)
                safeThis->settingsWindow->exitModalState (0);

            if (safeThis != nullptr)
                safeThis->refreshDeviceNotice();
        });
    };

    dialog->getApplyButton().onClick = closeWindow;
    dialog->getCancelButton().onClick = closeWindow;

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = settingsButtonText;
    options.dialogBackgroundColour = juce::Colour (0xff222222);
    options.content.setOwned (dialog.release());
    options.componentToCentreAround = this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;

    settingsWindow = options.launchAsync();
}

void StandaloneContentComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshDeviceNotice();
}

void StandaloneContentComponent::refreshDeviceNotice()
{
    auto* manager = holder->getDeviceManager();
    deviceNotice.setVisible (manager != nullptr && manager->getCurrentAudioDevice() == nullptr);
}

} // namespace orvo
