#include "engine/project/expansions/Expansion.h"

#include "engine/project/expansions/ExpansionArchiveHeader.h"
#include "engine/project/expansions/ExpansionDataArchive.h"
#include "engine/project/pools/PoolCollection.h"
#include "engine/project/pools/PooledFileReference.h"

namespace orvo
{

const juce::Identifier Expansion::expansionInfoId ("ExpansionInfo");
const juce::Identifier Expansion::nameId ("Name");
const juce::Identifier Expansion::scriptTableId ("Scripts");
const juce::Identifier Expansion::hashId ("Hash");
const juce::Identifier Expansion::dataId ("Data");

Expansion::Expansion (MainController* mc, const juce::File& root)
    : FileHandlerBase (mc),
      rootFolder (root)
{
    // Weak references to a new expansion are taken on two threads at once (the thread that
    // scanned it tells its listeners while a script finds it in the list): the shared pointer
    // that JUCE makes on first use must exist before.
    masterReference.getSharedPointer (this);
}

Expansion::~Expansion()
{
    masterReference.clear();
}

//==============================================================================
Expansion::ExpansionType Expansion::getTypeOfFolder (const juce::File& root)
{
    if (getExpansionInfoFile (root, Encrypted).existsAsFile())
        return Encrypted;

    if (getExpansionInfoFile (root, Intermediate).existsAsFile())
        return Intermediate;

    return FileBased;
}

juce::File Expansion::getExpansionInfoFile (const juce::File& root, int t)
{
    switch (t)
    {
        case Encrypted:    return root.getChildFile (encryptedInfoFileName);
        case Intermediate: return root.getChildFile (intermediateInfoFileName);
        default:           return root.getChildFile (fileBasedInfoFileName);
    }
}

juce::String Expansion::getExpansionTypeName (int t)
{
    switch (t)
    {
        case FileBased:    return "FileBased";
        case Intermediate: return "Intermediate";
        case Encrypted:    return "Encrypted";
        default:           return {};
    }
}

//==============================================================================
juce::Result Expansion::initialise (const juce::String& encryptionKey)
{
    // The script payloads travel in the description; whatever path reads it fills the table.
    const juce::ScopeGuard fillScriptTable { [this]
    {
        const auto scripts = data.getChildWithName (scriptTableId);
        scriptTable = scripts.isValid() ? scripts.createCopy() : juce::ValueTree (scriptTableId);
    } };

    data = {};
    cipher.reset();

    if (! rootFolder.isDirectory())
        return juce::Result::fail (missingFolderText);

    type = getTypeOfFolder (rootFolder);
    const auto infoFile = getExpansionInfoFile (rootFolder, type);

    if (type == FileBased && ! infoFile.existsAsFile())
    {
        // A plain folder is a file-based expansion named after its folder.
        data = juce::ValueTree (expansionInfoId);
        data.setProperty (nameId, rootFolder.getFileName(), nullptr);
    }
    else if (type == Encrypted)
    {
        // Without the right key an encrypted expansion never loads, not even its description.
        if (encryptionKey.isEmpty())
            return juce::Result::fail (missingKeyText);

        auto keyCipher = createCipher (encryptionKey);
        juce::MemoryBlock bytes;

        // A file beyond the archive bound is no archive: it is not read into memory.
        if (infoFile.getSize() > ExpansionDataArchive::maxArchiveFileSize || ! infoFile.loadFileAsData (bytes))
            return juce::Result::fail (unreadableInfoText + infoFile.getFileName());

        // Whatever fails once the bytes are there comes from a key they were not made with.
        juce::ValueTree archive;

        if (ExpansionDataArchive::read (bytes, keyCipher.get(), archive).failed())
            return juce::Result::fail (wrongKeyText);

        data = archive;
        cipher = std::move (keyCipher);
        unpackArchive();
        return juce::Result::ok();
    }
    else if (type == Intermediate)
    {
        juce::ValueTree archive;

        if (ExpansionDataArchive::read (rootFolder, type, nullptr, archive).failed())
            return juce::Result::fail (unreadableInfoText + infoFile.getFileName());

        data = archive;
        unpackArchive();
    }
    else
    {
        const auto info = ExpansionArchiveHeader::readExpansionInfo (infoFile);

        if (info.getProperty (nameId).toString().isEmpty())
            return juce::Result::fail (unreadableInfoText + infoFile.getFileName());

        data = info;
    }

    if (encryptionKey.isNotEmpty())
        cipher = createCipher (encryptionKey);

    return juce::Result::ok();
}

void Expansion::unpackArchive()
{
    // A damaged part of the archive leaves that content out; the expansion itself still loads
    // and a rebuild of its presets reports what is wrong.
    if (auto* provider = getPoolCollection().getSampleMapPool().getDataProvider())
        ExpansionDataArchive::restoreSampleMaps (data, *provider);

    writeUserPresets (data, false);
}

juce::Result Expansion::writeUserPresets (const juce::ValueTree& archive, bool forceExtraction) const
{
    const auto folder = getSubDirectory (UserPresets);

    // A redirect file or a link in a stranger's folder would choose where the presets land.
    if (! ExpansionDataArchive::resolvesInside (folder, rootFolder))
        return juce::Result::fail (ExpansionDataArchive::outsidePresetFolderText + folder.getFullPathName());

    return ExpansionDataArchive::extractUserPresets (archive, folder, forceExtraction);
}

std::unique_ptr<juce::BlowFish> Expansion::createCipher (const juce::String& encryptionKey)
{
    const auto numBytes = juce::jmin (maxKeyBytes, (int) encryptionKey.getNumBytesAsUTF8());
    return std::make_unique<juce::BlowFish> (encryptionKey.toRawUTF8(), numBytes);
}

juce::String Expansion::getProperty (const juce::Identifier& id) const
{
    return data.getProperty (id).toString();
}

juce::String Expansion::getWildcard() const
{
    return juce::String (PooledFileReference::expansionWildcardStart) + getName() + "}";
}

} // namespace orvo
