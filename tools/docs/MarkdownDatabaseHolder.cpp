#include "tools/docs/MarkdownDatabaseHolder.h"

#include "tools/docs/DocumentationCacheFiles.h"
#include "tools/docs/MarkdownContentProcessor.h"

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

    if (progress != nullptr)
        *progress = 0.0;

    db.clearItemGenerators();
    db.clearFlatList();
    db.setRoot ({});
    db.resetRootItem();

    const bool useCache = shouldUseCachedData();
    db.setRoot (useCache ? getCachedDocFolder() : getDatabaseRootDirectory());

    if (! shouldAbort())
        registerItemGenerators();

    if (! shouldAbort())
    {
        db.setProgressCounter (progress);
        db.buildDataBase (useCache);
    }

    if (! shouldAbort())
    {
        if (progress != nullptr)
            *progress = 0.5;

        const auto share = 0.5 / (double) juce::jmax (1, contentProcessors.size());

        for (const auto& w : contentProcessors)
        {
            if (shouldAbort())
                return;

            if (auto* p = w.get())
            {
                p->clearResolvers();

                if (progress != nullptr)
                    *progress += share;

                registerContentProcessor (p);
                p->resolversUpdated();
            }
        }
    }

    if (useCache && ! db.getRoot().getChildFile (DocumentationCacheFiles::content).existsAsFile())
        nothingInHere = true;

    for (const auto& w : databaseListeners)
    {
        if (shouldAbort())
            break;

        if (auto* l = w.get())
            l->databaseWasRebuilt();
    }
}

void MarkdownDatabaseHolder::setForceCachedDataUse (bool shouldUseCache, bool rebuildNow)
{
    if (forceCachedDataUse == shouldUseCache)
        return;

    forceCachedDataUse = shouldUseCache;

    if (rebuildNow)
        rebuildDatabase();
}

void MarkdownDatabaseHolder::addContentProcessor (MarkdownContentProcessor* processor)
{
    contentProcessors.add (processor);
    processor->clearResolvers();
    registerContentProcessor (processor);
}

void MarkdownDatabaseHolder::removeContentProcessor (MarkdownContentProcessor* processor)
{
    removeFirst (contentProcessors, processor);
}

void MarkdownDatabaseHolder::addDatabaseListener (DatabaseListener* listener)        { addUnlessPresent (databaseListeners, listener); }
void MarkdownDatabaseHolder::removeDatabaseListener (DatabaseListener* listener)     { removeFirst (databaseListeners, listener); }
void MarkdownDatabaseHolder::addServerUpdateListener (ServerUpdateListener* listener)    { addUnlessPresent (serverUpdateListeners, listener); }
void MarkdownDatabaseHolder::removeServerUpdateListener (ServerUpdateListener* listener) { removeFirst (serverUpdateListeners, listener); }

void MarkdownDatabaseHolder::sendServerUpdateMessage (bool started, bool successful)
{
    for (const auto& w : serverUpdateListeners)
    {
        if (auto* l = w.get())
        {
            if (started)
                l->serverUpdateStateStarted();
            else
                l->serverUpdateFinished (successful);
        }
    }
}

} // namespace orvo
