#pragma once

#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/markdown/MarkdownLink.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <exception>

namespace juce { class CodeDocument; }

namespace mcl
{

/** The source of autocomplete entries for the code editors of one language.

    It owns a set of token providers, asks them for their tokens (on its own "TokenRebuildThread"
    or, when the owner clears useBackgroundThread, on the owner's thread), sorts the result and
    publishes it as a reference-counted list. Editors of one language share one collection and
    listen to it; the script engine, the style-sheet engine and the language managers derive
    their tokens and providers from the nested Token and Provider bases, so their virtual
    operations are part of the contract with those areas.
*/
class TokenCollection  : public juce::Thread,
                         public juce::AsyncUpdater,
                         public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TokenCollection>;

    /** One completion: a word or call that can be inserted, with a markdown help text, a
        colour, a priority and an optional range of lines in which it is offered.
    */
    class Token  : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Token>;

        explicit Token (const juce::String& tokenText) : text (tokenText) {}
        ~Token() override = default;

        /** The standard input test on the text, and the line test: an empty lineRange matches
            every line, otherwise start <= lineNumber < end. The base ignores the previous token.
        */
        virtual bool matches (const juce::String& input, const juce::String& previousToken, int lineNumber) const;

        /** True when the texts are equal. */
        virtual bool equals (const Token* other) const;

        /** The argument places of what getCodeToInsert() returns for the input, relative to the
            start of the inserted text; the editor turns them into tab stops.
        */
        virtual juce::Array<juce::Range<int>> getSelectionRangeAfterInsert (const juce::String& input) const;

        /** What the editor opens as documentation while the token is selected; invalid here. */
        virtual orvo::MarkdownLink getDocumentationLink() const;

        /** The text that replaces the input when the token is chosen; the token text here. */
        virtual juce::String getCodeToInsert (const juce::String& input) const;

        /** True when equals() holds in both directions. */
        bool operator== (const Token& other) const;

        /** Up to two characters the code must start with the input, from three on contain it;
            both compared lower-cased. An empty input matches everything.
        */
        static bool matchesInput (const juce::String& input, const juce::String& code);

        /** The argument places of a call text: after "(" or "<" up to the next ")", ">" or ",".
            Nesting is not tracked; empty ranges are left out.
        */
        static juce::Array<juce::Range<int>> getParameterRanges (const juce::String& code);

        juce::String description;
        juce::String text;
        juce::Colour colour { 0xffffffff };
        int priority = 0;
        juce::Range<int> lineRange;

        /** The priority of the words found in the document itself. */
        static constexpr int documentWordPriority = -100;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Token)
    };

    using List = juce::ReferenceCountedArray<Token>;

    //==============================================================================
    /** A source of tokens, owned by the collection it was added to. addTokens() runs on the
        rebuild thread (or the owner's thread) and must not touch components.
    */
    class Provider
    {
    public:
        Provider() = default;
        virtual ~Provider()                      { collection = nullptr; }

        /** Appends this provider's tokens. */
        virtual void addTokens (List& tokens) = 0;

        /** The editor of this document is going, and the document may go with it: a provider
            that watches it lets go of it here. Message thread.
        */
        virtual void documentGoes (const juce::CodeDocument& d)     { juce::ignoreUnused (d); }

        /** Asked before every comparison of a sort: true stops it. The base answers whether the
            thread has been asked to exit.
        */
        virtual bool shouldAbortRebuild (juce::Thread* t) const
        {
            return t != nullptr && t->threadShouldExit();
        }

        /** Asks the collection for a rebuild; nothing when the provider belongs to none. */
        void signalRebuild();

        /** Empties the collection's published list; nothing when the provider belongs to none. */
        void clearTokenCollection();

        juce::WeakReference<TokenCollection> collection;

    private:
        friend class TokenCollection;

        // Guards collection: the provider's own thread (a script engine's) asks through it while
        // the collection sets or drops it. signalRebuild() holds it through the restart, so a
        // collection that goes waits for a restart under way; addTokens() must therefore not
        // call signalRebuild() or clearTokenCollection(): another thread's restart may hold
        // this lock while it waits for that rebuild to end. A listener asks the collection.
        juce::CriticalSection collectionLock;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Provider)
    };

    //==============================================================================
    /** Told about the published list. Collections hold listeners by weak reference, so a
        listener that only the message thread calls may go away without unregistering; the
        rebuild thread calls threadStateChanged(), so a listener of a collection that rebuilds
        on its thread unregisters first (removeListener() waits for a call under way).
    */
    class Listener
    {
    public:
        Listener() = default;
        virtual ~Listener()                                  { masterReference.clear(); }

        /** The published list changed: on the message thread after a rebuild, on the caller's
            thread after clearTokens().
        */
        virtual void tokenListWasRebuilt() = 0;

        /** True when a rebuild starts and false when it ends; on the rebuild thread.
            removeListener() waits for a running call, so this must not wait for another thread.
        */
        virtual void threadStateChanged (bool isRunning)     { juce::ignoreUnused (isRunning); }

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    //==============================================================================
    /** The order of a rebuild: higher priority first, then the texts in ascending code-point
        order. It asks the providers before every comparison whether to stop.
    */
    struct Sorter
    {
        /** Thrown to abandon a sort. */
        struct AbortException  : public std::exception {};

        explicit Sorter (TokenCollection& c) : collection (c) {}

        int compareElements (Token* first, Token* second) const;

        TokenCollection& collection;
    };

    /** The order of the autocomplete popup for one input: tokens holding the input first,
        document words after all others, tokens starting with the input first, then priority
        and text.
    */
    struct InputSorter
    {
        explicit InputSorter (const juce::String& currentInput) : input (currentInput) {}

        int compareElements (Token* first, Token* second) const;

        juce::String input;
    };

    //==============================================================================
    /** The thread is created, not started. */
    explicit TokenCollection (const juce::Identifier& languageId);

    /** Stops a running rebuild (see stopRebuildThread()), then lets go of the tokens, the
        listeners and the providers, last first.
    */
    ~TokenCollection() override;

    //==============================================================================
    /** Takes ownership. The first provider of a background collection starts the rebuild
        thread.
    */
    void addTokenProvider (Provider* ownedProvider);

    /** Adds a weak reference unless the listener is already there. */
    void addListener (Listener* l);

    /** Removes every reference to the listener. */
    void removeListener (Listener* l);

    /** Tells every provider that the document is going (see Provider::documentGoes()). */
    void documentGoes (const juce::CodeDocument& d);

    /** Restarts the rebuild thread; nothing while disabled, while a restart is pending or
        without the background thread. Called on the rebuild thread itself (from a provider
        or a listener), the request is kept and the thread rebuilds once more before it ends.
    */
    void signalRebuild();

    /** Nothing when the value does not change. When it becomes true and signalIfEnabled is set,
        a rebuild is signalled unless one is holding the lock at this moment.
    */
    void setEnabled (bool shouldBeEnabled, bool signalIfEnabled = true);
    bool isEnabled() const noexcept                         { return enabled.load(); }

    /** Gathers, sorts and publishes the tokens when the collection is dirty. The rebuild thread
        calls it; an owner without the background thread sets dirty and calls it itself.
    */
    void rebuild();

    /** A copy of the published list, taken under a read count. */
    List getTokens() const;

    /** Whether the popup would have anything to show for the input. Never waits: false while
        a rebuild runs or holds the lock, and after a previous token that starts with a digit.
    */
    bool hasEntries (const juce::String& input, const juce::String& previousToken, int lineNumber) const;

    /** Empties the published list and tells the listeners at once, on the calling thread. */
    void clearTokens();

    /** Deletes every provider (last first) and empties the list; no listener is told. */
    void clearTokenProviders();

    juce::Identifier getLanguageId() const                  { return languageId; }

    /** Whether any provider was added; editors sharing a collection add theirs only once. */
    bool hasTokenProviders() const;

    //==============================================================================
    /** A rebuild is under way: set when the thread starts, cleared when the rebuild ends. An
        owner that rebuilds on its own thread sets it before calling rebuild().
    */
    std::atomic<bool> dirty { false };

    /** False: the owner rebuilds on its own thread. Set right after construction, before the
        first provider is added.
    */
    bool useBackgroundThread = true;

    /** Stops every rebuild still running, waits for their ends and deletes the collections
        whose last reference went during one; it returns once none of that work is left. JUCE's
        shutdown does this before the program's statics go; call it on the message thread.
    */
    static void finishBackgroundWork();

    /** How long signalRebuild() and the destructor wait for a running rebuild to notice the
        stop request before they wait for it without limit.
    */
    static constexpr int stopTimeoutMs = 1000;

private:
    void run() override;
    void handleAsyncUpdate() override;

    /** Asks the rebuild thread to exit and waits for its end. A rebuild that has not ended
        after stopTimeoutMs is waited for without limit instead of being killed: killing it could
        leave the lock taken or a provider half-way through its work.
    */
    void stopRebuildThread();

    /** Starts the thread holding a reference to the collection, which run() drops at its end;
        false when the thread runs already or the collection is going. Call under restartLock.
    */
    bool startRebuildThread();

    /** Drops run()'s reference; when it was the last, the collection is deleted on the
        reaper's thread once this one has ended.
    */
    void releaseRunningReference();

    struct RebuildReaper;

    /** Calls the function on every listener still alive. The references are copied under their
        lock and each is looked at again right before its call, so that a listener deleted by an
        earlier listener's callback is skipped.
    */
    template <typename Function>
    void callListeners (Function&& f) const
    {
        juce::Array<juce::WeakReference<Listener>> copy;

        {
            const juce::ScopedLock sl (listenerLock);
            copy = listeners;
        }

        for (auto& w : copy)
            if (auto* l = w.get())
                f (*l);
    }

    static juce::int64 getHash (const List& list);

    const juce::Identifier languageId;
    std::atomic<bool> rebuildPending { false };
    std::atomic<bool> rebuildAgain { false };
    std::atomic<bool> enabled { true };
    juce::OwnedArray<Provider> providers;
    juce::Array<juce::WeakReference<Listener>> listeners;
    juce::CriticalSection listenerLock;
    // Held while listeners are called off the message thread (the rebuild thread's state calls,
    // clearTokens()), and by removeListener().
    juce::CriticalSection threadCallLock;
    List tokens;
    juce::int64 publishedHash = 0;
    bool publishedListIsUnsorted = false;

    // Held by signalRebuild() across its stop and start, and by the destructor while it marks
    // the collection as going: a restart asked for on another thread during the destruction
    // then either ends before the destructor stops the thread or starts nothing.
    juce::CriticalSection restartLock;
    bool beingDestroyed = false;
    mutable orvo::SpinReadWriteLock buildLock;

    // The reaper that knows of the running rebuild: set before the thread starts.
    std::atomic<RebuildReaper*> reaper { nullptr };

    JUCE_DECLARE_WEAK_REFERENCEABLE (TokenCollection)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TokenCollection)
};

} // namespace mcl
