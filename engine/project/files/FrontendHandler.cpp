/*
 * Serves a front end from its application-data folder: finds the preset, sample and pool files
 * there, unpacks the factory presets, supplies networks and checks the sample maps. Preset and
 * sample folders are looked up through their redirect files on each call, so a new location takes
 * effect without a restart. Networks and their id provider share one lock, the sample problem text
 * has another. checkSampleReferences() needs the sample map pool filled and a missing-sample
 * finder installed to find anything, and keeps its outcome for later readers.
 */
#include "engine/project/files/FrontendHandler.h"

#include "engine/foundation/compression/BuiltInDictionaryProviders.h"
#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/helpers/AtomicFileWriter.h"
#include "engine/foundation/helpers/PathDepth.h"
#include "engine/foundation/helpers/XmlReader.h"
#include "engine/main_controller/MainController.h"
#include "engine/project/files/ProjectInfo.h"
#include "engine/project/pools/PoolCollection.h"

namespace orvo
{

// These names are part of the stored format of presets and networks: data written with other names
// would no longer be found.
const juce::Identifier FrontendHandler::presetFileId ("PresetFile");
const juce::Identifier FrontendHandler::fileNameId ("FileName");
const juce::Identifier FrontendHandler::networksId ("Networks");
const juce::Identifier FrontendHandler::networkId ("Network");
const juce::Identifier FrontendHandler::nodeId ("Node");
const juce::Identifier FrontendHandler::idId ("ID");
const juce::Identifier FrontendHandler::factoryPathId ("FactoryPath");

namespace
{
    constexpr int userPresetCompressionLevel = 19;
    constexpr int presetLineWrapLength = 60;
    constexpr const char* chainFactoryPath = "container.chain";
    // Appended to the preset folder's name, so a folder "Presets" is prepared beside it as
    // "Presets.incomplete".
    constexpr const char* stagingSuffix = ".incomplete";

    using UserPresetCompressor = zstd::ZCompressor<UserPresetDictionaryProvider>;
}

//==============================================================================
FrontendHandler::FrontendHandler (MainController* mc)
    : FileHandlerBase (mc)
{
}

FrontendHandler::~FrontendHandler() = default;

//==============================================================================
juce::File FrontendHandler::getRootFolder() const
{
    return getAppDataDirectory();
}

// Only these three types have a folder in a front end. The others give an empty file, for which
// the inherited getFileList() returns an empty list.
juce::File FrontendHandler::getSubDirectory (SubDirectories type) const
{
    switch (type)
    {
        case AudioFiles:   return getAppDataDirectory().getChildFile (audioFolderName);
        case UserPresets:  return getPresetFolder();
        case Samples:      return getSampleLocation();
        default:           break;
    }

    return {};
}

juce::ValueTree FrontendHandler::getPresetCollection() const
{
    static const juce::Identifier collectionId ("PresetCollection");
    static const juce::Identifier presetId ("Preset");

    juce::ValueTree collection (collectionId);
    const auto folder = getSubDirectory (UserPresets);

    // Without a folder the result is still a valid "PresetCollection", only without children.
    if (! folder.isDirectory())
        return collection;

    // A linked sub-folder that leads back above itself is walked once, not once per level.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles,
                                                           juce::File::FollowSymlinks::noCycles))
    {
        // Files are chosen by content, not by extension: one that doesn't parse, or whose root
        // isn't a "Preset", is left out.
        auto xml = XmlReader::parse (entry.getFile().loadFileAsString());

        if (xml == nullptr)
            continue;

        auto preset = juce::ValueTree::fromXml (*xml);

        if (! preset.hasType (presetId))
            continue;

        // The path is stored with "/" on every platform: "Bass\Deep.preset" below the folder
        // becomes "Bass/Deep.preset". It is set on the tree in memory, not in the file.
        preset.setProperty (fileNameId, entry.getFile().getRelativePathFrom (folder).replaceCharacter ('\\', '/'), nullptr);
        collection.appendChild (preset, nullptr);
    }

    return collection;
}

// An embedded network wins over a compiled one with the same id. The embedded tree is returned as
// a reference to shared data, as ValueTrees are, so a caller that wants to change it needs a copy.
juce::ValueTree FrontendHandler::getEmbeddedNetwork (const juce::String& id)
{
    CompiledNetworkIdProvider compiled;

    {
        const juce::ScopedLock sl (networkLock);

        auto embedded = networks.getChildWithProperty (idId, id);

        if (embedded.isValid())
            return embedded;

        // Copied so the provider is called after the lock is released and may itself use this
        // handler's networks.
        compiled = compiledNetworkIds;
    }

    if (compiled && compiled().contains (id))
    {
        // A compiled network has only an id here, so a minimal tree stands for it: the id "Echo"
        // gives a "Network" with "ID" "Echo" and one "Node" with the same "ID" and the factory
        // path "container.chain".
        juce::ValueTree network (networkId);
        network.setProperty (idId, id, nullptr);

        juce::ValueTree node (nodeId);
        node.setProperty (factoryPathId, chainFactoryPath, nullptr);
        node.setProperty (idId, id, nullptr);
        network.appendChild (node, nullptr);
        return network;
    }

    return {};
}

//==============================================================================
juce::File FrontendHandler::getAppDataDirectory()
{
    const auto info = ProjectInfo::get();
    auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                      .getChildFile (info.companyName)
                      .getChildFile (info.productName);

    // Asking for the folder creates it, so the callers can place files in it directly; a failure
    // to create it isn't reported here.
    if (! folder.isDirectory())
        folder.createDirectory();

    return folder;
}

juce::File FrontendHandler::getPresetFolder()
{
    return getFolderOrRedirect (getAppDataDirectory().getChildFile (userPresetFolderName));
}

juce::File FrontendHandler::getSampleLocation()
{
    return getFolderOrRedirect (getAppDataDirectory().getChildFile (sampleFolderName));
}

bool FrontendHandler::setSampleLocation (const juce::File& newSampleFolder)
{
    // The redirect file is put into the default sample folder, where getSampleLocation() reads it
    // on its next call. The samples themselves aren't moved.
    return createLinkFile (getAppDataDirectory().getChildFile (sampleFolderName), newSampleFolder);
}

juce::File FrontendHandler::getPoolFile (SubDirectories type)
{
    juce::String name;

    switch (type)
    {
        case AudioFiles:  name = "AudioResources.dat"; break;
        case Images:      name = "ImageResources.dat"; break;
        case SampleMaps:  name = "SampleMapResources.dat"; break;
        case MidiFiles:   name = "MidiResources.dat"; break;
        // The other types have no pool file and give an empty file.
        default:          return {};
    }

    return getAppDataDirectory().getChildFile (name);
}

//==============================================================================
juce::Result FrontendHandler::restorePool (SubDirectories type, const juce::MemoryBlock& embeddedData)
{
    auto* p = getPoolCollection().getPoolBase (type);

    // Types without a pool are refused before the provider is used; the pointer may be null.
    if (p == nullptr || p->getDataProvider() == nullptr)
        return juce::Result::fail ("No pool for " + getIdentifier (type));

    // Embedded data takes precedence; the pool file on disk is read only when the block is empty.
    if (embeddedData.getSize() > 0)
        return p->getDataProvider()->restorePool (embeddedData);

    return p->getDataProvider()->restorePoolFile (getPoolFile (type));
}

juce::Result FrontendHandler::writePoolFile (SubDirectories type)
{
    auto* p = getPoolCollection().getPoolBase (type);

    if (p == nullptr || p->getDataProvider() == nullptr)
        return juce::Result::fail ("No pool for " + getIdentifier (type));

    return p->getDataProvider()->writePoolFile (getPoolFile (type));
}

//==============================================================================
// The factory presets expand into a tree whose children are "PresetFile"s: "FileName" is the
// path relative to the user-preset folder ("/"-separated), the only child the preset tree.
juce::Result FrontendHandler::createFactoryUserPresets (const juce::MemoryBlock& compressedPresets)
{
    const auto presetFolder = getPresetFolder();

    // An existing folder is left alone, even an empty one, so presets the user has changed or
    // deleted don't come back on the next start.
    if (presetFolder.exists())
        return juce::Result::ok();

    juce::ValueTree presets;
    UserPresetCompressor compressor (zstd::ZCompressorBase::both, userPresetCompressionLevel);

    if (auto r = compressor.expand (compressedPresets, presets); r.failed())
        return r;

    // Written into a staging folder first: a start that fails halfway leaves no partial
    // user-preset folder behind, and the next start tries again.
    const auto staging = presetFolder.getSiblingFile (presetFolder.getFileName() + stagingSuffix);

    // Leftovers of an interrupted start are removed first, or their files would end up among the
    // new presets. As a sibling of the preset folder, the staging folder can be moved into place
    // by a rename rather than a copy.
    if ((staging.exists() && ! staging.deleteRecursively()) || ! staging.createDirectory())
        return juce::Result::fail ("Can't create " + staging.getFullPathName());

    juce::StringArray refused;

    juce::XmlElement::TextFormat format;
    format.lineWrapLength = presetLineWrapLength;
    format.newLineChars = "\n";

    // An entry that breaks a rule is noted and skipped while the rest are still written; a failure
    // to write to the disk ends the whole run and removes the staging folder.
    for (auto child : presets)
    {
        const auto name = child[fileNameId].toString();

        // Refused before any walk over its folders: juce::File recurses once per folder.
        if (PathDepth::isTooDeep (name))
        {
            refused.add (PathDepth::getTooDeepError (name));
            continue;
        }

        // With no child there is nothing to write, and with several it would be unclear which tree
        // is the preset.
        if (! PooledFileReference::isSafeRelativePath (name) || child.getNumChildren() != 1)
        {
            refused.add (name);
            continue;
        }

        const auto target = staging.getChildFile (name);
        auto xml = child.getChild (0).createXml();

        // Checks the resolved path as well as the text tested above, before any folder is created
        // for it.
        if (! PathDepth::isInside (target, staging) || xml == nullptr)
        {
            refused.add (name);
            continue;
        }

        if (! target.getParentDirectory().createDirectory())
        {
            staging.deleteRecursively();
            return juce::Result::fail ("Can't write " + target.getFullPathName());
        }

        if (const auto written = AtomicFileWriter::writeText (target, xml->toString (format), false, false, "\r\n"); written.failed())
        {
            staging.deleteRecursively();
            return written;
        }
    }

    // The presets become visible in one step, only after the last of them has been written.
    if (! staging.moveFileTo (presetFolder))
    {
        staging.deleteRecursively();
        return juce::Result::fail ("Can't create " + presetFolder.getFullPathName());
    }

    // The accepted presets are in place despite this failure. As the folder now exists, the next
    // start returns ok at the top, so refused names are reported only once.
    if (! refused.isEmpty())
        return juce::Result::fail ("Refused user presets: " + refused.joinIntoString (", "));

    return juce::Result::ok();
}

//==============================================================================
void FrontendHandler::setNetworks (const juce::ValueTree& newNetworks)
{
    // Assigning a ValueTree shares its data instead of copying it: later changes to the caller's
    // tree show up here too, and they don't take this lock.
    const juce::ScopedLock sl (networkLock);
    networks = newNetworks;
}

void FrontendHandler::setCompiledNetworkIdProvider (CompiledNetworkIdProvider provider)
{
    const juce::ScopedLock sl (networkLock);
    compiledNetworkIds = std::move (provider);
}

//==============================================================================
juce::String FrontendHandler::checkSampleReferences (bool oneCompleteMapIsEnough)
{
    // Goes through all maps before deciding. If map A is complete and B lacks "x.wav", the answer
    // is "x.wav", or empty when one complete map is enough. If a map C can't be read, its
    // reference is the answer in both cases.
    auto& sampleMaps = getPoolCollection().getSampleMapPool();

    juce::String firstMissing, firstUnreadable;
    bool oneComplete = false;

    for (const auto& ref : sampleMaps.getListOfAllReferences (true))
    {
        SampleMapPool::PoolEntryHandle handle;

        // A failed load throws a juce::Result. Swallowing it leaves the handle invalid, so the
        // check below treats it as unreadable and the loop goes on to the next map.
        try
        {
            handle = sampleMaps.loadFromReference (ref, SampleMapPool::LoadAndCacheWeak);
        }
        catch (const juce::Result&)
        {
        }

        // A map that can't be read can't be played either: it is reported whatever the
        // other maps hold.
        if (! handle.isValid())
        {
            if (firstUnreadable.isEmpty())
                firstUnreadable = ref.getReferenceString();

            continue;
        }

        const auto missing = findFirstMissingSample (*handle.getData());

        // Only the first missing sample is kept, in the order of the pool's references, but the
        // loop continues because a later map may be complete or unreadable.
        if (missing.isEmpty())
            oneComplete = true;
        else if (firstMissing.isEmpty())
            firstMissing = missing;
    }

    juce::String result, message;

    if (firstUnreadable.isNotEmpty())
    {
        result = firstUnreadable;
        message = unreadableMapStart + firstUnreadable + unreadableMapEnd;
    }
    else if (! (oneCompleteMapIsEnough && oneComplete) && firstMissing.isNotEmpty())
    {
        result = firstMissing;
        message = missingSampleStart + firstMissing + missingSampleEnd;
    }

    // Also set when nothing is wrong, so a new check after the samples were installed replaces an
    // earlier failure.
    samplesFound.store (result.isEmpty());

    {
        // An empty message is stored too, which clears the text of an earlier problem.
        const juce::SpinLock::ScopedLockType sl (problemLock);
        sampleProblemMessage = message;
    }

    // Sent after the spin lock is released: JUCE's SpinLock isn't re-entrant, so a receiver that
    // called getSampleProblemMessage() within this call would otherwise wait forever.
    if (result.isNotEmpty())
        if (auto* mc = getMainController())
            mc->setOverlayMessage (OverlayMessageBroadcaster::SamplesNotFound, message);

    return result;
}

juce::String FrontendHandler::getSampleProblemMessage() const
{
    // The lock covers the copy of the text, as a check on another thread may be replacing it.
    const juce::SpinLock::ScopedLockType sl (problemLock);
    return sampleProblemMessage;
}

} // namespace orvo
