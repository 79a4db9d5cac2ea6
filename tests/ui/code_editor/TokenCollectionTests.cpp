/*
 * Checks the token collection, which gathers completion tokens from providers, sorts them and
 * tells listeners, and the word scan that turns a document into tokens. The plain cases switch the
 * background thread off and drive rebuilds by hand, so a result can be read on the next line. The
 * concurrency cases leave the thread on and use atomics, events and short sleeps to catch a
 * rebuild at a chosen moment. Providers are handed over with new and go with their collection,
 * while listeners stay owned by the test, which removes them or lets the collection go.
 */
#include "ui/code_editor/TokenCollection.h"
#include "ui/code_editor/providers/SimpleDocumentTokenProvider.h"
#include "tests/ui/code_editor/EditorTestRig.h"

#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <thread>
#include <vector>

using mcl::TokenCollection;

namespace
{
    struct TokenSpec
    {
        // A bare pointer, not a copy: the characters must outlive every fill that reads them.
        // Literals do so by nature, while texts built at run time need an owner that stays
        // unchanged.
        const char* text;
        int priority;
    };

    /** Hands out a fixed set of tokens, as many times as it is asked. */
    class FixedProvider  : public TokenCollection::Provider
    {
    public:
        explicit FixedProvider (std::vector<TokenSpec> specs) : tokens (std::move (specs)) {}

        void addTokens (TokenCollection::List& list) override
        {
            // Counted before any token is made, so a test that sees the new count knows that a
            // fill has begun, not that it has ended.
            ++numCalls;

            for (auto& s : tokens)
            {
                // Each fill allocates new tokens, so the list of one rebuild shares no token
                // object with the list of another.
                auto* t = new TokenCollection::Token (s.text);
                t->priority = s.priority;
                list.add (t);
            }
        }

        // Read by addTokens() without a lock. Tests that replace it after adding the provider do
        // so on a synchronous collection, where the fill runs on the thread that calls rebuild().
        std::vector<TokenSpec> tokens;
        std::atomic<int> numCalls { 0 };
    };

    /** Many tokens and a slow comparison, so that a sort is still running when it is stopped. */
    class SlowProvider  : public TokenCollection::Provider
    {
    public:
        SlowProvider()           { ++numAlive; }
        ~SlowProvider() override { --numAlive; }

        void addTokens (TokenCollection::List& list) override
        {
            ++numCalls;

            // 7919 and 4000 have no common factor, so the product modulo 4000 gives each number
            // from 0 to 3999 once, in scrambled order: 0, 3919, 3838, 3757 and so on. The sort
            // thus gets distinct texts that are far from sorted.
            for (int i = 0; i < numTokens; ++i)
                list.add (new TokenCollection::Token ("token" + juce::String ((i * 7919) % numTokens)));
        }

        bool shouldAbortRebuild (juce::Thread* t) const override
        {
            // This sleep is what makes sorting slow. Sorting 4000 tokens takes roughly 4000 x 12 =
            // 48,000 comparisons; with one question per comparison, 20 microseconds each add up to
            // about a second, long enough for a test to step in.
            std::this_thread::sleep_for (std::chrono::microseconds (20));
            const bool abort = Provider::shouldAbortRebuild (t);

            // Counts each positive answer, not each stopped sort, so one stop may add more than
            // one. Tests should ask for at least one.
            if (abort)
                ++numAborts;

            return abort;
        }

        static constexpr int numTokens = 4000;
        // Shared by all instances, so it can still be read once the provider has been deleted and
        // a pointer to it is no longer valid.
        static inline std::atomic<int> numAlive { 0 };
        std::atomic<int> numCalls { 0 };
        mutable std::atomic<int> numAborts { 0 };
    };

    struct CountingListener  : public TokenCollection::Listener
    {
        void tokenListWasRebuilt() override
        {
            ++numRebuilds;
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        }

        void threadStateChanged (bool isRunning) override
        {
            (isRunning ? numStarts : numEnds)++;
        }

        // Atomic because the calls come from different threads: state changes arrive on the
        // rebuild thread, while the test reads the counts on its own.
        std::atomic<int> numRebuilds { 0 }, numStarts { 0 }, numEnds { 0 };
        std::atomic<bool> onMessageThread { false };
    };

    TokenCollection::Ptr createSynchronousCollection()
    {
        TokenCollection::Ptr c (new TokenCollection ("Test"));
        // Must be set before a provider is added, because adding one to a collection with its
        // background thread on starts a rebuild at once.
        c->useBackgroundThread = false;
        return c;
    }

    void rebuildNow (TokenCollection& c)
    {
        // rebuild() does nothing while the collection is not dirty, so without this line a second
        // call would never ask the providers.
        c.dirty = true;
        c.rebuild();
    }

    // Keeps the order of the list, so comparing the result with an expected array checks the
    // sorting as well as the contents.
    juce::StringArray getTexts (const TokenCollection::List& list)
    {
        juce::StringArray texts;

        for (auto* t : list)
            texts.add (t->text);

        return texts;
    }
}

//==============================================================================
TEST (TokenCollectionToken, MatchesByPrefixUpToTwoCharactersAndByContainmentFromThree)
{
    struct Case { const char* input; const char* code; int rangeStart, rangeEnd, line; bool expected; };

    const Case cases[] = {
        { "", "anything", 0, 0, 5, true },
        { "ab", "xab", 0, 0, 0, false },
        { "ab", "ABc", 0, 0, 0, true },
        { "abc", "xxABCx", 0, 0, 0, true },
        { "abd", "xxABCx", 0, 0, 0, false },
        { "a", "apple", 10, 20, 10, true },
        { "a", "apple", 10, 20, 19, true },
        { "a", "apple", 10, 20, 20, false },
        { "a", "apple", 10, 20, 9, false },
    };

    for (auto& c : cases)
    {
        TokenCollection::Token t (c.code);
        t.lineRange = { c.rangeStart, c.rangeEnd };
        EXPECT_EQ (t.matches (c.input, "ignored", c.line), c.expected) << c.input << " / " << c.code << " line " << c.line;
    }
}

TEST (TokenCollectionToken, FindsTheArgumentPlacesOfACallText)
{
    struct Case { const char* code; std::vector<std::pair<int, int>> ranges; };

    // Ranges are offsets into the code text with the end left out. In "foo(a, b)" a is at 4 and b
    // at 7, so the space after the comma belongs to no range. In "f(g(x), y)" the range 4 to 5 is
    // the inner x, and 4 to 6 is "x)", which runs from the inner argument to the outer comma
    // rather than from g.
    const Case cases[] = {
        { "foo(a, b)", { { 4, 5 }, { 7, 8 } } },
        { "Array<int>", { { 6, 9 } } },
        { "f()", {} },
        { "f(g(x), y)", { { 4, 5 }, { 4, 6 }, { 8, 9 } } },
        { "f(a,b)", { { 2, 3 }, { 4, 5 } } },
        { "plain", {} },
    };

    for (auto& c : cases)
    {
        auto ranges = TokenCollection::Token::getParameterRanges (c.code);
        // Asserted, not just expected, because the loop below indexes the expected ranges by the
        // actual count and would read past their end if there were more.
        ASSERT_EQ ((size_t) ranges.size(), c.ranges.size()) << c.code;

        for (int i = 0; i < ranges.size(); ++i)
        {
            EXPECT_EQ (ranges[i].getStart(), c.ranges[(size_t) i].first) << c.code;
            EXPECT_EQ (ranges[i].getEnd(), c.ranges[(size_t) i].second) << c.code;
        }
    }

    // What was typed does not shorten the insertion: for "fo" the whole call text comes back, with
    // both argument places as selections.
    TokenCollection::Token call ("foo(a, b)");
    EXPECT_EQ (call.getSelectionRangeAfterInsert ("fo").size(), 2);
    EXPECT_EQ (call.getCodeToInsert ("fo"), "foo(a, b)");
    EXPECT_EQ (call.getDocumentationLink().getType(), orvo::MarkdownLink::Invalid);
}

TEST (TokenCollectionToken, StartsWithTheDefaultsAndComparesByText)
{
    TokenCollection::Token a ("x"), b ("x"), c ("y");
    EXPECT_EQ (a.colour, juce::Colour (0xffffffff));
    EXPECT_EQ (a.priority, 0);
    // The empty range is the default that matters most: matches() takes it to mean that the token
    // is offered on every line.
    EXPECT_TRUE (a.lineRange.isEmpty());
    EXPECT_TRUE (a.description.isEmpty());
    EXPECT_TRUE (a == b);
    EXPECT_FALSE (a == c);
}

//==============================================================================
TEST (TokenCollection, RebuildSortsByPriorityThenByText)
{
    auto c = createSynchronousCollection();
    c->addTokenProvider (new FixedProvider ({ { "beta", 0 }, { "Zeta", 0 }, { "alpha", 0 }, { "keyword", 50 }, { "api", 100 } }));
    c->addTokenProvider (new FixedProvider ({ { "word", -100 }, { "gamma", 0 } }));

    rebuildNow (*c);
    // The tokens of both providers are merged before sorting, so "gamma" lands among those of the
    // first. Priorities 100 and 50 lead and -100 comes last. The rest tie at 0 and go by text with
    // case counted, which puts "Zeta" before "alpha" because capitals have lower character codes.
    EXPECT_EQ (getTexts (c->getTokens()), juce::StringArray ({ "api", "keyword", "Zeta", "alpha", "beta", "gamma", "word" }));
    EXPECT_FALSE (c->dirty.load());
}

TEST (TokenCollection, InputOrderPutsDocumentWordsAfterTheOthers)
{
    struct Case { const char* input; std::vector<TokenSpec> tokens; juce::StringArray expected; };

    // In the first case "xyz" comes last despite priority 100, as it does not contain "get", and
    // "forget" follows "target" because -100 marks a document word. In the second, "abWord" loses
    // to "xab" for that same reason although it has the prefix. In the third, "ab" with 0 beats
    // "ba" with 5, because the prefix is weighed before the priority.
    const Case cases[] = {
        // containment first, then non-document words, then prefix, priority, text
        { "get", { { "target", 0 }, { "getX", 0 }, { "forget", -100 }, { "xyz", 100 } }, { "getX", "target", "forget", "xyz" } },
        { "ab", { { "abWord", -100 }, { "xab", 0 } }, { "xab", "abWord" } },
        { "a", { { "ba", 5 }, { "ab", 0 }, { "ac", 7 } }, { "ac", "ab", "ba" } },
        { "q", { { "qb", 0 }, { "qa", 0 } }, { "qa", "qb" } },
    };

    for (auto& c : cases)
    {
        TokenCollection::List list;

        for (auto& s : c.tokens)
        {
            auto* t = new TokenCollection::Token (s.text);
            t->priority = s.priority;
            list.add (t);
        }

        TokenCollection::InputSorter sorter (c.input);
        list.sort (sorter);
        EXPECT_EQ (getTexts (list), c.expected) << c.input;
    }
}

TEST (TokenCollection, PublishesOnlyWhenTheTextsChange)
{
    // Creates the message manager on this thread if there is none yet, which makes this the
    // message thread. Updates are delivered here only while the test runs the message loop.
    juce::MessageManager::getInstance();
    auto c = createSynchronousCollection();
    CountingListener listener;
    c->addListener (&listener);
    // Added twice on purpose: every later count must go up by one per publication, and the single
    // removal at the end must be enough to silence the listener.
    c->addListener (&listener);

    // The pointer stays usable after the hand-over because the collection keeps the provider for
    // as long as it lives.
    auto* provider = new FixedProvider ({});
    c->addTokenProvider (provider);

    // An empty first rebuild tells no one.
    rebuildNow (*c);
    // Proving that nothing arrives needs a fixed wait: the loop runs for 30 ms so that an update
    // posted by mistake would be delivered and counted.
    orvo::testing::runMessageLoopFor (30);
    EXPECT_EQ (listener.numRebuilds.load(), 0);

    provider->tokens = { { "a", 0 }, { "b", 0 } };
    rebuildNow (*c);
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return listener.numRebuilds.load() == 1; }));
    EXPECT_TRUE (listener.onMessageThread.load());

    // The same texts with other priorities: the list and its order stay.
    provider->tokens = { { "b", 10 }, { "a", 0 } };
    // Sorted afresh, "b" with 10 would come before "a" with 0. The published list still reads a,
    // b, so the check for a change compares which texts there are and not their order.
    rebuildNow (*c);
    orvo::testing::runMessageLoopFor (30);
    EXPECT_EQ (listener.numRebuilds.load(), 1);
    EXPECT_EQ (getTexts (c->getTokens()), juce::StringArray ({ "a", "b" }));

    // Not dirty: no rebuild at all.
    const int calls = provider->numCalls.load();
    // Called directly, since rebuildNow() would set the dirty flag and defeat the check.
    c->rebuild();
    EXPECT_EQ (provider->numCalls.load(), calls);

    c->removeListener (&listener);
    provider->tokens = { { "c", 0 } };
    rebuildNow (*c);
    orvo::testing::runMessageLoopFor (30);
    EXPECT_EQ (listener.numRebuilds.load(), 1);
}

TEST (TokenCollection, ClearTokensTellsTheListenersAtOnceAndLetsTheSameTextsBePublishedAgain)
{
    juce::MessageManager::getInstance();
    auto c = createSynchronousCollection();
    CountingListener listener;
    c->addListener (&listener);

    // Told even when the list was already empty.
    c->clearTokens();
    EXPECT_EQ (listener.numRebuilds.load(), 1);

    c->addTokenProvider (new FixedProvider ({ { "a", 0 } }));
    // The update posted by this rebuild is still waiting, as the message loop has not run since.
    // The clear that follows calls the listener itself and drops the waiting update, so the count
    // goes from 1 to 2 and not to 3.
    rebuildNow (*c);
    c->clearTokens();
    EXPECT_TRUE (c->getTokens().isEmpty());
    EXPECT_EQ (listener.numRebuilds.load(), 2);

    // The pending update of the rebuild was cancelled by the clear.
    orvo::testing::runMessageLoopFor (30);
    EXPECT_EQ (listener.numRebuilds.load(), 2);

    // The same texts as before the clear come back.
    rebuildNow (*c);
    // If the clear left the old texts behind as the basis for comparison, this rebuild would look
    // unchanged and the list would stay empty.
    EXPECT_EQ (getTexts (c->getTokens()), juce::StringArray ({ "a" }));
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return listener.numRebuilds.load() == 3; }));

    // Removing the providers also empties the list at once, without a rebuild. The rebuild after
    // it finds no one to ask and leaves the list empty.
    c->clearTokenProviders();
    EXPECT_TRUE (c->getTokens().isEmpty());
    rebuildNow (*c);
    EXPECT_TRUE (c->getTokens().isEmpty());
}

TEST (TokenCollection, HasEntriesLooksForAMatchingToken)
{
    auto c = createSynchronousCollection();
    c->addTokenProvider (new FixedProvider ({ { "Engine.getSampleRate()", 0 }, { "Math", 0 } }));
    rebuildNow (*c);

    struct Case { const char* input; const char* previous; bool expected; };

    // "Samp" matches inside "Engine.getSampleRate()" because three or more characters may match
    // anywhere. The last two cases follow a number, "1" and "1.5": there the answer is no, even
    // for "Ma", which the first case shows to match "Math".
    const Case cases[] = {
        { "Ma", "", true },
        { "Samp", "Engine", true },
        { "xyz", "", false },
        { "", "1", false },
        { "Ma", "1.5", false },
    };

    for (auto& cs : cases)
        EXPECT_EQ (c->hasEntries (cs.input, cs.previous, 0), cs.expected) << cs.input << " after " << cs.previous;

    // While a rebuild is under way it answers false.
    c->dirty = true;
    EXPECT_FALSE (c->hasEntries ("Ma", "", 0));
    c->rebuild();
    EXPECT_TRUE (c->hasEntries ("Ma", "", 0));
}

TEST (TokenCollection, SignalRebuildNeedsTheBackgroundThreadAndTheEnabledState)
{
    juce::MessageManager::getInstance();

    auto sync = createSynchronousCollection();
    auto* syncProvider = new FixedProvider ({ { "a", 0 } });
    sync->addTokenProvider (syncProvider);
    sync->signalRebuild();
    // Gives a thread started by mistake time to reach the provider. The count of 0 covers both the
    // adding of the provider and the explicit signal.
    juce::Thread::sleep (50);
    EXPECT_FALSE (sync->isThreadRunning());
    EXPECT_EQ (syncProvider->numCalls.load(), 0);

    TokenCollection::Ptr c (new TokenCollection ("Test"));
    auto* provider = new FixedProvider ({ { "a", 0 } });
    c->addTokenProvider (provider);
    // Waits for the thread to end as well as for the fill, so that the rebuild caused by adding
    // the provider is over and the later counts can only come from the calls below.
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return provider->numCalls.load() == 1 && ! c->isThreadRunning(); }));

    c->setEnabled (false);
    EXPECT_FALSE (c->isEnabled());
    c->signalRebuild();
    juce::Thread::sleep (50);
    EXPECT_EQ (provider->numCalls.load(), 1);

    // Enabling again signals a rebuild; without the flag it does not.
    c->setEnabled (true, false);
    juce::Thread::sleep (50);
    EXPECT_EQ (provider->numCalls.load(), 1);
    // Disabled again first, so that the next call is a real change from disabled to enabled.
    c->setEnabled (false);
    c->setEnabled (true);
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return provider->numCalls.load() == 2; }));
}

TEST (TokenCollection, ProvidersReachTheirCollectionOnlyWhileItExists)
{
    // Lives on the stack, which works only because it is never added: a collection would delete
    // it. With no collection to reach, both calls below must simply do nothing.
    FixedProvider loose ({});
    loose.signalRebuild();
    loose.clearTokenCollection();
    EXPECT_EQ (loose.collection.get(), nullptr);

    auto c = createSynchronousCollection();
    auto* provider = new FixedProvider ({ { "a", 0 } });
    c->addTokenProvider (provider);
    EXPECT_EQ (provider->collection.get(), c.get());

    rebuildNow (*c);
    provider->clearTokenCollection();
    EXPECT_TRUE (c->getTokens().isEmpty());
}

//==============================================================================
TEST (TokenCollectionConcurrency, TheFirstProviderStartsARebuildThatTellsTheListeners)
{
    juce::MessageManager::getInstance();
    TokenCollection::Ptr c (new TokenCollection ("Test"));
    CountingListener listener;
    // Added before the provider, because adding the provider starts the thread, and a listener
    // that came later could miss the start.
    c->addListener (&listener);

    c->addTokenProvider (new FixedProvider ({ { "b", 0 }, { "a", 1 } }));

    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return listener.numRebuilds.load() == 1; }));
    EXPECT_TRUE (listener.onMessageThread.load());
    EXPECT_EQ (listener.numStarts.load(), 1);
    EXPECT_EQ (listener.numEnds.load(), 1);
    EXPECT_EQ (getTexts (c->getTokens()), juce::StringArray ({ "a", "b" }));

    // The rebuild thread calls listeners: one leaves before it goes.
    c->removeListener (&listener);
}

TEST (TokenCollectionConcurrency, AProviderAddedAfterTheFirstRebuildEndedIsGatheredToo)
{
    // A language manager adds its providers one after another; the first one's rebuild may
    // have ended before the next arrives.
    juce::MessageManager::getInstance();
    TokenCollection::Ptr c (new TokenCollection ("Test"));
    CountingListener listener;
    c->addListener (&listener);

    c->addTokenProvider (new FixedProvider ({ { "first", 0 } }));
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return listener.numRebuilds.load() == 1; }));

    // Nothing here signals a rebuild by hand, so the adding alone has to cause one. The list that
    // results must hold the tokens of both providers, not just those of the new one.
    c->addTokenProvider (new FixedProvider ({ { "second", 0 } }));
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return getTexts (c->getTokens()).contains ("second"); }, 5000));
    EXPECT_EQ (getTexts (c->getTokens()), juce::StringArray ({ "first", "second" }));

    // The rebuild thread calls listeners: one leaves before it goes.
    c->removeListener (&listener);
}

TEST (TokenCollectionConcurrency, ARestartAbortsTheRunningSortWellWithinTheWait)
{
    juce::MessageManager::getInstance();
    TokenCollection::Ptr c (new TokenCollection ("Test"));
    auto* provider = new SlowProvider();
    c->addTokenProvider (provider);

    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return provider->numCalls.load() == 1; }));
    // The fill counter goes up at the start of the fill. These 20 ms let the fill finish and the
    // sort begin, and the sort is slow enough to be still running afterwards.
    juce::Thread::sleep (20);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Waits for the running rebuild to stop before it starts the next one, and the time measured
    // is that wait. Staying below the timeout shows that the sort gave up by itself, which the
    // abort count confirms.
    c->signalRebuild();
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_LT (elapsed, (double) TokenCollection::stopTimeoutMs);
    EXPECT_GE (provider->numAborts.load(), 1);
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return provider->numCalls.load() == 2; }));

    // Destroying it while a sort runs waits for the thread, which gives up at once.
    c->signalRebuild();
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return provider->numCalls.load() == 3; }));
    juce::Thread::sleep (20);

    const auto destroyStart = juce::Time::getMillisecondCounterHiRes();
    // Compared with the count taken here rather than with zero, so that another living provider
    // would not disturb the check. After the next line the provider pointer must not be used any
    // more.
    const auto aliveBefore = SlowProvider::numAlive.load();
    c = nullptr;
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - destroyStart, (double) TokenCollection::stopTimeoutMs);

    // The running rebuild holds the collection until it ends; then it goes with its providers.
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return SlowProvider::numAlive.load() == aliveBefore - 1; }, 10000));
}

TEST (TokenCollectionConcurrency, ReadersAndRestartsOnSeveralThreadsEndWithTheFullList)
{
    juce::MessageManager::getInstance();
    TokenCollection::Ptr c (new TokenCollection ("Test"));
    CountingListener listener;
    c->addListener (&listener);

    std::vector<TokenSpec> specs;
    juce::StringArray names;

    // The numbers are padded to three digits so that the order of the texts equals the order of
    // creation. Without that, "name10" would sort before "name2" and the final comparison with
    // names would fail.
    for (int i = 0; i < 200; ++i)
        names.add ("name" + juce::String (i).paddedLeft ('0', 3));

    // A loop of its own, run once names is complete: each spec points at characters owned by a
    // string in names, which must stay unchanged while the provider can still be asked.
    for (auto& n : names)
        specs.push_back ({ n.toRawUTF8(), 0 });

    auto* provider = new FixedProvider (specs);
    c->addTokenProvider (provider);

    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;

    for (int i = 0; i < 2; ++i)
        threads.emplace_back ([&]
        {
            for (int n = 0; n < 30; ++n)
            {
                c->signalRebuild();
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

    threads.emplace_back ([&]
    {
        while (! stop.load())
        {
            auto list = c->getTokens();
            // A reader may see the list before the first publication or a complete one of 200, but
            // never one that is half filled.
            EXPECT_TRUE (list.isEmpty() || list.size() == names.size());
            c->hasEntries ("name", "", 0);
        }
    });

    // Joins only the two threads that ask for restarts. The reader, last in the vector, goes on
    // until stop is set, so it also reads during the final rebuild.
    for (int i = 0; i < 2; ++i)
        threads[(size_t) i].join();

    // One more request once no other thread can interrupt it, so the last rebuild runs to its end
    // and the final list can be compared.
    c->signalRebuild();
    // Both conditions are needed: the cleared flag says that the list is up to date, and the ended
    // thread means that the listener's start and end counts can be compared.
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return ! c->isThreadRunning() && ! c->dirty.load(); }, 5000));
    stop = true;
    threads.back().join();

    EXPECT_EQ (getTexts (c->getTokens()), names);
    orvo::testing::runMessageLoopFor (20);
    EXPECT_GE (listener.numRebuilds.load(), 1);
    EXPECT_EQ (listener.numStarts.load(), listener.numEnds.load());

    // The rebuild thread calls listeners: one leaves before it goes.
    c->removeListener (&listener);
}

TEST (TokenCollection, AnAbandonedSortPublishesItsListAndTheNextSortedOneReplacesIt)
{
    struct AbortingProvider  : public FixedProvider
    {
        using FixedProvider::FixedProvider;

        // Gives the same answer to every question, so with abort set the sort gives up and the
        // tokens keep the order in which they were gathered.
        bool shouldAbortRebuild (juce::Thread*) const override   { return abort; }

        bool abort = true;
    };

    auto c = createSynchronousCollection();
    auto* provider = new AbortingProvider ({ { "c", 0 }, { "a", 0 }, { "b", 0 } });
    c->addTokenProvider (provider);

    rebuildNow (*c);
    EXPECT_EQ (getTexts (c->getTokens()), juce::StringArray ({ "c", "a", "b" }));
    EXPECT_FALSE (c->dirty.load());

    provider->abort = false;
    // The texts equal those already published, which normally leaves the old list and its order in
    // place. After an abandoned sort that must not happen, or the list would stay unsorted at c,
    // a, b.
    rebuildNow (*c);
    EXPECT_EQ (getTexts (c->getTokens()), juce::StringArray ({ "a", "b", "c" }));
}

TEST (TokenCollection, AListenerDeletedByAnEarlierListenersCallIsNotCalled)
{
    struct Counted  : public TokenCollection::Listener
    {
        explicit Counted (int& c) : counter (c) {}
        void tokenListWasRebuilt() override     { ++counter; }
        // Tells the two objects apart: the first one counts into victimCalls, its replacement at
        // the same address into callsAfterDeletion.
        int& counter;
    };

    int victimCalls = 0, callsAfterDeletion = 0;

    // The deleted listener's place is taken at once by another object, as the allocator may do:
    // a call through the old pointer then reaches that object.
    alignas (Counted) unsigned char storage[sizeof (Counted)];
    auto* victim = new (storage) Counted (victimCalls);

    struct Deleter  : public TokenCollection::Listener
    {
        void tokenListWasRebuilt() override
        {
            // Keeps a second call from destroying the object twice.
            if (victim == nullptr)
                return;

            // There is no removeListener() here: the destruction itself must be enough for the
            // collection to pass over this listener in the round of calls already under way.
            victim->~Counted();
            victim = nullptr;
            new (place) Counted (*replacementCounter);
        }

        Counted* victim = nullptr;
        void* place = nullptr;
        int* replacementCounter = nullptr;
    };

    Deleter deleter;
    deleter.victim = victim;
    deleter.place = storage;
    deleter.replacementCounter = &callsAfterDeletion;

    auto c = createSynchronousCollection();
    // Added first, so that it is called first and the victim is destroyed while its own call is
    // still to come.
    c->addListener (&deleter);
    c->addListener (victim);

    c->clearTokens();

    EXPECT_EQ (victimCalls, 0);
    EXPECT_EQ (callsAfterDeletion, 0);

    // By now the storage holds the replacement, which was built by placement new and so needs its
    // destructor called by hand. The launder is needed because the address was obtained for a
    // different object.
    std::launder (reinterpret_cast<Counted*> (storage))->~Counted();
}

TEST (TokenCollectionConcurrency, ARestartAskedForDuringTheDestructionStartsNoNewRebuild)
{
    /** Its first fill ignores the stop request until released, so that the destructor waits. */
    struct LingeringProvider  : public TokenCollection::Provider
    {
        LingeringProvider (std::atomic<int>& c, juce::WaitableEvent& e, juce::WaitableEvent& r)
            : numFills (c), entered (e), released (r) {}

        void addTokens (TokenCollection::List& list) override
        {
            if (++numFills == 1)
            {
                entered.signal();
                // Bounded to two seconds, so that a missing release delays the test instead of
                // hanging it.
                released.wait (2000);
            }

            list.add (new TokenCollection::Token ("a"));
        }

        std::atomic<int>& numFills;
        juce::WaitableEvent& entered;
        juce::WaitableEvent& released;
    };

    juce::MessageManager::getInstance();
    // Declared before the collection because the provider keeps references to them, so they must
    // outlive it.
    std::atomic<int> numFills { 0 };
    juce::WaitableEvent entered (true), destroying (true), released (true);

    TokenCollection::Ptr c (new TokenCollection ("Test"));
    // Not a counted reference, since that would keep the collection from being destroyed. The
    // other thread may use it because the destructor is held up by the fill, which ends only on
    // the release sent after that use, or after two seconds.
    auto* raw = c.get();
    c->addTokenProvider (new LingeringProvider (numFills, entered, released));
    ASSERT_TRUE (entered.wait (5000));

    // Another thread (an engine telling its provider of a compile) asks for a restart while the
    // destructor waits for the running fill, which ends once that request has returned.
    std::thread other ([&]
    {
        destroying.wait (5000);
        // Gives the assignment on the test's thread time to enter the destructor. The 50 ms are
        // far below the two seconds for which the fill holds it there.
        juce::Thread::sleep (50);
        raw->signalRebuild();
        released.signal();
    });

    destroying.signal();
    c = nullptr;
    other.join();

    EXPECT_EQ (numFills.load(), 1);
}

TEST (TokenCollectionConcurrency, ACollectionWhoseLastReferenceGoesOnItsRebuildThreadIsDeletedAfterTheThreadEnds)
{
    /** Tells when it is deleted, and on which thread. */
    struct WatchedProvider  : public TokenCollection::Provider
    {
        WatchedProvider (std::atomic<void*>& fillThread, std::atomic<void*>& deletionThread, juce::WaitableEvent& deleted)
            : filledOn (fillThread), deletedOn (deletionThread), wasDeleted (deleted) {}

        ~WatchedProvider() override
        {
            deletedOn = juce::Thread::getCurrentThreadId();
            wasDeleted.signal();
        }

        void addTokens (TokenCollection::List& list) override
        {
            filledOn = juce::Thread::getCurrentThreadId();
            list.add (new TokenCollection::Token ("a"));
        }

        std::atomic<void*>& filledOn;
        std::atomic<void*>& deletedOn;
        juce::WaitableEvent& wasDeleted;
    };

    /** Holds the only reference and lets it go when the rebuild ends, on the rebuild thread. */
    struct LastOwner  : public TokenCollection::Listener
    {
        void tokenListWasRebuilt() override {}

        void threadStateChanged (bool isRunning) override
        {
            // Runs on the rebuild thread itself. If this is the last reference, the collection
            // must not be destroyed here, since a thread cannot wait for its own end.
            if (! isRunning)
                collection = nullptr;
        }

        TokenCollection::Ptr collection;
    };

    std::atomic<void*> filledOn { nullptr }, deletedOn { nullptr };
    juce::WaitableEvent deleted;
    LastOwner owner;

    {
        TokenCollection::Ptr c (new TokenCollection ("Test"));
        c->addListener (&owner);
        // The owner gets its reference before the provider is added, because the rebuild starts
        // with the adding and may end at any time after that. The end of the scope then drops the
        // test's own reference.
        owner.collection = c;
        c->addTokenProvider (new WatchedProvider (filledOn, deletedOn, deleted));
    }

    ASSERT_TRUE (deleted.wait (5000));
    EXPECT_NE (deletedOn.load(), nullptr);
    EXPECT_NE (deletedOn.load(), filledOn.load());
}

TEST (TokenCollectionConcurrency, ARebuildAskedForOnTheRebuildThreadRunsAfterTheCurrentOne)
{
    /** Gives "first" on its first fill and "second" on every later one. */
    struct ChangingProvider  : public TokenCollection::Provider
    {
        void addTokens (TokenCollection::List& list) override
        {
            // Raises the count and picks the text in one step, so the published text shows which
            // fill it came from.
            list.add (new TokenCollection::Token (++numFills == 1 ? "first" : "second"));
        }

        std::atomic<int> numFills { 0 };
    };

    /** Asks for one more rebuild from inside the first one, as a listener told of new data would. */
    struct AskingListener  : public TokenCollection::Listener
    {
        void tokenListWasRebuilt() override {}

        void threadStateChanged (bool isRunning) override
        {
            // The exchange lets only the first start ask. Otherwise every rebuild would request
            // another and the chain would never end.
            if (isRunning && ! asked.exchange (true))
                collection->signalRebuild();
        }

        TokenCollection* collection = nullptr;
        std::atomic<bool> asked { false };
    };

    auto* provider = new ChangingProvider();
    AskingListener listener;
    TokenCollection::Ptr c (new TokenCollection ("Test"));
    listener.collection = c.get();
    c->addListener (&listener);
    c->addTokenProvider (provider);

    // Polls for up to about five seconds. No message loop is run, because the list is read
    // directly and not through a listener's update.
    for (int i = 0; i < 500 && getTexts (c->getTokens()) != juce::StringArray ("second"); ++i)
        juce::Thread::sleep (10);

    EXPECT_EQ (getTexts (c->getTokens()), juce::StringArray ("second"));
    // Exactly two: the request made during the first rebuild must be neither lost nor carried out
    // twice.
    EXPECT_EQ (provider->numFills.load(), 2);
}

TEST (TokenCollectionConcurrency, AListenerRemovedDuringItsRebuildThreadCallIsNotInThatCallAfterwards)
{
    // An editor removes itself in its destructor, then its members and memory go: a call the
    // rebuild thread has begun on it must be over by the time the removal returns.
    struct SlowListener  : public TokenCollection::Listener
    {
        void tokenListWasRebuilt() override {}

        void threadStateChanged (bool isRunning) override
        {
            // Only the first start is held up. Later calls return at once, so they neither sleep
            // nor overwrite the result.
            if (! isRunning || entered.exchange (true))
                return;

            juce::Thread::sleep (200);
            // Read at the very end of the call. If the removal returned while this call was still
            // sleeping, the test would have set removed by now and the flag would come out true.
            calledAfterRemoval = removed.load();
        }

        std::atomic<bool> entered { false }, removed { false }, calledAfterRemoval { false };
    };

    juce::MessageManager::getInstance();
    TokenCollection::Ptr c (new TokenCollection ("Test"));
    SlowListener listener;
    c->addListener (&listener);
    c->addTokenProvider (new FixedProvider ({ { "a", 0 } }));

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (! listener.entered.load() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);

    ASSERT_TRUE (listener.entered.load());
    // Has to block for what is left of the 200 ms sleep. Only after it returns does the test mark
    // the listener as removed.
    c->removeListener (&listener);
    listener.removed = true;

    // Lets the thread end before the result is read, so that a late write to the flag is not
    // missed.
    while (c->isThreadRunning() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);

    EXPECT_FALSE (listener.calledAfterRemoval.load());
}

TEST (TokenCollectionConcurrency, AListenerRemovedDuringAClearOnAnotherThreadIsNotInThatCallAfterwards)
{
    // A script engine clears its collection on its own thread while an editor goes on the
    // message thread: the removal must wait for the clear's call on that editor to end.
    struct SlowListener  : public TokenCollection::Listener
    {
        void tokenListWasRebuilt() override
        {
            if (entered.exchange (true))
                return;

            juce::Thread::sleep (200);
            calledAfterRemoval = removed.load();
        }

        std::atomic<bool> entered { false }, removed { false }, calledAfterRemoval { false };
    };

    juce::MessageManager::getInstance();
    TokenCollection::Ptr c (new TokenCollection ("Test"));
    // With the background thread off, the clear on the other thread is the only source of calls to
    // the listener.
    c->useBackgroundThread = false;
    SlowListener listener;
    c->addListener (&listener);

    std::thread clearer ([&] { c->clearTokens(); });

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (! listener.entered.load() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);

    ASSERT_TRUE (listener.entered.load());
    c->removeListener (&listener);
    listener.removed = true;
    clearer.join();

    EXPECT_FALSE (listener.calledAfterRemoval.load());
}

TEST (TokenCollectionConcurrency, ARebuildWhoseCollectionLostItsLastReferenceEndsBeforeShutdownReturns)
{
    /** Gathers until its thread is told to stop (or a generous bound passes), and says when it
        began and when it is deleted.
    */
    struct StubbornProvider  : public TokenCollection::Provider
    {
        StubbornProvider (juce::WaitableEvent& s, std::atomic<bool>& d) : started (s), deleted (d) {}
        ~StubbornProvider() override     { deleted = true; }

        void addTokens (TokenCollection::List& list) override
        {
            started.signal();

            // Up to 10,000 sleeps of a millisecond, about ten seconds at the least. A rebuild that
            // is never told to stop thus outlasts a prompt shutdown but cannot hang the test for
            // good.
            for (int i = 0; i < 10000 && ! juce::Thread::currentThreadShouldExit(); ++i)
                juce::Thread::sleep (1);

            list.add (new TokenCollection::Token ("a"));
        }

        juce::WaitableEvent& started;
        std::atomic<bool>& deleted;
    };

    juce::WaitableEvent started;
    std::atomic<bool> deleted { false };

    {
        TokenCollection::Ptr c (new TokenCollection ("Test"));
        c->addTokenProvider (new StubbornProvider (started, deleted));
        // Makes sure that the fill is running before the scope ends, so the last reference goes in
        // the middle of the rebuild and not before or after it.
        ASSERT_TRUE (started.wait (10000));
    }

    // The last reference went while the rebuild runs: the shutdown must not leave it running
    // beside the exit handlers that follow.
    TokenCollection::finishBackgroundWork();

    EXPECT_TRUE (deleted.load());
}

TEST (TokenCollectionConcurrency, ShutdownReturnsWhenAStoppedRebuildStartsAnotherCollectionsRebuild)
{
    /** Gathers until its thread is told to stop, and says when it began. */
    struct WaitingProvider  : public TokenCollection::Provider
    {
        explicit WaitingProvider (juce::WaitableEvent& s) : started (s) {}

        void addTokens (TokenCollection::List&) override
        {
            started.signal();

            // Has no time limit: this fill ends only when its thread is told to stop, which here
            // is the job of the shutdown.
            while (! juce::Thread::currentThreadShouldExit())
                juce::Thread::yield();
        }

        juce::WaitableEvent& started;
    };

    /** On the first collection's rebuild thread, as it ends, asks the second one to rebuild. */
    struct ChainingListener  : public TokenCollection::Listener
    {
        explicit ChainingListener (TokenCollection& c) : next (c) {}

        void tokenListWasRebuilt() override {}

        void threadStateChanged (bool isRunning) override
        {
            if (! isRunning)
                next.signalRebuild();
        }

        TokenCollection& next;
    };

    TokenCollection::Ptr second (new TokenCollection ("Second"));
    auto* secondProvider = new FixedProvider ({ { "b", 0 } });
    second->addTokenProvider (secondProvider);
    // Waits without a limit for the rebuild caused by adding the provider, so that the count taken
    // next is a fixed starting point.
    second->waitForThreadToExit (-1);
    const auto callsBefore = secondProvider->numCalls.load();

    juce::WaitableEvent started;
    ChainingListener listener (*second);
    TokenCollection::Ptr first (new TokenCollection ("First"));
    first->addListener (&listener);
    first->addTokenProvider (new WaitingProvider (started));
    ASSERT_TRUE (started.wait (10000));

    std::atomic<bool> finished { false };
    // The shutdown runs on a thread of its own so that the test can watch the clock and report a
    // deadlock instead of hanging in it.
    std::thread closer ([&finished]
    {
        TokenCollection::finishBackgroundWork();
        finished = true;
    });

    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    while (! finished && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::yield();

    // Joining would hang as well, and destroying a thread that can still be joined ends the whole
    // program, so it has to be detached before the test returns.
    if (! finished)
    {
        // Both threads hang: the shutdown waits for the first rebuild, which waits for it.
        closer.detach();
        FAIL() << "the shutdown and the rebuild it stopped wait for each other";
    }

    closer.join();
    first->removeListener (&listener);
    // The first collection is waited for before the second, because the request to the second is
    // made on the first one's thread. Only then is the final count settled.
    first->waitForThreadToExit (-1);
    second->waitForThreadToExit (-1);

    // The second collection's rebuild asked for on the way out still ran.
    EXPECT_GT (secondProvider->numCalls.load(), callsBefore);
}

namespace
{
    // Returns the words in the order in which the scan delivers them, without sorting. A comma is
    // a clear separator because it cannot be part of a word.
    juce::String documentWordsOf (const juce::String& text)
    {
        juce::CodeDocument code;
        code.replaceAllContent (text);
        mcl::TokenCollection::List tokens;
        mcl::SimpleDocumentTokenProvider::addDocumentTokens (tokens, code);

        juce::StringArray words;

        for (auto* t : tokens)
            words.add (t->text);

        return words.joinIntoString (",");
    }
}

TEST (DocumentTokens, EachWordOfThreeTo59CharactersComesOnceInTheOrderOfItsFirstUse)
{
    const juce::String longest = juce::String::repeatedString ("a", 59);
    const juce::String tooLong = juce::String::repeatedString ("b", 60);

    struct Case { juce::String text; juce::String words; };

    // A word counts once a character after it ends it, so "trailing" at the very end gives nothing
    // and the other texts close with a space, a semicolon or a line break. Digits may follow but
    // not begin a word: "9abc" gives "abc". Case is kept apart, so "value" and "Value" both
    // appear. The run of 60 letters is dropped whole, not cut to 59.
    const Case cases[] = {
        { "",                                  "" },
        { "ab abc abcd ",                      "abc,abcd" },
        { "var x = value + value; Value;",     "var,value,Value" },
        { "a1b2 _under x9 9abc ",              "a1b2,_under,abc" },
        { longest + " " + tooLong + " end ",   longest + ",end" },
        { "one\ntwo\none\nthree\n",            "one,two,three" },
        { "trailing",                          "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (documentWordsOf (c.text), c.words) << c.text;
}

TEST (DocumentTokens, OpeningThePopupOnALongDocumentIsQuickAndSeesEdits)
{
    juce::StringArray lines;

    for (int i = 0; i < 10000; ++i)
        lines.add ("var first" + juce::String (i) + " = second" + juce::String (i) + " + third" + juce::String (i) + ";");

    mcl::testing::EditorRig r (lines.joinIntoString ("\n") + "\n");
    mcl::TokenCollection::Ptr collection (new mcl::TokenCollection ("test"));

    // Each opening of the popup used to scan the whole text and compare every word with all
    // the words before it; a loaded machine still opens it three times well within this.
    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (int i = 0; i < 3; ++i)
        mcl::Autocomplete popup (collection, "fir", {}, 0, r.editor.get());

    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 3000.0);

    const auto& tokens = r.editor->getDocumentTokens();
    // "var" is on every line but counts once, and each of the 10,000 lines adds three new words,
    // such as first0, second0 and third0, which makes 30,001.
    EXPECT_EQ (tokens.size(), 1 + 3 * 10000);

    // The line break ends the new word so that the scan accepts it. Being the latest first use it
    // must come last, and the editor has to notice the edit without being told to scan again.
    r.code.insertText (r.code.getNumCharacters(), "brandnew\n");
    EXPECT_EQ (r.editor->getDocumentTokens().getLast()->text, "brandnew");
}
