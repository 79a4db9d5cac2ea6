/*
 * Checks that a single-value source stores its value and passes it to listener callbacks, whatever
 * the dispatch type, lifetime or thread. setValue() stores the value and sends a change; sync
 * listeners are called within that call, async ones from tick(), with the value the source holds
 * by then. Tests with one thread cover merging, removal and objects destroyed from inside a
 * callback. The concurrency tests set values on other threads while this one ticks, then join the
 * threads and tick once more, so that the last change has arrived before it is compared.
 */
#include "DispatchTestSupport.h"

#include "engine/foundation/dispatch/SingleValueSource.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace orvo;
using namespace orvo::dispatch;
using namespace orvo::dispatch::testing;

namespace
{
    using FloatSource = SingleValueSource<float>;

    /** What a value listener's callback received, in order. */
    struct Delivery
    {
        FloatSource* source = nullptr;
        float value = 0.0f;
    };

    /** A value listener that records every delivery. */
    struct RecordingValueListener
    {
        // The callback captures this, so the object has to stay where it was built; its mutex
        // member already rules out copying and moving.
        explicit RecordingValueListener (RootObject& root)
            : listener (root, nullptr, [this] (FloatSource& s, float v)
              {
                  const std::lock_guard<std::mutex> sl (lock);
                  deliveries.push_back ({ &s, v });
              })
        {
        }

        std::vector<Delivery> getDeliveries() const
        {
            const std::lock_guard<std::mutex> sl (lock);
            return deliveries;
        }

        mutable std::mutex lock;
        std::vector<Delivery> deliveries;
        // Declared last, so it is built after the mutex and the list that its callback uses, and
        // destroyed before them.
        FloatSource::Listener listener;
    };

    class SingleValueSourceTest  : public ::testing::Test
    {
    protected:
        // Stands in for the timer, so the test decides when async changes are delivered and on
        // which thread.
        void tick()    { manager.timerCallback(); }

        PooledUIUpdater updater;
        RootObject root { &updater };
        SourceManager manager { root, HashedCharPtr ("automation") };
    };

    using DispatchSingleValueSource = SingleValueSourceTest;
}

TEST_F (DispatchSingleValueSource, HasOneSenderNamedValueWithOneSlotAndJoinsItsManager)
{
    // The id is made from a juce::String as an identifier, yet its hash has to equal that of the
    // plain text "Volume", as compared below.
    FloatSource source (manager, nullptr, HashedCharPtr (juce::String ("Volume"), CharPtr::Type::Identifier));

    EXPECT_EQ (source.getNumSlotSenders(), 1);
    ASSERT_NE (source.getSlotSender (0), nullptr);
    EXPECT_EQ (source.getSlotSender (1), nullptr);
    EXPECT_EQ (source.getSlotSender (0)->getDispatchId().getHash(), HashedCharPtr ("value").getHash());
    EXPECT_EQ (source.getSlotSender (0)->getNumSlots(), 1);
    EXPECT_EQ (source.getDispatchId().getHash(), HashedCharPtr ("Volume").getHash());
    EXPECT_EQ (source.getValue(), 0.0f) << "a new source holds 0";
    EXPECT_EQ (source.getIndex(), -1) << "no index given";

    int numFound = 0;
    // Compares addresses and adds up the hits: 0 would mean the source didn't join its manager, 2
    // that it joined twice.
    manager.forEachSource ([&] (Source& s) { numFound += &s == &source ? 1 : 0; });
    EXPECT_EQ (numFound, 1);
}

TEST_F (DispatchSingleValueSource, ListenerHearsTheNewValueWithItsSourceOncePerChangeInEveryDispatchType)
{
    struct Case
    {
        DispatchType listenType;
        DispatchType sendType;
        size_t callsAtOnce;
        size_t callsAfterTick;
    };

    // The last column is a running total, so 1, 1 means that the ticks add no second call. The
    // send type reaches sync and async listeners alike, while ignore reaches neither.
    const Case cases[] = {
        { DispatchType::sync,            DispatchType::sync,            1, 1 },
        { DispatchType::sync,            DispatchType::send,            1, 1 },
        { DispatchType::async,           DispatchType::async,           0, 1 },
        { DispatchType::async,           DispatchType::send,            0, 1 },
        { DispatchType::asyncHiPriority, DispatchType::asyncHiPriority, 0, 1 },
        { DispatchType::sync,            DispatchType::ignore,          0, 0 },
        { DispatchType::async,           DispatchType::ignore,          0, 0 },
    };

    for (const auto& c : cases)
    {
        const auto label = "listening " + std::to_string ((int) c.listenType) + ", sending " + std::to_string ((int) c.sendType);

        // Source and listener are new in each row, so no registration or pending change carries
        // over.
        FloatSource source (manager, nullptr, HashedCharPtr ("gain"));
        RecordingValueListener l (root);
        l.listener.addWholeSender (source, 0, c.listenType);

        source.setValue (0.25f, c.sendType);
        EXPECT_EQ (source.getValue(), 0.25f) << label << ": the value is stored whatever is sent";
        EXPECT_EQ (l.getDeliveries().size(), c.callsAtOnce) << label;

        // Two ticks, so that a change which the first one delivers but fails to clear would show
        // up as a second call.
        tick();
        tick();

        const auto deliveries = l.getDeliveries();
        ASSERT_EQ (deliveries.size(), c.callsAfterTick) << label;

        for (const auto& d : deliveries)
        {
            EXPECT_EQ (d.source, &source) << label;
            EXPECT_EQ (d.value, 0.25f) << label;
        }
    }
}

TEST_F (DispatchSingleValueSource, ChangesBetweenTwoTicksArriveOnceWithTheLatestValue)
{
    FloatSource source (manager, nullptr, HashedCharPtr ("gain"));
    RecordingValueListener l (root);
    l.listener.addWholeSender (source, 0, DispatchType::async);

    // The three changes share one slot and leave a single pending change. The value is read at the
    // flush, not at the send, so 0.1 and 0.2 are never seen.
    for (auto v : { 0.1f, 0.2f, 0.3f })
        source.setValue (v, DispatchType::async);

    tick();

    const auto deliveries = l.getDeliveries();
    ASSERT_EQ (deliveries.size(), 1u);
    EXPECT_EQ (deliveries[0].value, 0.3f);
}

TEST_F (DispatchSingleValueSource, RemovedOrDestroyedListenerIsNotCalled)
{
    FloatSource source (manager, nullptr, HashedCharPtr ("gain"));
    std::atomic<int> calls { 0 };
    // Both listeners use the same counter, so a single call to either of them fails the test.
    const auto count = [&calls] (FloatSource&, float) { ++calls; };

    FloatSource::Listener removed (root, nullptr, count);
    auto destroyed = std::make_unique<FloatSource::Listener> (root, nullptr, count);

    // Each listener is in the sync and the async queue, so removal and destruction must both clear
    // two registrations.
    for (auto* l : { &removed, destroyed.get() })
    {
        l->addWholeSender (source, 0, DispatchType::sync);
        l->addWholeSender (source, 0, DispatchType::async);
    }

    source.setValue (0.5f, DispatchType::async);    // pending when the listeners go
    removed.removeFromSource (source, DispatchType::send);
    destroyed.reset();

    tick();
    // A send reaches sync listeners now and async ones at the tick below, so a registration left
    // in either queue would be noticed.
    source.setValue (0.75f, DispatchType::send);
    tick();

    EXPECT_EQ (calls.load(), 0);
    EXPECT_EQ (removed.getNumRegistrations(), 0);
}

TEST_F (DispatchSingleValueSource, ListenerOutlivesItsSourceAndListensToTheNextOne)
{
    RecordingValueListener l (root);
    auto source = std::make_unique<FloatSource> (manager, nullptr, HashedCharPtr ("gain"));
    l.listener.addWholeSender (*source, 0, DispatchType::sync);
    l.listener.addWholeSender (*source, 0, DispatchType::async);

    source->setValue (0.5f, DispatchType::async);    // pending when the source goes
    source.reset();
    // The pending change belonged to the destroyed source. It must vanish with it, as the callback
    // would otherwise get a reference to a source that no longer exists.
    tick();

    EXPECT_TRUE (l.getDeliveries().empty());

    FloatSource next (manager, nullptr, HashedCharPtr ("gain"));
    // The listener still works after losing its source: it needs no reset before it registers with
    // another one.
    l.listener.addWholeSender (next, 0, DispatchType::sync);
    next.setValue (0.125f, DispatchType::sync);

    const auto deliveries = l.getDeliveries();
    ASSERT_EQ (deliveries.size(), 1u);
    EXPECT_EQ (deliveries[0].source, &next);
    EXPECT_EQ (deliveries[0].value, 0.125f);
}

TEST_F (DispatchSingleValueSource, ChangesOfOtherKindsOfSourceAreIgnored)
{
    TestSource other (manager, "other");
    RecordingValueListener l (root);
    // Registration accepts any kind of source, but the callback takes a FloatSource reference, so
    // the listener has to drop this event instead of passing on a source of the wrong type.
    l.listener.addWholeSender (other, 0, DispatchType::sync);

    other.sender (0).sendChangeMessage (0, DispatchType::sync);

    EXPECT_TRUE (l.getDeliveries().empty()) << "the callback only ever sees single-value sources";
}

TEST_F (DispatchSingleValueSource, ListenerOnTwoSourcesHearsEachWithItsOwnValue)
{
    FloatSource a (manager, nullptr, HashedCharPtr ("a"));
    FloatSource b (manager, nullptr, HashedCharPtr ("b"));
    RecordingValueListener l (root);
    l.listener.addWholeSender (a, 0, DispatchType::sync);
    l.listener.addWholeSender (b, 0, DispatchType::sync);

    a.setValue (0.25f, DispatchType::sync);
    b.setValue (0.75f, DispatchType::sync);
    // Removes the registration with a only. The 0.5 set next is therefore not heard, and three
    // deliveries remain: 0.25 from a, then 0.75 and infinity from b.
    l.listener.removeFromSource (a, DispatchType::send);
    a.setValue (0.5f, DispatchType::sync);
    b.setValue (std::numeric_limits<float>::infinity(), DispatchType::sync);

    const auto d = l.getDeliveries();
    ASSERT_EQ (d.size(), 3u);
    EXPECT_EQ (d[0].source, &a);
    EXPECT_EQ (d[0].value, 0.25f);
    EXPECT_EQ (d[1].source, &b);
    EXPECT_EQ (d[1].value, 0.75f);
    EXPECT_EQ (d[2].source, &b);
    EXPECT_TRUE (std::isinf (d[2].value)) << "values pass through unchanged";
}

TEST_F (DispatchSingleValueSource, ListenerMayDestroyTheSourceFromItsCallback)
{
    // The two types destroy the source at different moments: sync while its own setValue() is
    // still running, async in the middle of the manager's pass over its sources in tick().
    for (auto type : { DispatchType::sync, DispatchType::async })
    {
        auto source = std::make_unique<FloatSource> (manager, nullptr, HashedCharPtr ("gain"));
        std::vector<std::unique_ptr<FloatSource>> others;
        int calls = 0, otherCalls = 0;

        FloatSource::Listener l (root, nullptr, [&] (FloatSource&, float) { ++calls; source.reset(); });
        FloatSource::Listener o (root, nullptr, [&] (FloatSource&, float) { ++otherCalls; });
        l.addWholeSender (*source, 0, type);

        // Sources after the destroyed one in the manager's list must still be flushed.
        for (auto* name : { "a", "b", "c", "d", "e" })
        {
            others.push_back (std::make_unique<FloatSource> (manager, nullptr, HashedCharPtr (name)));
            o.addWholeSender (*others.back(), 0, type);
            // With sync these changes arrive right here; with async they wait for the same tick in
            // which the first source disappears from the list.
            others.back()->setValue (1.0f, type);
        }

        source->setValue (0.5f, type);
        tick();

        EXPECT_EQ (source, nullptr) << (int) type;
        EXPECT_EQ (calls, 1) << (int) type;
        // Five sources with one change each must give exactly 5: fewer means the pass skipped a
        // source, more means it visited one twice.
        EXPECT_EQ (otherCalls, (int) others.size()) << (int) type << ": every other source's change arrives once";
    }
}

TEST_F (DispatchSingleValueSource, ListenerMayDestroyItselfFromItsCallback)
{
    for (auto type : { DispatchType::sync, DispatchType::async })
    {
        FloatSource source (manager, nullptr, HashedCharPtr ("gain"));
        // Declared before the listener is made, since the callback captures this pointer by
        // reference in order to reset it.
        std::unique_ptr<FloatSource::Listener> l;
        int calls = 0, laterCalls = 0;

        // Counts first and resets last: the reset destroys the listener whose callback is running,
        // so nothing may follow it that uses the captures.
        l = std::make_unique<FloatSource::Listener> (root, nullptr, [&] (FloatSource&, float) { ++calls; l.reset(); });
        FloatSource::Listener later (root, nullptr, [&] (FloatSource&, float) { ++laterCalls; });
        l->addWholeSender (source, 0, type);
        // Registered after the listener that disappears, so the queue must carry on to this one
        // although an entry before it was removed during the delivery.
        later.addWholeSender (source, 0, type);

        source.setValue (0.5f, type);
        tick();
        source.setValue (0.75f, type);
        tick();

        EXPECT_EQ (l, nullptr) << (int) type;
        // The first value reaches both listeners and the second only the remaining one, hence 1
        // and 2 calls.
        EXPECT_EQ (calls, 1) << (int) type;
        EXPECT_EQ (laterCalls, 2) << (int) type;
    }
}

//==============================================================================
namespace
{
    using DispatchSingleValueSourceConcurrency = SingleValueSourceTest;
}

TEST_F (DispatchSingleValueSourceConcurrency, ValuesSetOnAnotherThreadArriveInOrderEndingWithTheLastValue)
{
    // A float holds whole numbers of this size exactly, so the values can be compared with == and
    // <.
    constexpr int numValues = 20000;

    FloatSource source (manager, nullptr, HashedCharPtr ("gain"));

    // Sync deliveries run on the setting thread, async ones on this (the message) thread.
    std::atomic<float> lastSync { -1.0f }, lastAsync { -1.0f };
    std::atomic<bool> asyncWentBack { false };

    FloatSource::Listener syncListener (root, nullptr, [&] (FloatSource&, float v) { lastSync = v; });
    FloatSource::Listener asyncListener (root, nullptr, [&] (FloatSource&, float v)
    {
        // Only a smaller value counts as going back. The same value may come twice, when a flush
        // has already read a value whose own change is marked just afterwards.
        if (v < lastAsync.load())
            asyncWentBack = true;

        lastAsync = v;
    });

    syncListener.addWholeSender (source, 0, DispatchType::sync);
    asyncListener.addWholeSender (source, 0, DispatchType::async);

    std::atomic<bool> done { false };

    std::thread setter ([&]
    {
        // Odd values go out as async and even ones as send. The count is even, so the last value,
        // 20000, is a send and reaches the sync listener before this thread ends.
        for (int i = 1; i <= numValues; ++i)
            source.setValue ((float) i, i % 2 == 0 ? DispatchType::send : DispatchType::async);

        done = true;
    });

    // Flushes over and over while the setter is at work, so that reading a value and setting a new
    // one overlap.
    while (! done.load())
        tick();

    setter.join();
    // The last change may have been marked after the loop's final tick; this one delivers it.
    tick();

    EXPECT_EQ (lastSync.load(), (float) numValues);
    EXPECT_EQ (lastAsync.load(), (float) numValues);
    EXPECT_FALSE (asyncWentBack.load()) << "a flush read an older value than one already delivered";
}

TEST_F (DispatchSingleValueSourceConcurrency, SeveralSettersLeaveTheListenerWithTheSourcesFinalValue)
{
    constexpr int numThreads = 4;
    constexpr int valuesPerThread = 5000;

    FloatSource source (manager, nullptr, HashedCharPtr ("gain"));
    std::atomic<float> lastAsync { -1.0f };
    FloatSource::Listener listener (root, nullptr, [&] (FloatSource&, float v) { lastAsync = v; });
    listener.addWholeSender (source, 0, DispatchType::async);

    std::atomic<int> finished { 0 };
    std::vector<std::thread> setters;

    // t is captured by value, as the loop variable changes while the threads run. The threads'
    // ranges don't overlap: thread 1 sets 5000 to 9999, so each value is set exactly once.
    for (int t = 0; t < numThreads; ++t)
        setters.emplace_back ([&, t]
        {
            for (int i = 0; i < valuesPerThread; ++i)
                source.setValue ((float) (t * valuesPerThread + i), DispatchType::async);

            ++finished;
        });

    while (finished.load() < numThreads)
        tick();

    for (auto& th : setters)
        th.join();

    tick();

    // Which thread writes last isn't fixed, so the expected value is read from the source. A lost
    // change would leave the listener with an older one.
    EXPECT_EQ (lastAsync.load(), source.getValue());
}

TEST_F (DispatchSingleValueSourceConcurrency, ListenersComeAndGoOnAnotherThreadWhileValuesAreDelivered)
{
    constexpr int numValues = 20000;

    FloatSource source (manager, nullptr, HashedCharPtr ("gain"));
    std::atomic<bool> done { false };
    std::atomic<int> churnCalls { 0 };
    // Tells the setter that a listener has been registered at least once, so that it doesn't send
    // its values before the churn thread has begun.
    std::atomic<bool> churnRegistered { false };
    std::atomic<float> lastStable { -1.0f };
    // The number of values varies from run to run, so the setter reports the last one it sent.
    std::atomic<int> lastSent { 0 };

    // Stays registered throughout, to show that listeners coming and going beside it don't cost it
    // the last value.
    FloatSource::Listener stable (root, nullptr, [&] (FloatSource&, float v) { lastStable = v; });
    stable.addWholeSender (source, 0, DispatchType::sync);

    // Registers, unregisters and destroys listeners while the setter delivers to them.
    std::thread churn ([&]
    {
        while (! done.load())
        {
            // Lives for one round of the loop only, so its destructor can run while another thread
            // is delivering to it.
            auto l = std::make_unique<FloatSource::Listener> (root, nullptr, [&] (FloatSource& s, float)
            {
                ++churnCalls;
                (void) s.getValue();
            });

            l->addWholeSender (source, 0, DispatchType::sync);
            l->addWholeSender (source, 0, DispatchType::async);
            churnRegistered = true;

            // Varies how a listener leaves: with an even count it unregisters first, with an odd
            // one it is destroyed while still in both queues.
            if (churnCalls.load() % 2 == 0)
                l->removeFromSource (source, DispatchType::send);
        }
    });

    std::thread setter ([&]
    {
        // on a loaded machine the churn thread may start late: the values must meet it
        while (! churnRegistered.load())
            std::this_thread::yield();

        // ... and may still be descheduled through all of them: the values go on until one
        // has reached a churned listener, within a bound
        int i = 1;

        // Sends at least 20000 values, then goes on only while no churned listener has been
        // called, up to 1000000. Every third value is async, so both queues deliver during the
        // churn.
        for (; i <= numValues || (churnCalls.load() == 0 && i <= numValues * 50); ++i)
            source.setValue ((float) i, i % 3 == 0 ? DispatchType::async : DispatchType::sync);

        // the last value is sent sync, so the stable listener has it when the setter ends
        if ((i - 1) % 3 == 0)
            source.setValue ((float) i++, DispatchType::sync);

        // i is one past the last value sent. A normal run ends with i = 20001, and 20000 was sync
        // already. Had the loop stopped after 20001, a multiple of 3 and so async, 20002 would
        // follow as sync and be stored here.
        lastSent = i - 1;
        done = true;
    });

    // Async deliveries run on this thread while the churn thread changes the same queue.
    while (! done.load())
        tick();

    // The setter is joined first because it sets done, which is also what ends the churn loop.
    setter.join();
    churn.join();
    tick();

    EXPECT_EQ (lastStable.load(), (float) lastSent.load());
    // Without a single call to a churned listener the test would have shown nothing about
    // listeners that come and go.
    EXPECT_GT (churnCalls.load(), 0);
}
