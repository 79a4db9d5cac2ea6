#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace orvo
{

/** Preset collections: many user presets packed into one value tree, so that a whole bank or
    category moves at once, as a ".vpa" file or as a block of text on the clipboard.

    The tree has the type "PresetCollection" and one child per preset file (the file's XML as
    a tree) with the extra property "FilePath", the file's path relative to the user-preset
    root folder with forward slashes. A ".vpa" file is that tree in JUCE's binary form inside
    one zlib stream; the clipboard block is "[START_PRESETS]", the same bytes in JUCE's
    memory-block text encoding, then "[END_PRESETS]".

    Every operation takes the user-preset root folder and the folder of the selected category:
    when the category is an existing directory the operation works on it, otherwise on the
    whole root. They run on the message thread and ask their questions in modal windows
    (MessageWithIcon, answerable in tests through its answer provider).
*/
namespace PresetCollection
{
    /** What an import did; the counts add up to the number of presets in the collection
        once the questions were answered.
    */
    struct ImportResult
    {
        /** False when a question was cancelled or the collection was invalid: nothing was written. */
        bool wasRun = false;

        /** Written to their target file. */
        int numImported = 0;

        /** Left alone: the target existed and was to be kept, or the entry's path led out of
            the preset folder.
        */
        int numNotUpdated = 0;

        /** Whose file could not be written (a full disk, a missing permission), or that name
            a type or property with no valid XML name and would give an unreadable file.
        */
        int numFailed = 0;

        /** Of those imported: presets of the same name from different folders that a flat
            import into a category would otherwise have written over each other, kept under
            a new name.
        */
        int numRenamed = 0;

        /** The text of the closing message window. */
        juce::String message;
    };

    /** Answers a file dialog instead of showing it: the chosen file, or a null file for
        Cancel. saving is true for the export's destination dialog.
    */
    using FileChooserAnswer = std::function<juce::File (bool saving, const juce::String& title, const juce::String& pattern)>;

    /** Every ".preset" file below the folder (exact case), in the order of the recursive
        search, without hidden files and without files whose name begins with a dot.
    */
    juce::Array<juce::File> collectPresetFiles (const juce::File& folder);

    /** Asks whether to export, then builds the collection of the scope; an invalid tree when
        the user cancels or a preset can't be read (the error is shown, nothing partial is
        returned).
    */
    juce::ValueTree createCollection (const juce::File& rootFolder, const juce::File& categoryFolder);

    /** Builds the collection, asks for a destination and writes a ".vpa" file there. */
    void exportToFile (const juce::File& rootFolder, const juce::File& categoryFolder);

    /** Builds the collection and puts its clipboard block on the system clipboard. */
    void exportToClipboard (const juce::File& rootFolder, const juce::File& categoryFolder);

    /** Asks for a ".vpa" file and imports it. */
    void importFromFile (const juce::File& rootFolder, const juce::File& categoryFolder);

    /** Imports the clipboard block on the system clipboard. */
    void importFromClipboard (const juce::File& rootFolder, const juce::File& categoryFolder);

    /** Asks whether to import and whether to replace existing presets, then writes the
        presets of the tree into the scope and reports the counts.
    */
    ImportResult importCollection (const juce::File& rootFolder, const juce::File& categoryFolder,
                                   const juce::ValueTree& collection);

    //==============================================================================
    /** Writes the collection as a ".vpa" file; false when the file could not be written (the
        old file then stays as it was).
    */
    bool writeCollectionFile (const juce::ValueTree& collection, const juce::File& target);

    /** The collection in a ".vpa" file; an invalid tree for a file that holds none. */
    juce::ValueTree readCollectionFile (const juce::File& file);

    /** The clipboard block of a collection. */
    juce::String toClipboardText (const juce::ValueTree& collection);

    /** Imports a clipboard block, showing the errors of a text without the markers or with
        undecodable data.
    */
    ImportResult importFromText (const juce::File& rootFolder, const juce::File& categoryFolder,
                                 const juce::String& clipboardText);

    /** The collection in a clipboard block; an invalid tree when the text is no such block. */
    juce::ValueTree fromClipboardText (const juce::String& clipboardText);

    /** The preset file an entry of a collection gives (without its "FilePath"); null when the
        entry names a type or property that no XML name can hold, or would give a file that
        does not read back.
    */
    std::unique_ptr<juce::XmlElement> createPresetXml (const juce::ValueTree& entry);

    /** Writes a preset file in the form the preset handler writes; the old file stays as it
        was when the write fails.
    */
    bool writePresetFile (const juce::XmlElement& preset, const juce::File& target);

    /** Replaces the file dialogs with an answering function; an empty function shows them again. */
    void setFileChooserAnswer (FileChooserAnswer newAnswer);

    //==============================================================================
    static constexpr const char* collectionType = "PresetCollection";
    static constexpr const char* filePathProperty = "FilePath";
    static constexpr const char* fileExtension = ".vpa";
    static constexpr const char* startMarker = "[START_PRESETS]";
    static constexpr const char* endMarker = "[END_PRESETS]";

    /** The largest collection file read: what a memory block's size can hold. */
    static constexpr juce::int64 maxFileSize = 0x7fffffff;
}

} // namespace orvo
