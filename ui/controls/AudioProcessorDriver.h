#pragma once

#include "engine/main_controller/settings/GlobalSettingManager.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>

namespace orvo
{

class MainController;
class ToggleButtonList;

/** The global setting store of the standalone program, with its audio and MIDI devices.

    It keeps (not owns) the audio device manager and the player of the holder, opens the device
    from "DeviceSettings.xml" or the defaults, connects the player to it, changes device, rate,
    buffer size and MIDI inputs on request and stores the device state in "DeviceSettings.xml".
    The instrument processor derives from it; in the plug-in both pointers are null and only the
    setting store part works.
*/
class AudioProcessorDriver  : public GlobalSettingManager
{
public:
    AudioProcessorDriver (juce::AudioDeviceManager* deviceManager, juce::AudioProcessorPlayer* player);

    /** Writes "DeviceSettings.xml" and disconnects the player from the device. */
    ~AudioProcessorDriver() override;

    //==============================================================================
    /** The parsed "DeviceSettings.xml", or null when it is missing or malformed. */
    static std::unique_ptr<juce::XmlElement> getSettings();
    static juce::File getDeviceSettingsFile();

    /** Opens the device from the stored state (or the defaults when that fails), connects the
        player and refreshes the settings model's audio entries.
    */
    void initialiseAudioDriver (const juce::XmlElement* deviceData);

    //==============================================================================
    juce::AudioDeviceManager* getDeviceManager() const override   { return deviceManager; }
    juce::BigInteger getMidiInputState() const override;
    void toggleMidiInput (const juce::String& deviceName, bool shouldBeEnabled) override;
    void resetToDefaultDevices() override;

    /** Writes the device manager's state when it has one to write. */
    juce::Result saveDeviceSettingsAsXml() override;

    double getCurrentSampleRate() const override;
    int getCurrentBlockSize() const override;

    //==============================================================================
    void setAudioDeviceType (const juce::String& typeName);
    void setAudioDevice (const juce::String& deviceName);
    void setCurrentSampleRate (double newSampleRate);
    void setCurrentBlockSize (int newBlockSize);
    void setOutputChannel (int channelIndex);

    /** The outcome of the last device-file write a device change caused; ok before any. */
    juce::Result getLastDeviceSaveResult() const               { return lastDeviceSaveResult; }

    /** Writes the device file after a change, so that a crash loses nothing; the outcome is
        kept for getLastDeviceSaveResult() and a failure goes to the controller's log.
    */
    void saveAfterDeviceChange();

    /** Sets toggle i of the list to whether the i-th MIDI input is enabled, without
        notification; does nothing when the controller is no driver with a device manager.
    */
    static void updateMidiToggleList (MainController* mc, ToggleButtonList* listToUpdate);

    static constexpr int numInputChannels = 0;
    static constexpr int numOutputChannels = 2;

private:
    void logMessage (const juce::String& message);
    void applySetup (const std::function<void (juce::AudioDeviceManager::AudioDeviceSetup&)>& change);

    juce::AudioDeviceManager* deviceManager = nullptr;
    juce::AudioProcessorPlayer* player = nullptr;
    bool playerConnected = false;
    juce::Result lastDeviceSaveResult = juce::Result::ok();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorDriver)
};

} // namespace orvo
