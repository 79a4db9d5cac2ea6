#pragma once

#include "ui/controls/AudioProcessorDriver.h"
#include "ui/data_editors/AlertWindowLookAndFeel.h"
#include "ui/data_editors/OvPropertyPanelLookAndFeel.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace orvo
{

/** A small dialog that shows JUCE's device selector for a driver's device manager and, on
    "Apply changes & close window", stores the chosen setup and opens the device with it.
    Closing the dialog is left to the window that holds it.
*/
class AudioDeviceDialog  : public juce::Component,
                           public juce::Button::Listener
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

    static constexpr int buttonRowHeight = 36;

private:
    AudioProcessorDriver& driver;

    // Declared before the components that use them, so that they outlive them.
    OvPropertyPanelLookAndFeel propertyPanelLookAndFeel;
    AlertWindowLookAndFeel alertWindowLookAndFeel;

    std::unique_ptr<juce::AudioDeviceSelectorComponent> selector;
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton applyButton { "Apply changes & close window" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceDialog)
};

} // namespace orvo
