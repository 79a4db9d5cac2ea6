#include "engine/modules/sampler/SampleMap.h"

#include "engine/foundation/helpers/PathDepth.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/LockFreeDispatcher.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/modules/sampler/SampleMapSamplerCalls.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/pools/ModulatorSamplerSoundPool.h"
#include "engine/sampler/monolith/MonolithFileLocator.h"


namespace orvo
{

namespace Calls = SampleMapSamplerCalls;

const juce::Identifier SampleMap::Ids::samplemap ("samplemap");
const juce::Identifier SampleMap::Ids::sample ("sample");
const juce::Identifier SampleMap::Ids::ID ("ID");
const juce::Identifier SampleMap::Ids::SaveMode ("SaveMode");
const juce::Identifier SampleMap::Ids::RRGroupAmount ("RRGroupAmount");
const juce::Identifier SampleMap::Ids::MicPositions ("MicPositions");
const juce::Identifier SampleMap::Ids::CrossfadeGamma ("CrossfadeGamma");
const juce::Identifier SampleMap::Ids::MonolithReference ("MonolithReference");
const juce::Identifier SampleMap::Ids::Layers ("Layers");
const juce::Identifier SampleMap::Ids::FileName ("FileName");
const juce::Identifier SampleMap::sampleMapIdProperty ("SampleMapID");

namespace
{
    /** The console's level for warnings. */
    constexpr int consoleWarningLevel = 1;

    /** Sets the sampler's busy flag for its scope and restores the previous value. */
    struct ScopedBusyFlag
    {
        explicit ScopedBusyFlag (ModulatorSampler* s) : sampler (s), previous (Calls::setBusy (s, true)) {}
        ~ScopedBusyFlag()       { Calls::setBusy (sampler, previous); }

        ModulatorSampler* sampler;
        const bool previous;
    };

    /** A file's "nan" reads as a NaN gamma, which would fill every loop crossfade with NaN. */
    float readCrossfadeGamma (const juce::ValueTree& mapTree)
    {
        const auto gamma = (float) mapTree.getProperty (SampleMap::Ids::CrossfadeGamma, 1.0);
        return std::isnan (gamma) ? 1.0f : gamma;
    }

    juce::StringArray getMicPositionNames (const juce::ValueTree& tree)
    {
        auto names = juce::StringArray::fromTokens (tree.getProperty (SampleMap::Ids::MicPositions).toString(), ";", {});
        names.removeEmptyStrings();
        return names;
    }

    void postConsoleWarning (MainController* mc, const juce::String& text)
    {
        if (mc != nullptr)
            mc->getCodeHandler().postConsoleMessage (text, consoleWarningLevel, nullptr);
    }
}

//==============================================================================
SampleMap::Listener::~Listener() = default;
void SampleMap::Listener::samplePropertyChanged (ModulatorSamplerSound*, const juce::Identifier&, const juce::var&) {}
void SampleMap::Listener::sampleCountChanged() {}
void SampleMap::Listener::sampleMapCleared() {}

//==============================================================================
SampleMap::ChangeWatcher::ChangeWatcher (const juce::ValueTree& treeToWatch)
    : tree (treeToWatch)
{
    tree.addListener (this);
}

SampleMap::ChangeWatcher::~ChangeWatcher()
{
    tree.removeListener (this);
}

//==============================================================================
SampleMap::SampleMap (ModulatorSampler* ownerSampler)
    : sampler (ownerSampler),
      releaseStartOptions (new StreamingHelpers::ReleaseStartOptions())
{
    // Jobs on several threads take weak references to the map: the master must exist first.
    masterReference.getSharedPointer (this);

    saveMode.referTo (data, Ids::SaveMode, nullptr, 0);
    data.addListener (this);
    installFreshChangeWatcher();
}

SampleMap::~SampleMap()
{
    notifier.suspendCollector (true);
    Calls::dropUnusedMonoliths (getSoundPool());

    setCurrentPool (nullptr);
    data.removeListener (this);
    changeWatcher = nullptr;
    currentMonolith = nullptr;

    const juce::SpinLock::ScopedLockType sl (releaseStartOptionsLock);
    releaseStartOptions = nullptr;
}

MainController* SampleMap::getMainController() const noexcept
{
    return Calls::getMainController (sampler);
}

//==============================================================================
void SampleMap::loadFromPool (const PooledFileReference& reference)
{
    ScopedBusyFlag busy (sampler);
    SpinReadWriteLock::ScopedWriteLock sl (Calls::getSoundLock (sampler));

    clear (dispatch::DispatchType::ignore);

    auto* mc = getMainController();
    auto& expansions = mc->getExpansionHandler();

    // A full-instrument expansion brings its own maps: the current one serves every sampler,
    // whatever folder the stored reference names.
    auto* pool = &mc->getCurrentSampleMapPool();
    auto toLoad = reference;

    if (expansions.isFullExpansionMode())
    {
        const auto text = reference.getReferenceString();
        const auto projectFolder = juce::String ("{PROJECT_FOLDER}");
        const auto rest = text.contains (projectFolder) ? text.fromLastOccurrenceOf (projectFolder, false, false) : text;
        toLoad = PooledFileReference (pool->getFileHandler(), rest, FileHandlerBase::SampleMaps);
    }
    else if (auto* e = expansions.getExpansionForWildcardReference (reference.getReferenceString()))
    {
        pool = &e->getPoolCollection().getSampleMapPool();
    }

    setCurrentPool (pool);

    // A map file that can't be read, or a monolith map without a sample folder, leaves the
    // map empty with a report: nothing up the loading thread's stack would catch a throw.
    try
    {
        auto entry = pool->loadFromReference (toLoad);
        auto* loadedTree = entry.getData();
        setPooledEntry (std::move (entry));

        if (loadedTree != nullptr)
        {
            parseTree (loadedTree->createCopy());
            installFreshChangeWatcher();
        }
    }
    catch (const juce::Result& r)
    {
        postConsoleWarning (mc, r.getErrorMessage());
    }

    notifier.markMapChanged();
    notifier.postDelivery();
}

void SampleMap::loadFromTree (const juce::ValueTree& newTree)
{
    // Held for the whole load, as a load from the pool holds it: the scripting thread may
    // load a tree while the loading thread loads another.
    ScopedBusyFlag busy (sampler);
    SpinReadWriteLock::ScopedWriteLock sl (Calls::getSoundLock (sampler));

    clear (dispatch::DispatchType::ignore);
    setCurrentPool (nullptr);
    setPooledEntry ({});

    try
    {
        parseTree (newTree);
    }
    catch (const juce::Result& r)
    {
        postConsoleWarning (getMainController(), r.getErrorMessage());
    }

    installFreshChangeWatcher();

    notifier.markMapChanged();
    notifier.postDelivery();
}

void SampleMap::clear (dispatch::DispatchType n)
{
    const ScopedNotificationDelayer delayer (*this);

    {
        ScopedBusyFlag busy (sampler);
        SpinReadWriteLock::ScopedWriteLock sl (Calls::getSoundLock (sampler));

        // Changes the pool's lists, not the handle: no need for the handle's lock.
        pooledEntry.clearStrongReference();

        setNewTree (juce::ValueTree (Ids::samplemap));

        // Re-bound rather than assigned: the empty tree gets no "SaveMode".
        saveMode.referTo (data, Ids::SaveMode, nullptr, 0);
        sampleMapId = {};
        installFreshChangeWatcher();
        setPooledEntry ({});

        setCurrentPool (nullptr);
        currentMonolith = nullptr;
        reloadCausedBySave = 0;

        Calls::sendSoundChange (sampler);
        Calls::triggerSoundPoolChange (getSoundPool());

        if (n != dispatch::DispatchType::ignore)
            notifier.sendMapChanged (n);
    }
}

juce::Identifier SampleMap::getIdWhileNotLoading() const
{
    juce::Identifier id;
    onceSoundsAreReadable ([&] { id = sampleMapId; });
    return id;
}

juce::ValueTree SampleMap::createTreeCopyWhileNotLoading() const
{
    juce::ValueTree copy;
    onceSoundsAreReadable ([&] { copy = data.createCopy(); });
    return copy;
}

PooledFileReference SampleMap::getReference() const
{
    const juce::ScopedLock sl (pooledEntryLock);
    return pooledEntry.getReference();
}

bool SampleMap::hasPooledEntry() const
{
    const juce::ScopedLock sl (pooledEntryLock);
    return pooledEntry.isValid();
}

void SampleMap::setPooledEntry (PooledSampleMap newEntry)
{
    {
        const juce::ScopedLock sl (pooledEntryLock);
        std::swap (pooledEntry, newEntry);
    }

    // The old handle goes here, outside the lock: it may hand its entry back to the pool.
}

//==============================================================================
void SampleMap::exportToSamplerState (juce::ValueTree& samplerState) const
{
    if (hasPooledEntry() || data.getNumChildren() == 0)
    {
        if (hasUnsavedChanges())
            samplerState.addChild (data.createCopy(), -1, nullptr);
        else
            samplerState.setProperty (sampleMapIdProperty, getReference().getReferenceString(), nullptr);
    }
    else
    {
        samplerState.addChild (data.createCopy(), -1, nullptr);
    }
}

void SampleMap::restoreFromSamplerState (const juce::ValueTree& samplerState)
{
    if (const auto tree = samplerState.getChildWithName (Ids::samplemap); tree.isValid())
    {
        Calls::loadSampleMapFromValueTree (sampler, tree);
        return;
    }

    const PooledFileReference reference (getMainController(), samplerState.getProperty (sampleMapIdProperty).toString(),
                                         FileHandlerBase::SampleMaps);

    if (reference.isValid())
        Calls::loadSampleMap (sampler, reference);
}

//==============================================================================
void SampleMap::setNewTree (const juce::ValueTree& newTree, bool applyLayers)
{
    data.removeListener (this);
    Calls::deleteAllSounds (sampler);

    notifier.markCountChanged();
    notifier.postDelivery();

    treeSet = true;

    // A parse adds the layers once the samples are in (a legato layer is made from them); until
    // then the manager is there without layers.
    const auto layers = newTree.getChildWithName (Ids::Layers);
    Calls::applyGroupManagerLayers (sampler, applyLayers || ! layers.isValid() ? layers : juce::ValueTree (Ids::Layers));

    data = newTree;
    data.addListener (this);

    if (! data.hasProperty (Ids::CrossfadeGamma))
        data.setProperty (Ids::CrossfadeGamma, 1.0, nullptr);

    applyCrossfadeGamma();
}

void SampleMap::parseTree (const juce::ValueTree& newTree)
{
    ScopedBusyFlag busy (sampler);
    const ModulatorSamplerSoundPool::ScopedLoading poolLoading (getSoundPool());
    SpinReadWriteLock::ScopedWriteLock sl (Calls::getSoundLock (sampler));

    setNewTree (newTree, false);
    saveMode.referTo (data, Ids::SaveMode, nullptr, 0);

    const auto idText = data.getProperty (Ids::ID).toString();
    sampleMapId = idText.isEmpty() ? juce::Identifier() : juce::Identifier (idText);

    findMonolith();

    // The sampler grows a table to the amount: a file's value is kept within the range of a
    // sample's "RRGroup" (the refresh after the samples sets it from their groups anyway).
    const auto groupAmount = (double) data.getProperty (Ids::RRGroupAmount, 1);
    Calls::setRRGroupAmount (sampler, std::isfinite (groupAmount) ? (int) juce::jlimit (1.0, (double) maxGroupAmount, groupAmount) : 1);

    // Counted on the first sample: a "Layers" child before it holds no positions.
    const auto defaultMicCount = MonolithFileLocator::getNumChannelsOfSampleMap (data);
    const auto names = getMicPositionNames (data);

    if (! Calls::isUsingStaticMatrix (sampler))
    {
        if (names.size() > 0)
            Calls::setMicPositionNames (sampler, names);
        else
            Calls::setMicPositionCount (sampler, defaultMicCount);
    }

    const ScopedNotificationDelayer delayer (*this);

    auto* mc = getMainController();
    auto& progress = mc->getSampleManager().getPreloadProgressValue();
    const auto numChildren = data.getNumChildren();

    for (int i = 0; i < numChildren; ++i)
    {
        progress.store ((double) i / (double) juce::jmax (numChildren, 1));
        const auto child = data.getChild (i);

        if (child.getType() == Ids::Layers)
            continue;

        try
        {
            createSoundFromTree (child);
        }
        catch (const juce::String&)
        {
            mc->setOverlayMessage (OverlayMessageBroadcaster::SamplesNotFound, {});
            break;
        }
    }

    if (const auto layers = data.getChildWithName (Ids::Layers); layers.isValid())
        Calls::applyGroupManagerLayers (sampler, layers);

    Calls::refreshAfterSoundChanges (sampler);
    reportGroupsWithoutCrossfadeTable();
}

void SampleMap::reportGroupsWithoutCrossfadeTable() const
{
    if (! Calls::isUsingCrossfadeGroups (sampler))
        return;

    const auto numTables = Calls::getNumCrossfadeTables();
    juce::StringArray refused;

    for (int i = 0; i < Calls::getNumSounds (sampler); ++i)
    {
        auto* sound = Calls::getSound (sampler, i);
        const auto group = Calls::getCrossfadeGroup (sampler, *sound);

        if (group < 1 || group > numTables)
            refused.add (sound->getPropertyText (SampleIds::FileName) + " (group " + juce::String (group) + ")");
    }

    // The group amount is left as the map sets it, so that the groups play again in round
    // robin once crossfade groups are off.
    if (! refused.isEmpty())
        postConsoleWarning (getMainController(),
                            "Crossfade groups have " + juce::String (numTables)
                              + " tables; these samples use a group beyond them and stay silent while crossfade groups are on: "
                              + refused.joinIntoString (", "));
}

//==============================================================================
void SampleMap::findMonolith()
{
    if (saveMode.get() != monolithSaveMode)
        return;

    const auto monolithId = getMonolithId();

    if (currentMonolith != nullptr && currentMonolith->matchesSampleMap (monolithId))
        return;

    if (auto* pool = getSoundPool(); pool != nullptr && monolithId.isNotEmpty())
    {
        // A loaded monolith knows its id with "/" for every "_".
        if (auto loaded = pool->findMonolith (juce::Identifier (monolithId.replace ("_", "/"))))
        {
            currentMonolith = loaded;
            return;
        }
    }

    auto* mc = getMainController();
    juce::Array<juce::File> folders;

    if (auto* handler = getServingFileHandler())
        folders.addIfNotAlreadyThere (handler->getSubDirectory (FileHandlerBase::Samples));

    const auto mainSamples = mc->getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::Samples);

    if (! mainSamples.isDirectory())
        throw juce::Result::fail ("The sample directory does not exist");

    folders.addIfNotAlreadyThere (mainSamples);

    MonolithFileLocator locator (data, folders);
    juce::Array<juce::File> files;

    try
    {
        files = locator.getAllFiles();
    }
    catch (const juce::Result&)
    {
        return;
    }

    if (files.isEmpty())
        return;

    const auto numChannels = locator.getNumChannels();

    if (numChannels < 2)
    {
        Calls::setMicPositionCount (sampler, 1);
    }
    else
    {
        const auto names = getMicPositionNames (data);

        if (names.size() != numChannels)
            Calls::setMicPositionCount (sampler, 1);
        else
            Calls::setMicPositionNames (sampler, names);
    }

    auto* pool = getSoundPool();

    if (pool == nullptr)
        return;

    try
    {
        currentMonolith = pool->registerMonolith (data, files);
    }
    catch (const SampleLoadingError& e)
    {
        postConsoleWarning (mc, e.fileName + e.errorDescription);
    }
}

juce::Result SampleMap::checkSampleLocations (const juce::ValueTree& sampleTree) const
{
    if (sampleTree.getNumChildren() == 0)
        return checkSampleLocation (sampleTree.getProperty (Ids::FileName).toString());

    for (const auto& child : sampleTree)
        if (const auto r = checkSampleLocation (child.getProperty (Ids::FileName).toString()); r.failed())
            return r;

    return juce::Result::ok();
}

juce::Result SampleMap::checkSampleLocation (const juce::String& fileReference) const
{
    if (PathDepth::isTooDeep (fileReference))
        return juce::Result::fail (PathDepth::getTooDeepError (fileReference));

    auto* handler = getServingFileHandler();
    const PooledFileReference reference (handler, fileReference, FileHandlerBase::Samples);

    if (! reference.isAbsoluteFile())
        return juce::Result::ok();

    const auto file = reference.getFile();
    juce::Array<juce::File> allowedFolders;

    if (handler != nullptr)
        allowedFolders.add (handler->getSubDirectory (FileHandlerBase::Samples));

    if (auto* mc = getMainController())
        allowedFolders.add (mc->getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::Samples));

    for (const auto& folder : allowedFolders)
        if (folder != juce::File() && PathDepth::isInside (file, folder))
            return juce::Result::ok();

    return juce::Result::fail ("The sample " + fileReference + " lies outside the sample folders and is not loaded");
}

void SampleMap::createSoundFromTree (const juce::ValueTree& sampleTree, const juce::ValueTree& mapsOwnTree)
{
    if (saveMode.get() == monolithSaveMode && currentMonolith == nullptr)
        throw juce::String ("Can't find monolith");

    auto* mc = getMainController();

    // A map (from an expansion above all) must not read files outside the sample folders.
    if (saveMode.get() != monolithSaveMode)
    {
        if (const auto location = checkSampleLocations (sampleTree); location.failed())
        {
            postConsoleWarning (mc, location.getErrorMessage());
            return;
        }
    }

    auto* pool = getSoundPool();

    if (pool == nullptr)
        return;

    // A copy of the map carries the gamma it had when the copy was made.
    const auto gamma = mapsOwnTree.isValid() ? readCrossfadeGamma (sampleTree.getParent())
                                             : getCrossfadeGamma();

    auto sound = pool->createSound (sampleTree, currentMonolith, mc->getControlUndoManager(), gamma);

    const auto options = getReleaseStartOptions();

    for (int i = 0; i < sound->getNumMicPositions(); ++i)
        if (auto* mic = sound->getMicPosition (i); mic != nullptr && mic->getReleaseStartOptions() != options)
            mic->setReleaseStartOptions (options);

    // Read before the sound is shared (the message thread may retune it then) and while it
    // still reads its key range from the copy, not from the tree the message thread edits.
    const auto preloadSize = sound->exceedsStreamingPitchLimit() ? -1 : Calls::getPreloadSize (sampler);

    if (mapsOwnTree.isValid())
        sound->setSampleTree (mapsOwnTree);

    {
        // Readers on other threads look the sounds up under the read side.
        const SpinReadWriteLock::ScopedWriteLock sl (Calls::getSoundLock (sampler));
        Calls::addSound (sampler, sound.get());
    }

    if (Calls::isPlayingFromPurgedSamples (sampler))
    {
        sound->recheckFiles();
    }
    else
    {
        sound->recheckFiles();

        for (int i = 0; i < sound->getNumMicPositions(); ++i)
        {
            try
            {
                if (auto* mic = sound->getMicPosition (i))
                    mic->setPreloadSize (preloadSize, true);
            }
            catch (const SampleLoadingError& e)
            {
                postConsoleWarning (mc, e.fileName + ": " + e.errorDescription);
            }
        }
    }

    if (Calls::isReversed (sampler))
        sound->setPlayReversed (true);

    sendSampleCountChange();
}

void SampleMap::removeSoundForTree (const juce::ValueTree& sampleTree)
{
    ModulatorSamplerSound::Ptr found;

    for (int i = 0; i < Calls::getNumSounds (sampler); ++i)
        if (auto* s = Calls::getSound (sampler, i))
            if (s->getSampleTree() == sampleTree)
                found = s;

    if (found != nullptr)
    {
        const SpinReadWriteLock::ScopedWriteLock sl (Calls::getSoundLock (sampler));
        Calls::removeSound (sampler, found.get());
    }

    // A load or clear in progress refreshes once at its end.
    if (Calls::isBusy (sampler))
        return;

    Calls::refreshAfterSoundChanges (sampler);
    Calls::sendSoundChange (sampler);
    sendSampleCountChange();
}

SampleMap::ScopedNotificationDelayer::ScopedNotificationDelayer (SampleMap& m)
    : map (m),
      wasDelayed (m.notificationsDelayed.exchange (true))
{
}

SampleMap::ScopedNotificationDelayer::~ScopedNotificationDelayer()
{
    if (wasDelayed)
        return;

    map.notificationsDelayed = false;

    if (map.countChangePending.exchange (false))
        map.sendSampleCountChange();
}

void SampleMap::sendSampleCountChange()
{
    if (notificationsDelayed)
    {
        countChangePending = true;
        return;
    }

    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    mc->getLockFreeDispatcher().enqueueForMessageThread (&notifier, [] (Dispatchable* d)
    {
        auto& n = *static_cast<Notifier*> (d);
        Calls::triggerSoundPoolChange (n.map.getSoundPool());
        Calls::sendSoundChange (n.map.sampler);
        n.markCountChanged();
        n.postDelivery();
        return Dispatchable::Status::OK;
    });
}

//==============================================================================
void SampleMap::addSampleTree (const juce::ValueTree& sampleTree)
{
    auto* mc = getMainController();
    data.appendChild (sampleTree, mc != nullptr ? mc->getControlUndoManager() : nullptr);
}

void SampleMap::removeSoundTree (ModulatorSamplerSound* sound)
{
    if (sound == nullptr)
        return;

    auto* mc = getMainController();
    data.removeChild (sound->getSampleTree(), mc != nullptr ? mc->getControlUndoManager() : nullptr);
}

void SampleMap::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    if (tree == data)
    {
        if (id == Ids::CrossfadeGamma)
            applyCrossfadeGamma();

        return;
    }

    if (tree.getType() == Ids::sample && tree.getParent() == data)
        notifier.addPropertyChange (tree, data.indexOf (tree), id, tree.getProperty (id));
}

void SampleMap::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent != data || child.getType() == Ids::Layers)
        return;

    handleChildAdded (child);
}

void SampleMap::handleChildAdded (const juce::ValueTree& child)
{
    juce::WeakReference<SampleMap> weakMap (this);
    const juce::ValueTree sampleTree (child);

    // The sound is built on the loading thread while the interface may go on editing the tree
    // here: that thread reads (and marks) a copy of the map made now, never the tree itself.
    // Every job holds the whole copy, so that the sample's copy keeps its parent.
    const auto mapCopy = data.createCopy();
    const auto index = data.indexOf (child);

    // A load that replaced the tree before the job runs has left this sample behind.
    const juce::ValueTree mapAtAdd (data);

    Calls::killAllVoicesAndCall (sampler, [weakMap, sampleTree, mapCopy, index, mapAtAdd] (Processor*)
    {
        if (auto* m = weakMap.get(); m != nullptr && m->data == mapAtAdd)
        {
            const auto sampleCopy = mapCopy.getChild (index);

            {
                // A microphone purge waits until the sound is loaded, as it does for a whole map.
                const ModulatorSamplerSoundPool::ScopedLoading poolLoading (m->getSoundPool());

                try
                {
                    m->createSoundFromTree (sampleCopy, sampleTree);
                }
                catch (const juce::String& message)
                {
                    postConsoleWarning (m->getMainController(), message);
                }
            }

            if (juce::MessageManager::existsAndIsCurrentThread())
            {
                m->applyEditsMadeSinceCopy (sampleCopy, sampleTree);
            }
            else
            {
                juce::MessageManager::callAsync ([weakMap, sampleTree, mapCopy, index]
                {
                    if (auto* mm = weakMap.get())
                        mm->applyEditsMadeSinceCopy (mapCopy.getChild (index), sampleTree);
                });
            }
        }

        return SafeFunctionCall::OK;
    });
}

void SampleMap::applyEditsMadeSinceCopy (const juce::ValueTree& copy, juce::ValueTree sampleTree)
{
    if (sampleTree.getParent() != data)
        return;

    if (copy.hasProperty (SampleIds::Duplicate))
    {
        // Marked as part of the sound's loading: a microphone purge waits for it as for the load.
        const ModulatorSamplerSoundPool::ScopedLoading poolLoading (getSoundPool());
        sampleTree.setProperty (SampleIds::Duplicate, copy[SampleIds::Duplicate], nullptr);
    }

    const auto index = data.indexOf (sampleTree);

    for (int i = 0; i < sampleTree.getNumProperties(); ++i)
    {
        const auto id = sampleTree.getPropertyName (i);

        if (id != SampleIds::Duplicate && (! copy.hasProperty (id) || copy[id] != sampleTree[id]))
            notifier.addPropertyChange (sampleTree, index, id, sampleTree[id]);
    }

    // Removed since the copy: the sound goes back to the default, as for a removal it is told of.
    for (int i = 0; i < copy.getNumProperties(); ++i)
    {
        const auto id = copy.getPropertyName (i);

        if (id != SampleIds::Duplicate && ! sampleTree.hasProperty (id))
            notifier.addPropertyChange (sampleTree, index, id, {});
    }

    if (copy.getParent()[Ids::CrossfadeGamma] != data[Ids::CrossfadeGamma])
        applyCrossfadeGamma();
}

void SampleMap::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent != data || child.getType() == Ids::Layers)
        return;

    juce::WeakReference<SampleMap> weakMap (this);
    const juce::ValueTree sampleTree (child);

    Calls::killAllVoicesAndCall (sampler, [weakMap, sampleTree] (Processor*)
    {
        if (auto* m = weakMap.get())
            m->removeSoundForTree (sampleTree);

        return SafeFunctionCall::OK;
    });
}

void SampleMap::poolEntryReloaded (PooledFileReference reference)
{
    if (reference != getReference())
        return;

    if (reloadCausedBySave.exchange (0) == reference.getHashCode())
        return;

    juce::WeakReference<SampleMap> weakMap (this);

    Calls::killAllVoicesAndCall (sampler, [weakMap, reference] (Processor*)
    {
        if (auto* m = weakMap.get())
        {
            m->clear (dispatch::DispatchType::ignore);

            try
            {
                Calls::loadSampleMap (m->sampler, reference);
            }
            catch (const juce::Result& r)
            {
                postConsoleWarning (m->getMainController(), r.getErrorMessage());
            }
        }

        return SafeFunctionCall::OK;
    });
}

//==============================================================================
float SampleMap::getCrossfadeGamma() const
{
    return readCrossfadeGamma (data);
}

juce::String SampleMap::getMonolithId() const
{
    if (data.hasProperty (Ids::MonolithReference))
        return data.getProperty (Ids::MonolithReference).toString();

    return data.getProperty (Ids::ID).toString();
}

ModulatorSamplerSound* SampleMap::getSoundAt (int index) const
{
    ModulatorSamplerSound* found = nullptr;

    whileSoundsAreReadable ([&]
    {
        if (juce::isPositiveAndBelow (index, Calls::getNumSounds (sampler)))
            found = Calls::getSound (sampler, index);
    });

    return found;
}

ModulatorSamplerSound::Ptr SampleMap::getSoundForTree (const juce::ValueTree& sampleTree, int indexHint) const
{
    ModulatorSamplerSound::Ptr found;
    lookUpSoundForTree (sampleTree, indexHint, found);
    return found;
}

bool SampleMap::lookUpSoundForTree (const juce::ValueTree& sampleTree, int indexHint, ModulatorSamplerSound::Ptr& found) const
{
    found = nullptr;

    return whileSoundsAreReadable ([&]
    {
        if (juce::isPositiveAndBelow (indexHint, Calls::getNumSounds (sampler)))
        {
            if (auto* s = Calls::getSound (sampler, indexHint); s != nullptr && s->getSampleTree() == sampleTree)
            {
                found = s;
                return;
            }
        }

        // A "Layers" child or a refused sample shifts the sounds against the tree's children.
        for (int i = 0; i < Calls::getNumSounds (sampler); ++i)
        {
            if (auto* s = Calls::getSound (sampler, i); s != nullptr && s->getSampleTree() == sampleTree)
            {
                found = s;
                return;
            }
        }
    });
}

int SampleMap::getNumSounds() const
{
    return Calls::getNumSounds (sampler);
}

int SampleMap::getGroupCount() const
{
    return Calls::getRRGroupAmount (sampler);
}

FileHandlerBase* SampleMap::getServingFileHandler() const
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return nullptr;

    if (mc->getExpansionHandler().isInitialised())
        if (auto* pool = currentPool.get())
            if (auto* handler = pool->getFileHandler())
                return handler;

    return &mc->getSampleManager().getFileHandler();
}

ModulatorSamplerSoundPool* SampleMap::getSoundPool() const
{
    return Calls::getSoundPool (getServingFileHandler());
}

//==============================================================================
void SampleMap::applyCrossfadeGamma()
{
    // A new gamma rebuilds the crossfades that voices read without a lock: the sounds take it
    // once the voices are silent, as the tree's last change left it then (a map loaded
    // meanwhile has its own).
    latestCrossfadeGamma.store (getCrossfadeGamma());

    forEachPositionOnceVoicesAreSilent ([] (SampleMap& m, StreamingSamplerSound& mic)
    {
        mic.setCrossfadeGamma (m.latestCrossfadeGamma.load());
    });
}

void SampleMap::setReleaseStartOptions (StreamingHelpers::ReleaseStartOptions::Ptr newOptions)
{
    {
        const juce::SpinLock::ScopedLockType sl (releaseStartOptionsLock);

        if (newOptions == releaseStartOptions)
            return;

        releaseStartOptions = newOptions;
    }

    // The sounds rebuild the release data that voices read without a lock: they take the
    // options once the voices are silent. Sounds created meanwhile take them as they are made.
    forEachPositionOnceVoicesAreSilent ([newOptions] (SampleMap&, StreamingSamplerSound& mic)
    {
        if (mic.getReleaseStartOptions() != newOptions)
            mic.setReleaseStartOptions (newOptions);
    });
}

void SampleMap::forEachPositionOnceVoicesAreSilent (std::function<void (SampleMap&, StreamingSamplerSound&)> f)
{
    juce::WeakReference<SampleMap> weakMap (this);

    Calls::killAllVoicesAndCall (sampler, [weakMap, f = std::move (f)] (Processor*)
    {
        if (auto* m = weakMap.get())
        {
            m->forEachSound ([m, &f] (ModulatorSamplerSound& s)
            {
                for (int i = 0; i < s.getNumMicPositions(); ++i)
                    if (auto* mic = s.getMicPosition (i))
                        f (*m, *mic);
            });
        }

        return SafeFunctionCall::OK;
    });
}

void SampleMap::installFreshChangeWatcher()
{
    changeWatcher = std::make_unique<ChangeWatcher> (data);
}

void SampleMap::setCurrentPool (SampleMapPool* newPool)
{
    if (auto* old = currentPool.get())
        old->removeListener (this);

    currentPool = newPool;

    if (newPool != nullptr)
        newPool->addListener (this);
}

//==============================================================================
void SampleMap::addListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (l);
}

void SampleMap::removeListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeAllInstancesOf (l);
}

} // namespace orvo
