/*
 * Links the program's settings to JUCE's device manager and player, neither of which it owns.
 * initialiseAudioDriver() opens a device and connects the player once; later changes go through
 * the manager and are then written to the device file by saveAfterDeviceChange(). Methods that
 * need the manager return early when it is null, so the class also works without devices. The
 * destructor writes the state a last time and undoes the player connection.
 */
#include "ui/controls/AudioProcessorDriver.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/settings/ToggleButtonList.h"

namespace orvo
{

AudioProcessorDriver::AudioProcessorDriver (juce::AudioDeviceManager* dm, juce::AudioProcessorPlayer* p)
    : deviceManager (dm),
      player (p)
{
}

AudioProcessorDriver::~AudioProcessorDriver()
{
    // Saved first, while the manager pointer is still set. A failure goes to juce::Logger because
    // logMessage() would find no MainController here: the derived part of the object is already
    // destroyed.
    const auto result = saveDeviceSettingsAsXml();

    if (result.failed())
        juce::Logger::writeToLog (result.getErrorMessage());

    // The player must not call into this processor once it is gone.
    if (playerConnected && deviceManager != nullptr && player != nullptr)
    {
        // Both callbacks are removed only if initialiseAudioDriver() added them, so a player that
        // was never connected is left alone.
        deviceManager->removeAudioCallback (player);
        deviceManager->removeMidiInputDeviceCallback ({}, player);
        player->setProcessor (nullptr);
    }

    deviceManager = nullptr;
    player = nullptr;
}

//==============================================================================
juce::File AudioProcessorDriver::getDeviceSettingsFile()
{
    return getSettingDirectory().getChildFile (OrvoSettings::Data::deviceSettingsFileName);
}

std::unique_ptr<juce::XmlElement> AudioProcessorDriver::getSettings()
{
    return readDeviceSettingsFile();
}

juce::Result AudioProcessorDriver::saveDeviceSettingsAsXml()
{
    if (deviceManager == nullptr)
        return juce::Result::ok();

    // createStateXml() gives null as long as no setup was chosen explicitly. That counts as
    // success, and an existing file stays as it is.
    if (auto xml = deviceManager->createStateXml())
        return writeXmlSafely (*xml, getDeviceSettingsFile());

    return juce::Result::ok();
}

void AudioProcessorDriver::initialiseAudioDriver (const juce::XmlElement* deviceData)
{
    if (deviceManager == nullptr)
        return;

    bool opened = false;

    // Null data or a different root tag skips the stored setup and goes straight to the defaults
    // below.
    if (deviceData != nullptr && deviceData->hasTagName (OrvoSettings::Data::deviceSetupTag))
    {
        const auto error = deviceManager->initialise (numInputChannels, numOutputChannels, deviceData, true, {}, nullptr);
        // An empty error is not enough: the manager can report success and still have no current
        // device, and that must lead to the defaults as well.
        opened = error.isEmpty() && deviceManager->getCurrentAudioDevice() != nullptr;

        if (! opened)
            logMessage ("Error initialising with stored settings: " + error);
    }

    if (! opened)
    {
        logMessage ("Audio Driver Default Initialisation");
        const auto error = deviceManager->initialiseWithDefaultDevices (numInputChannels, numOutputChannels);

        if (error.isNotEmpty())
            logMessage ("Error initialising with default settings: " + error);
    }

    // Runs on the first call only, since the dialog calls this method again on each apply and the
    // player must not be registered twice.
    if (player != nullptr && ! playerConnected)
    {
        // The cast finds the processor only once the derived object is fully built, so this method
        // must not be called from a base class constructor.
        player->setProcessor (dynamic_cast<juce::AudioProcessor*> (this));
        deviceManager->addAudioCallback (player);
        // The empty identifier subscribes the player to all enabled MIDI inputs, so switching an
        // input later needs no new callback.
        deviceManager->addMidiInputDeviceCallback ({}, player);
        playerConnected = true;
    }

    if (auto* data = getSettingsObject())
        data->refreshDeviceSettings (false);
}

void AudioProcessorDriver::logMessage (const juce::String& message)
{
    // The log belongs to the MainController part of the object; without one the message is
    // dropped.
    if (auto* mc = dynamic_cast<MainController*> (this))
        mc->getDebugLogger().logMessage (message);
}

//==============================================================================
juce::BigInteger AudioProcessorDriver::getMidiInputState() const
{
    juce::BigInteger state;

    if (deviceManager == nullptr)
        return state;

    const auto devices = juce::MidiInput::getAvailableDevices();

    // Bit i stands for the i-th entry of the available device list, so the value has meaning only
    // against that same order. With the first and third of three inputs enabled, bits 0 and 2 are
    // set, which is 5.
    for (int i = 0; i < devices.size(); ++i)
        state.setBit (i, deviceManager->isMidiInputDeviceEnabled (devices[i].identifier));

    return state;
}

void AudioProcessorDriver::toggleMidiInput (const juce::String& deviceName, bool shouldBeEnabled)
{
    if (deviceManager == nullptr || deviceName.isEmpty())
        return;

    // The manager wants identifiers while the caller has a name. Inputs that share the name are
    // all switched, and an unknown name switches none.
    for (const auto& info : juce::MidiInput::getAvailableDevices())
        if (info.name == deviceName)
            deviceManager->setMidiInputDeviceEnabled (info.identifier, shouldBeEnabled);

    saveAfterDeviceChange();
}

void AudioProcessorDriver::updateMidiToggleList (MainController* mc, ToggleButtonList* listToUpdate)
{
    auto* driver = dynamic_cast<AudioProcessorDriver*> (mc);

    if (driver == nullptr || listToUpdate == nullptr || driver->deviceManager == nullptr)
        return;

    const auto state = driver->getMidiInputState();

    for (int i = 0; i <= state.getHighestBit(); ++i)
        listToUpdate->setValue (i, state[i], juce::dontSendNotification);
}

void AudioProcessorDriver::resetToDefaultDevices()
{
    if (deviceManager == nullptr)
        return;

    // The MIDI switches are noted before the reset and written back by index after it. The size
    // test in the loop guards the device lookup.
    const auto state = getMidiInputState();
    const auto devices = juce::MidiInput::getAvailableDevices();

    deviceManager->initialiseWithDefaultDevices (numInputChannels, numOutputChannels);

    for (int i = 0; i <= state.getHighestBit() && i < devices.size(); ++i)
        deviceManager->setMidiInputDeviceEnabled (devices[i].identifier, state[i]);
}

//==============================================================================
double AudioProcessorDriver::getCurrentSampleRate() const
{
    // The rate is the one the player's current processor was prepared with, and 0.0 means that no
    // processor is connected yet.
    if (player != nullptr)
        if (auto* processor = player->getCurrentProcessor())
            return processor->getSampleRate();

    return 0.0;
}

int AudioProcessorDriver::getCurrentBlockSize() const
{
    if (player != nullptr)
        if (auto* processor = player->getCurrentProcessor())
            return processor->getBlockSize();

    return 0;
}

void AudioProcessorDriver::applySetup (const std::function<void (juce::AudioDeviceManager::AudioDeviceSetup&)>& change)
{
    if (deviceManager == nullptr)
        return;

    // Starts from the current setup, so that a change to one field leaves the others as they are.
    auto setup = deviceManager->getAudioDeviceSetup();
    change (setup);
    // The true marks the setup as explicitly chosen, which makes it part of the state that
    // createStateXml() returns. The save must therefore follow this call.
    deviceManager->setAudioDeviceSetup (setup, true);
    saveAfterDeviceChange();
}

void AudioProcessorDriver::saveAfterDeviceChange()
{
    lastDeviceSaveResult = saveDeviceSettingsAsXml();

    if (lastDeviceSaveResult.failed())
        logMessage (lastDeviceSaveResult.getErrorMessage());
}

void AudioProcessorDriver::setAudioDeviceType (const juce::String& typeName)
{
    if (deviceManager == nullptr)
        return;

    deviceManager->setCurrentAudioDeviceType (typeName, true);
    saveAfterDeviceChange();
}

void AudioProcessorDriver::setAudioDevice (const juce::String& deviceName)
{
    // Capturing by reference is enough, because applySetup() runs the function before it returns.
    applySetup ([&deviceName] (auto& setup) { setup.outputDeviceName = deviceName; });
}

void AudioProcessorDriver::setCurrentSampleRate (double newSampleRate)
{
    applySetup ([newSampleRate] (auto& setup) { setup.sampleRate = newSampleRate; });
}

void AudioProcessorDriver::setCurrentBlockSize (int newBlockSize)
{
    applySetup ([newBlockSize] (auto& setup) { setup.bufferSize = newBlockSize; });
}

void AudioProcessorDriver::setOutputChannel (int channelIndex)
{
    applySetup ([channelIndex] (auto& setup)
    {
        // Clearing first leaves a single active channel: index 1 gives the mask 10 in binary, the
        // second output alone.
        setup.outputChannels.clear();
        setup.outputChannels.setBit (channelIndex);

        // Otherwise the manager keeps its default channels and ignores the choice.
        setup.useDefaultOutputChannels = false;
    });
}

} // namespace orvo
