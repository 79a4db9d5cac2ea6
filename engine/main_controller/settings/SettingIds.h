/*
 * Defines the shared names by which settings groups, their keys and the properties of a key are
 * looked up. A setting is reached in three steps: a child of the settings root found by its group
 * id, a child of that found by its key id, then the property that holds the value. Each id is an
 * inline constant, so all source files that include the header share one object, and comparing two
 * ids compares pooled strings rather than characters. The ids are built during static
 * initialisation, so code that runs before main should not count on them being ready.
 */
#pragma once

#include <juce_core/juce_core.h>

/** The ids of the setting groups and keys: each text is both the value-tree type in the
    settings model and the element name in the stored group files.
*/
namespace orvo::OrvoSettings
{

namespace GroupIds
{
    // The text ends up as an XML element name, so it must start with a letter and hold no spaces.
    // Changing a text also changes the name looked for in files already stored, and values saved
    // under the earlier text are then no longer found.
    inline const juce::Identifier OtherSettings { "OtherSettings" };
    // The settings window saves this group and MidiSettings through the global setting manager
    // instead of a group file. A key added to either group is therefore not stored by the
    // group-file path.
    inline const juce::Identifier AudioSettings { "AudioSettings" };
    inline const juce::Identifier MidiSettings { "MidiSettings" };
    // The window shows its project tab when this id is among the requested groups; that tab then
    // lists UserSettings and ExpansionSettings as well.
    inline const juce::Identifier ProjectSettings { "ProjectSettings" };
    inline const juce::Identifier UserSettings { "UserSettings" };
    inline const juce::Identifier CompilerSettings { "CompilerSettings" };
    inline const juce::Identifier ScriptingSettings { "ScriptingSettings" };
    inline const juce::Identifier ExpansionSettings { "ExpansionSettings" };
    inline const juce::Identifier DocSettings { "DocSettings" };
    inline const juce::Identifier KurnWorkbenchSettings { "KurnWorkbenchSettings" };
    // The window's save step reports success for this group without writing anything, so a key
    // placed here needs some other way to be stored.
    inline const juce::Identifier GeneralSettings { "GeneralSettings" };
}

namespace KeyIds
{
    // Key ids must be unique across all groups, not just within one: the settings window records
    // and applies changes by key id alone. Two groups with a key of the same text would overwrite
    // each other's record when a cancelled window is rolled back.
    inline const juce::Identifier UseOpenGL { "UseOpenGL" };
    inline const juce::Identifier GlobalSamplePath { "GlobalSamplePath" };
    inline const juce::Identifier EnableAutosave { "EnableAutosave" };
    inline const juce::Identifier AutosaveInterval { "AutosaveInterval" };
    inline const juce::Identifier AudioThreadGuardEnabled { "AudioThreadGuardEnabled" };
    // The window asks for a file for this path key, and for a folder for the other keys it treats
    // as paths.
    inline const juce::Identifier ExternalEditorPath { "ExternalEditorPath" };
    inline const juce::Identifier AutoShowWorkspace { "AutoShowWorkspace" };
    inline const juce::Identifier EnableShaderLineNumbers { "EnableShaderLineNumbers" };
    inline const juce::Identifier ShowWelcomeScreen { "ShowWelcomeScreen" };
    inline const juce::Identifier GlobalOrvoScaleFactor { "GlobalOrvoScaleFactor" };
    inline const juce::Identifier Driver { "Driver" };
    inline const juce::Identifier Device { "Device" };
    inline const juce::Identifier Output { "Output" };
    // The window's search compares against the id in lower case, without inserted spaces. Typing
    // "samplerate" finds this key, while "sample rate" does not.
    inline const juce::Identifier Samplerate { "Samplerate" };
    inline const juce::Identifier BufferSize { "BufferSize" };
    inline const juce::Identifier MidiInput { "MidiInput" };
    // The window turns the chosen text into a position in the list of channel names and stores a
    // single bit for it, so the value has to match one of those names exactly.
    inline const juce::Identifier MidiChannels { "MidiChannels" };
    inline const juce::Identifier Name { "Name" };
    inline const juce::Identifier Version { "Version" };
    // Differs from the description property only in its capital letter. Identifiers are case
    // sensitive, so the two never match each other.
    inline const juce::Identifier Description { "Description" };
    inline const juce::Identifier BundleIdentifier { "BundleIdentifier" };
    inline const juce::Identifier PluginCode { "PluginCode" };
    inline const juce::Identifier EmbedAudioFiles { "EmbedAudioFiles" };
    inline const juce::Identifier EmbedImageFiles { "EmbedImageFiles" };
    inline const juce::Identifier SupportFullDynamicsPEMRA { "SupportFullDynamicsPEMRA" };
    inline const juce::Identifier AdditionalDspLibraries { "AdditionalDspLibraries" };
    inline const juce::Identifier OSXStaticLibs { "OSXStaticLibs" };
    inline const juce::Identifier WindowsStaticLibFolder { "WindowsStaticLibFolder" };
    // The word Extra has an effect: the settings window gives a free-text key a multi-line editor
    // when its display name contains it. A new key of this kind should keep the word if it is to
    // hold several lines.
    inline const juce::Identifier ExtraDefinitionsWindows { "ExtraDefinitionsWindows" };
    inline const juce::Identifier ExtraDefinitionsOSX { "ExtraDefinitionsOSX" };
    inline const juce::Identifier ExtraDefinitionsIOS { "ExtraDefinitionsIOS" };
    inline const juce::Identifier ExtraDefinitionsLinux { "ExtraDefinitionsLinux" };
    inline const juce::Identifier ExtraDefinitionsNetworkDll { "ExtraDefinitionsNetworkDll" };
    inline const juce::Identifier AppGroupID { "AppGroupID" };
    inline const juce::Identifier RedirectSampleFolder { "RedirectSampleFolder" };
    inline const juce::Identifier AAXCategoryFX { "AAXCategoryFX" };
    inline const juce::Identifier VST3Category { "VST3Category" };
    inline const juce::Identifier SupportMonoFX { "SupportMonoFX" };
    inline const juce::Identifier EnableMidiInputFX { "EnableMidiInputFX" };
    inline const juce::Identifier EnableMidiOut { "EnableMidiOut" };
    inline const juce::Identifier EnableSoundGeneratorsFX { "EnableSoundGeneratorsFX" };
    inline const juce::Identifier VST3Support { "VST3Support" };
    inline const juce::Identifier UseRawFrontend { "UseRawFrontend" };
    inline const juce::Identifier ExpansionType { "ExpansionType" };
    // Picked out by id in the window so that its text is edited behind password characters. The
    // masking affects the display only; the value in the tree is the plain text.
    inline const juce::Identifier EncryptionKey { "EncryptionKey" };
    inline const juce::Identifier LinkExpansionsToProject { "LinkExpansionsToProject" };
    inline const juce::Identifier ReadOnlyFactoryPresets { "ReadOnlyFactoryPresets" };
    inline const juce::Identifier ForceStereoOutput { "ForceStereoOutput" };
    inline const juce::Identifier AdminPermissions { "AdminPermissions" };
    inline const juce::Identifier EmbedUserPresets { "EmbedUserPresets" };
    inline const juce::Identifier OverwriteOldUserPresets { "OverwriteOldUserPresets" };
    inline const juce::Identifier EnableGlobalPreprocessor { "EnableGlobalPreprocessor" };
    inline const juce::Identifier UseGlobalAppDataFolderWindows { "UseGlobalAppDataFolderWindows" };
    inline const juce::Identifier UseGlobalAppDataFolderMacOS { "UseGlobalAppDataFolderMacOS" };
    inline const juce::Identifier DefaultUserPreset { "DefaultUserPreset" };
    inline const juce::Identifier CompileWithPerfetto { "CompileWithPerfetto" };
    inline const juce::Identifier CompileWithDebugSymbols { "CompileWithDebugSymbols" };
    inline const juce::Identifier IncludeLorisInFrontend { "IncludeLorisInFrontend" };
    inline const juce::Identifier ProjectType { "ProjectType" };
    inline const juce::Identifier Company { "Company" };
    inline const juce::Identifier CompanyCode { "CompanyCode" };
    inline const juce::Identifier CompanyURL { "CompanyURL" };
    inline const juce::Identifier CompanyCopyright { "CompanyCopyright" };
    inline const juce::Identifier TeamDevelopmentID { "TeamDevelopmentID" };
    inline const juce::Identifier OrvoPath { "OrvoPath" };
    inline const juce::Identifier VisualStudioVersion { "VisualStudioVersion" };
    inline const juce::Identifier UseIPP { "UseIPP" };
    inline const juce::Identifier LegacyCPUSupport { "LegacyCPUSupport" };
    inline const juce::Identifier RebuildPoolFiles { "RebuildPoolFiles" };
    inline const juce::Identifier Support32BitMacOS { "Support32BitMacOS" };
    inline const juce::Identifier CustomNodePath { "CustomNodePath" };
    inline const juce::Identifier FaustPath { "FaustPath" };
    inline const juce::Identifier FaustExternalEditor { "FaustExternalEditor" };
    inline const juce::Identifier EnableLoris { "EnableLoris" };
    inline const juce::Identifier DefaultProjectFolder { "DefaultProjectFolder" };
    inline const juce::Identifier EnableCallstack { "EnableCallstack" };
    inline const juce::Identifier EnableOptimizations { "EnableOptimizations" };
    inline const juce::Identifier GlobalScriptPath { "GlobalScriptPath" };
    inline const juce::Identifier CompileTimeout { "CompileTimeout" };
    inline const juce::Identifier CodeFontSize { "CodeFontSize" };
    inline const juce::Identifier EnableDebugMode { "EnableDebugMode" };
    inline const juce::Identifier SaveConnectedFilesOnCompile { "SaveConnectedFilesOnCompile" };
    inline const juce::Identifier RecompileOnFileChange { "RecompileOnFileChange" };
    inline const juce::Identifier EnableMousePositioning { "EnableMousePositioning" };
    inline const juce::Identifier WarnIfUndefinedParameters { "WarnIfUndefinedParameters" };
    inline const juce::Identifier UUID { "UUID" };
    inline const juce::Identifier Tags { "Tags" };
    inline const juce::Identifier DocRepository { "DocRepository" };
    inline const juce::Identifier RefreshOnStartup { "RefreshOnStartup" };
    inline const juce::Identifier PlayOnRecompile { "PlayOnRecompile" };
    inline const juce::Identifier AddFade { "AddFade" };
    inline const juce::Identifier ExportSetup { "ExportSetup" };
}

namespace PropertyIds
{
    /** The property of a key child that holds its value. */
    inline const juce::Identifier value { "value" };

    /** An optional search text of a key child (no key of this system has one). */
    inline const juce::Identifier description { "description" };
}

} // namespace orvo::OrvoSettings
