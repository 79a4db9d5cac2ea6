/*
 * Checks a queue that several threads push into and callForEveryElementInQueue empties, where the
 * verdict returned for an element decides how the run goes on. The single-threaded tests settle
 * what a run leaves for the next one, when elements are released and what happens to pushes made
 * during a run. The last test consumes while four producers push.
 */
#include "engine/main_controller/threading/MultithreadedQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{
    using Verdict = MultithreadedQueueHelpers::ReturnStatus;

    /** Pushes 0..n-1 and answers the values a run hands to the function. */
    std::vector<int> consume (MultithreadedQueue<int>& q, const std::function<Verdict (int)>& verdictFor)
    {
        std::vector<int> seen;

        q.callForEveryElementInQueue ([&] (int& v)
        {
            // Recorded before the verdict is given, so the element that stops a run counts as
            // seen.
            seen.push_back (v);
            return verdictFor (v);
        });

        return seen;
    }
}

TEST (MultithreadedQueue, ARunOnANeverUsedQueueCallsNothing)
{
    MultithreadedQueue<int> q (16);
    EXPECT_FALSE (q.hasBeenUsed());
    EXPECT_TRUE (consume (q, [] (int) { return Verdict::Continue; }).empty());
}

TEST (MultithreadedQueue, VerdictsDecideHowMuchOfTheQueueARunTakes)
{
    struct Case
    {
        const char* name;
        // The value that gets the special verdict; -1 matches none of the pushed values.
        int verdictAt;
        Verdict verdict;
        std::vector<int> firstRun, secondRun;
    };

    // Skipping at 0 still uses up 1 to 4, so the second run is empty. Stopping at 1 uses up 1
    // itself and leaves 2, 3 and 4.
    const Case cases[] =
    {
        { "continue",           -1, Verdict::Continue,          { 0, 1, 2, 3, 4 }, {} },
        { "skip further calls",  0, Verdict::SkipFurtherCalls,  { 0 },             {} },
        { "stop and keep rest",  1, Verdict::StopAndKeepRest,   { 0, 1 },          { 2, 3, 4 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MultithreadedQueue<int> q (2);     // grows past its initial capacity

        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE (q.push (i));

        const auto verdictFor = [&] (int v) { return v == c.verdictAt ? c.verdict : Verdict::Continue; };

        EXPECT_EQ (consume (q, verdictFor), c.firstRun);
        EXPECT_EQ (consume (q, verdictFor), c.secondRun);
    }
}

TEST (MultithreadedQueue, ElementsAreReleasedAfterTheirTurnEvenWithoutAFunction)
{
    MultithreadedQueue<std::shared_ptr<int>> q (8);
    auto shared = std::make_shared<int> (1);

    q.push (shared);
    q.push (shared);
    // One reference is the local one, two are the queued copies.
    EXPECT_EQ (shared.use_count(), 3);

    // An empty function must still clear the elements. Merely moving the read position on would
    // leave the count at 3.
    q.callForEveryElementInQueue ({});
    EXPECT_EQ (shared.use_count(), 1);
}

TEST (MultithreadedQueue, ElementsPushedDuringARunMayJoinIt)
{
    MultithreadedQueue<int> q (8);
    q.push (0);

    std::vector<int> seen;
    q.callForEveryElementInQueue ([&] (int& v)
    {
        seen.push_back (v);

        // The bound ends the chain: 0 pushes 1, 1 pushes 2, 2 pushes 3, and 3 pushes nothing.
        if (v < 3)
            q.push (v + 1);

        return Verdict::Continue;
    });

    EXPECT_EQ (seen, std::vector<int> ({ 0, 1, 2, 3 }));
}

TEST (MultithreadedQueue, AProducerThreadPreparedAheadLeavesNothingARunSees)
{
    MultithreadedQueue<int> q (16);

    std::thread producer ([&q]
    {
        // Called before the first push and again between pushes, to show that neither call adds an
        // element or disturbs the order.
        q.prepareProducerThread();
        q.push (1);
        q.prepareProducerThread();
        q.push (2);
    });

    producer.join();

    EXPECT_EQ (consume (q, [] (int) { return Verdict::Continue; }), (std::vector<int> { 1, 2 }));
    EXPECT_TRUE (consume (q, [] (int) { return Verdict::Continue; }).empty());
}

TEST (MultithreadedQueueConcurrency, EveryElementArrivesOnceInTheOrderOfItsProducer)
{
    constexpr int numProducers = 4, numEach = 5000;
    // Far smaller than the 20000 elements pushed, so the queue may have to grow while it is being
    // read.
    MultithreadedQueue<std::pair<int, int>> q (64);

    std::vector<std::thread> producers;

    for (int p = 0; p < numProducers; ++p)
        producers.emplace_back ([&q, p] { for (int i = 0; i < numEach; ++i) q.push ({ p, i }); });

    // The next index due from each producer. If 7 arrives where 6 is due, an element was lost or
    // overtaken and inOrder stays false from then on.
    std::vector<int> nextExpected (numProducers, 0);
    int received = 0;
    bool inOrder = true;

    // The time limit turns a lost element into a failed count instead of an endless loop.
    const auto end = juce::Time::getMillisecondCounter() + 5000;

    while (received < numProducers * numEach && juce::Time::getMillisecondCounter() < end)
    {
        q.callForEveryElementInQueue ([&] (std::pair<int, int>& e)
        {
            inOrder = inOrder && e.second == nextExpected[(size_t) e.first];
            nextExpected[(size_t) e.first] = e.second + 1;
            ++received;
            return Verdict::Continue;
        });
    }

    for (auto& t : producers)
        t.join();

    // The order check alone would miss elements lost at the end of a producer's sequence; the
    // total catches those.
    EXPECT_EQ (received, numProducers * numEach);
    EXPECT_TRUE (inOrder);
}

} // namespace orvo
