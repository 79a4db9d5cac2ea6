#pragma once

#include "ui/controls/AudioProcessorDriver.h"
#include "ui/data_editors/AlertWindowLookAndFeel.h"
#include "ui/data_editors/OvPropertyPanelLookAndFeel.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace orvo
{

/** A small dialog that shows JUCE's device selector for a driver's device manager and, on
    "Apply changes & close window", stores the chosen setup and opens the device with it.
    Closing the dialog is left to the window that holds it. When no device type finds any
    device, a line above the selector says so: the selector alone offers only "<< none >>".
*/
class AudioDeviceDialog  : public juce::Component,
                           public juce::Button::Listener,
                           private juce::ChangeListener
{
public:
    /** The driver must have a device manager and outlive the dialog. */
    explicit AudioDeviceDialog (AudioProcessorDriver& driverToUse);
    ~AudioDeviceDialog() override;

    void resized() override;
    void buttonClicked (juce::Button* b) override;

    juce::AudioDeviceSelectorComponent& getSelector() noexcept    { return *selector; }
    juce::TextButton& getApplyButton() noexcept                   { return applyButton; }
    juce::TextButton& getCancelButton() noexcept                  { return cancelButton; }
    juce::Label& getNoDeviceNotice() noexcept                     { return noDeviceNotice; }

    static constexpr int buttonRowHeight = 36;
    static constexpr int noticeHeight = 28;
    static constexpr const char* noDeviceFoundText = "No audio device was found on this computer";

private:
    /** The device manager's devices changed: the notice follows. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void refreshNoDeviceNotice();

    AudioProcessorDriver& driver;

    // Declared before the components that use them, so that they outlive them.
    OvPropertyPanelLookAndFeel propertyPanelLookAndFeel;
    AlertWindowLookAndFeel alertWindowLookAndFeel;

    std::unique_ptr<juce::AudioDeviceSelectorComponent> selector;
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton applyButton { "Apply changes & close window" };
    juce::Label noDeviceNotice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceDialog)
};

} // namespace orvo
