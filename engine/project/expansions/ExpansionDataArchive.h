#pragma once

#include "engine/project/pools/PoolBase.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

/** The data archive of an intermediate or encrypted expansion: the one file that the folder
    ships instead of its clear-text content ("info.vxi" plain, "info.vxp" enciphered with the
    expansion key).

    It is the expansion's description tree ("ExpansionInfo" with its "Name") with children for
    the content that must not lie in the folder as files:
    - "UserPresets": its "Data" is the base64 text of a compressed tree of "PresetFile"s, each
      with its "FileName" (the path relative to the user-preset folder, "/"-separated) and the
      preset tree as its only child;
    - "SampleMaps": its "Data" is the base64 text of a pool file of the sample maps;
    - "Scripts": the encrypted script payloads of a full-instrument expansion ("Script"
      children with "Hash" and "Data");
    - "Presets": the module-tree presets of a full-instrument expansion.

    The archive comes from outside the program: every reader here refuses what it can't read
    and never writes outside the folder it was given.
*/
struct ExpansionDataArchive
{
    static constexpr const char* unparsableTreeText = "Can't parse ValueTree";
    static constexpr const char* unparsableFileText = "Can't parse expansion data file";
    static constexpr const char* fileBasedText = "Filebased expansions not supported here";
    static constexpr const char* unsafePresetText = "The expansion's user presets name a file outside their folder: ";
    static constexpr const char* outsidePresetFolderText = "The expansion's user preset folder lies outside the expansion: ";

    /** The largest archive file read. Descriptions, presets and maps are text that compresses
        well; a larger file is no archive, and reading it would only take the memory.
    */
    static constexpr juce::int64 maxArchiveFileSize = (juce::int64) 256 * 1024 * 1024;

    /** The most user presets one archive may write. A few bytes of compressed entries make a
        file each; an expansion ships some hundreds.
    */
    static constexpr int maxUserPresets = 10000;
    static constexpr const char* tooManyPresetsText = "The expansion holds more user presets than can be written: ";

    /** The most script text that one restore writes into a tree, all scripts together. A few
        bytes of compressed script expand to megabytes, and many nodes may name them.
    */
    static constexpr size_t maxRestoredScriptBytes = (size_t) 64 * 1024 * 1024;

    static const juce::Identifier userPresetsId;
    static const juce::Identifier sampleMapsId;
    static const juce::Identifier presetsId;
    static const juce::Identifier presetFileId;
    static const juce::Identifier fileNameId;
    static const juce::Identifier dataId;

    //==============================================================================
    /** Reads the bytes of an archive file into its tree: deciphered first when a cipher is
        given. Bytes that can't be deciphered, or a tree without a description name, fail
        with unparsableFileText; deciphered bytes that hold no tree with unparsableTreeText.
    */
    static juce::Result read (const juce::MemoryBlock& fileBytes, const juce::BlowFish* cipher,
                              juce::ValueTree& archive);

    /** Reads the archive of an expansion folder of that type: a file-based one has none
        (fileBasedText); an encrypted one needs its cipher.
    */
    static juce::Result read (const juce::File& rootFolder, int expansionType, const juce::BlowFish* cipher,
                              juce::ValueTree& archive);

    /** The bytes of an archive file: the tree, enciphered when a cipher is given. */
    static juce::MemoryBlock write (const juce::ValueTree& archive, const juce::BlowFish* cipher);

    //==============================================================================
    /** The "UserPresets" child of the preset files below a folder (".preset" files that hold
        XML); an invalid tree when there are none.
    */
    static juce::ValueTree createUserPresetData (const juce::File& presetFolder);

    /** The "SampleMaps" child of the sample maps below a folder (".xml" files); an invalid
        tree when there are none.
    */
    static juce::ValueTree createSampleMapData (const juce::File& sampleMapFolder);

    /** Writes the archive's user presets into the folder. An existing folder is only written
        into when forced. Refused whole, before anything is written, when one entry would lie
        outside the folder (unsafePresetText), by its name or through a link already in the
        folder, or when it holds more than maxUserPresets (tooManyPresetsText). An archive
        without user presets writes nothing.
    */
    static juce::Result extractUserPresets (const juce::ValueTree& archive, const juce::File& presetFolder,
                                            bool forceExtraction);

    /** Gives the archive's sample maps to a pool's embedded entries; nothing without them. */
    static juce::Result restoreSampleMaps (const juce::ValueTree& archive, PoolBase::DataProvider& provider);

    //==============================================================================
    /** Puts the scripts of a full-instrument expansion's preset back: every node of the tree
        whose "Script" property holds a hash gets, in its place, the text of the script table's
        child with that "Hash" ("Data" read as base64, decrypted with the cipher and expanded).
        A node whose entry is missing or does not decode keeps its property, and so does one
        whose script would take the restored text of the tree beyond maxRestoredScriptBytes
        (an entry that many nodes name is decoded once and counted once). Returns the number
        of scripts restored; every node is visited, without recursion.
    */
    static int restoreEncryptedScripts (juce::ValueTree tree, const juce::ValueTree& scriptTable,
                                        const juce::BlowFish* cipher);

    /** True when the file, with every link of its path that exists followed, lies inside the
        folder (with its links followed as well).
    */
    static bool resolvesInside (const juce::File& file, const juce::File& folder);
};

} // namespace orvo
