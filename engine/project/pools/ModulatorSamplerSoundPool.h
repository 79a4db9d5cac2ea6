#pragma once

#include "engine/foundation/notification/SafeChangeBroadcaster.h"
#include "engine/main_controller/ControlledObject.h"
#include "engine/project/pools/PoolBase.h"
#include "engine/sampler/monolith/PemraMonolithInfo.h"
#include "engine/sampler/sampler/ModulatorSamplerSound.h"
#include "engine/sampler/streaming/StreamingSamplerSoundPool.h"

#include <atomic>
#include <memory>
#include <unordered_set>

namespace orvo
{

/** The pool of the Samples sub-directory of one file handler, through which sampler sounds
    share their streamed audio and their monolith data.

    When two sampler sounds name the same sample file they play the same streaming sound
    instead of opening and preloading the file twice. The pool also owns the metadata of the
    monoliths its sample maps use, counts the open file handles of its streaming sounds and
    reports their preload memory. Every pool collection holds one.

    Entries are changed by the loading threads and by the clean-up tick on the message thread;
    both go through the entry lock. An entry keeps its streaming sound alive until the next
    clean-up tick after the last sampler sound that used it died. Until then the pool treats
    that sound as gone: look-ups pass over it (to a later entry of the same file, or to a new
    sound), and it counts no memory.
    Holding it (rather than a weak reference) means no thread can ever take up a sound that
    another thread is destroying.
*/
class ModulatorSamplerSoundPool  : public StreamingSamplerSoundPool,
                                   public SafeChangeBroadcaster,
                                   public PoolBase,
                                   public ControlledObject
{
public:
    /** The interval of the clean-up tick. */
    static constexpr int cleanupIntervalMs = 300;

    /** One loaded sample: the reference it was loaded for and its streaming sound. */
    struct Entry
    {
        PooledFileReference reference;
        StreamingSamplerSound::Ptr sound;
    };

    /** What the pool needs of a sampler to apply a changed sharing rule. The sampler module
        implements it; setAllowDuplicateSamples() finds the samplers of the module tree by it.
    */
    class ReloadableSampler
    {
    public:
        virtual ~ReloadableSampler() = default;

        /** The reference string of the sampler's current sample map (empty when none). */
        virtual juce::String getSampleMapReferenceString() const = 0;

        /** Loads the current sample map again, so that its sounds are created anew. */
        virtual void reloadSampleMap() = 0;
    };

    /** Runs the clean-up on the message thread when a sampler sound died since the last tick. */
    class AsyncCleaner  : public juce::Timer
    {
    public:
        explicit AsyncCleaner (ModulatorSamplerSoundPool& owner);
        ~AsyncCleaner() override;

        void timerCallback() override;

        /** Starts the ticks if they rest; called with the entry lock held after adding one. */
        void runWhileThereAreEntries() noexcept;

        /** Shared with the sounds the pool creates, so that a sound outliving the pool can
            still mark it without reaching the pool.
        */
        std::shared_ptr<std::atomic<bool>> cleanupNeeded;

    private:
        ModulatorSamplerSoundPool& pool;

        JUCE_DECLARE_NON_COPYABLE (AsyncCleaner)
    };

    /** Marks the pool busy loading for its lifetime; nested and concurrent scopes count, and
        a null pool is ignored. Loaders hold one while they create a map's sounds.
    */
    class ScopedLoading
    {
    public:
        explicit ScopedLoading (ModulatorSamplerSoundPool* p) noexcept;
        ~ScopedLoading();

    private:
        ModulatorSamplerSoundPool* pool;

        JUCE_DECLARE_NON_COPYABLE (ScopedLoading)
    };

    //==============================================================================
    /** Registers JUCE's basic formats and the lossless codec's format and starts the cleaner. */
    ModulatorSamplerSoundPool (MainController* mc, FileHandlerBase* handler);
    ~ModulatorSamplerSoundPool() override;

    //==============================================================================
    /** Counts one more open file handle and sends a change message. */
    void fileOpened() noexcept override;

    /** Counts one handle fewer (never below 0) and sends a change message. */
    void fileClosed() noexcept override;

    //==============================================================================
    /** The streaming sound of the first entry with an equal reference whose sound is still
        used; null when there is none or sharing is switched off.
    */
    StreamingSamplerSound::Ptr findSound (const PooledFileReference& reference) const;

    void addEntry (const Entry& newEntry);

    /** Removes the first entry with an equal reference. */
    void removeEntry (const PooledFileReference& reference);

    /** The index of the first entry with the hash, or -1. */
    int findEntryIndex (juce::int64 hashCode) const;

    int getNumEntries() const;

    /** A copy of entry i; an empty reference with no sound outside the entries. */
    Entry getEntry (int index) const;

    juce::StringArray getReferenceStrings() const;

    /** Whether the live sound of the entry has its file open; false when it is gone. */
    bool isFileOpen (int index) const;

    /** Appends every live sound whose file is missing. */
    void collectMissingSounds (juce::ReferenceCountedArray<StreamingSamplerSound>& missingSounds) const;

    /** The preload memory of all live sounds in bytes; 0 while the sample manager preloads. */
    juce::int64 getPreloadMemory() const;

    /** Keeps only the entries whose sound is still used, then sends a change message. */
    void dropDeadEntries();

    //==============================================================================
    /** Removes every monolith that only this pool holds, then sends a change message. */
    void dropUnusedMonoliths();

    /** Drops unused monoliths, then creates one for the files, reads the sample list of the
        map into it and keeps it. Throws the monolith's SampleLoadingError when the map's
        metadata or the files can't be read.
    */
    PemraMonolithInfo::Ptr registerMonolith (const juce::ValueTree& sampleMap, const juce::Array<juce::File>& monolithFiles);

    /** The first loaded monolith with the id, or null. */
    PemraMonolithInfo::Ptr findMonolith (const juce::Identifier& sampleMapId) const;

    //==============================================================================
    /** Switches sharing on or off; a change reloads the sample maps of every sampler whose map
        belongs to this pool's file handler.
    */
    void setAllowDuplicateSamples (bool shouldAllowDuplicates);
    bool isSharingAllowed() const noexcept                  { return sharingAllowed.load(); }

    /** Whether a loader is creating sounds through the pool right now; any thread. */
    bool isBusyLoading() const noexcept                     { return numBusyLoaders.load() > 0; }

    /** Asks for a clean-up at the next tick; any thread. */
    void markForCleanup() noexcept;

    //==============================================================================
    /** Loads one microphone position of a "sample" tree: reuses the pool's streaming sound of
        the same file when sharing allows it, else creates one (for a file of its own, or for a
        channel of the monolith) and adds an entry for it. Writes "Duplicate" into the sample
        tree. A missing file still gives a sound, one that marks itself missing.
    */
    StreamingSamplerSound::Ptr loadMicPosition (const juce::ValueTree& positionTree, juce::ValueTree sampleTree,
                                                PemraMonolithInfo::Ptr monolith);

    /** Every microphone position of a "sample" tree: one per child tree in order, or the tree
        itself when it has no children.
    */
    ModulatorSamplerSound::MicSounds loadMicPositions (juce::ValueTree sampleTree, PemraMonolithInfo::Ptr monolith);

    /** A sampler sound for the tree with its positions loaded through this pool; it marks the
        pool for clean-up when it dies.
    */
    ModulatorSamplerSound::Ptr createSound (juce::ValueTree sampleTree, PemraMonolithInfo::Ptr monolith,
                                            juce::UndoManager* undoManager, float crossfadeGamma = 1.0f);

    /** A new reader of a position's audio for editors and displays (index clamped), owned by
        the caller; null when none can be made.
    */
    static juce::AudioFormatReader* createMicReader (const ModulatorSamplerSound& sound, int micIndex);

    //==============================================================================
    int getNumLoadedFiles() const override                  { return getNumEntries(); }
    PooledFileReference getReferenceForLoadedFile (int index) const override  { return getEntry (index).reference; }
    void clearData() override;
    juce::var getAdditionalData (const PooledFileReference&) const override   { return {}; }
    juce::StringArray getTextDataForId (int index) const override;
    void writeItemToOutput (juce::OutputStream&, const PooledFileReference&) override {}
    juce::String getFileTypeName() const override           { return "Samples"; }

private:
    void sendChange()                                       { triggerAsyncChangeMessage(); }

    /** Whether anything besides the pool holds the sound. The caller holds the entry lock. */
    static bool isAlive (const StreamingSamplerSound* s) noexcept;

    AsyncCleaner cleaner { *this };

    mutable juce::CriticalSection monolithLock;
    juce::ReferenceCountedArray<PemraMonolithInfo> monoliths;

    mutable juce::CriticalSection entryLock;
    juce::Array<Entry> entries;

    std::atomic<bool> sharingAllowed { true };
    std::atomic<int> numBusyLoaders { 0 };
    std::atomic<int> loadGeneration { 0 };

    /** The file names of one map's samples before the last one loaded, kept while a loader
        holds the pool busy, so that the "Duplicate" check of a whole map is one pass.
    */
    struct NameScan
    {
        juce::ValueTree map;
        int generation = -1;
        int numScanned = 0;
        std::unordered_set<juce::String> names;
    };

    juce::CriticalSection scanLock;
    NameScan nameScan;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulatorSamplerSoundPool)
};

} // namespace orvo
