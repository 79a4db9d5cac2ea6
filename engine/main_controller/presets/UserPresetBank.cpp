#include "engine/main_controller/presets/UserPresetBank.h"

#include "engine/foundation/graphics/ImageLoading.h"
#include "engine/foundation/helpers/AtomicFileWriter.h"
#include "engine/foundation/helpers/JsonReader.h"
#include "engine/foundation/helpers/PathDepth.h"
#include "engine/foundation/helpers/RegularFile.h"
#include "engine/foundation/helpers/XmlReader.h"
#include "engine/foundation/valuetree/ValueTreeReader.h"
#include "engine/foundation/valuetree/ValueTreeText.h"
#include "engine/main_controller/presets/PresetCollection.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/project/files/ProjectInfo.h"
#include "engine/project/files/ValueTreeFile.h"
#include "engine/project/pools/PoolHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace orvo
{
// Named, so that its names stay apart from those of the neighbours built in one unit with it.
namespace user_preset_bank
{
    const juce::Identifier sampleMode ("sampleMode");
    const juce::Identifier sourcePath ("sourcePath");
    const juce::Identifier audioData ("audioData");
    const juce::Identifier audioName ("audioName");
    const juce::Identifier audioHash ("audioHash");

    constexpr const char* dropperJsonPrefix = "JSON";
    constexpr int bankJsonDecimalPlaces = 15;
    constexpr int maxRenameAttempts = 100;   // names tried for the folder of one import

    bool isSampleDropper (const juce::ValueTree& node)
    {
        const auto id = node.getProperty (UserPresetFileIds::id).toString();
        return id == "SampleDropper" || id == "SampleDropperB" || id == "SampleDropperC";
    }

    /** The dropper's state object, or void when its value holds none. */
    juce::var getDropperState (const juce::ValueTree& node)
    {
        const auto text = node.getProperty (UserPresetFileIds::value).toString();

        if (! text.startsWith (dropperJsonPrefix))
            return {};

        const auto state = JsonReader::parse (text.substring ((int) strlen (dropperJsonPrefix)));
        return state.getDynamicObject() != nullptr ? state : juce::var();
    }

    /** True when the bytes open as audio with one of the engine's formats. A preset from
        someone else's bank may name any file of this machine (a key, a document), and a bank
        is made to be shared: only audio goes into it. The header is read, nothing decoded.
    */
    bool opensAsAudio (const juce::MemoryBlock& bytes)
    {
        if (PoolHelpers::checkAudioFileChunks (bytes).failed())
            return false;

        juce::AudioFormatManager formats;
        PoolHelpers::registerAudioFormats (formats);

        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (bytes, false)));
        return reader != nullptr && reader->numChannels > 0 && reader->lengthInSamples >= 0;
    }

    juce::var makeResult (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        auto* object = new juce::DynamicObject();

        for (const auto& p : properties)
            object->setProperty (p.first, p.second);

        return juce::var (object);
    }

    juce::var makeError (const char* error, const char* pathKey = nullptr, const juce::String& path = {})
    {
        auto result = makeResult ({ { "count", 0 }, { "error", juce::String (error) } });

        if (pathKey != nullptr)
            result.getDynamicObject()->setProperty (pathKey, path);

        return result;
    }

    bool decodeBase64 (const juce::String& text, juce::MemoryBlock& data)
    {
        juce::MemoryOutputStream out (data, false);
        return juce::Base64::convertFromBase64 (out, text);
    }

    /** Whether every embedded dropper of the tree carries the data its digest names. */
    bool hasIntactAudio (const juce::ValueTree& node)
    {
        if (isSampleDropper (node))
        {
            const auto state = getDropperState (node);

            if (state.getProperty (sampleMode, {}).toString() == "embedded")
            {
                juce::MemoryBlock data;

                if (! decodeBase64 (state.getProperty (audioData, {}).toString(), data)
                      || UserPresetBank::getDigest (data) != state.getProperty (audioHash, {}).toString().toLowerCase())
                    return false;
            }
        }

        for (const auto& child : node)
            if (! hasIntactAudio (child))
                return false;

        return true;
    }

    std::filesystem::path toPath (const juce::File& f)
    {
        return std::filesystem::path (reinterpret_cast<const char8_t*> (f.getFullPathName().toRawUTF8()));
    }

    /** Counts what a stream is given and keeps none of it. */
    struct ByteCounter  : public juce::OutputStream
    {
        void flush() override {}
        bool setPosition (juce::int64) override            { return false; }
        juce::int64 getPosition() override                 { return numBytes; }
        bool write (const void*, size_t n) override        { numBytes += (juce::int64) n; return true; }

        juce::int64 numBytes = 0;
    };

    constexpr const char* refusedNameCharacters = "\"*:<>?|";

    /** Windows takes these for devices whatever extension follows ("NUL.preset"), and drops
        dots at the end of a name ("Vol." is "Vol"): either would put a preset into another
        file than its own.
    */
    bool isTakenForAnotherFile (const juce::String& name)
    {
        if (name.endsWithChar ('.'))
            return true;

        const auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();

        if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
            return true;

        return stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT")) && stem[3] >= '1' && stem[3] <= '9';
    }

    bool hasControlCharacter (const juce::String& name)
    {
        for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p < 0x20 || *p == 0x7f)
                return true;

        return false;
    }

    /** The path a preset is stored under: one that every import takes. A name may hold on
        this system what another refuses ("?", ":"), and two names may differ only in case,
        which a file system that ignores case would write into one file; such a preset gets
        a name that stands alone ("_" for the characters, " (2)" behind the name).
    */
    juce::String toStoredPath (const juce::String& relativePath, juce::StringArray& lowerCaseTaken)
    {
        juce::StringArray names;

        for (auto name : juce::StringArray::fromTokens (relativePath, "/\\", {}))
        {
            juce::String cleaned;

            for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
            {
                const auto c = *p;
                cleaned << ((c < 0x20 || c == 0x7f || juce::String (refusedNameCharacters).containsChar (c))
                                ? juce::juce_wchar ('_') : c);
            }

            cleaned = cleaned.trim();

            if (cleaned.isEmpty() || cleaned == "." || cleaned == "..")
                cleaned = "_";

            if (cleaned.endsWithChar ('.'))
                cleaned = cleaned.trimCharactersAtEnd (".") + "_";

            if (isTakenForAnotherFile (cleaned))
                cleaned = "_" + cleaned;

            names.add (cleaned);
        }

        const auto path = names.joinIntoString ("/");
        const auto stem = path.upToLastOccurrenceOf (UserPresetFileIds::fileExtension, false, false);
        auto stored = path;

        for (int n = 2; lowerCaseTaken.contains (stored.toLowerCase()); ++n)
            stored = stem + " (" + juce::String (n) + ")" + UserPresetFileIds::fileExtension;

        lowerCaseTaken.add (stored.toLowerCase());
        return stored;
    }

    juce::String toPresetName (const juce::File& presetFile, const juce::File& root)
    {
        return presetFile.getRelativePathFrom (root).replaceCharacter ('\\', '/')
                         .upToLastOccurrenceOf (UserPresetFileIds::fileExtension, false, false);
    }
}

using namespace user_preset_bank;

//==============================================================================
juce::var UserPresetBank::exportBank (const juce::File& presetRoot, const juce::Array<juce::File>& sources,
                                      const ExportOptions& options)
{
    if (presetRoot == juce::File() || ! presetRoot.isDirectory())
        return makeError ("invalidSource", "sourcePath", presetRoot.getFullPathName());

    juce::Array<juce::File> presetFiles;

    for (const auto& source : sources)
    {
        const auto inside = source == presetRoot || source.isAChildOf (presetRoot);

        if (inside && source.isDirectory())
            presetFiles.addArray (PresetCollection::collectPresetFiles (source));
        else if (inside && source.existsAsFile() && source.getFileExtension() == UserPresetFileIds::fileExtension)
            presetFiles.add (source);
        else
            return makeError ("invalidSource", "sourcePath", source.getFullPathName());
    }

    if (sources.isEmpty())
        return makeError ("invalidSource", "sourcePath", {});

    // A bank is no preset: written as one inside the folder it would replace a preset of the
    // user's, or stand among them as one that no load reads.
    if (options.target == juce::File() || options.target.isDirectory()
          || ((options.target == presetRoot || options.target.isAChildOf (presetRoot))
                && options.target.getFileExtension().equalsIgnoreCase (UserPresetFileIds::fileExtension)))
        return makeError ("cannotWriteBank", "path", options.target.getFullPathName());

    juce::Array<juce::File> uniqueFiles;

    for (const auto& f : presetFiles)
        uniqueFiles.addIfNotAlreadyThere (f);

    // One exported folder is the bank's top; presets picked from several places keep their
    // paths below the preset folder.
    const auto base = sources.size() == 1 && sources.getFirst().isDirectory() ? sources.getFirst() : presetRoot;

    // In path order, so that the same folder always gives the same bank, whatever order the
    // file system lists it in.
    std::sort (uniqueFiles.begin(), uniqueFiles.end(), [&base] (const juce::File& a, const juce::File& b)
    {
        const auto pathA = a.getRelativePathFrom (base), pathB = b.getRelativePathFrom (base);
        const auto order = pathA.compareNatural (pathB);
        return order != 0 ? order < 0 : pathA.compare (pathB) < 0;
    });

    auto bankName = options.bankName.trim();

    if (bankName.isEmpty())
        bankName = base == presetRoot ? ProjectInfo::getProductName() : base.getFileName();

    juce::ValueTree bank (PresetCollection::collectionType);
    bank.setProperty (BankName, bankName, nullptr);

    bool hasCover = false;

    if (options.cover != juce::File())
    {
        const auto picture = ImageLoading::loadFrom (options.cover);
        juce::MemoryOutputStream png;

        if (! picture.isValid() || ! juce::PNGImageFormat().writeImageToStream (picture, png))
            return makeError ("invalidCoverImage", "coverPath", options.cover.getFullPathName());

        bank.setProperty (CoverName, coverFileName, nullptr);
        bank.setProperty (CoverData, juce::Base64::toBase64 (png.getData(), png.getDataSize()), nullptr);
        bank.setProperty (CoverHash, getDigest (png.getMemoryBlock()), nullptr);
        hasCover = true;
    }

    juce::StringArray storedPaths;

    for (const auto& file : uniqueFiles)
    {
        auto xml = XmlReader::parse (file);

        if (xml == nullptr)
            return makeError ("unreadablePreset", "presetPath", file.getFullPathName());

        auto preset = juce::ValueTree::fromXml (*xml);

        if (! embedAudioFiles (preset))
            return makeError ("missingAudioFile", "missingPath", missingPath);

        preset.setProperty (PresetCollection::filePathProperty, toStoredPath (file.getRelativePathFrom (base), storedPaths), nullptr);
        bank.appendChild (preset, nullptr);
    }

    // The import reads a bank only up to a size and a number of items: one it would refuse
    // is not written. Counted first, so that a bank far too large is never held twice.
    {
        ByteCounter counter;
        bank.writeToStream (counter);

        if ((juce::uint64) counter.numBytes > (juce::uint64) ValueTreeReader::maxExpandedSize)
            return makeError ("bankTooLarge", "path", options.target.getFullPathName());
    }

    juce::MemoryOutputStream compressed;
    ValueTreeText::writeTo (compressed, bank, true);
    compressed.flush();

    if (! ValueTreeFile::readFromData (compressed.getData(), compressed.getDataSize(), true).isValid())
        return makeError ("bankTooLarge", "path", options.target.getFullPathName());

    if (! AtomicFileWriter::writeData (options.target, compressed.getData(), compressed.getDataSize()).wasOk())
        return makeError ("cannotWriteBank", "path", options.target.getFullPathName());

    return makeResult ({ { "count", bank.getNumChildren() },
                         { "bankName", bankName },
                         { "path", options.target.getFullPathName() },
                         { "embeddedAudioFiles", numEmbeddedFiles },
                         { "embeddedCover", hasCover } });
}

bool UserPresetBank::embedAudioFiles (juce::ValueTree& node)
{
    if (isSampleDropper (node))
    {
        auto state = getDropperState (node);

        if (auto* object = state.getDynamicObject(); object != nullptr && object->getProperty (sampleMode).toString() == "path")
        {
            const auto path = object->getProperty (sourcePath).toString();

            // A relative path names no file of this machine: it can't be embedded.
            const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

            // Only a regular file: a device or a pipe would never end or never answer.
            if (! RegularFile::isRegularFile (file))
            {
                missingPath = path;
                return false;
            }

            auto index = embeddedPaths.indexOf (file.getFullPathName());

            if (index < 0)
            {
                juce::MemoryBlock data;

                if (! RegularFile::loadData (file, data) || ! opensAsAudio (data))
                {
                    missingPath = path;
                    return false;
                }

                embeddedPaths.add (file.getFullPathName());
                embeddedData.add (juce::Base64::toBase64 (data.getData(), data.getSize()));
                embeddedHashes.add (getDigest (data));
                index = embeddedPaths.size() - 1;
            }

            object->setProperty (sampleMode, "embedded");
            object->setProperty (sourcePath, juce::String());
            object->setProperty (audioData, embeddedData[index]);
            object->setProperty (audioName, file.getFileName());
            object->setProperty (audioHash, embeddedHashes[index]);

            node.setProperty (UserPresetFileIds::value, dropperJsonPrefix + juce::JSON::toString (state, true, bankJsonDecimalPlaces), nullptr);
            ++numEmbeddedFiles;
        }
    }

    for (auto child : node)
        if (! embedAudioFiles (child))
            return false;

    return true;
}

//==============================================================================
juce::var UserPresetBank::importBankFile (const juce::File& presetRoot, const juce::File& bankFile)
{
    return importBank (presetRoot, PresetCollection::readCollectionFile (bankFile));
}

juce::var UserPresetBank::importBank (const juce::File& presetRoot, const juce::ValueTree& bank)
{
    if (! bank.hasType (PresetCollection::collectionType) || presetRoot == juce::File())
        return makeError ("invalidBank");

    // Everything is checked before the first file is written.
    juce::OwnedArray<juce::XmlElement> presets;
    juce::StringArray paths, lowerCasePaths;

    for (const auto& entry : bank)
    {
        const auto path = entry.getProperty (PresetCollection::filePathProperty).toString();

        // Refused before any walk over its folders: juce::File recurses once per folder.
        if (PathDepth::isTooDeep (path))
            return makeError ("presetPathTooDeep", "presetPath", path);

        // Two entries that one file system takes for one file would overwrite each other.
        if (! isSafePresetPath (path) || lowerCasePaths.contains (path.replaceCharacter ('\\', '/').toLowerCase()))
            return makeError ("invalidPresetPath", "presetPath", path);

        if (! entry.hasType (UserPresetFileIds::Preset))
            return makeError ("invalidPreset", "presetPath", path);

        auto xml = PresetCollection::createPresetXml (entry);

        if (xml == nullptr)
            return makeError ("invalidPreset", "presetPath", path);

        if (! hasIntactAudio (entry))
            return makeError ("corruptAudioData", "presetPath", path);

        presets.add (xml.release());
        paths.add (path.replaceCharacter ('\\', '/'));
        lowerCasePaths.add (paths.strings.getLast().toLowerCase());
    }

    juce::MemoryBlock cover;

    if (bank.hasProperty (CoverData))
    {
        if (! decodeBase64 (bank.getProperty (CoverData).toString(), cover)
              || getDigest (cover) != bank.getProperty (CoverHash).toString().toLowerCase()
              || ! ImageLoading::loadFrom (cover.getData(), cover.getSize()).isValid())
            return makeError ("invalidCoverImage");
    }

    if (! presetRoot.isDirectory() && ! presetRoot.createDirectory())
        return makeError ("cannotWritePreset");

    // The user's own folder of that name stays as it is; a link that leads nowhere is the
    // user's too.
    const auto folderName = getSafeBankName (bank.getProperty (BankName).toString());
    auto isTaken = [] (const juce::File& f) { return f.exists() || f.isSymbolicLink(); };
    int number = 1;

    auto findFreeTarget = [&]
    {
        juce::File f;

        do
        {
            f = presetRoot.getChildFile (number == 1 ? folderName : folderName + " (" + juce::String (number) + ")");
            ++number;
        }
        while (isTaken (f));

        return f;
    };

    auto target = findFreeTarget();

    // Made here rather than found free: another import of a bank of that name at the same
    // moment must not write into this one's folder.
    juce::File staging;

    for (int n = 1;; ++n)
    {
        staging = presetRoot.getChildFile ("." + folderName + ".importing" + (n == 1 ? juce::String() : " (" + juce::String (n) + ")"));
        std::error_code error;

        if (std::filesystem::create_directory (toPath (staging), error) && ! error)
            break;

        if (n == maxRenameAttempts)
            return makeError ("cannotWritePreset");
    }

    auto fail = [&staging]
    {
        staging.deleteRecursively();
        return makeError ("cannotWritePreset");
    };

    for (int i = 0; i < presets.size(); ++i)
    {
        const auto file = staging.getChildFile (paths[i]);

        if (! PathDepth::isInside (file, staging) || ! file.getParentDirectory().createDirectory()
              || ! PresetCollection::writePresetFile (*presets[i], file))
            return fail();
    }

    if (! cover.isEmpty() && ! staging.getChildFile (coverFileName).replaceWithData (cover.getData(), cover.getSize()))
        return fail();

    // A plain rename: juce::File::moveFileTo() first deletes what the target names, so a file
    // or link made there since the check above would be lost. A rename never replaces a file
    // or a folder with content; a name taken since it was found goes to the next free one.
    for (int attempt = 0;; ++attempt)
    {
        std::error_code renameError;
        std::filesystem::rename (toPath (staging), toPath (target), renameError);

        if (! renameError)
            break;

        if (attempt == maxRenameAttempts || ! isTaken (target) || ! staging.isDirectory())
            return fail();

        target = findFreeTarget();
    }

    return makeResult ({ { "count", presets.size() },
                         { "bankName", target.getFileName() },
                         { "firstPreset", presets.isEmpty() ? juce::String() : toPresetName (target.getChildFile (paths[0]), presetRoot) },
                         { "importedCover", ! cover.isEmpty() } });
}

//==============================================================================
juce::String UserPresetBank::getSafeBankName (const juce::String& bankName)
{
    // Slashes, colons (drive letters) and the other characters no file name holds go; what is
    // left of "..", "C:\\.." or "../x" is a plain name or nothing.
    juce::String name;

    for (auto p = bankName.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p >= 0x20 && *p != 0x7f)
            name << *p;

    // Shortened to a length every system takes, which may leave a dot or space at the end.
    name = juce::File::createLegalFileName (name.removeCharacters ("/\\:\"*?<>|")).trim();

    while (name.startsWithChar ('.') || name.endsWithChar ('.'))
        name = name.trimCharactersAtStart (".").trimCharactersAtEnd (".").trim();

    if (name.isEmpty())
        return defaultBankName;

    return isTakenForAnotherFile (name) ? "_" + name : name;
}

bool UserPresetBank::isSafePresetPath (const juce::String& relativePath)
{
    if (! relativePath.endsWith (UserPresetFileIds::fileExtension) || juce::File::isAbsolutePath (relativePath))
        return false;

    const auto names = juce::StringArray::fromTokens (relativePath, "/\\", {});

    // Only what no file system takes, or what some of them read as a drive or another name:
    // "#", "@", "," and the like are ordinary in preset names.
    for (const auto& name : names)
        if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf (refusedNameCharacters) || name.trim() != name
              || hasControlCharacter (name) || isTakenForAnotherFile (name))
            return false;

    return true;
}

juce::String UserPresetBank::getDigest (const juce::MemoryBlock& data)
{
    return juce::SHA256 (data).toHexString();
}

} // namespace orvo
