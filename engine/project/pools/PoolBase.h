#pragma once

#include "engine/project/pools/PooledFileReference.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace orvo
{

class MainController;

/** The base of every resource pool (images, audio files, sample maps, MIDI files, additional
    data files and the sampler's sounds).

    It gives the pools one interface for their tables (entries, references, texts), their
    listeners and their embedded data. Listeners are kept as weak references under the pool's
    lock and hear about changes either at once or later on the message thread.
*/
class PoolBase
{
public:
    /** The kinds of change a pool reports. */
    enum EventType
    {
        Changed = 0,
        Added,
        Removed,
        Reloaded,
        numEventTypes
    };

    /** Hears about the changes of a pool; every slot does nothing unless overridden. */
    class Listener
    {
    public:
        virtual ~Listener();

        virtual void poolWasChanged() {}
        virtual void poolEntryAdded() {}
        virtual void poolEntryRemoved (PooledFileReference) {}
        virtual void poolEntryReloaded (PooledFileReference) {}

    private:
        friend class juce::WeakReference<Listener>;
        juce::WeakReference<Listener>::Master masterReference;
    };

    //==============================================================================
    /** The pool's embedded entries: what a pool file holds, kept in memory.

        A pool file is a zstd frame of a value tree "PoolData" with one "Entry" per file: its
        "ID" (the path relative to the pool's sub-directory, "/"-separated) and its "Data"
        (the file's bytes as the pool writes them). Entries whose "ID" would leave the
        sub-directory are refused.
    */
    class DataProvider
    {
    public:
        explicit DataProvider (PoolBase& parentPool);

        /** Replaces the embedded entries with those of a pool file's bytes. Entries with an
            unsafe name are left out and make the result fail, naming them.
        */
        juce::Result restorePool (const juce::MemoryBlock& poolFileData);

        /** Reads a pool file; a missing or unreadable file fails and leaves the entries. */
        juce::Result restorePoolFile (const juce::File& poolFile);

        /** The bytes of a pool file with every loaded entry of the pool and every embedded
            entry that is not loaded.
        */
        juce::Result createPoolData (juce::MemoryBlock& target);

        /** Writes the pool file; an existing file is only replaced by a complete new one. */
        juce::Result writePoolFile (const juce::File& poolFile);

        //==============================================================================
        bool isEmbedded (const juce::String& embeddedReference) const;

        /** The entry's bytes; empty when there is no such entry. */
        juce::MemoryBlock getEmbeddedData (const juce::String& embeddedReference) const;

        /** The references of every embedded entry, in the provider's order. */
        juce::Array<PooledFileReference> getListOfAllEmbeddedReferences() const;

        int getNumEmbeddedEntries() const;

        /** The total size of the embedded bytes. */
        size_t getSizeOfEmbeddedReferences() const;

        void clear();

        static const juce::Identifier poolDataId;
        static const juce::Identifier entryId;
        static const juce::Identifier idProperty;
        static const juce::Identifier dataProperty;

    private:
        juce::ValueTree findEntry (const juce::String& embeddedReference) const;

        PoolBase& pool;
        mutable juce::CriticalSection lock;
        juce::ValueTree entries { poolDataId };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DataProvider)
    };

    //==============================================================================
    PoolBase (MainController* mc, FileHandlerBase* handler);
    virtual ~PoolBase();

    /** Loads every embedded entry; pools without embedded data do nothing. */
    virtual void loadAllFilesFromDataProvider() {}

    virtual int getNumLoadedFiles() const = 0;

    /** The reference of loaded entry i; an empty reference outside 0..count-1. */
    virtual PooledFileReference getReferenceForLoadedFile (int index) const = 0;

    virtual void clearData() = 0;

    /** The additional data (metadata) of the entry with this reference, or a void var. */
    virtual juce::var getAdditionalData (const PooledFileReference& reference) const = 0;

    /** The table texts of entry i; an empty list outside the entries. */
    virtual juce::StringArray getTextDataForId (int index) const = 0;

    /** Writes the entry's bytes as a pool file stores them. */
    virtual void writeItemToOutput (juce::OutputStream& output, const PooledFileReference& reference) = 0;

    /** The sub-directory name of the pool's files, or its own name. */
    virtual juce::String getFileTypeName() const = 0;

    /** "Size: " + number of entries + " (" + size in MB + " MB)". */
    virtual juce::String getStatistics() const;

    //==============================================================================
    /** The three table texts of entry i (reference, size, reference count). */
    juce::StringArray getCellTexts (int index) const          { return getTextDataForId (index); }

    /** The references of the loaded entries, then (when asked) every embedded one that is
        not loaded, in the provider's order.
    */
    juce::Array<PooledFileReference> getListOfAllReferences (bool includeEmbedded) const;

    /** The pool's id ("ImagePool", "AudioFilePool", "SampleMapPool", "MidiFilePool", "AdditionalDataPool"). */
    juce::Identifier getId() const                             { return poolId; }

    /** Null for pools that hold no embedded data. */
    DataProvider* getDataProvider() const noexcept             { return dataProvider.get(); }

    FileHandlerBase* getFileHandler() const noexcept           { return parentHandler; }
    MainController* getPoolController() const noexcept         { return controller; }

    //==============================================================================
    /** Adds the listener once; any thread. */
    void addListener (Listener* l);

    /** Removes every entry of the listener; an absent listener changes nothing. */
    void removeListener (Listener* l);

    enum class Dispatch
    {
        sync,
        async
    };

    /** Stores the change and tells the listeners at once or later on the message thread.
        Nothing is sent while notifications are delayed.
    */
    void sendPoolChangeMessage (EventType type, Dispatch dispatch = Dispatch::async,
                                const PooledFileReference& reference = {});

    /** Delays the pool's notifications for its lifetime; the outermost delayer sends one
        Changed message when it ends.
    */
    class ScopedNotificationDelayer
    {
    public:
        ScopedNotificationDelayer (PoolBase& p, EventType typeToSend);
        ~ScopedNotificationDelayer();

    private:
        PoolBase& pool;
        const EventType type;
        const bool wasSkipping;

        JUCE_DECLARE_NON_COPYABLE (ScopedNotificationDelayer)
    };

    bool isNotificationDelayed() const noexcept                { return skipNotification.load(); }

protected:
    void setId (const juce::Identifier& newId)                 { poolId = newId; }
    /** Gives the pool embedded data whose entries are files of the given sub-directory. */
    void createDataProvider (FileHandlerBase::SubDirectories type)
    {
        embeddedType = type;
        dataProvider = std::make_unique<DataProvider> (*this);
    }

    /** Writes a line to the controller's console. */
    void logMessage (const juce::String& text) const;

    /** The lock of the entry lists. */
    mutable juce::CriticalSection poolLock;

private:
    struct AsyncNotifier  : public juce::AsyncUpdater
    {
        explicit AsyncNotifier (PoolBase& p) : parent (p) {}
        void handleAsyncUpdate() override           { parent.sendPendingMessage(); }
        PoolBase& parent;
    };

    void sendPendingMessage();

    MainController* controller;
    FileHandlerBase* parentHandler;
    juce::Identifier poolId;
    FileHandlerBase::SubDirectories embeddedType = FileHandlerBase::numSubDirectories;
    std::unique_ptr<DataProvider> dataProvider;

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;

    juce::SpinLock pendingLock;
    EventType pendingType = Changed;
    PooledFileReference pendingReference;

    std::atomic<bool> skipNotification { false };
    AsyncNotifier notifier { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (PoolBase)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PoolBase)
};

} // namespace orvo
