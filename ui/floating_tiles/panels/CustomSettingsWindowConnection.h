#pragma once

#include "ui/controls/CustomSettingsWindow.h"

#include <memory>

namespace orvo
{

class AudioProcessorDriver;
class GlobalSettingManager;
class MainController;

/** Makes the rows of a settings window act on the engine: it shows the current settings in
    the rows and applies what the user picks (audio driver, device, output pair, buffer size,
    sample rate, global tempo, interface scale, OpenGL, streaming mode, voice amount, clearing
    the MIDI controllers, the sample folder, debug logging).

    The settings panel owns one for its window. The audio rows act only where the controller
    drives an audio device (the application); the other settings go to the global setting
    store, which writes them at once. Message thread only.
*/
class CustomSettingsWindowConnection
{
public:
    CustomSettingsWindowConnection (CustomSettingsWindow& windowToConnect, MainController* mc);

    /** Takes the callbacks off the window's controls. */
    ~CustomSettingsWindowConnection();

    /** Selects the current settings in the rows, without applying anything. */
    void showCurrentValues();

    /** Applies the current choice of a choice row (what its menu calls on a change). */
    void applyChoice (int row);

    /** Applies the state of a toggle row or the click of a push-button row. The sample folder
        row opens a folder chooser whose result goes to applySampleFolder().
    */
    void applyButton (int row);

    /** Makes the samples folder redirect to the folder; false when that fails or the folder
        does not exist.
    */
    static bool applySampleFolder (const juce::File& folder);

private:
    AudioProcessorDriver* getDriver() const;
    GlobalSettingManager* getSettings() const;

    /** Lists the devices, outputs, buffer sizes and rates of the current driver again and
        selects the current ones; a driver change brings other devices and a device change
        other outputs and rates.
    */
    void refillDeviceChoices();
    void selectCurrentDeviceValues();
    void selectOutputPair (int pairIndex);

    CustomSettingsWindow& window;
    MainController* const mc;
    std::unique_ptr<juce::FileChooser> folderChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomSettingsWindowConnection)
};

} // namespace orvo
