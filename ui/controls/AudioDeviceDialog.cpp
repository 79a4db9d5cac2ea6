/*
 * Wraps JUCE's device selector, which works directly on the driver's device manager, so choices
 * made in it reach the manager before any button is pressed. The apply button then has the driver
 * write the state and reopen the device from it. The dialog also listens to the manager, so that
 * the notice and the layout follow when devices come or go.
 */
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

    noDeviceNotice.setText (noDeviceFoundText, juce::dontSendNotification);
    noDeviceNotice.setJustificationType (juce::Justification::centred);
    // Added hidden; refreshNoDeviceNotice() decides whether it shows.
    addChildComponent (noDeviceNotice);

    driver.getDeviceManager()->addChangeListener (this);
    // Must come after the selector is created, because a change of the notice calls resized(),
    // which dereferences it.
    refreshNoDeviceNotice();
}

void AudioDeviceDialog::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshNoDeviceNotice();
}

void AudioDeviceDialog::refreshNoDeviceNotice()
{
    bool anyDevice = false;

    // getAvailableDeviceTypes() scans for devices if that has not happened yet, which
    // getDeviceNames() relies on. Output names (false) and input names (true) both count as a
    // device.
    if (auto* manager = driver.getDeviceManager())
        for (auto* type : manager->getAvailableDeviceTypes())
            anyDevice = anyDevice || ! type->getDeviceNames (false).isEmpty() || ! type->getDeviceNames (true).isEmpty();

    // Lays out again only when the visibility really flips, since the manager also broadcasts
    // changes that leave the device list alone.
    if (noDeviceNotice.isVisible() != ! anyDevice)
    {
        noDeviceNotice.setVisible (! anyDevice);
        resized();
    }
}

AudioDeviceDialog::~AudioDeviceDialog()
{
    if (auto* manager = driver.getDeviceManager())
        manager->removeChangeListener (this);

    cancelButton.removeListener (this);
    applyButton.removeListener (this);
    // The look and feel members die before the Component base does, so both pointers to them are
    // cleared here first.
    selector->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void AudioDeviceDialog::resized()
{
    // With a height of 300 and the notice shown, the selector starts at 28 and is 300 - 36 - 28 =
    // 236 high; the buttons start at 264.
    const auto top = noDeviceNotice.isVisible() ? noticeHeight : 0;
    noDeviceNotice.setBounds (10, 0, juce::jmax (0, getWidth() - 20), top);
    selector->setBounds (0, top, getWidth(), getHeight() - buttonRowHeight - top);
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
        // The local keeps the XML alive during the call. It is null when the manager has no
        // explicitly chosen setup, and the driver then opens the default devices.
        auto state = manager->createStateXml();
        driver.initialiseAudioDriver (state.get());
    }
}

} // namespace orvo
