#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

/** A bank of user presets as one file that a product ships or a user passes on: the presets of
    a category (or of the whole user-preset folder), the audio files their sample droppers refer
    to and an optional cover picture. The script Engine's exportUserPresetBank and
    importUserPresetBank use it.

    The file has the form of the preset browser's collections (a ".vpa" file: a
    "PresetCollection" tree, one "Preset" child per preset with its "FilePath"), so either side
    reads the other's files. A bank adds the properties "BankName" and, with a cover,
    "CoverName" ("cover.png"), "CoverData" (the PNG bytes as standard Base64) and "CoverHash"
    (their SHA-256). A "FilePath" is relative to the exported folder, so that an import
    rebuilds the same tree of presets inside the bank's own folder; a name that some file
    system refuses, or that differs from another only in case, is stored as one that every
    import takes.

    Audio that a sample dropper loads from a path is put into the preset itself ("embedded"
    mode with the data as standard Base64, its name and its SHA-256; a path that is not
    absolute names no file, and a file that does not open as audio is not embedded: both count
    as missing), so each preset of the bank plays without the files of the machine it came
    from, and an imported bank keeps them as they were exported.

    An import is all or nothing: the bank is checked whole (names that could leave the preset
    folder, presets that would not read back, embedded audio or a cover whose data does not
    match its digest) before anything is written, it is written into a hidden folder next to
    its target and only then renamed into place, and it never replaces a folder of the user's:
    when the bank's folder exists, the bank goes to a free name beside it ("Pads (2)").

    Both sides read and write files: message or script thread, never an audio thread.
*/
class UserPresetBank
{
public:
    /** What an export takes besides its presets. */
    struct ExportOptions
    {
        /** The bank file to write; replaced whole when it exists. */
        juce::File target;

        /** The bank's name; empty gives the exported folder's name (the product's name for the
            whole user-preset folder).
        */
        juce::String bankName;

        /** A picture of a format JUCE reads, stored as PNG; none when null. */
        juce::File cover;
    };

    UserPresetBank() = default;

    //==============================================================================
    /** Writes the presets of the sources into a bank file. A source is a folder inside the
        user-preset folder (every preset below it), a ".preset" file there, or the folder
        itself. Returns {"count", "bankName", "path", "embeddedAudioFiles", "embeddedCover"},
        or an object with "count" 0 and "error": "invalidSource" ("sourcePath"),
        "invalidCoverImage" ("coverPath"), "missingAudioFile" ("missingPath"),
        "unreadablePreset" ("presetPath"), "cannotWriteBank" ("path"; also for a ".preset"
        target inside the user-preset folder) or "bankTooLarge" ("path": more than an import
        reads back). No file is written when it fails.
    */
    juce::var exportBank (const juce::File& presetRoot, const juce::Array<juce::File>& sources,
                          const ExportOptions& options);

    /** Puts the audio of every sample dropper of the tree that loads from a path into the
        node, in tree order; false, with the path kept as getMissingPath(), at the first audio
        file that does not exist, can't be read or does not open as audio with the engine's
        formats. Each file is read once per bank.
    */
    bool embedAudioFiles (juce::ValueTree& node);

    /** The files embedded so far, their data (standard Base64) and SHA-256 digests (64
        hexadecimal digits), at the same indexes.
    */
    const juce::StringArray& getEmbeddedPaths() const noexcept     { return embeddedPaths; }
    const juce::StringArray& getEmbeddedData() const noexcept      { return embeddedData; }
    const juce::StringArray& getEmbeddedHashes() const noexcept    { return embeddedHashes; }

    /** How many dropper nodes were given embedded audio. */
    int getNumEmbeddedFiles() const noexcept                       { return numEmbeddedFiles; }

    juce::String getMissingPath() const                            { return missingPath; }

    //==============================================================================
    /** Imports the bank file into a folder of its own in the user-preset folder. */
    static juce::var importBankFile (const juce::File& presetRoot, const juce::File& bankFile);

    /** Imports a bank tree into a folder of its own in the user-preset folder ("Imported Bank"
        when it has no name). Returns {"count", "bankName", "firstPreset", "importedCover"}
        ("firstPreset" as loadUserPreset takes it), or, with nothing written, an object with
        "count" 0 and "error": "invalidBank", "invalidPresetPath" ("presetPath"), "presetPathTooDeep"
        ("presetPath": a path of more than PathDepth::maxFolders folders),
        "invalidPreset" ("presetPath"), "corruptAudioData" ("presetPath"), "invalidCoverImage"
        or "cannotWritePreset".
    */
    static juce::var importBank (const juce::File& presetRoot, const juce::ValueTree& bank);

    /** The folder name a bank name gives: the characters a file name can't hold, or that
        would make a path of it, dropped; leading and trailing dots and spaces trimmed; the
        default name when nothing is left.
    */
    static juce::String getSafeBankName (const juce::String& bankName);

    /** Whether a stored "FilePath" names a ".preset" file below a folder: relative, with
        forward or back slashes between names, none of them "." or "..", none with a drive
        letter, a control character or another character that some file system refuses, and
        none that Windows reads as a device ("NUL") or without its final dot ("Vol.").
    */
    static bool isSafePresetPath (const juce::String& relativePath);

    /** The SHA-256 digest of the bytes as 64 lower-case hexadecimal digits. */
    static juce::String getDigest (const juce::MemoryBlock& data);

    //==============================================================================
    static constexpr const char* defaultBankName = "Imported Bank";
    static constexpr const char* coverFileName = "cover.png";

    static inline const juce::Identifier BankName { "BankName" };
    static inline const juce::Identifier CoverName { "CoverName" };
    static inline const juce::Identifier CoverData { "CoverData" };
    static inline const juce::Identifier CoverHash { "CoverHash" };

private:
    juce::StringArray embeddedPaths, embeddedData, embeddedHashes;
    int numEmbeddedFiles = 0;
    juce::String missingPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserPresetBank)
};

} // namespace orvo
