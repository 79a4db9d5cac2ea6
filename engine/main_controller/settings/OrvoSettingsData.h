#pragma once

#include "engine/foundation/notification/SafeChangeBroadcaster.h"
#include "engine/main_controller/settings/SettingIds.h"

#include <juce_data_structures/juce_data_structures.h>

namespace juce
{
class AudioDeviceManager;
class AudioIODevice;
}

namespace orvo
{

class MainController;
class GlobalSettingManager;

namespace OrvoSettings
{

/** The user-editable settings of the running instrument, one value tree of named groups.

    Each group holds one child per key whose property "value" is the key's value. Every key
    answers its current value (getSetting()), its default and its options, so a key that no
    loaded group holds still answers with its default. The audio and MIDI keys mirror the
    running audio device. The global setting manager owns one per main controller; the
    settings window edits its tree, validateValue() checks an edit and applyChange() carries
    it into the running system. Message thread only, except getSetting(), which only reads.
*/
class Data  : public SafeChangeBroadcaster
{
public:
    explicit Data (MainController* mc);
    ~Data() override;

    //==============================================================================
    /** The groups the tree holds: OtherSettings, AudioSettings, MidiSettings. */
    static juce::Array<juce::Identifier> getAllGroups();

    /** The keys of a group in their order; none for GeneralSettings and unknown groups. */
    static juce::Array<juce::Identifier> getKeysForGroup (const juce::Identifier& groupId);

    /** The stored value of the first group holding the key, else its default; "Yes" and "No"
        come back as booleans.
    */
    juce::var getSetting (const juce::Identifier& key) const;

    /** The default of a key; device-derived keys read the device at call time. */
    juce::var getDefaultValue (const juce::Identifier& key) const;

    /** The values the user may pick for a key; empty for free text keys. */
    juce::StringArray getOptionsFor (const juce::Identifier& key) const;

    juce::ValueTree getSettingsRoot() const noexcept      { return settingsTree; }
    MainController* getMainController() const noexcept    { return mc; }

    //==============================================================================
    /** The file a group is stored in; an empty file for a group without one. */
    static juce::File getFileForGroup (const juce::Identifier& groupId);

    /** Reads a group's file and replaces the group in the tree, filling missing keys. */
    void loadGroupFromFile (const juce::Identifier& groupId);

    void reloadAllGroups();

    /** Loads the project, user and expansion groups (all defaults, having no files). */
    void loadProjectGroups();

    /** Carries every stored key of the other settings into the running system, as a change
        of each would (the graphics switch is read by the windows themselves). The global
        setting manager calls it once the model is loaded, so that a saved setting takes
        effect at start-up.
    */
    void applyStoredSettings();

    /** The group stored in a file without keys of other groups, or an invalid tree when the
        file does not parse or holds another group (the console is told then).
    */
    juce::ValueTree loadGroupTreeFromFile (const juce::File& file, const juce::Identifier& groupId) const;

    /** Drops the children of a stored group that are no keys of it, telling the console. */
    void removeForeignKeys (juce::ValueTree& groupTree, const juce::Identifier& groupId, const juce::File& file) const;

    /** Converts a stored group; the audio device manager's document becomes the audio or the
        MIDI group.
    */
    juce::ValueTree treeFromSettingsXml (const juce::XmlElement& xml, const juce::Identifier& groupId) const;

    /** Adds the default of every missing key of a group (not the audio and MIDI groups). */
    void addMissingDefaults (juce::ValueTree& groupTree, const juce::Identifier& groupId) const;

    /** Appends a child with the key's default when the group has none of that type. */
    void addMissingKey (juce::ValueTree& groupTree, const juce::Identifier& key) const;

    /** With fromDevice, overwrites the audio and MIDI values with the device's current state;
        without it, only adds the missing ones. Does nothing without a device manager.
    */
    void refreshDeviceSettings (bool fromDevice);

    /** A deep copy of a group as XML, without the sample-folder redirect and the expansion
        key of the project.
    */
    static std::unique_ptr<juce::XmlElement> getGroupAsXml (const juce::ValueTree& groupTree);

    /** Writes a group's XML to its file through a temporary file that replaces the old one
        only when complete; fails for a group without a file or when the write fails.
    */
    juce::Result saveGroupToFile (const juce::Identifier& groupId) const;

    //==============================================================================
    /** The audio device manager of the controller's driver; null in the plug-in. */
    juce::AudioDeviceManager* getDeviceManager() const;

    /** The controller's global setting manager, or null when it has none. */
    GlobalSettingManager* getGlobalSettingManager() const;

    static juce::Array<int> getBufferSizes (juce::AudioIODevice* device);
    static juce::Array<double> getSampleRates (juce::AudioIODevice* device);
    static juce::StringArray getOutputChannelPairs (juce::AudioIODevice* device);
    static juce::String getChannelPairName (const juce::String& a, const juce::String& b);
    static juce::String getCurrentOutputPairName (juce::AudioIODevice* device);

    /** "All channels", "Channel 1" ... "Channel 16"; the index of an entry is its bit number. */
    static juce::StringArray getMidiChannelNames();

    juce::File getFaustPath() const;

    /** The definitions of ExtraDefinitionsWindows and the extra-definition set, as an object. */
    juce::var getExtraDefinitions() const;
    juce::String getExtraDefinitionsText() const;

    /** Adds (or replaces) an entry of the extra preprocessor definitions. */
    void addExtraDefinition (const juce::Identifier& name, const juce::var& value);

    static bool isPathKey (const juce::Identifier& key);
    static bool isMidiInputKey (const juce::Identifier& key);

    /** Whether the value's text is a finite number with lower <= x < upper. */
    static bool isNumberInRange (const juce::var& value, float lower, float upper);

    /** True for the Yes/No keys' "Yes", for true and for non-zero numbers. */
    static bool isSettingOn (const juce::var& value);

    //==============================================================================
    /** Checks a proposed value of a key; the failure message says what is wrong. */
    static juce::Result validateValue (const juce::Identifier& key, const juce::var& value);

    /** Carries a changed key into the running system. Fails (and tells the console) only when
        the value cannot be applied and is left without effect.
    */
    juce::Result applyChange (const juce::Identifier& key, const juce::var& newValue);

    //==============================================================================
    /** The display name of a key or group: a blank before each upper-case letter that
        follows a character that is not upper-case.
    */
    static juce::String prettifyKeyName (const juce::Identifier& id);

    /** The markdown help of a key, empty for a key without help. */
    static juce::String getHelpText (const juce::Identifier& key);

    //==============================================================================
    static constexpr const char* deviceSettingsFileName = "DeviceSettings.xml";
    static constexpr const char* generalSettingsFileName = "GeneralSettings.xml";

    /** The file of the other settings, so that a saved edit survives a restart. */
    static constexpr const char* otherSettingsFileName = "OtherSettings.xml";

    /** The warning level of the model's console messages. */
    static constexpr int consoleErrorLevel = 1;

    static constexpr const char* wrongGroupFileText = "The settings file holds other settings than its name says and is ignored: ";
    static constexpr const char* foreignKeysText = "The settings file holds keys of other settings, which are ignored: ";

    static constexpr const char* deviceSetupTag = "DEVICESETUP";
    static constexpr const char* midiInputTag = "MIDIINPUT";
    static constexpr const char* noDeviceName = "No Device";
    static constexpr const char* defaultBufferSizeText = "512";

    /** Autosave intervals in minutes: valid within [1, 30), else the default. */
    static constexpr float minAutosaveInterval = 1.0f;
    static constexpr float maxAutosaveInterval = 30.0f;
    static constexpr int defaultAutosaveInterval = 5;

    static constexpr double minScaleFactor = 0.75;
    static constexpr double maxScaleFactor = 1.5;

private:
    void applyDeviceChange (const juce::Identifier& key, const juce::String& text);
    void resetDevicesAfterFailure();

    MainController* const mc;
    juce::ValueTree settingsTree;
    juce::NamedValueSet extraDefinitions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Data)
};

} // namespace OrvoSettings
} // namespace orvo
