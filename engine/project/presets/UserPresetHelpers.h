#pragma once

#include "engine/main_controller/presets/PresetBrowserFiles.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace orvo
{

class MainController;
class ModulatorSynthChain;
class Processor;
class UserPresetInterfaceContent;

/** Building, writing and reading user preset files.

    The user-preset handler, the preset browser and the script API build a preset tree from the
    running instrument, write it as a ".preset" file and load such files through these helpers.
*/
struct UserPresetHelpers
{
    /** The question asked before an existing preset is overwritten from the message thread. */
    static constexpr const char* confirmOverwriteTitle = "Confirm overwrite";
    static constexpr const char* confirmOverwriteText = "Do you want to overwrite the preset (Press cancel to create a new user preset?";

    /** XML lines of a preset file are wrapped at this length. */
    static constexpr int xmlLineWrapLength = 60;

    //==============================================================================
    /** The "Preset" tree of the instrument's present state: the interface part, "Modules",
        "MidiAutomation", "MPEData", "Version", "RequiredExpansions" and the additional states.
    */
    static juce::ValueTree buildPresetTree (ModulatorSynthChain* chain);

    /** Writes the present state to the file.

        When the file exists and the call comes from the message thread, the user is asked
        first; after a cancel nothing is written. The new file is written beside the old one and
        then replaces it, so a failed write leaves the old preset intact; the old note and tags
        are carried over. With notify, the file becomes the current preset and a preset-list
        update is queued. Every written preset ends with onPresetSaved() on the listeners.
        The result names the reason when nothing was written.
    */
    static juce::Result saveUserPreset (ModulatorSynthChain* chain, const juce::File& file, bool notify);

    /** Logs the load to the debug logger and loads the file with undo requested; fails, with
        the handler's reason, for a file that is no preset.
    */
    static juce::Result loadPresetFile (MainController* mc, const juce::File& file);

    /** The preset as XML text: "UTF-8" header, lines wrapped at 60 characters, "\n" line ends. */
    static juce::String createPresetXmlText (const juce::ValueTree& preset);

    //==============================================================================
    /** The ".preset" files in the folder (recursively when asked), without hidden files,
        sorted by full path ignoring case.
    */
    static juce::Array<juce::File> findPresetFiles (const juce::File& folder, bool recursive);

    /** Removes the files that the preset browser does not show: hidden files and files that
        are not ".preset" files.
    */
    static void filterPresetFiles (juce::Array<juce::File>& files);

    /** Sorts files by their full path, ignoring case. */
    static void sortByPath (juce::Array<juce::File>& files);

    /** The user-preset collector's entry for one file: a "PresetFile" tree with "FileName"
        (the name without extension), "isDirectory" false and the parsed preset as its only
        child. An invalid tree for a hidden file, a file that is no ".preset" file and a file
        that doesn't parse.
    */
    static juce::ValueTree createPresetFileEntry (const juce::File& file);

    //==============================================================================
    /** The script processors that hold the instrument's interface, in tree order. */
    static juce::Array<Processor*> findInterfaceProcessors (ModulatorSynthChain* chain);

    /** The interface content of such a processor (null for any other processor). */
    static UserPresetInterfaceContent* getInterfaceContent (Processor* p);

    //==============================================================================
    /** How a preset's note and tags are kept in its file: the preset browser's functions,
        unless replaced (tests replace them).
    */
    struct NoteAndTagAccess
    {
        std::function<juce::String (const juce::File&)> readNote = PresetBrowserFiles::readPresetNote;
        std::function<juce::StringArray (const juce::File&)> readTags = PresetBrowserFiles::readPresetTags;
        std::function<bool (const juce::File&, const juce::String&)> writeNote = PresetBrowserFiles::writePresetNote;
        std::function<bool (const juce::File&, const juce::StringArray&)> writeTags = PresetBrowserFiles::writePresetTags;
    };

    static void setNoteAndTagAccess (const NoteAndTagAccess& access);
    static NoteAndTagAccess getNoteAndTagAccess();
};

} // namespace orvo
