#include "engine/markdown/MarkdownDatabaseHolder.h"

#include "engine/markdown/DocumentationCacheFiles.h"
#include "engine/markdown/MarkdownContentProcessor.h"

namespace orvo
{

namespace
{
    // The address the base holder offers; concrete holders name their own server.
    const juce::String defaultDocumentationServer ("https://docs.varnoaudio.com/");

    template <typename ObjectType>
    void addUnlessPresent (juce::Array<juce::WeakReference<ObjectType>>& list, ObjectType* object)
    {
        for (const auto& w : list)
            if (w.get() == object)
                return;

        list.add (object);
    }

    template <typename ObjectType>
    bool isListed (const juce::Array<juce::WeakReference<ObjectType>>& list, const ObjectType* object)
    {
        for (const auto& w : list)
            if (w.get() == object)
                return true;

        return false;
    }

    template <typename ObjectType>
    juce::Array<ObjectType*> livePointers (const juce::Array<juce::WeakReference<ObjectType>>& list)
    {
        juce::Array<ObjectType*> result;

        for (const auto& w : list)
            if (auto* o = w.get())
                result.add (o);

        return result;
    }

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
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm != nullptr && mm->isThisTheMessageThread())
        return false;

    return juce::Thread::currentThreadShouldExit();
}

//==============================================================================
void MarkdownDatabaseHolder::rebuildDatabase()
{
    nothingInHere = false;
    writeProgress (0.0, false);

    // The pages are read into a database nobody else sees, then moved in at once: the viewers
    // on the message thread keep reading the previous one while an updater rebuilds.
    MarkdownDataBase fresh;
    fresh.setCreateFooter (db.getCreateFooter());

    const bool useCache = shouldUseCachedData();
    fresh.setRoot (useCache ? getCachedDocFolder() : getDatabaseRootDirectory());

    const auto moveIn = [&]
    {
        db.takeContentFrom (fresh);
    };

    if (shouldAbort())
        return moveIn();

    {
        // Two rebuilds may overlap (the message thread's and an updater's): each must give its
        // generators to its own fresh database.
        const juce::ScopedLock gl (generatorLock);
        databaseInBuild = &fresh;
        registerItemGenerators();
        databaseInBuild = &db;
    }

    if (shouldAbort())
        return moveIn();

    // Through the holder, never by a copy of the pointer: the counter's owner may take it away
    // while the pages are read.
    fresh.setProgressCallback ([this] (double share) { writeProgress (share, false); });
    fresh.buildDataBase (useCache);
    moveIn();

    // Plain pointers, each used only while the callback lock shows it still listed: every
    // processor and listener leaves the lists under that lock before its destruction begins.
    juce::Array<MarkdownContentProcessor*> processors;
    juce::Array<DatabaseListener*> listeners;
    int numProcessorEntries = 0;

    {
        const juce::ScopedLock sl (listLock);
        numProcessorEntries = contentProcessors.size();
        processors = livePointers (contentProcessors);
        listeners = livePointers (databaseListeners);
    }

    const auto stillListed = [this] (const auto& list, const auto* object)
    {
        const juce::ScopedLock sl (listLock);
        return isListed (list, object);
    };

    if (! shouldAbort())
    {
        writeProgress (0.5, false);

        const auto share = 0.5 / (double) juce::jmax (1, numProcessorEntries);

        for (auto* p : processors)
        {
            if (shouldAbort())
                return;

            const juce::ScopedLock cl (callbackLock);

            if (stillListed (contentProcessors, p))
            {
                p->clearResolvers();

                writeProgress (share, true);

                registerContentProcessor (p);
                p->resolversUpdated();
            }
        }
    }

    if (useCache && ! db.getRoot().getChildFile (DocumentationCacheFiles::content).existsAsFile())
        nothingInHere = true;

    for (auto* l : listeners)
    {
        if (shouldAbort())
            break;

        const juce::ScopedLock cl (callbackLock);

        if (stillListed (databaseListeners, l))
            l->databaseWasRebuilt();
    }
}

void MarkdownDatabaseHolder::setProgressCounter (std::atomic<double>* counter)
{
    const juce::ScopedLock sl (progressLock);
    progress = counter;
}

std::atomic<double>* MarkdownDatabaseHolder::getProgressCounter() const
{
    const juce::ScopedLock sl (progressLock);
    return progress;
}

void MarkdownDatabaseHolder::writeProgress (double value, bool add)
{
    const juce::ScopedLock sl (progressLock);

    if (progress == nullptr)
        return;

    if (add)
        *progress = progress->load() + value;
    else
        *progress = value;
}

void MarkdownDatabaseHolder::setForceCachedDataUse (bool shouldUseCache, bool rebuildNow)
{
    if (forceCachedDataUse == shouldUseCache)
        return;

    forceCachedDataUse = shouldUseCache;

    if (rebuildNow)
        rebuildDatabase();
}

void MarkdownDatabaseHolder::addItemGenerator (MarkdownDataBase::ItemGeneratorBase* generator)
{
    const juce::ScopedLock gl (generatorLock);
    databaseInBuild->addItemGenerator (generator);
}

void MarkdownDatabaseHolder::addContentProcessor (MarkdownContentProcessor* processor)
{
    // A rebuild on another thread may be registering this processor too: one at a time, so
    // that it ends with the resolvers of a single registration.
    const juce::ScopedLock cl (callbackLock);

    {
        const juce::ScopedLock sl (listLock);
        contentProcessors.add (processor);
        addUnlessPresent (databaseListeners, static_cast<DatabaseListener*> (processor));
    }

    processor->clearResolvers();
    registerContentProcessor (processor);
}

void MarkdownDatabaseHolder::removeContentProcessor (MarkdownContentProcessor* processor)
{
    const juce::ScopedLock cl (callbackLock);
    const juce::ScopedLock sl (listLock);
    removeFirst (contentProcessors, processor);
}

void MarkdownDatabaseHolder::detachContentProcessor (MarkdownContentProcessor* processor)
{
    const juce::ScopedLock cl (callbackLock);

    const juce::ScopedLock sl (listLock);
    removeFirst (databaseListeners, static_cast<DatabaseListener*> (processor));

    // Its entry stays, dead, as the entry of any processor that went away does.
    for (auto& w : contentProcessors)
        if (w.get() == processor)
            w = nullptr;
}

void MarkdownDatabaseHolder::addDatabaseListener (DatabaseListener* listener)
{
    const juce::ScopedLock sl (listLock);
    addUnlessPresent (databaseListeners, listener);
}

void MarkdownDatabaseHolder::removeDatabaseListener (DatabaseListener* listener)
{
    const juce::ScopedLock cl (callbackLock);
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
    const juce::ScopedLock cl (callbackLock);
    const juce::ScopedLock sl (listLock);
    removeFirst (serverUpdateListeners, listener);
}

void MarkdownDatabaseHolder::sendServerUpdateMessage (bool started, bool successful)
{
    // The updater reports from its thread: as for the database listeners, each listener is
    // called only while the callback lock shows it still listed, so that once its removal
    // returns it is never called again.
    juce::Array<ServerUpdateListener*> listeners;

    {
        const juce::ScopedLock sl (listLock);
        listeners = livePointers (serverUpdateListeners);
    }

    for (auto* l : listeners)
    {
        const juce::ScopedLock cl (callbackLock);

        {
            const juce::ScopedLock sl (listLock);

            if (! isListed (serverUpdateListeners, l))
                continue;
        }

        if (started)
            l->serverUpdateStateStarted();
        else
            l->serverUpdateFinished (successful);
    }
}

} // namespace orvo
