/*
 * Keeps the settings as a tree of groups, in which a group has one child per key and the child's
 * value property holds the setting. Loading a group reads its file, drops keys that belong
 * elsewhere, replaces the old group and fills gaps with defaults; saving writes a copy of the
 * group back. getSetting() searches the groups in tree order and falls back to getDefaultValue(),
 * which answers device keys from the running audio device. The device manager is reached by
 * casting the controller and may be absent, so code that uses it has to accept null.
 */
#include "engine/main_controller/settings/OrvoSettingsData.h"

#include "engine/foundation/helpers/XmlReader.h"
#include "engine/foundation/helpers/AtomicFileWriter.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/files/ProjectInfo.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cmath>

namespace orvo::OrvoSettings
{

using namespace KeyIds;

namespace
{
// The stored spelling of a switch. getSetting() and isSettingOn() compare with "Yes"
// case-sensitively, so the spelling here, there and in getDefaultValue() has to stay the same.
const juce::StringArray yesNoOptions { "Yes", "No" };

// getOptionsFor() tests this list before its other rules, so a key entered here is offered as Yes
// or No whatever else is defined for it. The array is built once, on first use.
const juce::Array<juce::Identifier>& getYesNoKeys()
{
    static const juce::Array<juce::Identifier> keys {
        EmbedAudioFiles, EmbedImageFiles, EmbedUserPresets, OverwriteOldUserPresets, UseIPP, LegacyCPUSupport,
        EnableLoris, EnableCallstack, EnableAutosave, EnableDebugMode, EnableOptimizations, AudioThreadGuardEnabled,
        UseOpenGL, AutoShowWorkspace, EnableShaderLineNumbers, RebuildPoolFiles, Support32BitMacOS, FaustExternalEditor,
        ExportSetup, SupportMonoFX, EnableMidiInputFX, EnableMidiOut, EnableSoundGeneratorsFX, VST3Support,
        UseRawFrontend, LinkExpansionsToProject, SupportFullDynamicsPEMRA, ReadOnlyFactoryPresets, ForceStereoOutput,
        AdminPermissions, EnableGlobalPreprocessor, UseGlobalAppDataFolderWindows, UseGlobalAppDataFolderMacOS,
        CompileWithPerfetto, CompileWithDebugSymbols, IncludeLorisInFrontend, RefreshOnStartup, PlayOnRecompile,
        AddFade, ShowWelcomeScreen, RecompileOnFileChange, SaveConnectedFilesOnCompile, WarnIfUndefinedParameters,
        EnableMousePositioning
    };

    return keys;
}

// getDefaultValue() tests this list before getNoByDefaultKeys(), so a key entered in both would
// default to Yes. EnableDebugMode is in neither because its default follows the debug logger.
const juce::Array<juce::Identifier>& getYesByDefaultKeys()
{
    static const juce::Array<juce::Identifier> keys {
        EmbedAudioFiles, EmbedImageFiles, EmbedUserPresets, VST3Support, EnableAutosave, AudioThreadGuardEnabled,
        AutoShowWorkspace, ShowWelcomeScreen, RefreshOnStartup, EnableMousePositioning, UseIPP, RebuildPoolFiles,
        Support32BitMacOS, AddFade, PlayOnRecompile, WarnIfUndefinedParameters
    };

    return keys;
}

const juce::Array<juce::Identifier>& getNoByDefaultKeys()
{
    static const juce::Array<juce::Identifier> keys {
        OverwriteOldUserPresets, SupportFullDynamicsPEMRA, SupportMonoFX, EnableMidiInputFX, EnableMidiOut,
        EnableSoundGeneratorsFX, ReadOnlyFactoryPresets, ForceStereoOutput, AdminPermissions, UseRawFrontend,
        CompileWithPerfetto, ExportSetup, CompileWithDebugSymbols, LinkExpansionsToProject, EnableGlobalPreprocessor,
        UseGlobalAppDataFolderWindows, UseGlobalAppDataFolderMacOS, IncludeLorisInFrontend, UseOpenGL,
        EnableCallstack, EnableOptimizations, SaveConnectedFilesOnCompile, LegacyCPUSupport, FaustExternalEditor,
        EnableLoris
    };

    return keys;
}

// Shared by getKeysForGroup() and refreshDeviceSettings(), so both agree on the group's keys. The
// device document yields four of the five in treeFromSettingsXml(); Output is filled in by the
// refresh.
const juce::Array<juce::Identifier>& getAudioKeys()
{
    static const juce::Array<juce::Identifier> keys { Driver, Device, Output, Samplerate, BufferSize };
    return keys;
}

const juce::Array<juce::Identifier>& getMidiKeys()
{
    static const juce::Array<juce::Identifier> keys { MidiInput, MidiChannels };
    return keys;
}

// Turns the MIDI channel word into an index for getMidiChannelNames(): word 1 gives 0 (all
// channels), word 8 gives 3 (channel 3). With several bits set the highest wins, so word 6 gives
// 2. Word 0 gives -1, which the caller has to handle first.
int getHighestBit (int word) noexcept
{
    return juce::BigInteger (word).getHighestBit();
}
} // namespace

//==============================================================================
Data::Data (MainController* mainController)
    : mc (mainController),
      settingsTree ("SettingRoot")
{
    // Loading below already needs the controller: it posts console messages through it and asks it
    // for defaults.
    jassert (mc != nullptr);

    for (const auto& g : getAllGroups())
        settingsTree.addChild (juce::ValueTree (g), -1, nullptr);

    // Each load takes its group out and appends the new one at the end. Going once through all
    // groups therefore restores the order of getAllGroups(), which is the order getSetting()
    // searches.
    for (const auto& g : getAllGroups())
        loadGroupFromFile (g);
}

Data::~Data() = default;

//==============================================================================
juce::Array<juce::Identifier> Data::getAllGroups()
{
    return { GroupIds::OtherSettings, GroupIds::AudioSettings, GroupIds::MidiSettings };
}

// The list has two uses when a group is loaded: removeForeignKeys() deletes children that are not
// in it, and addMissingDefaults() creates those that are missing. A new key must be entered here,
// or its stored value is dropped at the next load. An unknown group gives an empty list, which
// switches both steps off.
juce::Array<juce::Identifier> Data::getKeysForGroup (const juce::Identifier& g)
{
    if (g == GroupIds::OtherSettings)
        return { UseOpenGL, GlobalSamplePath, EnableAutosave, AutosaveInterval, AudioThreadGuardEnabled,
                 ExternalEditorPath, AutoShowWorkspace, EnableShaderLineNumbers, ShowWelcomeScreen, GlobalOrvoScaleFactor };

    if (g == GroupIds::AudioSettings)
        return getAudioKeys();

    if (g == GroupIds::MidiSettings)
        return getMidiKeys();

    if (g == GroupIds::ProjectSettings)
        return { Name, Version, Description, BundleIdentifier, PluginCode, EmbedAudioFiles, EmbedImageFiles,
                 SupportFullDynamicsPEMRA, AdditionalDspLibraries, OSXStaticLibs, WindowsStaticLibFolder,
                 ExtraDefinitionsWindows, ExtraDefinitionsOSX, ExtraDefinitionsIOS, ExtraDefinitionsLinux,
                 ExtraDefinitionsNetworkDll, AppGroupID, RedirectSampleFolder, AAXCategoryFX, VST3Category,
                 SupportMonoFX, EnableMidiInputFX, EnableMidiOut, EnableSoundGeneratorsFX, VST3Support,
                 UseRawFrontend, ExpansionType, EncryptionKey, LinkExpansionsToProject, ReadOnlyFactoryPresets,
                 ForceStereoOutput, AdminPermissions, EmbedUserPresets, OverwriteOldUserPresets,
                 EnableGlobalPreprocessor, UseGlobalAppDataFolderWindows, UseGlobalAppDataFolderMacOS,
                 DefaultUserPreset, CompileWithPerfetto, CompileWithDebugSymbols, IncludeLorisInFrontend, ProjectType };

    if (g == GroupIds::UserSettings)
        return { Company, CompanyCode, CompanyURL, CompanyCopyright, TeamDevelopmentID };

    if (g == GroupIds::CompilerSettings)
        return { OrvoPath, VisualStudioVersion, UseIPP, LegacyCPUSupport, RebuildPoolFiles, Support32BitMacOS,
                 CustomNodePath, FaustPath, FaustExternalEditor, EnableLoris, DefaultProjectFolder };

    if (g == GroupIds::ScriptingSettings)
        return { EnableCallstack, EnableOptimizations, GlobalScriptPath, CompileTimeout, CodeFontSize,
                 EnableDebugMode, SaveConnectedFilesOnCompile, RecompileOnFileChange, EnableMousePositioning,
                 WarnIfUndefinedParameters };

    // Description is also a project key. loadProjectGroups() loads the project group before this
    // one, so getSetting (Description) finds the project's text first.
    if (g == GroupIds::ExpansionSettings)
        return { UUID, Tags, Description };

    if (g == GroupIds::DocSettings)
        return { DocRepository, RefreshOnStartup };

    if (g == GroupIds::KurnWorkbenchSettings)
        return { PlayOnRecompile, AddFade };

    return {};
}

// Looks the key up in the groups in tree order and stops at the first hit, even when the value
// found there is empty. Keys of groups that were never loaded come from getDefaultValue(). The
// strings "Yes" and "No" become bools, so callers can test the result directly; other values are
// returned as stored.
juce::var Data::getSetting (const juce::Identifier& key) const
{
    juce::var value;
    bool found = false;

    for (const auto& group : settingsTree)
    {
        auto child = group.getChildWithName (key);

        if (child.isValid())
        {
            value = child.getProperty (PropertyIds::value);
            found = true;
            break;
        }
    }

    // A separate flag is needed because a stored value may itself be void, and such a value must
    // not be mistaken for a missing key.
    if (! found)
        value = getDefaultValue (key);

    if (value.isString())
    {
        if (value.toString() == "Yes")
            return true;

        if (value.toString() == "No")
            return false;
    }

    return value;
}

// Switches come first, then fixed texts and numbers, then values read from the running program.
// Values from the device are a snapshot taken at the call, which is what refreshDeviceSettings()
// relies on to copy the current state into the tree.
juce::var Data::getDefaultValue (const juce::Identifier& key) const
{
    if (getYesByDefaultKeys().contains (key))  return "Yes";
    if (getNoByDefaultKeys().contains (key))   return "No";

    if (key == Version)                 return "1.0.0";
    if (key == BundleIdentifier)        return "com.mycompany.product";
    if (key == PluginCode || key == CompanyCode) return "Abcd";
    if (key == AAXCategoryFX)           return "AAX_ePlugInCategory_Modulation";
    if (key == VST3Category || key == ExternalEditorPath || key == DocRepository || key == GlobalSamplePath)
        return juce::String();
    if (key == ProjectType)             return "Instrument";

    // A run-time setting: it comes from the environment, never from the project.
    if (key == EncryptionKey)           return ProjectInfo::getExpansionKey();

    if (key == ExpansionType)           return "Disabled";
    if (key == AutosaveInterval)        return defaultAutosaveInterval;
    if (key == GlobalOrvoScaleFactor)   return "100%";
    if (key == CodeFontSize)            return 17.0;
    if (key == CompileTimeout)          return 5.0;
    if (key == VisualStudioVersion)     return "Visual Studio 2017";
    if (key == CompanyURL)              return "http://www.mycompany.com";
    if (key == CompanyCopyright)        return "(c)2017, My Company";
    if (key == Company)                 return "My Company";

    if (key == DefaultProjectFolder)
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("ORVO Projects").getFullPathName();

    if (key == GlobalScriptPath)
    {
        auto folder = FrontendHandler::getAppDataDirectory().getChildFile ("scripts");

        // Asking for this default has a side effect: the folder is created when it is missing. The
        // path is returned whether or not that worked.
        if (! folder.isDirectory())
            folder.createDirectory();

        return folder.getFullPathName();
    }

    if (key == EnableDebugMode)
        return mc->getDebugLogger().isLogging() ? "Yes" : "No";

    // Each of these three can be null: the controller need not be a setting manager, the manager
    // need not own a device manager, and the device manager need not have an open device. The
    // cases below choose a neutral answer for each.
    auto* manager = getGlobalSettingManager();
    auto* dm = getDeviceManager();
    auto* device = dm != nullptr ? dm->getCurrentAudioDevice() : nullptr;

    if (key == Driver)
        return dm != nullptr ? dm->getCurrentAudioDeviceType() : juce::String();

    if (key == Device)
        return device != nullptr ? device->getName() : juce::String (noDeviceName);

    if (key == Output)
        return getCurrentOutputPairName (device);

    if (key == Samplerate)
        return manager != nullptr ? manager->getCurrentSampleRate() : 0.0;

    if (key == BufferSize)
        return manager != nullptr ? manager->getCurrentBlockSize() : 0;

    if (key == MidiInput)
    {
        // Bit i stands for the i-th name of getMidiInputNames(), so inputs 0 and 2 enabled give 5.
        // The number has a meaning only together with the current device order.
        const auto state = manager != nullptr ? manager->getMidiInputState() : juce::BigInteger();
        return (juce::int64) state.toInt64();
    }

    if (key == MidiChannels)
    {
        const auto word = manager != nullptr ? manager->getChannelData() : GlobalSettingManager::defaultChannelData;

        // Without this test the highest bit would be -1, which is no valid index into the names.
        // An empty text means that no channel is selected.
        if (word == 0)
            return juce::String();

        return getMidiChannelNames()[getHighestBit (word)];
    }

    // A key without a rule above has a void default.
    return {};
}

// The fixed lists are answered first, so they are available without an audio device. An empty
// result means there is no list to choose from, either because the key takes free input or because
// the device cannot be asked.
juce::StringArray Data::getOptionsFor (const juce::Identifier& key) const
{
    if (getYesNoKeys().contains (key))
        return yesNoOptions;

    if (key == VisualStudioVersion)    return { "Visual Studio 2017", "Visual Studio 2022" };
    if (key == GlobalOrvoScaleFactor)  return { "75%", "85%", "100%", "125%", "150%" };
    if (key == ProjectType)            return { "Instrument", "FX plugin", "MIDI plugin" };
    if (key == ExpansionType)          return { "Disabled", "FilesOnly", "Encrypted", "Full", "Custom" };

    if (key == VST3Category)
        return { "Analyzer", "Delay", "Distortion", "Dynamics", "EQ", "Filter", "Generator", "Mastering",
                 "Modulation", "Pitch Shift", "Restoration", "Reverb", "Spatial", "Surround", "Tools",
                 "Drum", "Synth", "Sampler" };

    if (key == AAXCategoryFX)
        return { "AAX_ePlugInCategory_EQ", "AAX_ePlugInCategory_Dynamics", "AAX_ePlugInCategory_PitchShift",
                 "AAX_ePlugInCategory_Reverb", "AAX_ePlugInCategory_Delay", "AAX_ePlugInCategory_Modulation",
                 "AAX_ePlugInCategory_Harmonic", "AAX_ePlugInCategory_NoiseReduction", "AAX_ePlugInCategory_Dither",
                 "AAX_ePlugInCategory_SoundField", "AAX_EPlugInCategory_Effect" };

    if (key == MidiChannels)
        return getMidiChannelNames();

    auto* dm = getDeviceManager();

    if (dm == nullptr)
        return {};

    // May be null while no device is open. The helpers for outputs, buffer sizes and sample rates
    // then return empty lists.
    auto* device = dm->getCurrentAudioDevice();

    if (key == Driver)
    {
        juce::StringArray names;

        for (auto* type : dm->getAvailableDeviceTypes())
            names.add (type->getTypeName());

        return names;
    }

    if (key == Device)
    {
        // The argument false asks for the names of output devices rather than input devices.
        if (auto* type = dm->getCurrentDeviceTypeObject())
            return type->getDeviceNames (false);

        return {};
    }

    if (key == Output)
        return getOutputChannelPairs (device);

    if (key == BufferSize)
    {
        juce::StringArray sizes;

        for (auto size : getBufferSizes (device))
            sizes.add (juce::String (size));

        return sizes;
    }

    if (key == Samplerate)
    {
        juce::StringArray rates;

        // The rates are shown as whole numbers, so 44100.0 becomes "44100".
        for (auto rate : getSampleRates (device))
            rates.add (juce::String (juce::roundToInt (rate)));

        return rates;
    }

    if (key == MidiInput)
    {
        if (auto* manager = getGlobalSettingManager())
            return manager->getMidiInputNames();
    }

    return {};
}

//==============================================================================
juce::File Data::getFileForGroup (const juce::Identifier& groupId)
{
    const auto folder = FrontendHandler::getAppDataDirectory();

    // Both groups are read from the one document that describes the device setup;
    // treeFromSettingsXml() picks out the part each needs.
    if (groupId == GroupIds::AudioSettings || groupId == GroupIds::MidiSettings)
        return folder.getChildFile (deviceSettingsFileName);

    if (groupId == GroupIds::GeneralSettings)
        return folder.getChildFile (generalSettingsFileName);

    if (groupId == GroupIds::OtherSettings)
        return folder.getChildFile (otherSettingsFileName);

    // A group without a file gets the empty file, which loadGroupTreeFromFile() answers with an
    // invalid tree and saveGroupToFile() with a failure. The project groups take this way, so
    // loading them yields their defaults.
    return {};
}

// Replaces the whole group node, so values changed since the last save are lost, and a ValueTree
// handle to the old group stays attached to the detached node. The new group goes to the end of
// the search order. It is safe to call for a group that is not in the tree yet, because removing
// an invalid child does nothing.
void Data::loadGroupFromFile (const juce::Identifier& groupId)
{
    auto tree = loadGroupTreeFromFile (getFileForGroup (groupId), groupId);

    if (! tree.isValid())
        tree = juce::ValueTree (groupId);

    settingsTree.removeChild (settingsTree.getChildWithName (groupId), nullptr);
    settingsTree.addChild (tree, -1, nullptr);

    // The local tree refers to the same data as the child just added, so defaults added here show
    // up in the settings tree as well.
    addMissingDefaults (tree, groupId);
}

// Reloads just the three groups of getAllGroups(). Groups added by loadProjectGroups() stay as
// they are but then come first in the search order.
void Data::reloadAllGroups()
{
    for (const auto& g : getAllGroups())
        loadGroupFromFile (g);
}

// The order matters for keys that occur in two groups: the project group has to be added before
// the expansion group to answer for Description.
void Data::loadProjectGroups()
{
    for (const auto& g : { GroupIds::ProjectSettings, GroupIds::UserSettings, GroupIds::ExpansionSettings })
        loadGroupFromFile (g);

    // The project's kind of expansions decides how its expansions load.
    applyChange (ExpansionType, getSetting (ExpansionType));
}

void Data::removeForeignKeys (juce::ValueTree& groupTree, const juce::Identifier& groupId, const juce::File& file) const
{
    const auto keys = getKeysForGroup (groupId);

    // No key list means there is nothing to judge by, so the children are kept.
    if (keys.isEmpty())
        return;

    // The first group holding a key answers for it, so a stray key would override the group
    // it belongs to.
    juce::StringArray removed;

    // Counts down, because removing a child moves the later ones forward; the indices still to be
    // visited stay valid.
    for (int i = groupTree.getNumChildren(); --i >= 0;)
    {
        const auto type = groupTree.getChild (i).getType();

        if (! keys.contains (type))
        {
            removed.add (type.toString());
            groupTree.removeChild (i, nullptr);
        }
    }

    if (! removed.isEmpty())
        mc->getCodeHandler().postConsoleMessage (foreignKeysText + file.getFullPathName() + " (" + removed.joinIntoString (", ") + ")",
                                                 consoleErrorLevel, nullptr);
}

// Returns an invalid tree for an empty path, a missing file, a file that cannot be parsed or one
// whose root is another group. The caller then starts with an empty group. A wrong root is
// reported in the console, the first three cases are silent.
juce::ValueTree Data::loadGroupTreeFromFile (const juce::File& file, const juce::Identifier& groupId) const
{
    if (file == juce::File() || ! file.existsAsFile())
        return {};

    if (auto xml = XmlReader::parse (file))
    {
        auto tree = treeFromSettingsXml (*xml, groupId);

        // A file of another kind would replace the group and its keys would answer for
        // other groups: the defaults stay instead.
        if (tree.hasType (groupId))
        {
            removeForeignKeys (tree, groupId, file);
            return tree;
        }

        mc->getCodeHandler().postConsoleMessage (wrongGroupFileText + file.getFullPathName(), consoleErrorLevel, nullptr);
    }

    return {};
}

// Passes the stored values of this one group to applyChange(), in the order of getKeysForGroup().
// The raw value is passed, so a switch arrives as "Yes" or "No" and not as the bool that
// getSetting() would make of it.
void Data::applyStoredSettings()
{
    for (const auto& key : getKeysForGroup (GroupIds::OtherSettings))
    {
        // The graphics switch is read when a window opens; changing it asks for a reopen.
        if (key == UseOpenGL)
            continue;

        applyChange (key, getSettingsRoot().getChildWithName (GroupIds::OtherSettings)
                                           .getChildWithName (key).getProperty (PropertyIds::value, getDefaultValue (key)));
    }
}

// Reads two kinds of file: a group saved as it is, which converts directly, and the device setup
// document, whose attributes are translated into the keys of the audio or MIDI group. For another
// group the device document is returned unchanged; its type then fails the caller's check and it
// is rejected.
juce::ValueTree Data::treeFromSettingsXml (const juce::XmlElement& xml, const juce::Identifier& groupId) const
{
    auto converted = juce::ValueTree::fromXml (xml);

    if (! xml.hasTagName (deviceSetupTag))
        return converted;

    const bool isAudio = groupId == GroupIds::AudioSettings;
    const bool isMidi = groupId == GroupIds::MidiSettings;

    if (! isAudio && ! isMidi)
        return converted;

    juce::ValueTree tree (groupId);

    // Without a device manager (the plug-in) the device document describes nothing here.
    if (getDeviceManager() == nullptr)
        return tree;

    // Captures the tree by reference and must not outlive this call.
    auto addChild = [&tree] (const juce::Identifier& key, const juce::var& value)
    {
        juce::ValueTree child (key);
        child.setProperty (PropertyIds::value, value, nullptr);
        tree.addChild (child, -1, nullptr);
    };

    if (isAudio)
    {
        // The device manager stores the buffer size as "audioDeviceBufferSize"; "bufferSize"
        // is still read for files that carry it.
        auto bufferSize = xml.getStringAttribute ("audioDeviceBufferSize");

        if (bufferSize.isEmpty())
            bufferSize = xml.getStringAttribute ("bufferSize", defaultBufferSizeText);

        addChild (Driver, xml.getStringAttribute ("deviceType"));
        addChild (Device, xml.getStringAttribute ("audioOutputDeviceName"));
        addChild (Samplerate, xml.getStringAttribute ("audioDeviceRate"));
        addChild (BufferSize, bufferSize);
        return tree;
    }

    // The document stores inputs by name, while the setting stores positions in the current device
    // list. With the devices A, B and C and only C stored, bit 2 is set and the value is 4. A
    // stored name that is not connected now leaves no bit.
    juce::StringArray storedNames;

    for (auto* e : xml.getChildWithTagNameIterator (midiInputTag))
        storedNames.add (e->getStringAttribute ("name"));

    juce::StringArray deviceNames;

    if (auto* manager = getGlobalSettingManager())
        deviceNames = manager->getMidiInputNames();

    juce::BigInteger mask;

    for (int i = 0; i < deviceNames.size(); ++i)
        if (storedNames.contains (deviceNames[i]))
            mask.setBit (i);

    addChild (MidiInput, (juce::int64) mask.toInt64());
    return tree;
}

// The device groups are left out because their defaults are live values of a device.
// refreshDeviceSettings() fills them instead, and does so only when there is a device manager.
void Data::addMissingDefaults (juce::ValueTree& groupTree, const juce::Identifier& groupId) const
{
    if (groupId == GroupIds::AudioSettings || groupId == GroupIds::MidiSettings)
        return;

    for (const auto& key : getKeysForGroup (groupId))
        addMissingKey (groupTree, key);
}

// An existing child is kept even when its value is empty, so a setting the user cleared does not
// return to its default.
void Data::addMissingKey (juce::ValueTree& groupTree, const juce::Identifier& key) const
{
    if (groupTree.getChildWithName (key).isValid())
        return;

    juce::ValueTree child (key);
    child.setProperty (PropertyIds::value, getDefaultValue (key), nullptr);
    groupTree.addChild (child, -1, nullptr);
}

// With fromDevice the tree follows the device: every key of the audio and MIDI groups is
// overwritten with the current state. Without it, values read from the file are kept and just the
// missing keys are taken from the device. Nothing happens without a device manager.
void Data::refreshDeviceSettings (bool fromDevice)
{
    if (getDeviceManager() == nullptr)
        return;

    auto refreshGroup = [this, fromDevice] (const juce::Identifier& groupId, const juce::Array<juce::Identifier>& keys)
    {
        auto group = settingsTree.getChildWithName (groupId);

        if (! group.isValid())
            return;

        for (const auto& key : keys)
        {
            if (fromDevice)
            {
                auto child = group.getChildWithName (key);

                if (child.isValid())
                    child.setProperty (PropertyIds::value, getDefaultValue (key), nullptr);
                else
                    addMissingKey (group, key);
            }
            else
            {
                addMissingKey (group, key);
            }
        }
    };

    refreshGroup (GroupIds::AudioSettings, getAudioKeys());
    refreshGroup (GroupIds::MidiSettings, getMidiKeys());
}

// Works on a deep copy, so the keys removed for writing stay available in the running program's
// tree.
std::unique_ptr<juce::XmlElement> Data::getGroupAsXml (const juce::ValueTree& groupTree)
{
    auto copy = groupTree.createCopy();

    if (copy.hasType (GroupIds::ProjectSettings))
    {
        copy.removeChild (copy.getChildWithName (RedirectSampleFolder), nullptr);

        // The expansion key is a secret and never reaches a file.
        copy.removeChild (copy.getChildWithName (EncryptionKey), nullptr);
    }

    return copy.createXml();
}

// Writes the group as it stands in the tree. It fails, with a message meant for display, when the
// group has no file or is not loaded, and it adds the file's path to an error of the writer.
juce::Result Data::saveGroupToFile (const juce::Identifier& groupId) const
{
    const auto file = getFileForGroup (groupId);
    auto group = settingsTree.getChildWithName (groupId);

    if (file == juce::File() || ! group.isValid())
        return juce::Result::fail ("No settings file for " + groupId.toString());

    auto xml = getGroupAsXml (group);

    if (xml == nullptr)
        return juce::Result::fail ("No settings file for " + groupId.toString());

    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;

    const auto written = AtomicFileWriter::writeXml (file, *xml, format);

    if (written.wasOk())
        return written;

    return juce::Result::fail ("Could not write the settings file " + file.getFullPathName() + ": " + written.getErrorMessage());
}

//==============================================================================
GlobalSettingManager* Data::getGlobalSettingManager() const
{
    // A cast across to another base class of the same object. It gives null when the controller's
    // object is not also a setting manager.
    return dynamic_cast<GlobalSettingManager*> (mc);
}

juce::AudioDeviceManager* Data::getDeviceManager() const
{
    if (auto* manager = getGlobalSettingManager())
        return manager->getDeviceManager();

    return nullptr;
}

// Shortens long lists to the usual sizes but keeps what the device really uses. A device offering
// 32 to 2048 in steps of 32 and running at 480 gives 64, 128, 256, 480, 512 and 1024, provided its
// default size is one of these.
juce::Array<int> Data::getBufferSizes (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return {};

    auto sizes = device->getAvailableBufferSizes();

    if (sizes.size() > 7)
    {
        juce::Array<int> reduced;

        for (auto standard : { 64, 128, 256, 512, 1024 })
            if (sizes.contains (standard))
                reduced.add (standard);

        // With two or fewer usual sizes the short list would leave too little choice, so the full
        // list is kept.
        if (reduced.size() > 2)
            sizes = reduced;
    }

    // The current and the default size have to be in the list, or the setting could hold a value
    // that is not among its options. They are appended at the end, hence the sort.
    sizes.addIfNotAlreadyThere (device->getCurrentBufferSizeSamples());
    sizes.addIfNotAlreadyThere (device->getDefaultBufferSize());
    sizes.sort();
    return sizes;
}

// Keeps the order of the list below and drops other rates the device may offer, such as 22050. A
// device with none of these rates gives an empty list.
juce::Array<double> Data::getSampleRates (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return {};

    const auto offered = device->getAvailableSampleRates();
    juce::Array<double> rates;

    for (auto standard : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        if (offered.contains (standard))
            rates.add (standard);

    return rates;
}

// Groups the channels in twos, so entry n covers the channels 2n and 2n + 1. With an odd number of
// channels the last one stands alone under its own name.
juce::StringArray Data::getOutputChannelPairs (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return {};

    const auto names = device->getOutputChannelNames();
    juce::StringArray pairs;

    for (int i = 0; i < names.size(); i += 2)
    {
        if (i + 1 < names.size())
            pairs.add (getChannelPairName (names[i], names[i + 1]));
        else
            pairs.add (names[i].trim());
    }

    return pairs;
}

// Leaves the words both names begin with out of the second one: "Out 1" and "Out 2" give "Out 1 +
// 2". Names with no common first word are both written in full, as in "Left + Right".
juce::String Data::getChannelPairName (const juce::String& a, const juce::String& b)
{
    juce::String prefix;

    for (int j = 0; j < a.length(); ++j)
    {
        const auto candidate = a.substring (0, j);

        if (candidate.equalsIgnoreCase (b.substring (0, j)))
            prefix = candidate;
    }

    // Cuts the common part back to a word boundary, so a number is not split. "Output 11" and
    // "Output 12" share "Output 1", which shrinks to "Output " and gives "Output 11 + 12" instead
    // of "Output 11 + 2".
    while (prefix.isNotEmpty() && ! juce::CharacterFunctions::isWhitespace (prefix.getLastCharacter()))
        prefix = prefix.dropLastCharacters (1);

    return a.trim() + " + " + b.substring (prefix.length()).trim();
}

juce::String Data::getCurrentOutputPairName (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return {};

    const auto highest = device->getActiveOutputChannels().getHighestBit();

    if (highest < 0)
        return {};

    // Maps the highest active channel to its pair: with channels 2 and 3 active the highest is 3
    // and the index is 1, the second pair.
    return getOutputChannelPairs (device)[(highest - 1) / 2];
}

// The index equals the bit number in the MIDI channel word, so the order must not change.
juce::StringArray Data::getMidiChannelNames()
{
    juce::StringArray names { "All channels" };

    for (int i = 1; i <= 16; ++i)
        names.add ("Channel " + juce::String (i));

    return names;
}

juce::File Data::getFaustPath() const
{
    const auto path = getSetting (FaustPath).toString();
    // juce::File expects an absolute path; anything else gives an empty file instead.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

juce::var Data::getExtraDefinitions() const
{
    const auto text = getSetting (ExtraDefinitionsWindows).toString();
    juce::StringArray entries;

    // One separator is chosen for the whole text: a comma if there is one, otherwise a semicolon,
    // otherwise line ends. So "A=1,B=2;3" gives A as "1" and B as "2;3".
    if (text.contains (","))
        entries = juce::StringArray::fromTokens (text, ",", "");
    else if (text.contains (";"))
        entries = juce::StringArray::fromTokens (text, ";", "");
    else
        entries = juce::StringArray::fromLines (text);

    auto* object = new juce::DynamicObject();
    // The var takes a counted reference at once, so the object is released with the last var that
    // holds it.
    juce::var result (object);

    for (auto entry : entries)
    {
        entry = entry.trim();

        if (entry.isEmpty())
            continue;

        // An entry without "=" is all name and gets an empty value. Further "=" signs belong to
        // the value, so "A=b=c" gives A the value "b=c". An entry such as "=5" has no name and is
        // skipped.
        const auto name = entry.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto value = entry.fromFirstOccurrenceOf ("=", false, false).trim();

        if (name.isNotEmpty())
            object->setProperty (name, value);
    }

    // Set last, so a definition added at run time wins over one of the same name in the settings.
    for (const auto& nv : extraDefinitions)
        object->setProperty (nv.name, nv.value);

    return result;
}

// Contains just the definitions added at run time. Each one starts with a line break, so the
// result can be appended directly to existing text; without definitions it is empty.
juce::String Data::getExtraDefinitionsText() const
{
    juce::String text;

    for (const auto& nv : extraDefinitions)
        text << "\n" << nv.name.toString() << "=" << nv.value.toString();

    return text;
}

void Data::addExtraDefinition (const juce::Identifier& name, const juce::var& value)
{
    // Setting a name again replaces its earlier value.
    extraDefinitions.set (name, value);
}

bool Data::isPathKey (const juce::Identifier& key)
{
    return key == OrvoPath || key == GlobalScriptPath || key == RedirectSampleFolder || key == CustomNodePath
        || key == FaustPath || key == DefaultProjectFolder || key == GlobalSamplePath || key == ExternalEditorPath
        || key == DocRepository;
}

bool Data::isMidiInputKey (const juce::Identifier& key)
{
    return key == MidiInput;
}

// The upper limit is excluded: for 1 to 10, the value 10 is refused. Text that does not start with
// a number reads as 0 and so passes when the range contains 0.
bool Data::isNumberInRange (const juce::var& value, float lower, float upper)
{
    auto x = value.toString().getFloatValue();

    if (! std::isfinite (x))
        return false;

    // Values too small for a normal float count as 0, so a tiny negative number still passes a
    // lower limit of 0.
    if (std::fpclassify (x) == FP_SUBNORMAL)
        x = 0.0f;

    return lower <= x && x < upper;
}

// Accepts values in stored form as well as real bools and numbers. "Yes" must match exactly,
// "true" in any case, and other text counts by its leading whole number: "1" is on, while "0" and
// "0.5" are off.
bool Data::isSettingOn (const juce::var& value)
{
    if (value.isString())
    {
        const auto text = value.toString().trim();
        return text == "Yes" || text.equalsIgnoreCase ("true") || text.getIntValue() != 0;
    }

    return (bool) value;
}

//==============================================================================
juce::String Data::prettifyKeyName (const juce::Identifier& id)
{
    const auto text = id.toString();
    juce::String result;
    juce::juce_wchar previous = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); )
    {
        const auto c = p.getAndAdvance();

        // A space goes before a capital that follows something other than a capital, so runs of
        // capitals stay together: "VST3Support" becomes "VST3 Support" and "OSXStaticLibs" becomes
        // "OSXStatic Libs". The test for 0 keeps a space from the front.
        if (previous != 0 && juce::CharacterFunctions::isUpperCase (c) && ! juce::CharacterFunctions::isUpperCase (previous))
            result << ' ';

        result << juce::String::charToString (c);
        previous = c;
    }

    return result;
}

} // namespace orvo::OrvoSettings
