#include "engine/project/pools/ModulatorSamplerSoundPool.h"

#include "engine/foundation/helpers/AudioFileChunks.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/sampler/codec/OrvoLosslessAudioFormat.h"

namespace orvo
{

namespace
{
    /** Raises the pool's clean-up flag when it is destroyed. */
    struct CleanupMark
    {
        explicit CleanupMark (std::shared_ptr<std::atomic<bool>> flag) : cleanupNeeded (std::move (flag)) {}
        ~CleanupMark()      { cleanupNeeded->store (true); }

        std::shared_ptr<std::atomic<bool>> cleanupNeeded;
    };

    /** A sampler sound made by the pool: when it dies, the pool's next tick looks for entries
        that nobody uses any more. It holds the cleaner's flag, not the pool, so a sound that
        outlives the pool only sets a flag that nobody reads.

        The mark is the first base, so it goes last: the flag rises only after the sound has
        given back its positions. A tick between the two would find them still in use and
        use up the flag.
    */
    class PooledSamplerSound  : private CleanupMark,
                                public ModulatorSamplerSound
    {
    public:
        PooledSamplerSound (const juce::ValueTree& tree, juce::UndoManager* um, const MicSounds& mics,
                            float gamma, std::shared_ptr<std::atomic<bool>> cleanupFlag)
            : CleanupMark (std::move (cleanupFlag)),
              ModulatorSamplerSound (tree, um, mics, gamma)
        {
        }
    };

    void registerPoolFormats (juce::AudioFormatManager& manager)
    {
        manager.registerBasicFormats();
        manager.registerFormat (new pemra::OrvoLosslessAudioFormat(), false);
    }
}

//==============================================================================
ModulatorSamplerSoundPool::ScopedLoading::ScopedLoading (ModulatorSamplerSoundPool* p) noexcept
    : pool (p)
{
    if (pool != nullptr)
    {
        pool->loadGeneration.fetch_add (1);
        pool->numBusyLoaders.fetch_add (1);
    }
}

ModulatorSamplerSoundPool::ScopedLoading::~ScopedLoading()
{
    if (pool != nullptr && pool->numBusyLoaders.fetch_sub (1) == 1)
    {
        const juce::ScopedLock sl (pool->scanLock);
        pool->nameScan = {};
    }
}

//==============================================================================
ModulatorSamplerSoundPool::AsyncCleaner::AsyncCleaner (ModulatorSamplerSoundPool& owner)
    : cleanupNeeded (std::make_shared<std::atomic<bool>> (false)),
      pool (owner)
{
}

ModulatorSamplerSoundPool::AsyncCleaner::~AsyncCleaner()
{
    stopTimer();
}

void ModulatorSamplerSoundPool::AsyncCleaner::timerCallback()
{
    // The flag is cleared before the work, so that a sound dying during the clean-up asks
    // for the next tick instead of being forgotten.
    if (cleanupNeeded->exchange (false))
        pool.dropDeadEntries();

    // An empty pool has nothing to clean: the timer rests until the next entry, so that an
    // instrument at rest wakes no timer. Checked under the entry lock that adding one holds.
    const juce::ScopedLock sl (pool.entryLock);

    if (pool.entries.isEmpty())
        stopTimer();
}

void ModulatorSamplerSoundPool::AsyncCleaner::runWhileThereAreEntries() noexcept
{
    if (! isTimerRunning())
        startTimer (cleanupIntervalMs);
}

//==============================================================================
ModulatorSamplerSoundPool::ModulatorSamplerSoundPool (MainController* mc, FileHandlerBase* handler)
    : SafeChangeBroadcaster ("Samples"),
      PoolBase (mc, handler),
      ControlledObject (mc)
{
    registerPoolFormats (getFormatManager());
}

ModulatorSamplerSoundPool::~ModulatorSamplerSoundPool()
{
    cleaner.stopTimer();

    juce::Array<Entry> released;

    {
        const juce::ScopedLock sl (entryLock);
        released.swapWith (entries);
    }

    released.clear();

    const juce::ScopedLock sl (monolithLock);
    monoliths.clear();
}

//==============================================================================
void ModulatorSamplerSoundPool::fileOpened() noexcept
{
    StreamingSamplerSoundPool::fileOpened();
    sendChange();
}

void ModulatorSamplerSoundPool::fileClosed() noexcept
{
    StreamingSamplerSoundPool::fileClosed();
    sendChange();
}

//==============================================================================
bool ModulatorSamplerSoundPool::isAlive (const StreamingSamplerSound* s) noexcept
{
    return s != nullptr && s->getReferenceCount() > 1;
}

StreamingSamplerSound::Ptr ModulatorSamplerSoundPool::findSound (const PooledFileReference& reference) const
{
    if (! sharingAllowed.load())
        return nullptr;

    const juce::ScopedLock sl (entryLock);

    // Entries of dead sounds wait for the tick; a sound loaded since then serves instead.
    for (const auto& e : entries)
        if (e.reference == reference && isAlive (e.sound.get()))
            return e.sound;

    return nullptr;
}

void ModulatorSamplerSoundPool::addEntry (const Entry& newEntry)
{
    {
        const juce::ScopedLock sl (entryLock);
        entries.add (newEntry);
        cleaner.runWhileThereAreEntries();
    }

    sendChange();
}

void ModulatorSamplerSoundPool::removeEntry (const PooledFileReference& reference)
{
    Entry removed;

    {
        const juce::ScopedLock sl (entryLock);

        for (int i = 0; i < entries.size(); ++i)
        {
            if (entries.getReference (i).reference == reference)
            {
                removed = entries.removeAndReturn (i);
                entries.minimiseStorageOverheads();
                break;
            }
        }
    }

    // The sound, if this was its last holder, goes outside the lock.
    removed = {};
    sendChange();
}

int ModulatorSamplerSoundPool::findEntryIndex (juce::int64 hashCode) const
{
    const juce::ScopedLock sl (entryLock);

    for (int i = 0; i < entries.size(); ++i)
        if (entries.getReference (i).reference.getHashCode() == hashCode)
            return i;

    return -1;
}

int ModulatorSamplerSoundPool::getNumEntries() const
{
    const juce::ScopedLock sl (entryLock);
    return entries.size();
}

ModulatorSamplerSoundPool::Entry ModulatorSamplerSoundPool::getEntry (int index) const
{
    const juce::ScopedLock sl (entryLock);

    if (juce::isPositiveAndBelow (index, entries.size()))
        return entries.getReference (index);

    return {};
}

juce::StringArray ModulatorSamplerSoundPool::getReferenceStrings() const
{
    juce::StringArray result;
    const juce::ScopedLock sl (entryLock);

    for (const auto& e : entries)
        result.add (e.reference.getReferenceString());

    return result;
}

bool ModulatorSamplerSoundPool::isFileOpen (int index) const
{
    const juce::ScopedLock sl (entryLock);

    if (! juce::isPositiveAndBelow (index, entries.size()))
        return false;

    auto* s = entries.getReference (index).sound.get();
    return isAlive (s) && s->areFileHandlesOpen();
}

void ModulatorSamplerSoundPool::collectMissingSounds (juce::ReferenceCountedArray<StreamingSamplerSound>& missingSounds) const
{
    const juce::ScopedLock sl (entryLock);

    for (const auto& e : entries)
        if (isAlive (e.sound.get()) && e.sound->isMissing())
            missingSounds.add (e.sound);
}

juce::int64 ModulatorSamplerSoundPool::getPreloadMemory() const
{
    if (auto* mc = getMainController(); mc != nullptr && mc->getSampleManager().isPreloading())
        return 0;

    juce::int64 bytes = 0;
    const juce::ScopedLock sl (entryLock);

    for (const auto& e : entries)
        if (isAlive (e.sound.get()))
            bytes += (juce::int64) e.sound->getActualPreloadSize();

    return bytes;
}

void ModulatorSamplerSoundPool::dropDeadEntries()
{
    juce::Array<Entry> dead;

    {
        const juce::ScopedLock sl (entryLock);
        juce::Array<Entry> alive;

        for (const auto& e : entries)
            (isAlive (e.sound.get()) ? alive : dead).add (e);

        entries.swapWith (alive);
    }

    // Destroying the sounds closes their files; no loader needs to wait for that.
    dead.clear();
    sendChange();
}

void ModulatorSamplerSoundPool::clearData()
{
    juce::Array<Entry> released;

    {
        const juce::ScopedLock sl (entryLock);
        released.swapWith (entries);
    }

    released.clear();
    sendChange();
}

juce::StringArray ModulatorSamplerSoundPool::getTextDataForId (int index) const
{
    const juce::ScopedLock sl (entryLock);

    if (juce::isPositiveAndBelow (index, entries.size()))
        return juce::StringArray (entries.getReference (index).reference.getReferenceString());

    return {};
}

//==============================================================================
void ModulatorSamplerSoundPool::dropUnusedMonoliths()
{
    {
        const juce::ScopedLock sl (monolithLock);

        for (int i = 0; i < monoliths.size();)
        {
            if (monoliths.getObjectPointerUnchecked (i)->getReferenceCount() == 1)
                monoliths.remove (i);
            else
                ++i;
        }
    }

    sendChange();
}

PemraMonolithInfo::Ptr ModulatorSamplerSoundPool::registerMonolith (const juce::ValueTree& sampleMap,
                                                                    const juce::Array<juce::File>& monolithFiles)
{
    dropUnusedMonoliths();

    PemraMonolithInfo::Ptr info (new PemraMonolithInfo (monolithFiles));
    info->loadSampleMap (sampleMap);

    {
        const juce::ScopedLock sl (monolithLock);
        monoliths.add (info);
    }

    sendChange();
    return info;
}

PemraMonolithInfo::Ptr ModulatorSamplerSoundPool::findMonolith (const juce::Identifier& sampleMapId) const
{
    const juce::ScopedLock sl (monolithLock);

    for (auto* m : monoliths)
        if (m->getId() == sampleMapId)
            return m;

    return nullptr;
}

//==============================================================================
void ModulatorSamplerSoundPool::setAllowDuplicateSamples (bool shouldAllowDuplicates)
{
    if (sharingAllowed.exchange (shouldAllowDuplicates) == shouldAllowDuplicates)
        return;

    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    const auto* ownExpansion = dynamic_cast<const Expansion*> (getFileHandler());
    ProcessorIterator<ReloadableSampler> iter (mc->getMainSynthChain());

    while (auto* sampler = iter.next())
    {
        const auto* mapExpansion = mc->getExpansionHandler().getExpansionForWildcardReference (sampler->getSampleMapReferenceString());
        const bool mapIsOurs = ownExpansion != nullptr ? mapExpansion == ownExpansion
                                                       : mapExpansion == nullptr;

        if (mapIsOurs)
            sampler->reloadSampleMap();
    }
}

void ModulatorSamplerSoundPool::markForCleanup() noexcept
{
    cleaner.cleanupNeeded->store (true);
}

//==============================================================================
StreamingSamplerSound::Ptr ModulatorSamplerSoundPool::loadMicPosition (const juce::ValueTree& positionTree, juce::ValueTree sampleTree,
                                                                       PemraMonolithInfo::Ptr monolith)
{
    auto referenceString = positionTree[SampleIds::FileName].toString();

    // A monolith knows its samples by the name below their parent folder, wherever the map
    // was made.
    if (monolith != nullptr && isAbsoluteReference (referenceString))
        referenceString = juce::String (PooledFileReference::projectFolderWildcard) + fileNameWithParentFolder (referenceString);

    const PooledFileReference reference (getMainController(), referenceString, FileHandlerBase::Samples);
    StreamingSamplerSound::Ptr sound;
    bool duplicate = false;

    // Whether an earlier sample of the same map names the same file: what a map's
    // "Duplicate" markers say, so that they follow from the map alone and not from what
    // other maps (or an earlier load of this one) left in the pool.
    auto isNamedByAnEarlierSample = [&]
    {
        const auto map = sampleTree.getParent();
        const auto index = map.indexOf (sampleTree);

        auto forEachName = [&monolith] (const juce::ValueTree& sample, auto&& f)
        {
            auto nameOf = [&monolith] (const juce::ValueTree& position)
            {
                auto name = position[SampleIds::FileName].toString();

                if (monolith != nullptr && isAbsoluteReference (name))
                    name = juce::String (PooledFileReference::projectFolderWildcard) + fileNameWithParentFolder (name);

                return name;
            };

            if (sample.getNumChildren() == 0)
            {
                f (nameOf (sample));
                return;
            }

            for (const auto& position : sample)
                f (nameOf (position));
        };

        // While a map loads, its samples come in order: the names seen so far are kept.
        if (numBusyLoaders.load() > 0)
        {
            const juce::ScopedLock sl (scanLock);
            const auto generation = loadGeneration.load();

            if (nameScan.map != map || nameScan.generation != generation || index < nameScan.numScanned)
            {
                nameScan = {};
                nameScan.map = map;
                nameScan.generation = generation;
            }

            for (; nameScan.numScanned < index; ++nameScan.numScanned)
                forEachName (map.getChild (nameScan.numScanned), [this] (const juce::String& n) { nameScan.names.insert (n); });

            return nameScan.names.count (referenceString) > 0;
        }

        bool found = false;

        for (int i = index; --i >= 0 && ! found;)
            forEachName (map.getChild (i), [&] (const juce::String& n) { found = found || n == referenceString; });

        return found;
    };

    {
        // Held from the look-up to the new entry, so that two loaders of one file share it.
        const juce::ScopedLock sl (entryLock);

        if (sharingAllowed.load())
        {
            for (int i = 0; i < entries.size(); ++i)
            {
                auto& e = entries.getReference (i);

                // An entry whose sound died waits for the tick; a map loaded again before it
                // came must still find the sound that its first sample created anew.
                if (e.reference != reference || ! isAlive (e.sound.get()))
                    continue;

                // Monoliths name their samples by folder and file only: two maps may use the
                // same names for different audio.
                if (monolith != nullptr && e.sound->isMonolithic() && e.sound->getMonolithInfo() != monolith.get())
                    continue;

                if (e.sound->isMonolithic() == (monolith != nullptr))
                {
                    sound = e.sound;
                    duplicate = true;
                }
                else
                {
                    // A sound of the other kind can't serve; another sampler still holds it.
                    entries.remove (i);
                }

                break;
            }
        }

        if (sound == nullptr)
        {
            if (monolith != nullptr)
            {
                const bool isMicChild = positionTree != sampleTree;
                const int micIndex = isMicChild ? sampleTree.indexOf (positionTree) : 0;
                const auto map = sampleTree.getParent();
                const int sampleIndex = map.isValid() ? map.indexOf (sampleTree) : (int) sampleTree[SampleIds::ID];

                sound = new StreamingSamplerSound (monolith, micIndex, sampleIndex);
            }
            else
            {
                sound = new StreamingSamplerSound (reference.getFile().getFullPathName(), *this);
                sound->checkFileReference();
            }

            entries.add ({ reference, sound });
            cleaner.runWhileThereAreEntries();
        }
    }

    // A tree of its own (outside any map) is marked by what the pool shared.
    const auto marker = duplicate && (! sampleTree.getParent().isValid() || isNamedByAnEarlierSample());
    sampleTree.setProperty (SampleIds::Duplicate, marker, nullptr);

    if (! duplicate)
        sendChange();

    return sound;
}

ModulatorSamplerSound::MicSounds ModulatorSamplerSoundPool::loadMicPositions (juce::ValueTree sampleTree, PemraMonolithInfo::Ptr monolith)
{
    ModulatorSamplerSound::MicSounds mics;

    if (sampleTree.getNumChildren() > 0)
    {
        for (auto child : sampleTree)
            mics.add (loadMicPosition (child, sampleTree, monolith));
    }
    else
    {
        mics.add (loadMicPosition (sampleTree, sampleTree, monolith));
    }

    return mics;
}

ModulatorSamplerSound::Ptr ModulatorSamplerSoundPool::createSound (juce::ValueTree sampleTree, PemraMonolithInfo::Ptr monolith,
                                                                   juce::UndoManager* undoManager, float crossfadeGamma)
{
    const auto mics = loadMicPositions (sampleTree, monolith);
    return new PooledSamplerSound (sampleTree, undoManager, mics, crossfadeGamma, cleaner.cleanupNeeded);
}

juce::AudioFormatReader* ModulatorSamplerSoundPool::createMicReader (const ModulatorSamplerSound& sound, int micIndex)
{
    const int numMics = sound.getNumMicPositions();

    if (numMics == 0)
        return nullptr;

    auto* mic = sound.getMicPosition (juce::jlimit (0, numMics - 1, micIndex));

    if (mic == nullptr)
        return nullptr;

    if (mic->isMonolithic())
        return mic->createReaderForPreview();

    const auto path = mic->getFileName (true);

    if (! juce::File::isAbsolutePath (path))
        return nullptr;

    // The map may name anyone's file: its metadata chunks are checked before a reader sees them.
    auto stream = juce::File (path).createInputStream();

    if (stream == nullptr || ! AudioFileChunks::havePlausibleSizes (*stream))
        return nullptr;

    juce::AudioFormatManager formats;
    registerPoolFormats (formats);
    return formats.createReaderFor (std::move (stream));
}

} // namespace orvo
