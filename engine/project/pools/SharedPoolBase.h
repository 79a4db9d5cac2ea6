#pragma once

#include "engine/project/pools/PoolBase.h"
#include "engine/project/pools/PoolEntry.h"
#include "engine/project/pools/PoolHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <type_traits>

namespace orvo
{

namespace PoolTypes
{
    /** What a handle gives its clients: the content itself, or the content of a shared file
        reference.
    */
    template <typename ContentType>
    struct ClientData
    {
        using Type = ContentType;
        static Type* get (ContentType& c) noexcept                   { return &c; }
    };

    template <typename T>
    struct ClientData<SharedFileReference<T>>
    {
        using Type = T;
        static Type* get (SharedFileReference<T>& c) noexcept        { return c.get(); }
    };

    /** The sub-directory whose files a pool of the content type loads. */
    template <typename ContentType>
    constexpr FileHandlerBase::SubDirectories getSubDirectoryFor()
    {
        if constexpr (std::is_same_v<ContentType, juce::AudioBuffer<float>>)  return FileHandlerBase::AudioFiles;
        else if constexpr (std::is_same_v<ContentType, juce::Image>)          return FileHandlerBase::Images;
        else if constexpr (std::is_same_v<ContentType, juce::ValueTree>)      return FileHandlerBase::SampleMaps;
        else if constexpr (std::is_same_v<ContentType, SharedFileReference<juce::String>>) return FileHandlerBase::AdditionalSourceCode;
        else                                                                  return FileHandlerBase::MidiFiles;
    }
}

/** The pool of one content type: audio buffers, images, sample-map trees, MIDI files or the
    texts of additional data files.

    Entries are loaded from their files or from the pool's embedded data and handed out as
    PoolEntryHandles. The pool keeps its strong entries (they live as long as the pool) and
    weak references to the entries it loaded for clients only (they live as long as a client
    holds them). Loading, lookups and clearing may run on any thread except the audio thread;
    the entry lists are guarded by the pool's lock.
*/
template <typename ContentType>
class SharedPoolBase  : public PoolBase
{
public:
    using EntryType = PoolEntry<ContentType>;
    using ManagedPtr = typename EntryType::Ptr;
    using WeakPtr = juce::WeakReference<EntryType>;

    /** How loadFromReference treats the pool's entries. The strong modes keep the entry in
        the pool's strong list; the reload modes read a cached entry again from its source.
    */
    enum LoadMode
    {
        LoadAndCacheWeak = 0,
        LoadAndCacheStrong,
        ForceReloadWeak,
        ForceReloadStrong,
        numLoadModes
    };

    //==============================================================================
    /** What the pool hands out for an entry: a strong handle keeps the entry alive, a weak
        one sees it disappear. Handles compare by their entries' references.
    */
    class PoolEntryHandle
    {
    public:
        PoolEntryHandle() = default;

        PoolEntryHandle (SharedPoolBase* parentPool, EntryType* entry, bool strong)
            : isStrong (strong),
              pool (parentPool)
        {
            if (strong)
                strongReference = entry;
            else
                weakReference = entry;
        }

        /** Whether the entry still exists. */
        bool isValid() const noexcept              { return get() != nullptr; }

        /** The entry, or null. */
        EntryType* get() const noexcept            { return isStrong ? strongReference.get() : weakReference.get(); }

        /** The entry's content, or null. */
        typename PoolTypes::ClientData<ContentType>::Type* getData() const noexcept
        {
            auto* e = get();
            return e != nullptr ? PoolTypes::ClientData<ContentType>::get (e->data) : nullptr;
        }

        PooledFileReference getReference() const
        {
            auto* e = get();
            return e != nullptr ? e->reference : PooledFileReference();
        }

        juce::var getAdditionalData() const
        {
            auto* e = get();
            return e != nullptr ? e->additionalData : juce::var();
        }

        /** The entry's three table texts, or an empty list when it is gone. */
        juce::StringArray getTextData() const
        {
            auto* e = get();
            return e != nullptr ? createTextData (*e) : juce::StringArray();
        }

        /** Lets the pool drop the entry once nobody else holds it. */
        void clearStrongReference()
        {
            auto* p = dynamic_cast<SharedPoolBase*> (pool.get());
            auto* e = get();

            if (p == nullptr || e == nullptr)
                return;

            const auto& r = e->reference;

            if (r.getMode() == PooledFileReference::Invalid
                || (r.getMode() == PooledFileReference::AbsolutePath && ! r.getFile().existsAsFile()))
                return;

            p->releaseStrongReference (e);
        }

        bool isStrongHandle() const noexcept       { return isStrong; }

        bool operator== (const PoolEntryHandle& other) const   { return getReference() == other.getReference(); }
        bool operator!= (const PoolEntryHandle& other) const   { return ! operator== (other); }

    private:
        bool isStrong = false;
        juce::WeakReference<PoolBase> pool;
        ManagedPtr strongReference;
        WeakPtr weakReference;
    };

    //==============================================================================
    /** The entries that every pool of this content type in the process shares, so that a
        pool that uses it finds what another pool has already loaded (by the reference's
        hash). It exists from the construction of the first pool of the type to the
        destruction of the last, and keeps its entries alive until then.
    */
    class SharedCache
    {
    public:
        /** The entry loaded for a reference with that hash, or null. */
        ManagedPtr find (juce::int64 hash) const
        {
            const juce::SpinLock::ScopedLockType sl (lock);

            for (auto* e : entries)
                if (e->reference.getHashCode() == hash)
                    return ManagedPtr (e);

            return {};
        }

        void add (EntryType* entry)
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            entry->markShared();
            entries.addIfNotAlreadyThere (entry);
        }

        /** Puts the new entry where the old one was; false when the cache doesn't hold the old one. */
        bool replace (EntryType* oldEntry, EntryType* newEntry)
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            const auto index = entries.indexOf (oldEntry);

            if (index < 0)
                return false;

            newEntry->markShared();
            entries.set (index, newEntry);
            return true;
        }

        int getNumEntries() const
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            return entries.size();
        }

    private:
        friend class SharedPoolBase;

        /** Releases the entries from the last to the first. */
        void releaseEntries()
        {
            const juce::SpinLock::ScopedLockType sl (lock);

            for (int i = entries.size(); --i >= 0;)
                entries.remove (i);
        }

        mutable juce::SpinLock lock;
        juce::ReferenceCountedArray<EntryType> entries;
    };

    //==============================================================================
    SharedPoolBase (MainController* mc, FileHandlerBase* handler)
        : PoolBase (mc, handler),
          sharedCache (attachSharedCache())
    {
        setId (PoolHelpers::getPoolId (static_cast<const ContentType*> (nullptr)));
        createDataProvider (type);

        if constexpr (std::is_same_v<ContentType, juce::AudioBuffer<float>>)
        {
            formatManager = std::make_unique<juce::AudioFormatManager>();
            PoolHelpers::registerAudioFormats (*formatManager);
        }
    }

    ~SharedPoolBase() override
    {
        releaseSharedCache();
    }

    /** The audio-file pool's own formats; null for the other pools. Filled when the pool is
        made and never changed after, so the loading threads read through it together.
    */
    juce::AudioFormatManager* getFormatManager() const noexcept   { return formatManager.get(); }

    /** The cache this pool shares with the other pools of its content type. */
    SharedCache& getSharedCache() const noexcept            { return *sharedCache; }

    /** While set, a reference the pool doesn't hold is looked up in the shared cache before
        it is read, and what the pool reads joins the cache. Off unless switched on.
    */
    void setUseSharedCache (bool shouldUseCache) noexcept   { useSharedCache.store (shouldUseCache); }
    bool isUsingSharedCache() const noexcept                { return useSharedCache.load(); }

    //==============================================================================
    int getNumLoadedFiles() const override
    {
        const juce::ScopedLock sl (poolLock);
        return strongEntries.size();
    }

    PooledFileReference getReferenceForLoadedFile (int index) const override
    {
        const juce::ScopedLock sl (poolLock);

        if (juce::isPositiveAndBelow (index, strongEntries.size()))
            return strongEntries.getUnchecked (index)->reference;

        return {};
    }

    /** Drops every entry the pool holds; listeners hear one change afterwards. */
    void clearData() override
    {
        ScopedNotificationDelayer snd (*this, Changed);
        const juce::ScopedLock sl (poolLock);

        weakEntries.clear();
        strongEntries.clear();
        allFilesLoaded = false;
    }

    juce::var getAdditionalData (const PooledFileReference& reference) const override
    {
        const juce::ScopedLock sl (poolLock);
        const auto index = indexOf (reference);
        return index != -1 ? strongEntries.getUnchecked (index)->additionalData : juce::var();
    }

    juce::StringArray getTextDataForId (int index) const override
    {
        const juce::ScopedLock sl (poolLock);

        if (juce::isPositiveAndBelow (index, strongEntries.size()))
            return createTextData (*strongEntries.getObjectPointerUnchecked (index));

        return {};
    }

    void writeItemToOutput (juce::OutputStream& output, const PooledFileReference& reference) override
    {
        auto bytes = readSourceBytes (reference);
        const juce::ScopedLock sl (poolLock);

        if (auto e = findCachedEntry (reference))
            PoolHelpers::writeData (output, e->data, e->additionalData, bytes.first, bytes.second);
        else if (bytes.second && bytes.first.getSize() > 0)
            output.write (bytes.first.getData(), bytes.first.getSize());
    }

    juce::String getFileTypeName() const override       { return FileHandlerBase::getIdentifier (type); }

    juce::String getStatistics() const override
    {
        const juce::ScopedLock sl (poolLock);
        size_t total = 0;

        for (auto* e : strongEntries)
            total += PoolHelpers::getDataSize (e->data);

        return "Size: " + juce::String (strongEntries.size()) + " ("
               + juce::String ((double) total / (1024.0 * 1024.0), 2) + " MB)";
    }

    /** Loads every embedded entry as a strong entry; listeners hear once at the end. */
    void loadAllFilesFromDataProvider() override
    {
        if (getDataProvider() == nullptr)
            return;

        ScopedNotificationDelayer snd (*this, Changed);

        for (const auto& r : getDataProvider()->getListOfAllEmbeddedReferences())
            loadIgnoringFailures (r);
    }

    //==============================================================================
    /** Clears the pool and loads every file of its sub-directory again as a strong entry;
        listeners hear once at the end.
    */
    void loadAllFilesFromProjectFolder()
    {
        ScopedNotificationDelayer snd (*this, Changed);

        {
            const juce::ScopedLock sl (poolLock);
            weakEntries.clear();
            strongEntries.clear();
        }

        // The project's own files are read afresh, not taken from what other pools hold.
        const auto usedCache = useSharedCache.exchange (false);

        if (auto* handler = getFileHandler())
            for (const auto& f : handler->getFileList (type))
                loadIgnoringFailures (PooledFileReference (handler, f.getFullPathName(), type));

        useSharedCache.store (usedCache);
        allFilesLoaded = true;
    }

    /** The cached entry of the reference, or a new one read from its embedded data or its
        file. A missing source gives an empty handle and the console line reference +
        " wasn't found.". A sample-map pool throws a failed juce::Result for a source it
        cannot read; the other pools log it and give an empty handle.
    */
    PoolEntryHandle loadFromReference (const PooledFileReference& reference, LoadMode mode = LoadAndCacheWeak)
    {
        if (reference.getMode() == PooledFileReference::Invalid)
            return {};

        const bool strong = (mode == LoadAndCacheStrong || mode == ForceReloadStrong);
        const bool reload = (mode == ForceReloadWeak || mode == ForceReloadStrong);

        ManagedPtr entry;
        bool wasAdded = false, wasReloaded = false;

        {
            const juce::ScopedLock sl (poolLock);
            entry = findCachedEntry (reference);

            if (entry != nullptr)
            {
                if (reload)
                {
                    ManagedPtr fresh (new EntryType (reference));

                    if (readContent (reference, fresh->data, fresh->additionalData) == ReadResult::ok)
                    {
                        if (entry->isShared())
                        {
                            // Clients of other pools may be reading the entry right now, also
                            // one that another pool's reload already took out of the cache:
                            // it stays as it is for them, and the new content comes as a new
                            // entry in its place here and in the cache, when it is there.
                            replaceEntry (entry.get(), fresh.get());
                            sharedCache->replace (entry.get(), fresh.get());
                            entry = fresh;
                        }
                        else
                        {
                            entry->data = std::move (fresh->data);
                            entry->additionalData = fresh->additionalData;
                        }

                        wasReloaded = true;
                    }
                }

                if (strong && ! strongEntries.contains (entry.get()))
                {
                    removeFromWeakList (entry.get());
                    strongEntries.add (entry);
                }
            }
            else if (auto shared = useSharedCache.load() ? sharedCache->find (reference.getHashCode()) : ManagedPtr())
            {
                entry = shared;

                if (strong)
                    strongEntries.add (entry);
                else
                    weakEntries.add (WeakPtr (entry.get()));

                wasAdded = true;
            }
            else
            {
                entry = new EntryType (reference);
                const auto result = readContent (reference, entry->data, entry->additionalData);

                if (result != ReadResult::ok)
                {
                    const auto text = reference.getReferenceString() + (result == ReadResult::missing ? notFoundSuffix : unreadableSuffix);

                    if constexpr (std::is_same_v<ContentType, juce::ValueTree>)
                        if (result == ReadResult::unreadable)
                            throw juce::Result::fail (text);

                    logMessage (text);
                    return {};
                }

                if (strong)
                    strongEntries.add (entry);
                else
                    weakEntries.add (WeakPtr (entry.get()));

                if (useSharedCache.load())
                    sharedCache->add (entry.get());

                wasAdded = true;
            }
        }

        if (wasReloaded)
            sendPoolChangeMessage (Reloaded, Dispatch::async, reference);

        if (wasAdded)
            sendPoolChangeMessage (Added, Dispatch::async, reference);

        return PoolEntryHandle (this, entry.get(), true);
    }

    /** The position of the strong entry with this reference, or -1. */
    int indexOf (const PooledFileReference& reference) const
    {
        const juce::ScopedLock sl (poolLock);

        for (int i = 0; i < strongEntries.size(); ++i)
            if (strongEntries.getUnchecked (i)->reference == reference)
                return i;

        return -1;
    }

    /** A weak handle to the strong entry of the reference, or an empty handle. */
    PoolEntryHandle getWeakReferenceToItem (const PooledFileReference& reference)
    {
        const juce::ScopedLock sl (poolLock);
        const auto index = indexOf (reference);

        if (index == -1)
            return PoolEntryHandle (this, nullptr, true);

        return PoolEntryHandle (this, strongEntries.getUnchecked (index).get(), false);
    }

    /** The reference texts of every strong entry, in order. */
    juce::StringArray getIdList() const
    {
        const juce::ScopedLock sl (poolLock);
        juce::StringArray ids;

        for (auto* e : strongEntries)
            ids.add (e->reference.getReferenceString());

        return ids;
    }

    /** Moves the entry from the strong list to the weak one. */
    void releaseStrongReference (EntryType* entry)
    {
        const juce::ScopedLock sl (poolLock);

        if (strongEntries.contains (entry))
        {
            if (! isInWeakList (entry))
                weakEntries.add (WeakPtr (entry));
            strongEntries.removeObject (entry);
        }
    }

    /** Set by loadAllFilesFromProjectFolder, cleared by clearData. */
    bool areAllFilesLoaded() const noexcept      { return allFilesLoaded.load(); }

    FileHandlerBase::SubDirectories getFileType() const noexcept  { return type; }

    static constexpr const char* notFoundSuffix = " wasn't found.";
    static constexpr const char* unreadableSuffix = " couldn't be read.";

private:
    enum class ReadResult
    {
        ok,
        missing,
        unreadable
    };

    static juce::StringArray createTextData (const EntryType& e)
    {
        const auto kiloBytes = (double) PoolHelpers::getDataSize (e.data) / 1024.0;
        return { e.reference.getReferenceString(), juce::String (kiloBytes, 1) + " kB", juce::String (e.getReferenceCount()) };
    }

    /** The source's bytes and whether they are embedded; empty bytes when there is none. */
    std::pair<juce::MemoryBlock, bool> readSourceBytes (const PooledFileReference& reference) const
    {
        if (auto* provider = getDataProvider())
            if (provider->isEmbedded (reference.getEmbeddedReference()))
                return { provider->getEmbeddedData (reference.getEmbeddedReference()), true };

        juce::MemoryBlock bytes;

        if (reference.getFile().existsAsFile())
            reference.getFile().loadFileAsData (bytes);

        return { bytes, false };
    }

    ReadResult readContent (const PooledFileReference& reference, ContentType& data, juce::var& additionalData) const
    {
        auto* provider = getDataProvider();
        const bool embedded = provider != nullptr && provider->isEmbedded (reference.getEmbeddedReference());

        if (! embedded && ! reference.getFile().existsAsFile())
            return ReadResult::missing;

        const auto bytes = readSourceBytes (reference);

        if (bytes.first.getSize() == 0)
            return ReadResult::unreadable;

        bool loaded;

        if constexpr (std::is_same_v<ContentType, juce::AudioBuffer<float>>)
            loaded = PoolHelpers::loadData (bytes.first, bytes.second, data, additionalData, *formatManager);
        else
            loaded = PoolHelpers::loadData (bytes.first, bytes.second, data, additionalData);

        return loaded ? ReadResult::ok : ReadResult::unreadable;
    }

    ManagedPtr findCachedEntry (const PooledFileReference& reference) const
    {
        for (auto* e : strongEntries)
            if (e->reference == reference)
                return ManagedPtr (e);

        // An entry whose last holder lets go on another thread may still be reachable
        // through its weak reference for a moment: one without holders is never revived.
        for (const auto& w : weakEntries)
            if (auto e = EntryType::revive (w))
                if (e->reference == reference)
                    return e;

        return {};
    }

    // The weak list is searched under the entries' lifetime lock: another pool may release
    // an entry that this list names meanwhile. Called with the pool's lock held.
    bool isInWeakList (const EntryType* entry) const
    {
        for (const auto& w : weakEntries)
            if (EntryType::refersTo (w, entry))
                return true;

        return false;
    }

    void removeFromWeakList (const EntryType* entry)
    {
        weakEntries.removeIf ([entry] (const WeakPtr& w) { return EntryType::refersTo (w, entry); });
    }

    /** Puts the new entry in the list that holds the old one. Called with the pool's lock held. */
    void replaceEntry (EntryType* oldEntry, EntryType* newEntry)
    {
        const auto strongIndex = strongEntries.indexOf (oldEntry);

        if (strongIndex >= 0)
        {
            strongEntries.set (strongIndex, newEntry);
            return;
        }

        // Other entries of the list may be released by another pool right now.
        for (auto& w : weakEntries)
            if (EntryType::refersTo (w, oldEntry))
                w = WeakPtr (newEntry);
    }

    void loadIgnoringFailures (const PooledFileReference& reference)
    {
        try
        {
            loadFromReference (reference, LoadAndCacheStrong);
        }
        catch (const juce::Result& r)
        {
            logMessage (r.getErrorMessage());
        }
    }

    /** The one cache of the content type and the number of pools that use it. */
    struct SharedCacheHolder
    {
        juce::SpinLock lock;
        std::unique_ptr<SharedCache> cache;
        int numUsers = 0;
    };

    static SharedCacheHolder& getSharedCacheHolder()
    {
        static SharedCacheHolder holder;
        return holder;
    }

    static SharedCache* attachSharedCache()
    {
        auto& h = getSharedCacheHolder();
        const juce::SpinLock::ScopedLockType sl (h.lock);

        if (h.numUsers++ == 0)
            h.cache = std::make_unique<SharedCache>();

        return h.cache.get();
    }

    static void releaseSharedCache()
    {
        auto& h = getSharedCacheHolder();
        const juce::SpinLock::ScopedLockType sl (h.lock);

        if (--h.numUsers == 0)
        {
            h.cache->releaseEntries();
            h.cache.reset();
        }
    }

    static constexpr FileHandlerBase::SubDirectories type = PoolTypes::getSubDirectoryFor<ContentType>();

    SharedCache* const sharedCache;
    std::atomic<bool> useSharedCache { false };
    std::unique_ptr<juce::AudioFormatManager> formatManager;

    juce::ReferenceCountedArray<EntryType> strongEntries;
    juce::Array<WeakPtr> weakEntries;
    std::atomic<bool> allFilesLoaded { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedPoolBase)
};

} // namespace orvo
