#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

namespace orvo
{

class FrontendProcessor;

/** The standalone program's audio objects: the device manager, the player and the instrument.

    The main window's content component owns one. Its constructor builds the instrument with
    both device objects and opens the audio device from "DeviceSettings.xml" (or the defaults);
    without any audio device the instrument is still built and only stays silent. The
    instrument is built as the plug-in builds it, from the project compiled into the program.
    As a host keeps a plug-in's state in its project, the holder keeps the instrument's state
    in "StandaloneState.dat" in the application-data folder: restored when it is built,
    written when it is taken down.
*/
class StandaloneProcessor
{
public:
    /** Builds the instrument from the embedded project and opens the audio device. */
    StandaloneProcessor();

    /** Disconnects the player and closes the device before anything is deleted. */
    ~StandaloneProcessor();

    FrontendProcessor* getCurrentProcessor() const noexcept           { return instrument.get(); }
    juce::AudioDeviceManager* getDeviceManager() const noexcept      { return deviceManager.get(); }
    juce::AudioProcessorPlayer* getPlayer() const noexcept           { return player.get(); }

    /** The factor by which the window enlarges the editor: the instrument's global scale
        factor (1.0 without an instrument).
    */
    float getScaleFactor() const noexcept;

    /** The file the instrument's state is kept in between two runs. */
    static juce::File getStateFile();

    /** Where a state file that could not be read is moved at the start ("StandaloneState.dat.unreadable"
        beside it), so that the state written at the end does not replace it unseen. While
        that file is there, a later unreadable state is kept beside it under a new name
        instead ("StandaloneState.dat (2).unreadable" and so on).
    */
    static juce::File getUnreadableStateFile();

    /** A new editor of the instrument (owned by the caller). */
    std::unique_ptr<juce::AudioProcessorEditor> createEditor();

    /** The close request: quits at once when the audio side does not run, otherwise asks the
        audio side to shut down, which quits when it is done; should the device have stopped
        calling back, the message thread shuts down and quits after a short wait instead.
    */
    void requestQuit();

    /** Stops the audio and writes the instrument's state, as the holder's shutdown does; for
        an end of the program that no shutdown follows (the display went away).
    */
    void stopAudioAndStoreState();

    /** Empty, or what the user should be told about the stored state when the program
        starts: it could not be read and was set aside (where to, is in the text).
    */
    const juce::String& getStateRestoreProblem() const noexcept   { return stateRestoreProblem; }

    static constexpr const char* unreadableStateTitle = "Stored state not restored";

private:
    void shutdown();
    void stopAudio();

    /** Hands the stored state to the instrument as a host would; a missing file changes
        nothing, and a file that is no state of the instrument is ignored by it and kept
        aside as getUnreadableStateFile().
    */
    void restoreState();

    /** Writes the instrument's state, replacing the old file only once the new one is whole. */
    void saveState();

    std::unique_ptr<juce::AudioDeviceManager> deviceManager;
    std::unique_ptr<juce::AudioProcessorPlayer> player;
    std::unique_ptr<FrontendProcessor> instrument;
    juce::String stateRestoreProblem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneProcessor)
};

} // namespace orvo
