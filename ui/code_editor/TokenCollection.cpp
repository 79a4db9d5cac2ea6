#include "ui/code_editor/TokenCollection.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace mcl
{

//==============================================================================
/** Knows every running rebuild and deletes the collections whose last reference went during
    one, on its own thread once the rebuild's thread has ended (a collection's thread object
    can't be deleted by its own thread).

    It goes with JUCE's shutdown (or finishBackgroundWork()): it stops the rebuilds still
    running and waits for them and for every deletion, so no rebuild outlives the program's
    shutdown and runs beside its exit handlers.
*/
struct TokenCollection::RebuildReaper  : private juce::Thread,
                                         public juce::DeletedAtShutdown
{
    RebuildReaper() : juce::Thread ("TokenCollectionReaper") {}

    ~RebuildReaper() override
    {
        // First: a rebuild started from now on finds a new reaper. One that found this reaper
        // has listed itself already, as both happen under the instance lock.
        {
            const std::lock_guard<std::mutex> il (getInstanceLock());
            clearSingletonInstance();

            const std::lock_guard<std::mutex> sl (mutex);
            closing = true;
        }

        {
            std::unique_lock<std::mutex> sl (mutex);

            // Each of them is kept alive by its running reference until it leaves the list.
            for (auto* c : running)
                c->signalThreadShouldExit();

            changed.wait (sl, [this] { return running.empty(); });
        }

        stopThread (-1);

        // The thread has ended: what it left is this thread's now.
        for (auto* c : orphans)
        {
            c->waitForThreadToExit (-1);
            delete c;
        }
    }

    /** The current reaper (made when there is none), with the rebuild listed; nullptr when
        it must not start. Under the collection's restart lock.
    */
    static RebuildReaper* addRunningToCurrent (TokenCollection* c)
    {
        // The reaper is found and the rebuild listed in one step: a reaper whose destruction
        // begins in between would be deleted under the caller's hands.
        const std::lock_guard<std::mutex> il (getInstanceLock());
        auto* r = getInstance();

        return r != nullptr && r->addRunning (c) ? r : nullptr;
    }

    /** Deletes the current reaper, if any, without the singleton's lock: the destruction waits
        for the running rebuilds, and one of them may start another collection's rebuild on its
        way out, which asks for the reaper. Only one caller gets to delete it.
    */
    static void deleteCurrent()
    {
        RebuildReaper* r = nullptr;

        {
            const std::lock_guard<std::mutex> il (getInstanceLock());
            r = getInstanceWithoutCreating();

            if (r != nullptr)
                r->clearSingletonInstance();
        }

        delete r;
    }

    /** The rebuild's end (or a start that failed); an orphan is deleted once its thread ends. */
    void removeRunning (TokenCollection* c, bool isOrphan)
    {
        const std::lock_guard<std::mutex> sl (mutex);
        running.erase (std::find (running.begin(), running.end(), c));

        if (isOrphan)
        {
            orphans.push_back (c);

            // Under the lock: the destructor can't go on until this has returned.
            startThread();
            notify();
        }

        changed.notify_all();
    }

    JUCE_DECLARE_SINGLETON (RebuildReaper, false)

private:
    /** Found with the instance and listed under this, so that no reaper goes in between. */
    static std::mutex& getInstanceLock()
    {
        static std::mutex m;
        return m;
    }

    /** False once closing: the rebuild must not start. */
    bool addRunning (TokenCollection* c)
    {
        const std::lock_guard<std::mutex> sl (mutex);

        if (closing)
            return false;

        running.push_back (c);
        return true;
    }

    void run() override
    {
        for (;;)
        {
            TokenCollection* c = nullptr;

            {
                const std::lock_guard<std::mutex> sl (mutex);

                if (! orphans.empty())
                {
                    c = orphans.back();
                    orphans.pop_back();
                }
            }

            if (c != nullptr)
            {
                c->waitForThreadToExit (-1);
                delete c;
                continue;
            }

            if (threadShouldExit())
                return;

            wait (-1);
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    // A collection is listed once per running reference it holds.
    std::vector<TokenCollection*> running, orphans;
    bool closing = false;
};

JUCE_IMPLEMENT_SINGLETON (TokenCollection::RebuildReaper)

//==============================================================================
bool TokenCollection::Token::matches (const juce::String& input, const juce::String& previousToken, int lineNumber) const
{
    juce::ignoreUnused (previousToken);

    if (! matchesInput (input, text))
        return false;

    return lineRange.isEmpty() || lineRange.contains (lineNumber);
}

bool TokenCollection::Token::equals (const Token* other) const
{
    return other != nullptr && other->text == text;
}

juce::Array<juce::Range<int>> TokenCollection::Token::getSelectionRangeAfterInsert (const juce::String& input) const
{
    return getParameterRanges (getCodeToInsert (input));
}

orvo::MarkdownLink TokenCollection::Token::getDocumentationLink() const
{
    return {};
}

juce::String TokenCollection::Token::getCodeToInsert (const juce::String& input) const
{
    juce::ignoreUnused (input);
    return text;
}

bool TokenCollection::Token::operator== (const Token& other) const
{
    return equals (&other) && other.equals (this);
}

bool TokenCollection::Token::matchesInput (const juce::String& input, const juce::String& code)
{
    const auto lowerInput = input.toLowerCase();
    const auto lowerCode = code.toLowerCase();

    if (input.length() > 2)
        return lowerCode.contains (lowerInput);

    return lowerCode.startsWith (lowerInput);
}

juce::Array<juce::Range<int>> TokenCollection::Token::getParameterRanges (const juce::String& code)
{
    juce::Array<juce::Range<int>> ranges;
    int start = 0;
    int p = 0;

    auto addUpTo = [&] (int end)
    {
        const juce::Range<int> r (start, juce::jmax (start, end));

        if (! r.isEmpty())
            ranges.add (r);
    };

    for (auto ptr = code.getCharPointer(); ! ptr.isEmpty(); ++p)
    {
        const auto c = ptr.getAndAdvance();

        if (c == '(' || c == '<')
        {
            start = p + 1;
        }
        else if (c == ')' || c == '>')
        {
            addUpTo (p);
        }
        else if (c == ',')
        {
            addUpTo (p);
            start = p + 1 + (*ptr == ' ' ? 1 : 0);
        }
    }

    return ranges;
}

//==============================================================================
void TokenCollection::Provider::signalRebuild()
{
    const juce::ScopedLock sl (collectionLock);

    if (auto* c = collection.get())
        c->signalRebuild();
}

void TokenCollection::Provider::clearTokenCollection()
{
    const juce::ScopedLock sl (collectionLock);

    if (auto* c = collection.get())
        c->clearTokens();
}

//==============================================================================
int TokenCollection::Sorter::compareElements (Token* first, Token* second) const
{
    for (auto* p : collection.providers)
        if (p->shouldAbortRebuild (&collection))
            throw AbortException();

    if (first->priority != second->priority)
        return first->priority > second->priority ? -1 : 1;

    return first->text.compare (second->text);
}

int TokenCollection::InputSorter::compareElements (Token* first, Token* second) const
{
    auto decide = [] (bool firstWins, bool secondWins)
    {
        return firstWins == secondWins ? 0 : (firstWins ? -1 : 1);
    };

    if (auto r = decide (first->text.contains (input), second->text.contains (input)))
        return r;

    if (auto r = decide (first->priority != Token::documentWordPriority, second->priority != Token::documentWordPriority))
        return r;

    if (auto r = decide (first->text.startsWith (input), second->text.startsWith (input)))
        return r;

    if (first->priority != second->priority)
        return first->priority > second->priority ? -1 : 1;

    return first->text.compare (second->text);
}

//==============================================================================
TokenCollection::TokenCollection (const juce::Identifier& id)
    : juce::Thread ("TokenRebuildThread"),
      languageId (id)
{
    // Providers on other threads take weak references: make the shared pointer before any.
    masterReference.getSharedPointer (this);
}

void TokenCollection::documentGoes (const juce::CodeDocument& d)
{
    // Providers are added under the restart lock, from any thread.
    const juce::ScopedLock rl (restartLock);

    for (auto* p : providers)
        p->documentGoes (d);
}

TokenCollection::~TokenCollection()
{
    // A rebuild holds a reference while it runs, so this never runs on the rebuild thread.
    // Marked first: a provider's restart that comes in from now on starts nothing.
    {
        const juce::ScopedLock sl (restartLock);
        beingDestroyed = true;
    }

    // Then the providers let go of this collection; a restart one of them asked for on its
    // own thread ends before.
    for (auto* p : providers)
    {
        const juce::ScopedLock pl (p->collectionLock);
        p->collection = nullptr;
    }

    stopRebuildThread();

    // A restart that came in meanwhile found the collection going and has left.
    {
        const juce::ScopedLock sl (restartLock);
    }

    cancelPendingUpdate();
    masterReference.clear();

    while (! tokens.isEmpty())
        tokens.removeLast();

    {
        const juce::ScopedLock sl (listenerLock);
        listeners.clear();
    }

    providers.clear();
}

void TokenCollection::stopRebuildThread()
{
    if (juce::Thread::getCurrentThreadId() == getThreadId())
        return;

    signalThreadShouldExit();

    if (! waitForThreadToExit (stopTimeoutMs))
        waitForThreadToExit (-1);
}

//==============================================================================
void TokenCollection::addTokenProvider (Provider* ownedProvider)
{
    if (ownedProvider == nullptr)
        return;

    // The restart lock comes first, as in signalRebuild(), which holds it while it waits for
    // a rebuild that may need the build lock. The build lock is taken before the first
    // provider starts the thread, so that the thread's rebuild waits for the provider instead
    // of gathering an empty set.
    bool isFirst = false;

    {
        const juce::ScopedLock rl (restartLock);
        orvo::SpinReadWriteLock::ScopedWriteLock sl (buildLock);

        isFirst = providers.isEmpty();

        if (isFirst && useBackgroundThread && ! beingDestroyed)
            startRebuildThread();

        providers.add (ownedProvider);
    }

    // Outside the restart lock: the provider's own signalRebuild() takes its collection lock
    // first and the restart lock inside it. A request it makes before this line is not lost,
    // since the rebuild that follows the adding gathers its tokens anyway.
    {
        const juce::ScopedLock pl (ownedProvider->collectionLock);
        ownedProvider->collection = this;
    }

    // A later provider may come after the first one's rebuild has gathered and ended.
    if (! isFirst)
        signalRebuild();
}

void TokenCollection::addListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);

    for (auto& w : listeners)
        if (w.get() == l)
            return;

    listeners.add (l);
}

void TokenCollection::removeListener (Listener* l)
{
    // Waits for a call the rebuild thread has begun: the listener may be deleted right after.
    const juce::ScopedLock cl (threadCallLock);
    const juce::ScopedLock sl (listenerLock);

    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l)
            listeners.remove (i);
}

void TokenCollection::signalRebuild()
{
    if (! enabled.load() || ! useBackgroundThread)
        return;

    if (juce::Thread::getCurrentThreadId() == getThreadId())
    {
        // A listener or provider asking from inside a rebuild can't wait for its own thread:
        // the request is kept and the running thread rebuilds once more before it ends.
        rebuildAgain.store (true);
        return;
    }

    // One restart at a time: a caller that finds one pending does nothing.
    bool expected = false;

    if (! rebuildPending.compare_exchange_strong (expected, true))
        return;

    const juce::ScopedLock sl (restartLock);

    if (beingDestroyed)
    {
        rebuildPending.store (false);
        return;
    }

    stopRebuildThread();

    if (! startRebuildThread())
        rebuildPending.store (false);
}

bool TokenCollection::startRebuildThread()
{
    // The reference is taken before the thread can run and dropped by run() when it ends. A
    // count of one after taking it means nobody else holds the collection: its last
    // reference went on another thread, whose destructor is under way, so nothing starts.
    incReferenceCount();

    if (getReferenceCount() > 1)
    {
        if (auto* r = RebuildReaper::addRunningToCurrent (this))
        {
            reaper.store (r);

            if (startThread())
                return true;

            r->removeRunning (this, false);
        }
    }

    decReferenceCountWithoutDeleting();
    return false;
}

void TokenCollection::releaseRunningReference()
{
    // The reaper outlives every rebuild it lists. When the last reference went while this
    // thread ran, the collection can't be deleted here, as its thread object is in use until
    // the thread has ended: the reaper waits for that end and deletes it.
    auto* r = reaper.load();
    const bool wasLast = decReferenceCountWithoutDeleting();
    r->removeRunning (this, wasLast);
}

void TokenCollection::finishBackgroundWork()
{
    RebuildReaper::deleteCurrent();
}

void TokenCollection::setEnabled (bool shouldBeEnabled, bool signalIfEnabled)
{
    if (enabled.load() == shouldBeEnabled)
        return;

    enabled.store (shouldBeEnabled);

    if (! shouldBeEnabled || ! signalIfEnabled)
        return;

    bool rebuildHoldsLock = false;

    {
        // A single attempt: only a writer makes it fail.
        orvo::SpinReadWriteLock::ScopedTryReadLock sl (buildLock);
        rebuildHoldsLock = ! sl.isHeld() && ! buildLock.isWriteLockedByCurrentThread();
    }

    if (! rebuildHoldsLock)
        signalRebuild();
}

//==============================================================================
void TokenCollection::run()
{
    rebuildPending.store (false);
    rebuildAgain.store (false);

    do
    {
        dirty.store (true);

        {
            const juce::ScopedLock cl (threadCallLock);
            callListeners ([] (Listener& l) { l.threadStateChanged (true); });
        }

        rebuild();

        {
            const juce::ScopedLock cl (threadCallLock);
            callListeners ([] (Listener& l) { l.threadStateChanged (false); });
        }
    }
    while (rebuildAgain.exchange (false) && ! threadShouldExit() && enabled.load());

    releaseRunningReference();
}

juce::int64 TokenCollection::getHash (const List& list)
{
    juce::int64 hash = 0;

    for (auto* t : list)
        hash += (juce::int64) t->text.hashCode();

    return hash;
}

void TokenCollection::rebuild()
{
    if (! dirty.load())
        return;

    List newTokens;

    {
        orvo::SpinReadWriteLock::ScopedWriteLock sl (buildLock);

        for (auto* p : providers)
            p->addTokens (newTokens);

        // The sort works on a copy of the order, never on the owning list: an abandoned
        // sort leaves a copy that may hold one pointer twice and lose another, and the
        // owning list keeps every token (here unsorted).
        std::vector<Token*> order (newTokens.begin(), newTokens.end());
        const Sorter sorter (*this);
        bool sorted = false;

        try
        {
            std::stable_sort (order.begin(), order.end(), [&sorter] (Token* a, Token* b)
            {
                return sorter.compareElements (a, b) < 0;
            });

            List sortedList;
            sortedList.ensureStorageAllocated ((int) order.size());

            for (auto* t : order)
                sortedList.add (t);

            newTokens.swapWith (sortedList);
            sorted = true;
        }
        catch (const Sorter::AbortException&)
        {
        }

        const auto hash = getHash (newTokens);

        // The hash ignores the order: an unsorted list published by an abandoned sort is
        // replaced by the next sorted one even when its texts are the same.
        if (hash != publishedHash || (sorted && publishedListIsUnsorted))
        {
            tokens.swapWith (newTokens);
            publishedHash = hash;
            publishedListIsUnsorted = ! sorted;
            triggerAsyncUpdate();
        }

        dirty.store (false);
    }
}

TokenCollection::List TokenCollection::getTokens() const
{
    orvo::SpinReadWriteLock::ScopedReadLock sl (buildLock);
    return tokens;
}

bool TokenCollection::hasEntries (const juce::String& input, const juce::String& previousToken, int lineNumber) const
{
    if (previousToken.isNotEmpty() && juce::CharacterFunctions::isDigit (previousToken[0]))
        return false;

    orvo::SpinReadWriteLock::ScopedTryReadLock sl (buildLock);

    if (! sl.isHeld() && ! buildLock.isWriteLockedByCurrentThread())
        return false;

    for (auto* t : tokens)
    {
        if (dirty.load() || isThreadRunning())
            return false;

        if (t->matches (input, previousToken, lineNumber))
            return true;
    }

    return false;
}

void TokenCollection::clearTokens()
{
    {
        orvo::SpinReadWriteLock::ScopedWriteLock sl (buildLock);
        dirty.store (false);
        tokens.clear();
        // The hash follows the published list: a later rebuild with the texts of before
        // must publish them again.
        publishedHash = 0;
        publishedListIsUnsorted = false;
        cancelPendingUpdate();
    }

    // Any thread may clear: the call is held under the lock removeListener() waits on, so an
    // editor going on the message thread is not deleted in the middle of its notification.
    const juce::ScopedLock cl (threadCallLock);
    callListeners ([] (Listener& l) { l.tokenListWasRebuilt(); });
}

void TokenCollection::clearTokenProviders()
{
    juce::OwnedArray<Provider> removed;

    {
        orvo::SpinReadWriteLock::ScopedWriteLock sl (buildLock);

        removed.swapWith (providers);
        tokens.clearQuick();
        tokens.minimiseStorageOverheads();
        publishedHash = 0;
        publishedListIsUnsorted = false;
    }

    // Deleted outside the lock: a provider may wait in its destructor for another thread (the
    // script engine's delivery), and that thread may be waiting for a rebuild that needs the lock.
    while (! removed.isEmpty())
        removed.removeLast();
}

void TokenCollection::handleAsyncUpdate()
{
    callListeners ([] (Listener& l) { l.tokenListWasRebuilt(); });
}

} // namespace mcl

namespace mcl
{

bool TokenCollection::hasTokenProviders() const
{
    const orvo::SpinReadWriteLock::ScopedReadLock sl (buildLock);
    return ! providers.isEmpty();
}

} // namespace mcl
