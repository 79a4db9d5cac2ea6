#pragma once

#include "engine/markdown/MarkdownDataBase.h"

#include <atomic>

namespace orvo
{

class MarkdownContentProcessor;

/** Owns one documentation database and everything that depends on it: the content processors
    that render or export it, the listeners told of rebuilds and those that follow downloads.

    A concrete holder says where the pages and their cache live and which resolvers, providers
    and generators to use. Listeners and processors are held by weak reference.

    The viewers read the database and the processors' resolvers on the message thread while an
    updater may rebuild on its own thread: a rebuild reads the pages into a fresh database and
    moves it in under the database's content lock, and the lists of processors and listeners
    change and are copied under a lock of their own, so callbacks run without it.
*/
class MarkdownDatabaseHolder
{
public:
    /** Told on the rebuilding thread when the database was rebuilt. */
    class DatabaseListener
    {
    public:
        virtual ~DatabaseListener()         { masterReference.clear(); }
        virtual void databaseWasRebuilt() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (DatabaseListener)
    };

    /** Follows a documentation download from the server; told on the updater's thread. Remove
        it before it is destroyed: once the removal returns, it is not called again.
    */
    class ServerUpdateListener
    {
    public:
        virtual ~ServerUpdateListener()     { masterReference.clear(); }
        virtual void serverUpdateStateStarted() {}
        virtual void serverUpdateFinished (bool /*successful*/) {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (ServerUpdateListener)
    };

    MarkdownDatabaseHolder() = default;
    virtual ~MarkdownDatabaseHolder();

    //==============================================================================
    virtual bool isHolderFlagSet() const                         { return false; }

    /** The documentation server's base address. */
    virtual juce::URL getBaseURL() const;

    /** Adds this holder's link resolvers and image providers to the processor. */
    virtual void registerContentProcessor (MarkdownContentProcessor* processor) = 0;

    /** Adds the generators that build the database from the source folder. */
    virtual void registerItemGenerators() = 0;

    virtual juce::File getCachedDocFolder() const = 0;
    virtual juce::File getDatabaseRootDirectory() const = 0;

    /** True when forced to, or when the source folder does not exist. */
    virtual bool shouldUseCachedData() const;

    /** Whether the source folder exists. */
    virtual bool databaseDocumentationExists() const;

    //==============================================================================
    /** Rebuilds the database and re-registers every processor's resolvers. On a background
        thread that is asked to stop it ends after the step in progress.
    */
    void rebuildDatabase();

    /** A changed value is stored and, when asked, rebuilds at once. */
    void setForceCachedDataUse (bool shouldUseCache, bool rebuildNow = true);
    bool getForceCachedDataUse() const noexcept                  { return forceCachedDataUse.load(); }

    /** Also makes the processor a database listener: call it once the processor is built. */
    void addContentProcessor (MarkdownContentProcessor* processor);
    void removeContentProcessor (MarkdownContentProcessor* processor);

    /** Leaves the processor listed but dead, and no longer a listener; once it returns no
        rebuild calls the processor. Its most derived destructor calls it first.
    */
    void detachContentProcessor (MarkdownContentProcessor* processor);

    void addDatabaseListener (DatabaseListener* listener);
    void removeDatabaseListener (DatabaseListener* listener);

    /** Hands the generator to the database, which owns it. */
    void addItemGenerator (MarkdownDataBase::ItemGeneratorBase* generator);

    void addServerUpdateListener (ServerUpdateListener* listener);
    void removeServerUpdateListener (ServerUpdateListener* listener);

    /** Started, or finished with the outcome, to every live server-update listener in order. */
    void sendServerUpdateMessage (bool started, bool successful);

    /** True on a thread other than the message thread that was asked to stop. */
    static bool shouldAbort();

    //==============================================================================
    MarkdownDataBase& getDatabase() noexcept                     { return db; }
    const MarkdownDataBase& getDatabase() const noexcept         { return db; }

    /** True after a rebuild that was to use the cache and found no "content.dat". */
    bool nothingInHereYet() const noexcept                       { return nothingInHere.load(); }

    /** The shared progress value (0 to 1) that rebuilds write, or null. Once a new counter is
        set, no rebuild, on any thread, writes the previous one again: its owner may delete it.
    */
    void setProgressCounter (std::atomic<double>* counter);
    std::atomic<double>* getProgressCounter() const;

private:
    /** Sets the counter to the value, or adds the value to it; nothing without a counter. */
    void writeProgress (double value, bool add);

    juce::String holderText;
    MarkdownDataBase db;
    std::atomic<bool> nothingInHere { false };
    // Read and written, as is the counter it points to, only under the progress lock.
    std::atomic<double>* progress = nullptr;
    juce::CriticalSection progressLock;
    juce::Array<juce::WeakReference<ServerUpdateListener>> serverUpdateListeners;
    juce::Array<juce::WeakReference<MarkdownContentProcessor>> contentProcessors;
    std::atomic<bool> forceCachedDataUse { true };
    juce::Array<juce::WeakReference<DatabaseListener>> databaseListeners;

    // Where registerItemGenerators puts its generators: the database being built. Read and
    // changed only under the generator lock.
    MarkdownDataBase* databaseInBuild = &db;
    juce::CriticalSection generatorLock;

    juce::CriticalSection listLock;

    // Held by a rebuild while it checks that a processor or listener is still listed and calls
    // it (and by the updater's server-update calls), by every addition of a processor while it
    // registers it, and by every removal: once a removal returns, the removed object is not
    // called again.
    juce::CriticalSection callbackLock;

    // Lock order, outermost first; no thread takes an earlier one while it holds a later one:
    //   message-manager lock (a crawler step) > callback lock > list lock or a processor's
    //   resolver lock (never both) > the database's content lock.
    // The generator lock is taken alone, around registerItemGenerators; the progress lock is
    // innermost, around each read or write of the counter. Nothing called under the callback
    // lock (registration, resolversUpdated, databaseWasRebuilt, the server-update calls) may
    // wait for the message thread: the message thread takes the callback lock when it adds a
    // processor.

    JUCE_DECLARE_WEAK_REFERENCEABLE (MarkdownDatabaseHolder)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkdownDatabaseHolder)
};

} // namespace orvo
