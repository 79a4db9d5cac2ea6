#include "engine/project/expansions/ExpansionDataArchive.h"

#include "engine/foundation/compression/BuiltInDictionaryProviders.h"
#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/helpers/AtomicFileWriter.h"
#include "engine/foundation/helpers/Base64Helpers.h"
#include "engine/foundation/helpers/PathDepth.h"
#include "engine/foundation/helpers/XmlReader.h"
#include "engine/foundation/valuetree/ValueTreeReader.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/pools/PoolHelpers.h"
#include "engine/project/pools/PooledFileReference.h"

#include <filesystem>
#include <limits>
#include <optional>
#include <unordered_map>

#include <zstd.h>

namespace orvo
{

const juce::Identifier ExpansionDataArchive::userPresetsId ("UserPresets");
const juce::Identifier ExpansionDataArchive::sampleMapsId ("SampleMaps");
const juce::Identifier ExpansionDataArchive::presetsId ("Presets");
const juce::Identifier ExpansionDataArchive::presetFileId ("PresetFile");
const juce::Identifier ExpansionDataArchive::fileNameId ("FileName");
const juce::Identifier ExpansionDataArchive::dataId ("Data");

namespace
{
    constexpr int compressionLevel = 19;
    constexpr int presetLineWrapLength = 60;

    using UserPresetCompressor = zstd::ZCompressor<UserPresetDictionaryProvider>;
    using PoolFileCompressor = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>;

    juce::ValueTree readTree (const juce::MemoryBlock& bytes)
    {
        if (bytes.isEmpty())
            return {};

        if (bytes[0] == '<')
        {
            // Checked first: JUCE asserts when it is handed bytes that are no UTF-8.
            if (! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()))
                return {};

            if (auto xml = XmlReader::parse (bytes.toString()))
            {
                // A tree has no text, and JUCE asserts on each text it meets: it goes first.
                juce::Array<juce::XmlElement*> pending { xml.get() };

                while (! pending.isEmpty())
                {
                    auto* e = pending.removeAndReturn (pending.size() - 1);
                    e->deleteAllTextElements();

                    for (auto* c : e->getChildIterator())
                        pending.add (c);
                }

                return juce::ValueTree::fromXml (*xml);
            }

            return {};
        }

        return ValueTreeReader::readFromData (bytes.getData(), bytes.getSize());
    }

    juce::String relativePath (const juce::File& f, const juce::File& folder)
    {
        return f.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
    }

    /** The child's "Data" as the bytes it encodes; false when it holds none. */
    bool readData (const juce::ValueTree& child, juce::MemoryBlock& bytes)
    {
        return child.isValid() && Base64Helpers::decodeMemoryBlock (child[ExpansionDataArchive::dataId].toString(), bytes)
               && ! bytes.isEmpty();
    }

    bool hasOnlyXmlNames (const juce::ValueTree& tree)
    {
        juce::Array<juce::ValueTree> pending { tree };

        while (! pending.isEmpty())
        {
            const auto node = pending.removeAndReturn (pending.size() - 1);

            if (! juce::XmlElement::isValidXmlName (node.getType().toString()))
                return false;

            for (int i = 0; i < node.getNumProperties(); ++i)
                if (! juce::XmlElement::isValidXmlName (node.getPropertyName (i).toString()))
                    return false;

            for (const auto& c : node)
                pending.add (c);
        }

        return true;
    }

    /** A script hash as stored: a number, as an integer. A floating-point value that is not
        finite or lies beyond the 64-bit range has no integer (casting it is undefined, and on
        this platform every such value would become the same hash).
    */
    bool readScriptHash (const juce::var& stored, bool textAllowed, juce::int64& hash)
    {
        if (stored.isInt() || stored.isInt64() || (textAllowed && ! stored.isDouble()))
        {
            hash = (juce::int64) stored;
            return true;
        }

        if (! stored.isDouble())
            return false;

        const auto d = (double) stored;

        if (! (d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            return false;

        hash = (juce::int64) d;
        return true;
    }
}

//==============================================================================
juce::Result ExpansionDataArchive::read (const juce::MemoryBlock& fileBytes, const juce::BlowFish* cipher,
                                         juce::ValueTree& archive)
{
    archive = {};

    if (fileBytes.isEmpty() || fileBytes.getSize() > (size_t) maxArchiveFileSize)
        return juce::Result::fail (unparsableFileText);

    auto bytes = fileBytes;

    if (cipher != nullptr)
    {
        const auto size = cipher->decrypt (bytes.getData(), bytes.getSize());

        if (size <= 0)
            return juce::Result::fail (unparsableFileText);

        bytes.setSize ((size_t) size);
    }

    auto tree = readTree (bytes);

    if (! tree.isValid())
        return juce::Result::fail (unparsableTreeText);

    // A description kept inside a wrapper reads as well as one at the top.
    if (! tree.hasType (Expansion::expansionInfoId))
        tree = tree.getChildWithName (Expansion::expansionInfoId);

    if (tree[Expansion::nameId].toString().isEmpty())
        return juce::Result::fail (unparsableFileText);

    archive = tree;
    return juce::Result::ok();
}

juce::Result ExpansionDataArchive::read (const juce::File& rootFolder, int expansionType, const juce::BlowFish* cipher,
                                         juce::ValueTree& archive)
{
    archive = {};

    if (expansionType != Expansion::Intermediate && expansionType != Expansion::Encrypted)
        return juce::Result::fail (fileBasedText);

    // An enciphered archive read without its cipher would only give noise.
    if (expansionType == Expansion::Encrypted && cipher == nullptr)
        return juce::Result::fail (unparsableFileText);

    juce::MemoryBlock bytes;
    const auto file = Expansion::getExpansionInfoFile (rootFolder, expansionType);

    if (! file.existsAsFile() || file.getSize() > maxArchiveFileSize || ! file.loadFileAsData (bytes))
        return juce::Result::fail (unparsableFileText);

    return read (bytes, expansionType == Expansion::Encrypted ? cipher : nullptr, archive);
}

juce::MemoryBlock ExpansionDataArchive::write (const juce::ValueTree& archive, const juce::BlowFish* cipher)
{
    juce::MemoryOutputStream out;
    archive.writeToStream (out);
    auto bytes = out.getMemoryBlock();

    if (cipher != nullptr)
        cipher->encrypt (bytes);

    return bytes;
}

//==============================================================================
juce::ValueTree ExpansionDataArchive::createUserPresetData (const juce::File& presetFolder)
{
    if (! presetFolder.isDirectory())
        return {};

    auto files = presetFolder.findChildFiles (juce::File::findFiles, true, "*.preset");
    files.sort();

    juce::ValueTree presets (userPresetsId);

    for (const auto& f : files)
    {
        auto xml = XmlReader::parse (f);

        if (xml == nullptr || f.isHidden())
            continue;

        juce::ValueTree entry (presetFileId);
        entry.setProperty (fileNameId, relativePath (f, presetFolder), nullptr);
        entry.appendChild (juce::ValueTree::fromXml (*xml), nullptr);
        presets.appendChild (entry, nullptr);
    }

    if (presets.getNumChildren() == 0)
        return {};

    juce::MemoryBlock compressed;
    UserPresetCompressor compressor (zstd::ZCompressorBase::both, compressionLevel);

    if (compressor.compress (presets, compressed).failed())
        return {};

    juce::ValueTree child (userPresetsId);
    child.setProperty (dataId, compressed.toBase64Encoding(), nullptr);
    return child;
}

juce::ValueTree ExpansionDataArchive::createSampleMapData (const juce::File& sampleMapFolder)
{
    if (! sampleMapFolder.isDirectory())
        return {};

    auto files = sampleMapFolder.findChildFiles (juce::File::findFiles, true, "*.xml");
    files.sort();

    juce::ValueTree poolData (PoolBase::DataProvider::poolDataId);

    for (const auto& f : files)
    {
        auto xml = XmlReader::parse (f);

        if (xml == nullptr || f.isHidden())
            continue;

        // Each map is stored as the sample-map pool stores its embedded entries.
        juce::MemoryOutputStream frame;

        if (! PoolHelpers::writeData (frame, juce::ValueTree::fromXml (*xml), {}, {}, false))
            continue;

        juce::ValueTree entry (PoolBase::DataProvider::entryId);
        entry.setProperty (PoolBase::DataProvider::idProperty, relativePath (f, sampleMapFolder), nullptr);
        entry.setProperty (PoolBase::DataProvider::dataProperty, frame.getMemoryBlock(), nullptr);
        poolData.appendChild (entry, nullptr);
    }

    if (poolData.getNumChildren() == 0)
        return {};

    juce::MemoryBlock compressed;
    PoolFileCompressor compressor (zstd::ZCompressorBase::both, compressionLevel);

    if (compressor.compress (poolData, compressed).failed())
        return {};

    juce::ValueTree child (sampleMapsId);
    child.setProperty (dataId, compressed.toBase64Encoding(), nullptr);
    return child;
}

//==============================================================================
juce::Result ExpansionDataArchive::extractUserPresets (const juce::ValueTree& archive, const juce::File& presetFolder,
                                                       bool forceExtraction)
{
    const auto child = archive.getChildWithName (userPresetsId);

    if (! child.isValid() || (presetFolder.exists() && ! forceExtraction))
        return juce::Result::ok();

    juce::MemoryBlock compressed;
    juce::ValueTree presets;

    if (! readData (child, compressed))
        return juce::Result::fail (unparsableTreeText);

    UserPresetCompressor compressor (zstd::ZCompressorBase::both, compressionLevel);

    if (compressor.expand (compressed, presets).failed() || ! presets.isValid())
        return juce::Result::fail (unparsableTreeText);

    if (presets.getNumChildren() > maxUserPresets)
        return juce::Result::fail (tooManyPresetsText + juce::String (presets.getNumChildren()));

    // Every entry is checked before the first file is written: an archive that names a file
    // outside the folder writes nothing at all.
    juce::Array<std::pair<juce::File, juce::ValueTree>> targets;

    for (auto entry : presets)
    {
        const auto name = entry[fileNameId].toString();

        // Refused before any walk over its folders: juce::File recurses once per folder.
        if (PathDepth::isTooDeep (name))
            return juce::Result::fail (PathDepth::getTooDeepError (name));

        const auto target = presetFolder.getChildFile (name);

        if (! PooledFileReference::isSafeRelativePath (name) || name.containsChar ('\\')
            || ! PathDepth::isInside (target, presetFolder) || ! resolvesInside (target, presetFolder))
            return juce::Result::fail (unsafePresetText + name);

        // A tree's names may be any text, but a preset file is XML: a name that XML can't
        // hold would write a file that no longer reads.
        if (entry.getNumChildren() != 1 || ! hasOnlyXmlNames (entry.getChild (0)))
            return juce::Result::fail (unparsableTreeText);

        targets.add ({ target, entry.getChild (0) });
    }

    juce::XmlElement::TextFormat format;
    format.lineWrapLength = presetLineWrapLength;
    format.newLineChars = "\n";

    for (const auto& t : targets)
    {
        auto xml = t.second.createXml();

        if (xml == nullptr)
            return juce::Result::fail (unparsableTreeText);

        if (! t.first.getParentDirectory().createDirectory())
            return juce::Result::fail ("Can't write " + t.first.getFullPathName());

        if (auto r = AtomicFileWriter::writeXml (t.first, *xml, format); r.failed())
            return r;
    }

    return juce::Result::ok();
}

juce::Result ExpansionDataArchive::restoreSampleMaps (const juce::ValueTree& archive, PoolBase::DataProvider& provider)
{
    const auto child = archive.getChildWithName (sampleMapsId);

    if (! child.isValid())
        return juce::Result::ok();

    juce::MemoryBlock poolFile;

    if (! readData (child, poolFile))
        return juce::Result::fail (unparsableTreeText);

    return provider.restorePool (poolFile);
}

//==============================================================================
int ExpansionDataArchive::restoreEncryptedScripts (juce::ValueTree tree, const juce::ValueTree& scriptTable,
                                                   const juce::BlowFish* cipher)
{
    static const juce::Identifier scriptId ("Script"), hashId ("Hash");

    if (cipher == nullptr || ! tree.isValid())
        return 0;

    // The first entry of each hash, found once: looking through the table for every node
    // would take the product of two counts that the archive chooses.
    std::unordered_map<juce::int64, juce::ValueTree> entries;

    for (const auto& c : scriptTable)
    {
        juce::int64 entryHash = 0;

        if (c.hasProperty (hashId) && readScriptHash (c.getProperty (hashId), true, entryHash))
            entries.emplace (entryHash, c);
    }

    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (zstd::ZCompressorBase::both, compressionLevel);

    // Each entry is decoded once; nodes that name it share its text.
    std::unordered_map<juce::int64, std::optional<juce::String>> decoded;
    size_t restoredBytes = 0;

    auto decode = [&] (const juce::ValueTree& entry) -> std::optional<juce::String>
    {
        juce::MemoryBlock bytes;

        if (! readData (entry, bytes))
            return {};

        // The block form of the cipher asserts on a bad padding; this one reports it.
        const auto size = cipher->decrypt (bytes.getData(), bytes.getSize());

        if (size <= 0)
            return {};

        bytes.setSize ((size_t) size);

        // The frame states what it expands to: a script beyond what is left is not expanded.
        const auto contentSize = ZSTD_getFrameContentSize (bytes.getData(), bytes.getSize());

        if (contentSize == ZSTD_CONTENTSIZE_UNKNOWN || contentSize == ZSTD_CONTENTSIZE_ERROR
            || contentSize > (unsigned long long) (maxRestoredScriptBytes - restoredBytes))
            return {};

        juce::MemoryBlock expanded;

        // A script is UTF-8 text: other bytes would be walked past their end by whatever
        // reads the text.
        if (compressor.expand (bytes, expanded).failed() || expanded.isEmpty()
            || ! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (expanded.getData()), (int) expanded.getSize()))
            return {};

        const auto text = expanded.toString();
        const auto numBytes = text.getNumBytesAsUTF8();

        if (numBytes > maxRestoredScriptBytes - restoredBytes)
            return {};

        restoredBytes += numBytes;
        return text;
    };

    int numRestored = 0;

    // Preset trees come from outside: walked with a list of nodes rather than by recursion.
    juce::Array<juce::ValueTree> pending { tree };

    while (! pending.isEmpty())
    {
        auto node = pending.removeAndReturn (pending.size() - 1);

        for (int i = node.getNumChildren(); --i >= 0;)
            pending.add (node.getChild (i));

        juce::int64 hash = 0;

        if (! readScriptHash (node.getProperty (scriptId), false, hash))
            continue;

        const auto entry = entries.find (hash);

        if (entry == entries.end())
            continue;

        auto known = decoded.find (hash);

        if (known == decoded.end())
            known = decoded.emplace (hash, decode (entry->second)).first;

        if (! known->second.has_value())
            continue;

        node.setProperty (scriptId, *known->second, nullptr);
        ++numRestored;
    }

    return numRestored;
}

bool ExpansionDataArchive::resolvesInside (const juce::File& file, const juce::File& folder)
{
    // Links that exist are followed; what doesn't exist yet is taken as written.
    std::error_code ec;
    const auto f = std::filesystem::weakly_canonical (file.getFullPathName().toStdString(), ec);

    if (ec)
        return false;

    const auto d = std::filesystem::weakly_canonical (folder.getFullPathName().toStdString(), ec);

    if (ec)
        return false;

    auto fi = f.begin();

    for (auto di = d.begin(); di != d.end(); ++di, ++fi)
    {
        // A trailing separator of the folder ends its path with an empty part.
        if (di->empty())
            break;

        if (fi == f.end() || *fi != *di)
            return false;
    }

    return fi != f.end() && ! fi->empty();
}

} // namespace orvo
