#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

class MainController;

/** The user-preset browser's file helpers: which files the browser lists, and the tags and
    the note that it keeps in a preset file.

    The tags and the note are attributes of the file's root element, "Tags" (the tags joined
    with ";") and "Notes". Writing them changes only that attribute and leaves every other
    byte of the file as it was, so a preset keeps its exact text. The preset helpers, the
    tag cache and the preset stepping of the user-preset handler use these functions; the
    browser component itself (PresetBrowser) lives with the interface controls.
*/
class PresetBrowserFiles
{
public:
    /** Removes the files that the browser does not show: hidden files (also those whose name
        starts with a dot) and files that are not ".preset" files. The controller may be null;
        it has no visibility rule of its own yet.
    */
    static void filterPresetFiles (MainController* mc, juce::Array<juce::File>& files);

    //==============================================================================
    /** The tags stored in a preset file, in their order, without empty entries; none for a
        file without tags or one that cannot be read.
    */
    static juce::StringArray readPresetTags (const juce::File& presetFile);

    /** The note stored in a preset file; empty when there is none. */
    static juce::String readPresetNote (const juce::File& presetFile);

    /** Stores the tags (empty entries are dropped; no tags removes the attribute). Fails,
        writing nothing, when the file has no root element or cannot be replaced.
    */
    static bool writePresetTags (const juce::File& presetFile, const juce::StringArray& tags);

    /** Stores the note (an empty note removes the attribute); fails like writePresetTags(). */
    static bool writePresetNote (const juce::File& presetFile, const juce::String& note);

    //==============================================================================
    static constexpr const char* tagsAttribute = "Tags";
    static constexpr const char* noteAttribute = "Notes";
    static constexpr const char* tagSeparator = ";";

private:
    /** Sets, replaces or (for an empty value) removes one attribute of the root element. */
    static bool writeRootAttribute (const juce::File& presetFile, const juce::String& name, const juce::String& value);

    static juce::String readRootAttribute (const juce::File& presetFile, const juce::String& name);
};

} // namespace orvo
