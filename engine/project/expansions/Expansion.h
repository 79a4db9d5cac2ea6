#pragma once

#include "engine/project/files/FileHandlerBase.h"

#include <juce_cryptography/juce_cryptography.h>

#include <atomic>
#include <memory>

namespace orvo
{

/** One installed expansion: a folder in the expansions folder with its description, its own
    sub-folders (a file handler of its own) and its own pools.

    Its type follows from the description file in its root folder: "info.vxp" (Encrypted),
    "info.vxi" (Intermediate) or "expansion_info.xml" (FileBased, also when the folder has no
    description yet; its name is then the folder's name). The expansion handler creates,
    initialises and owns every expansion; one whose folder holds a data archive is a
    ScriptEncryptedExpansion, which can also rebuild its user presets from that archive.
*/
class Expansion  : public FileHandlerBase
{
public:
    enum ExpansionType
    {
        FileBased = 0,
        Intermediate,
        Encrypted,
        numExpansionTypes
    };

    static constexpr const char* fileBasedInfoFileName = "expansion_info.xml";
    static constexpr const char* intermediateInfoFileName = "info.vxi";
    static constexpr const char* encryptedInfoFileName = "info.vxp";

    static constexpr const char* unreadableInfoText = "The expansion description can't be read: ";
    static constexpr const char* missingFolderText = "The expansion folder doesn't exist.";
    static constexpr const char* missingKeyText = "The expansion is encrypted and no expansion key is set.";
    static constexpr const char* wrongKeyText = "The expansion is encrypted with another key than the expansion key.";

    /** The largest Blowfish key, in bytes. */
    static constexpr int maxKeyBytes = 72;

    static const juce::Identifier expansionInfoId;
    static const juce::Identifier nameId;
    static const juce::Identifier scriptTableId;
    static const juce::Identifier hashId;
    static const juce::Identifier dataId;

    Expansion (MainController* mc, const juce::File& rootFolder);
    ~Expansion() override;

    //==============================================================================
    /** The type whose description file the folder holds. */
    static ExpansionType getTypeOfFolder (const juce::File& rootFolder);

    /** The description file of a type in a root folder. */
    static juce::File getExpansionInfoFile (const juce::File& rootFolder, int type);

    /** "FileBased", "Intermediate" or "Encrypted"; empty for other numbers. */
    static juce::String getExpansionTypeName (int type);

    //==============================================================================
    /** Reads the description of the type found in the folder again and creates the cipher
        from the key (none for an empty key). An encrypted description ("info.vxp") is
        deciphered with that key: it fails without a key or with another one. On failure the
        expansion keeps no data.

        The description of an intermediate or encrypted expansion is its data archive (see
        ExpansionDataArchive.h): its sample maps become the embedded entries of the sample-map
        pool, and its user presets are written into the "UserPresets/" folder when that does
        not exist yet.
    */
    virtual juce::Result initialise (const juce::String& encryptionKey);

    /** The Blowfish cipher of a key: its first maxKeyBytes bytes of UTF-8. */
    static std::unique_ptr<juce::BlowFish> createCipher (const juce::String& encryptionKey);

    virtual ExpansionType getExpansionType() const noexcept     { return type; }

    juce::File getRootFolder() const override                   { return rootFolder; }

    /** The description tree ("ExpansionInfo" with "Name" and further properties). */
    juce::ValueTree getData() const                             { return data; }

    /** A property of the description as text; empty when the expansion has no data. */
    juce::String getProperty (const juce::Identifier& id) const;

    juce::String getName() const                                { return getProperty (nameId); }

    /** The prefix of references into this expansion: "{EXP::" + name + "}". */
    juce::String getWildcard() const;

    //==============================================================================
    /** Counts the users of this expansion's content (the user presets list the expansions
        that are in use). Any thread.
    */
    void incrementUseCount() noexcept                           { ++useCount; }
    void decrementUseCount() noexcept                           { --useCount; }
    bool isInUse() const noexcept                               { return useCount.load() > 0; }

    /** The cipher of the expansion's encrypted data, made from the key the handler supplied;
        null when there is no key.
    */
    const juce::BlowFish* getBlowFish() const noexcept          { return cipher.get(); }

    /** The table of encrypted script payloads of a full-instrument expansion: children
        "Script" with "Hash" (integer) and "Data" (base64 text), copied from the "Scripts"
        child of the expansion's data when it is initialised; empty without one.
    */
    juce::ValueTree getScriptTable() const                      { return scriptTable; }

    /** Makes every weak reference to this expansion read empty now; the object itself lives
        on until its handler lets it go.
    */
    void clearWeakReferences() noexcept                         { masterReference.clear(); }

protected:
    /** Writes the user presets of an archive into the "UserPresets/" folder (see
        ExpansionDataArchive::extractUserPresets()); an existing folder only when forced, and
        never a folder that resolves outside the expansion.
    */
    juce::Result writeUserPresets (const juce::ValueTree& archive, bool forceExtraction) const;

private:
    /** Hands the archive's content to the pools and the user-preset folder. */
    void unpackArchive();

    const juce::File rootFolder;
    ExpansionType type = FileBased;
    juce::ValueTree data;
    juce::ValueTree scriptTable { scriptTableId };
    std::unique_ptr<juce::BlowFish> cipher;
    std::atomic<int> useCount { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (Expansion)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Expansion)
};

} // namespace orvo
