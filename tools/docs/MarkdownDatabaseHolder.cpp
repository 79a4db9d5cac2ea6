/*
 * Keeps a documentation database, the processors that read from it and the listeners that follow
 * it in step. A rebuild fills a separate database from the source folder or the cache, moves it
 * in, gives the processors new resolvers and then tells the listeners. It may run on a background
 * thread, so it asks between its steps whether to stop. The lists hold weak references and are
 * changed under one lock.
 */
#include "tools/docs/MarkdownDatabaseHolder.h"

#include "tools/docs/DocumentationCacheFiles.h"
#include "tools/docs/MarkdownContentProcessor.h"

namespace orvo
{

namespace
{
    // The address the base holder offers; concrete holders name their own server.
    const juce::String defaultDocumentationServer ("https://docs.varnoaudio.com/");

    // The caller must hold the list lock. An object already in the list is not added twice, so a
    // single removal is enough.
    template <typename ObjectType>
    void addUnlessPresent (juce::Array<juce::WeakReference<ObjectType>>& list, ObjectType* object)
    {
        for (const auto& w : list)
            if (w.get() == object)
                return;

        list.add (object);
    }

    // Takes out one entry at most and does nothing for an unknown object. The caller must hold the
    // list lock.
    template <typename ObjectType>
    void removeFirst (juce::Array<juce::WeakReference<ObjectType>>& list, ObjectType* object)
    {
        for (int i = 0; i < list.size(); ++i)
        {
            if (list.getReference (i).get() == object)
            {
                list.remove (i);
                return;
            }
        }
    }
}

MarkdownDatabaseHolder::~MarkdownDatabaseHolder()
{
    // Weak references to the holder become null here, before its members are destroyed.
    masterReference.clear();
}

juce::URL MarkdownDatabaseHolder::getBaseURL() const
{
    return juce::URL (defaultDocumentationServer);
}

bool MarkdownDatabaseHolder::shouldUseCachedData() const
{
    return forceCachedDataUse || ! getDatabaseRootDirectory().isDirectory();
}

bool MarkdownDatabaseHolder::databaseDocumentationExists() const
{
    return getDatabaseRootDirectory().isDirectory();
}

bool MarkdownDatabaseHolder::shouldAbort()
{
    // Asking without creating keeps this check from bringing a message manager into being. Without
    // one, the exit flag of the current thread decides.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm != nullptr && mm->isThisTheMessageThread())
        return false;

    return juce::Thread::currentThreadShouldExit();
}

//==============================================================================
void MarkdownDatabaseHolder::rebuildDatabase()
{
    nothingInHere = false;

    if (progress != nullptr)
        *progress = 0.0;

    // The pages are read into a database nobody else sees, then moved in at once: the viewers
    // on the message thread keep reading the previous one while an updater rebuilds.
    MarkdownDataBase fresh;
    fresh.setCreateFooter (db.getCreateFooter());

    const bool useCache = shouldUseCachedData();
    fresh.setRoot (useCache ? getCachedDocFolder() : getDatabaseRootDirectory());

    // Used on every way out of the build, including the early ones. After an early stop the
    // database moved in has no built pages, and neither processors nor listeners are told.
    const auto moveIn = [&]
    {
        db.takeContentFrom (fresh);
    };

    if (shouldAbort())
        return moveIn();

    // addItemGenerator adds to whatever this pointer names, so generators registered now land in
    // the new database. It must be set back before the function ends, as it would otherwise point
    // to a destroyed local.
    databaseInBuild = &fresh;
    registerItemGenerators();
    databaseInBuild = &db;

    if (shouldAbort())
        return moveIn();

    fresh.setProgressCounter (progress);
    fresh.buildDataBase (useCache);
    db.setProgressCounter (progress);
    moveIn();

    juce::Array<juce::WeakReference<MarkdownContentProcessor>> processors;
    juce::Array<juce::WeakReference<DatabaseListener>> listeners;

    {
        // The lists are copied under the lock and walked without it, so a callback may add or
        // remove entries without disturbing the loops. An object deleted in the meantime shows up
        // as null and is skipped.
        const juce::ScopedLock sl (listLock);
        processors = contentProcessors;
        listeners = databaseListeners;
    }

    if (! shouldAbort())
    {
        if (progress != nullptr)
            *progress = 0.5;

        // The processors share the second half of the progress: four of them add 0.125 each, from
        // 0.5 up to 1.0. The lower limit of one avoids a division by zero when there are none.
        const auto share = 0.5 / (double) juce::jmax (1, processors.size());

        for (const auto& w : processors)
        {
            if (shouldAbort())
                return;

            if (auto* p = w.get())
            {
                // Clearing comes first so that old resolvers don't remain beside the new ones, and
                // the processor is notified once its set is complete.
                p->clearResolvers();

                if (progress != nullptr)
                    *progress += share;

                registerContentProcessor (p);
                p->resolversUpdated();
            }
        }
    }

    // Cached data was asked for but the page cache is missing. The flag was reset at the start, so
    // it describes this rebuild only.
    if (useCache && ! db.getRoot().getChildFile (DocumentationCacheFiles::content).existsAsFile())
        nothingInHere = true;

    for (const auto& w : listeners)
    {
        if (shouldAbort())
            break;

        if (auto* l = w.get())
            l->databaseWasRebuilt();
    }
}

void MarkdownDatabaseHolder::setForceCachedDataUse (bool shouldUseCache, bool rebuildNow)
{
    // An unchanged setting returns at once, even when a rebuild was requested.
    if (forceCachedDataUse == shouldUseCache)
        return;

    forceCachedDataUse = shouldUseCache;

    if (rebuildNow)
        rebuildDatabase();
}

void MarkdownDatabaseHolder::addItemGenerator (MarkdownDataBase::ItemGeneratorBase* generator)
{
    databaseInBuild->addItemGenerator (generator);
}

void MarkdownDatabaseHolder::addContentProcessor (MarkdownContentProcessor* processor)
{
    {
        const juce::ScopedLock sl (listLock);
        contentProcessors.add (processor);
    }

    // Done after the lock is released. The processor gets its resolvers straight away, without
    // waiting for a rebuild and without a resolversUpdated() call.
    processor->clearResolvers();
    registerContentProcessor (processor);
}

void MarkdownDatabaseHolder::removeContentProcessor (MarkdownContentProcessor* processor)
{
    const juce::ScopedLock sl (listLock);
    removeFirst (contentProcessors, processor);
}

void MarkdownDatabaseHolder::addDatabaseListener (DatabaseListener* listener)
{
    const juce::ScopedLock sl (listLock);
    addUnlessPresent (databaseListeners, listener);
}

void MarkdownDatabaseHolder::removeDatabaseListener (DatabaseListener* listener)
{
    const juce::ScopedLock sl (listLock);
    removeFirst (databaseListeners, listener);
}

void MarkdownDatabaseHolder::addServerUpdateListener (ServerUpdateListener* listener)
{
    const juce::ScopedLock sl (listLock);
    addUnlessPresent (serverUpdateListeners, listener);
}

void MarkdownDatabaseHolder::removeServerUpdateListener (ServerUpdateListener* listener)
{
    const juce::ScopedLock sl (listLock);
    removeFirst (serverUpdateListeners, listener);
}

void MarkdownDatabaseHolder::sendServerUpdateMessage (bool started, bool successful)
{
    juce::Array<juce::WeakReference<ServerUpdateListener>> listeners;

    {
        const juce::ScopedLock sl (listLock);
        listeners = serverUpdateListeners;
    }

    for (const auto& w : listeners)
    {
        if (auto* l = w.get())
        {
            // The success flag matters only for the end of an update; it is ignored when one
            // starts.
            if (started)
                l->serverUpdateStateStarted();
            else
                l->serverUpdateFinished (successful);
        }
    }
}

} // namespace orvo
