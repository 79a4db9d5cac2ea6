#pragma once

#include "engine/foundation/dispatch/DispatchType.h"
#include "engine/foundation/notification/LockfreeAsyncUpdater.h"
#include "engine/foundation/notification/SafeChangeBroadcaster.h"
#include "engine/main_controller/threading/Dispatchable.h"
#include "engine/modules/sampler/SampleMapSamplerCalls.h"
#include "engine/project/pools/PoolCollection.h"
#include "engine/sampler/monolith/PemraMonolithInfo.h"
#include "engine/sampler/sampler/ModulatorSamplerSound.h"
#include "engine/sampler/streaming/StreamingHelpers.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace orvo
{

class MainController;
class ModulatorSampler;
class ModulatorSamplerSoundPool;

/** The mapping of one sampler: a "samplemap" tree whose "sample" children become the
    sampler's sounds.

    Every ModulatorSampler owns one for its whole life, and the map is the only writer of the
    sampler's set of sounds: loading, clearing or editing the tree creates and removes
    ModulatorSamplerSounds. Maps come from the sample-map pool of the project or of an
    expansion, or from a tree handed in directly (importers, scripts). Loads, clears and
    parses block and run on the sample-loading thread; listeners hear of them on the message
    thread.
*/
class SampleMap  : public SafeChangeListener,
                   public PoolBase::Listener,
                   public juce::ValueTree::Listener
{
public:
    //==============================================================================
    /** The keys of a "samplemap" tree. */
    struct Ids
    {
        static const juce::Identifier samplemap, sample, ID, SaveMode, RRGroupAmount, MicPositions,
                                      CrossfadeGamma, MonolithReference, Layers, FileName;
    };

    /** The "SaveMode" of a map whose samples live in monolith files. */
    static constexpr int monolithSaveMode = 2;

    /** The highest round-robin group a sample can name. */
    static constexpr int maxGroupAmount = 255;

    //==============================================================================
    /** Hears of loads, clears, count changes and sample property changes, on the message
        thread (or the calling thread for synchronous sends). The map holds it weakly.
    */
    class Listener
    {
    public:
        virtual ~Listener();

        /** A map was loaded or cleared; the reference is empty for maps not from a pool. */
        virtual void sampleMapLoaded (PooledFileReference referenceOfLoadedMap) = 0;

        virtual void samplePropertyChanged (ModulatorSamplerSound* sound, const juce::Identifier& id, const juce::var& newValue);

        virtual void sampleCountChanged();

        /** Never called by the map itself; script broadcasters use it. */
        virtual void sampleMapCleared();

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    //==============================================================================
    /** Sorts the map's changes, applies the streaming ones on the sample-loading thread once
        the voices are killed, and delivers everything to the listeners on the message thread.
    */
    class Notifier  : public Dispatchable
    {
    public:
        explicit Notifier (SampleMap& parentMap);
        ~Notifier() override;

        /** Sets map-changed (clearing count-changed) and delivers: posted for the asynchronous
            types, at once for the others.
        */
        void sendMapChanged (dispatch::DispatchType n);

        /** Sets count-changed and delivers, posted or at once. */
        void sendCountChanged (dispatch::DispatchType n);

        /** A property of the sample tree at this index changed; any thread. */
        void addPropertyChange (int sampleIndex, const juce::Identifier& id, const juce::var& newValue);

        /** As above, for the sound of the tree (the index is where it is looked for first). */
        void addPropertyChange (const juce::ValueTree& sampleTree, int sampleIndex,
                                const juce::Identifier& id, const juce::var& newValue);

        /** Hands one delivery job to the message thread unless one is pending already. */
        void postDelivery();

        /** One delivery: a map change, else a count change, else the light changes. */
        void deliver();

        /** Marks map-changed under the lock without delivering. */
        void markMapChanged();

        /** Marks count-changed under the lock without delivering. */
        void markCountChanged();

        void suspendCollector (bool shouldBeSuspended)      { collector.suspend (shouldBeSuspended); }

        /** The heavy changes that wait for the collector's job (for tests and views). */
        int getNumPendingHeavyChanges() const;

    private:
        friend class SampleMap;

        /** Holds a sound whose key range reaches beyond the streaming pitch limit in memory. */
        void loadEntirelyWhenPitchedBeyondStreaming (ModulatorSamplerSound& sound);

        struct LightChange
        {
            int index = -1;
            ModulatorSamplerSound::Ptr sound;
            juce::NamedValueSet values;
        };

        struct HeavyChange
        {
            juce::Identifier id;
            juce::ReferenceCountedArray<ModulatorSamplerSound> sounds;
            juce::Array<juce::var> values;
        };

        struct Collector  : public LockfreeAsyncUpdater
        {
            explicit Collector (Notifier& n) : parent (n) {}
            void handleAsyncUpdate() override       { parent.applyHeavyChanges(); }
            Notifier& parent;
        };

        /** A change of a sample tree whose sound could not be looked for: another thread held
            the sounds (a layer rebuild, a load). It is tried again until the sounds are free.
        */
        struct WaitingChange
        {
            juce::ValueTree sampleTree;
            int index = -1;
            juce::Identifier id;
            juce::var value;
        };

        struct Retrier  : public LockfreeAsyncUpdater
        {
            explicit Retrier (Notifier& n) : parent (n) {}
            void handleAsyncUpdate() override       { parent.retryWaitingChanges(); }
            void detach()                           { detachFromTicks(); }
            Notifier& parent;
        };

        /** Queues the change behind the waiting ones, or replaces a waiting change of the same
            property of its tree. Takes lightLock.
        */
        void addWaitingChange (const juce::ValueTree& sampleTree, int sampleIndex, const juce::Identifier& id, const juce::var& newValue);

        /** True while changes wait: a later one queues behind them. Takes lightLock. */
        bool hasWaitingChanges() const;

        /** Message thread: applies the waiting changes in their order while the sounds are free.
            Each stays at the head of the queue until it is applied, so that a change made
            meanwhile on another thread queues behind it (or gives it its newer value) instead
            of reaching the sound before it.
        */
        void retryWaitingChanges();

        /** Applies a change to the sound of its tree: light changes at once (delivered later),
            the others through the collector.
        */
        void applyPropertyChange (const ModulatorSamplerSound::Ptr& sound, int sampleIndex,
                                  const juce::Identifier& id, const juce::var& newValue);

        void applyHeavyChanges();
        void deliverHeavyResults (const std::vector<HeavyChange>& changes);

        SampleMap& map;
        juce::CriticalSection lightLock;
        std::vector<LightChange> lightChanges;
        std::deque<WaitingChange> waitingChanges;
        mutable juce::CriticalSection heavyLock;
        std::vector<HeavyChange> heavyChanges;
        bool mapChanged = false, countChanged = false;
        std::atomic<bool> jobPending { false };
        Collector collector { *this };
        Retrier retrier { *this };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Notifier)
    };

    //==============================================================================
    /** Sets its flag on any change of the tree it watches: the map's unsaved edits. */
    class ChangeWatcher  : public juce::ValueTree::Listener
    {
    public:
        explicit ChangeWatcher (const juce::ValueTree& treeToWatch);
        ~ChangeWatcher() override;

        bool hasChanged() const noexcept                    { return changed.load(); }

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override  { changed = true; }
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override               { changed = true; }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override        { changed = true; }

    private:
        juce::ValueTree tree;
        std::atomic<bool> changed { false };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChangeWatcher)
    };

    //==============================================================================
    /** Holds back the map's sample count changes for its lifetime; the outermost one sends a
        single change at its end when any was asked for meanwhile.
    */
    class ScopedNotificationDelayer
    {
    public:
        explicit ScopedNotificationDelayer (SampleMap& m);
        ~ScopedNotificationDelayer();

    private:
        SampleMap& map;
        const bool wasDelayed;

        JUCE_DECLARE_NON_COPYABLE (ScopedNotificationDelayer)
    };

    //==============================================================================
    explicit SampleMap (ModulatorSampler* ownerSampler);
    ~SampleMap() override;

    //==============================================================================
    /** Loads the map of the reference from the sample-map pool; sample-loading thread. A map
        that can't be read or whose monolith has no sample folder stays empty, reported on the
        console; the listeners hear of the load either way.
    */
    void loadFromPool (const PooledFileReference& reference);

    /** Takes a tree that does not come from a pool; sample-loading thread. Fails as above. */
    void loadFromTree (const juce::ValueTree& newTree);

    /** Empties the map; any notification type but ignore tells the listeners. */
    void clear (dispatch::DispatchType n);

    /** The reference of the loaded map; empty when it did not come from a pool. */
    PooledFileReference getReference() const;

    //==============================================================================
    /** Appends a "sample" tree through the undo manager; the tree listener adds the sound. */
    void addSampleTree (const juce::ValueTree& sampleTree);

    /** Removes the sound's tree through the undo manager; the tree listener removes the sound. */
    void removeSoundTree (ModulatorSamplerSound* sound);

    //==============================================================================
    juce::ValueTree getTree() const                         { return data; }
    float getCrossfadeGamma() const;

    /** "MonolithReference" when present, else "ID". */
    juce::String getMonolithId() const;
    juce::Identifier getId() const noexcept                 { return sampleMapId; }

    /** For threads that don't load maps (a script asking for its sampler's map): the id and
        a deep copy of the tree, read under the sound lock a load holds for its whole length,
        so a load in progress is waited out rather than read half-done. Never on the audio
        thread; on the loading thread inside a load they read directly.
    */
    juce::Identifier getIdWhileNotLoading() const;
    juce::ValueTree createTreeCopyWhileNotLoading() const;
    int getSaveMode() const noexcept                        { return saveMode.get(); }

    /** The sampler's sound at the index, or null (also while another thread rewrites them). */
    ModulatorSamplerSound* getSoundAt (int index) const;

    /** The sound of the "sample" tree (the one at the index when several share it); null when
        there is none or another thread is rewriting the sounds.
    */
    ModulatorSamplerSound::Ptr getSoundForTree (const juce::ValueTree& sampleTree, int indexHint) const;

    /** As getSoundForTree(), telling the two nulls apart: false when another thread held the
        sounds, so that none could be looked for.
    */
    bool lookUpSoundForTree (const juce::ValueTree& sampleTree, int indexHint, ModulatorSamplerSound::Ptr& result) const;
    int getNumSounds() const;
    int getGroupCount() const;

    /** The file handler whose pools serve this map: an expansion's or the project's. */
    FileHandlerBase* getServingFileHandler() const;
    ModulatorSamplerSoundPool* getSoundPool() const;

    ModulatorSampler* getSampler() const noexcept           { return sampler; }
    MainController* getMainController() const noexcept;
    PemraMonolithInfo::Ptr getCurrentMonolith() const noexcept { return currentMonolith; }

    //==============================================================================
    void setReleaseStartOptions (StreamingHelpers::ReleaseStartOptions::Ptr newOptions);
    StreamingHelpers::ReleaseStartOptions::Ptr getReleaseStartOptions() const noexcept
    {
        const juce::SpinLock::ScopedLockType sl (releaseStartOptionsLock);
        return releaseStartOptions;
    }

    void suspendNotifications (bool shouldBeSuspended)      { notifier.suspendCollector (shouldBeSuspended); }

    void addListener (Listener* l);
    void removeListener (Listener* l);
    Notifier& getNotifier() noexcept                        { return notifier; }

    /** Sends the map-changed notification (see Notifier::sendMapChanged). */
    void notifyMapChanged (dispatch::DispatchType n)        { notifier.sendMapChanged (n); }

    /** Sends a sample count change unless notifications are delayed (then marks it pending). */
    void sendSampleCountChange();

    //==============================================================================
    /** True when the tree changed since the last load, clear or save. */
    bool hasUnsavedChanges() const noexcept                 { return changeWatcher != nullptr && changeWatcher->hasChanged(); }

    /** Set by every tree replacement; the sampler reads and clears it with its own state. */
    bool isTreeSet() const noexcept                         { return treeSet.load(); }
    void clearTreeSetFlag() noexcept                        { treeSet = false; }

    bool areNotificationsDelayed() const noexcept           { return notificationsDelayed; }

    //==============================================================================
    /** Writes the map into the sampler's saved state: the pool reference as "SampleMapID",
        or a copy of the tree when it was edited or did not come from a pool.
    */
    void exportToSamplerState (juce::ValueTree& samplerState) const;

    /** Loads the map a sampler state names: its "samplemap" child (deferred), else the pool
        reference of "SampleMapID" when that is valid.
    */
    void restoreFromSamplerState (const juce::ValueTree& samplerState);

    static const juce::Identifier sampleMapIdProperty;

    //==============================================================================
    /** Writes the tree to the loaded map's file (the old file stays until the new one is
        complete), reloads it in the pool and preloads again.
    */
    juce::Result saveAndReload();

    /** Asks the pool to read the loaded map's entry again; the pool's event reloads the map. */
    void reloadFromPool();

    /** No writer for arbitrary targets: writes nothing and answers false. */
    bool saveAsXmlFile (const juce::File& target) const;

    /** Detaches from the pool entry and stores the id its monolith files are named after
        ("ID", unless an earlier call kept one) as "MonolithReference"; answers false.
    */
    bool keepMonolithReference();

    /** One list of full paths per microphone position. Throws a juce::String listing the
        missing files when any is missing.
    */
    juce::Array<juce::StringArray> collectFileLists();

    /** The first sample of a stored map that can't be found in the sample folder, or an
        empty text when all are found. Never throws.
    */
    static juce::String findFirstMissingSample (MainController* mc, const juce::ValueTree& sampleMapTree,
                                                const juce::File& sampleRootFolder,
                                                const juce::Array<juce::File>& existingFiles);

    /** Writes the tree as XML to a temporary file beside the target and moves it over the
        target only when complete, so a failed write leaves the old file as it was.
    */
    static juce::Result writeTreeToFile (const juce::ValueTree& tree, const juce::File& target);

    /** Where an absolute "FileName" may point: inside the sample folder of the file handler
        that serves the map (the project's or the map's expansion's) or the project's. A failed
        result names the reference.
    */
    juce::Result checkSampleLocation (const juce::String& fileReference) const;

    //==============================================================================
    void changeListenerCallback (SafeChangeBroadcaster*) override {}
    void poolEntryReloaded (PooledFileReference reference) override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

private:
    friend class Notifier;

    void parseTree (const juce::ValueTree& newTree);

    /** With crossfade groups on, names the sounds whose group has no crossfade table on the console. */
    void reportGroupsWithoutCrossfadeTable() const;

    void setNewTree (const juce::ValueTree& newTree, bool applyLayers = true);
    void findMonolith();
    /** Creates and adds the sound of a "sample" tree. A sound built from a copy of the map
        (made where the map is edited) is given the map's own tree, when there is one, before it
        is added.
    */
    void createSoundFromTree (const juce::ValueTree& sampleTree, const juce::ValueTree& mapsOwnTree = {});

    /** Message thread: hands the map's own tree the marker set on the copy a sound was built
        from, and the sound the edits made to its tree since the copy.
    */
    void applyEditsMadeSinceCopy (const juce::ValueTree& copy, juce::ValueTree sampleTree);
    void removeSoundForTree (const juce::ValueTree& sampleTree);
    void handleChildAdded (const juce::ValueTree& child);
    void applyCrossfadeGamma();

    /** Calls f for every position of every sound on the loading thread once the voices are
        silent: voices read what the positions' setters rebuild without a lock.
    */
    void forEachPositionOnceVoicesAreSilent (std::function<void (SampleMap&, StreamingSamplerSound&)> f);
    void installFreshChangeWatcher();
    void setCurrentPool (SampleMapPool* newPool);

    /** Whether the pool still holds the loaded map, and the replacement of its handle (see
        pooledEntry).
    */
    bool hasPooledEntry() const;
    void setPooledEntry (PooledSampleMap newEntry);

    juce::Result checkSampleLocations (const juce::ValueTree& sampleTree) const;

    /** Calls f for every listener under the listener lock; a listener may add or remove
        listeners meanwhile, and one removed before its turn is not called.
    */
    template <typename Function>
    void callListeners (Function&& f);

    /** Calls f once no other thread rewrites the sampler's sounds, waiting for it (yielding). */
    template <typename Function>
    void onceSoundsAreReadable (Function&& f) const
    {
        auto& lock = SampleMapSamplerCalls::getSoundLock (sampler);

        if (lock.isWriteLockedByCurrentThread())
        {
            f();
            return;
        }

        for (;;)
        {
            {
                const SpinReadWriteLock::ScopedTryReadLock sl (lock);

                if (sl.isHeld())
                {
                    f();
                    return;
                }
            }

            juce::Thread::yield();
        }
    }

    /** Calls f while no other thread rewrites the sampler's sounds; skips it otherwise.
        Returns whether f ran.
    */
    template <typename Function>
    bool whileSoundsAreReadable (Function&& f) const
    {
        auto& lock = SampleMapSamplerCalls::getSoundLock (sampler);

        if (lock.isWriteLockedByCurrentThread())
        {
            f();
            return true;
        }

        // One attempt also fails while another reader (the audio thread every block) takes its
        // count, so it is tried again for a while; a load holds the write side for long and
        // marks the sampler busy, and then the sounds count as absent at once.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + maxSoundReadWaitMs;

        for (;;)
        {
            {
                const SpinReadWriteLock::ScopedTryReadLock sl (lock);

                if (sl.isHeld())
                {
                    f();
                    return true;
                }
            }

            if (SampleMapSamplerCalls::isBusy (sampler) || juce::Time::getMillisecondCounterHiRes() > deadline)
                return false;

            juce::Thread::yield();
        }
    }

    static constexpr double maxSoundReadWaitMs = 20.0;

    /** Calls f for every sound while no other thread rewrites them; skips them otherwise. */
    template <typename Function>
    void forEachSound (Function&& f) const
    {
        whileSoundsAreReadable ([this, &f]
        {
            for (int i = 0; i < SampleMapSamplerCalls::getNumSounds (sampler); ++i)
                if (auto* s = SampleMapSamplerCalls::getSound (sampler, i))
                    f (*s);
        });
    }

    ModulatorSampler* sampler;
    juce::ValueTree data { "samplemap" };
    juce::CachedValue<int> saveMode;
    juce::Identifier sampleMapId;
    /** Replaced on the loading thread while the message thread reads it (a pool's reload
        event asks for the map's reference): replaced under its lock, and read under it
        wherever another thread may be replacing it.
    */
    PooledSampleMap pooledEntry;
    juce::CriticalSection pooledEntryLock;
    juce::WeakReference<PoolBase> currentPool;
    PemraMonolithInfo::Ptr currentMonolith;
    /** The tree's gamma as its last change left it, for the job that hands it to the sounds
        on the loading thread: a map loaded before that job runs brings its own.
    */
    std::atomic<float> latestCrossfadeGamma { 1.0f };

    /** Set by scripts while the loading thread hands it to the sounds it creates. */
    StreamingHelpers::ReleaseStartOptions::Ptr releaseStartOptions;
    juce::SpinLock releaseStartOptionsLock;

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;

    std::unique_ptr<ChangeWatcher> changeWatcher;
    Notifier notifier { *this };

    std::atomic<bool> treeSet { false };
    std::atomic<bool> notificationsDelayed { false };
    std::atomic<bool> countChangePending { false };

    /** The hash of the reference whose reload event this map's own save caused; 0 for none. */
    std::atomic<juce::int64> reloadCausedBySave { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (SampleMap)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleMap)
};

} // namespace orvo
