#include "ui/controls/AudioDeviceDialog.h"

namespace orvo
{

AudioDeviceDialog::AudioDeviceDialog (AudioProcessorDriver& driverToUse)
    : driver (driverToUse)
{
    jassert (driver.getDeviceManager() != nullptr);

    setName ("Audio Settings");
    setOpaque (false);

    selector = std::make_unique<juce::AudioDeviceSelectorComponent> (*driver.getDeviceManager(),
                                                                     0, 0,       // no inputs
                                                                     2, 2,       // one stereo output
                                                                     true,       // MIDI inputs
                                                                     false,      // no MIDI output
                                                                     true,       // channels as stereo pairs
                                                                     false);     // advanced options shown

    setLookAndFeel (&alertWindowLookAndFeel);
    selector->setLookAndFeel (&alertWindowLookAndFeel);

    addAndMakeVisible (cancelButton);
    cancelButton.addListener (this);
    addAndMakeVisible (applyButton);
    applyButton.addListener (this);
    addAndMakeVisible (*selector);
}

AudioDeviceDialog::~AudioDeviceDialog()
{
    cancelButton.removeListener (this);
    applyButton.removeListener (this);
    selector->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void AudioDeviceDialog::resized()
{
    selector->setBounds (0, 0, getWidth(), getHeight() - buttonRowHeight);
    cancelButton.setBounds (getWidth() - 100, getHeight() - buttonRowHeight, 80, 32);
    applyButton.setBounds (20, getHeight() - buttonRowHeight, 200, 32);
}

void AudioDeviceDialog::buttonClicked (juce::Button* b)
{
    if (b != &applyButton)
        return;

    driver.saveAfterDeviceChange();

    if (auto* manager = driver.getDeviceManager())
    {
        auto state = manager->createStateXml();
        driver.initialiseAudioDriver (state.get());
    }
}

} // namespace orvo
