#pragma once

#include <cmath>

#include "engine/main_controller/settings/OrvoSettingsData.h"

#include <juce_events/juce_events.h>

namespace juce
{
class AudioDeviceManager;
}

namespace orvo
{

class MainController;

/** The per-user settings of the whole instrument, whatever preset is loaded: interface scale,
    OpenGL, the streaming disk mode, the global tempo, the MIDI channel word and the voice
    amount, kept in "GeneralSettings.xml". It owns the settings model of its controller.

    The instrument processor derives from it (through the audio-device driver), so code that
    holds the main controller reaches it by a dynamic cast. What only a driver that owns an
    audio device manager can do is a virtual hook here that does nothing.
*/
class GlobalSettingManager
{
public:
    /** Hears about changes of the interface scale factor. */
    class ScaleFactorListener
    {
    public:
        virtual ~ScaleFactorListener() = default;
        virtual void scaleFactorChanged (float newScaleFactor) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (ScaleFactorListener)
    };

    GlobalSettingManager();

    /** Writes "GeneralSettings.xml"; a failed write goes to the log. */
    virtual ~GlobalSettingManager();

    //==============================================================================
    /** "GeneralSettings.xml" in the application-data folder. */
    static juce::File getGlobalSettingsFile();

    /** The product's application-data folder, created when missing. */
    static juce::File getSettingDirectory();

    /** Reads "GeneralSettings.xml" into the controller's manager and passes the disk mode and
        the MIDI channel word on; with checkReferences, also finds out whether all samples are
        installed. A missing or malformed file changes nothing.
    */
    static void restoreGlobalSettings (MainController* mc, bool checkReferences);

    /** The framework version of the product's metadata (ProjectInfo). */
    static juce::String getFrameworkVersion();

    /** Writes "GeneralSettings.xml" through a temporary file. */
    juce::Result saveSettingsAsXml() const;

    /** The outcome of the last write a changed setting caused; ok before any. */
    juce::Result getLastSaveResult() const                    { return lastSaveResult; }

    //==============================================================================
    /** Creates the settings model of the controller (replacing a previous one). */
    void initData (MainController* mc);
    OrvoSettings::Data* getSettingsObject() const noexcept    { return dataObject.get(); }

    //==============================================================================
    void setGlobalScaleFactor (double newScaleFactor, juce::NotificationType notification = juce::sendNotificationAsync);
    float getGlobalScaleFactor() const noexcept               { return (float) scaleFactor; }

    void addScaleFactorListener (ScaleFactorListener* listener);
    void removeScaleFactorListener (ScaleFactorListener* listener);

    //==============================================================================
    // Each setter that changes a value writes "GeneralSettings.xml" at once, so that a crash
    // loses nothing; getLastSaveResult() tells whether that write worked. Message thread.

    /** Stores the mode and passes it to the sample manager when this is also a controller. */
    void setDiskMode (int newDiskMode);
    int getDiskMode() const noexcept                          { return diskMode; }

    void setAllSamplesFound (bool areFound);
    bool areAllSamplesFound() const noexcept                  { return allSamplesFound; }

    /** The voice amount setting (1, 2, 4 or 8). */
    void setVoiceAmountMultiplier (int newMultiplier);
    int getVoiceAmountSetting() const noexcept                { return voiceAmountMultiplier; }

    /** The MIDI channel word: bit 0 all channels, bit n channel n. */
    void setChannelData (int newChannelData);
    int getChannelData() const noexcept                       { return channelData; }

    /** Whether the main chain's channel filter comes from these settings (the default, for a
        program without a host) or from each instance's host state (the plug-in), where one
        instance's filter must not become every later instance's. Set before the settings
        are restored.
    */
    void setChannelFilterKeptInSettings (bool shouldKeep) noexcept   { channelFilterKeptInSettings = shouldKeep; }
    bool isChannelFilterKeptInSettings() const noexcept        { return channelFilterKeptInSettings; }

    void setUseOpenGLRenderer (bool shouldUseOpenGL);
    bool useOpenGLRenderer() const noexcept                   { return useOpenGL; }

    /** When the write that a changed setting causes happens. */
    enum class SaveTiming
    {
        now,            ///< before the setter returns
        onMessageThread ///< later, on the message thread: for callers such as a host's state restore that must not touch files
    };

    /** The global tempo in beats per minute, -1 when unset. The controller's tempo source
        points at it; the audio thread reads it. A tempo that is not finite or outside the
        clock's range (see isValidBPM()) is refused and the setting kept.
    */
    void setGlobalBPM (double newBpm, SaveTiming timing = SaveTiming::now);
    double getGlobalBPM() const noexcept                      { return globalBPM; }
    const double& getGlobalBPMReference() const noexcept      { return globalBPM; }

    /** True for unsetBPM and for finite tempos from minimumBPM to maximumBPM. */
    static bool isValidBPM (double bpm) noexcept
    {
        return bpm == unsetBPM || (std::isfinite (bpm) && bpm >= minimumBPM && bpm <= maximumBPM);
    }

    //==============================================================================
    // Hooks answered by the audio-device driver; without a device they do nothing.

    /** The audio device manager of the standalone program; null in the plug-in. */
    virtual juce::AudioDeviceManager* getDeviceManager() const  { return nullptr; }

    /** Bit i is set when the i-th MIDI input of getMidiInputNames() is enabled. */
    virtual juce::BigInteger getMidiInputState() const        { return {}; }

    /** The names of the MIDI input devices, in the system's order. */
    virtual juce::StringArray getMidiInputNames() const;

    /** Switches a MIDI input on or off by name; an empty name changes nothing. */
    virtual void toggleMidiInput (const juce::String& deviceName, bool shouldBeEnabled);

    /** Opens the default devices and keeps the MIDI inputs' states by their position. */
    virtual void resetToDefaultDevices();

    /** Writes "DeviceSettings.xml" when there is a device state to write. */
    virtual juce::Result saveDeviceSettingsAsXml();

    /** The sample rate and block size of the processor the device plays; 0 without one. */
    virtual double getCurrentSampleRate() const               { return 0.0; }
    virtual int getCurrentBlockSize() const                   { return 0; }

    //==============================================================================
    static constexpr const char* rootTag = "GLOBAL_SETTINGS";
    static constexpr const char* missingSampleStart = "The sample ";
    static constexpr const char* missingSampleEnd = " was not found.";

    static constexpr int defaultVoiceAmountMultiplier = 2;
    static constexpr int defaultChannelData = 1;
    static constexpr double unsetBPM = -1.0;

    /** The tempos the clock runs at, in beats per minute. */
    static constexpr double minimumBPM = 1.0;
    static constexpr double maximumBPM = 1000.0;

    static inline const juce::Identifier diskModeAttribute { "DISK_MODE" };
    static inline const juce::Identifier scaleFactorAttribute { "SCALE_FACTOR" };
    static inline const juce::Identifier voiceAmountAttribute { "VOICE_AMOUNT_MULTIPLIER" };
    static inline const juce::Identifier globalBpmAttribute { "GLOBAL_BPM" };
    static inline const juce::Identifier midiChannelsAttribute { "MIDI_CHANNELS" };
    static inline const juce::Identifier samplesFoundAttribute { "SAMPLES_FOUND" };
    static inline const juce::Identifier openGLAttribute { "OPEN_GL" };

protected:
    /** The parsed "DeviceSettings.xml", or null when it is missing or malformed. */
    static std::unique_ptr<juce::XmlElement> readDeviceSettingsFile();

    /** Writes an element through a temporary file that replaces the target only when the
        whole document was written.
    */
    static juce::Result writeXmlSafely (const juce::XmlElement& xml, const juce::File& target);

private:
    void sendScaleFactorChange (float newScaleFactor);

    /** Writes the file after a setting changed, logging a failure. */
    void saveAfterChange();

    /** Runs saveAfterChange() on the message thread, once for any number of requests. */
    struct DeferredSave  : public juce::AsyncUpdater
    {
        explicit DeferredSave (GlobalSettingManager& m) : manager (m) {}
        void handleAsyncUpdate() override    { manager.saveAfterChange(); }
        GlobalSettingManager& manager;
    };

    /** Stores a changed value and writes the file; an unchanged value writes nothing. */
    template <typename T>
    void storeAndSave (T& field, T newValue)
    {
        if (field == newValue)
            return;

        field = newValue;
        saveAfterChange();
    }

    bool channelFilterKeptInSettings = true;
    int diskMode = 0;
    bool allSamplesFound = false;
    double globalBPM = unsetBPM;
    int voiceAmountMultiplier = defaultVoiceAmountMultiplier;
    int channelData = defaultChannelData;
    bool useOpenGL = false;
    std::unique_ptr<OrvoSettings::Data> dataObject;
    double scaleFactor = 1.0;
    juce::Array<juce::WeakReference<ScaleFactorListener>> scaleFactorListeners;
    juce::Result lastSaveResult = juce::Result::ok();
    DeferredSave deferredSave { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (GlobalSettingManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalSettingManager)
};

//==============================================================================
/** Where the samples are installed unless the user chooses otherwise: the system's programs
    folder, then the company name, the product name and "Samples". The folder is created when
    missing (a failure leaves it missing).
*/
juce::File getDefaultSampleLocation();

} // namespace orvo
