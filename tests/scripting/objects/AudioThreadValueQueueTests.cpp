#include "scripting/objects/AudioThreadValueQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{

/** A queue that records every value the message thread is handed. */
struct RecordingQueue
{
    std::vector<juce::var> delivered;
    AudioThreadValueQueue queue { [this] (const juce::var& v) { delivered.push_back (v); } };
};

} // namespace

// Values wait in order; while every slot waits, a new one replaces the newest, so the last
// value given is the last one delivered. Values whose copy allocates are dropped.
TEST (AudioThreadValueQueue, KeepsTheOrderAndTheLastValueAndDropsWhatWouldAllocate)
{
    RecordingQueue r;
    juce::MemoryBlock bytes (16, true);

    EXPECT_FALSE (r.queue.push (juce::var (bytes)));
    EXPECT_FALSE (r.queue.push (juce::var (juce::var::NativeFunction ([] (const juce::var::NativeFunctionArgs&) { return juce::var(); }))));

    for (int i = 1; i <= 40; ++i)
        EXPECT_TRUE (r.queue.push (i % 2 == 0 ? juce::var (i) : juce::var (juce::String (i))));

    r.queue.deliverPending();

    // 32 slots: the first 31 values, then the last one in the slot that the 32nd took
    ASSERT_EQ ((int) r.delivered.size(), 32);

    for (int i = 0; i < 31; ++i)
        EXPECT_EQ ((int) r.delivered[(size_t) i], i + 1) << i;

    EXPECT_EQ ((int) r.delivered.back(), 40);

    r.delivered.clear();
    r.queue.deliverPending();
    EXPECT_TRUE (r.delivered.empty());

    // a value written meanwhile on another thread lets the older waiting ones go
    r.queue.push (1);
    r.queue.push (2);
    r.queue.supersedePending();
    r.queue.push (3);
    r.queue.deliverPending();
    ASSERT_EQ ((int) r.delivered.size(), 1);
    EXPECT_EQ ((int) r.delivered[0], 3);
}

// A thread in the audio thread's place gives values while the message thread takes them:
// each slot is written and read by one thread at a time (ThreadSanitizer), the values arrive
// in the order given and the last one arrives.
TEST (AudioThreadValueQueueConcurrency, ValuesGivenWhileTheMessageThreadTakesThemArriveInOrder)
{
    RecordingQueue r;
    constexpr int numValues = 20000;
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        for (int i = 1; i <= numValues; ++i)
            r.queue.push (i % 3 == 0 ? juce::var (juce::String (i)) : juce::var (i));

        done = true;
    });

    while (! done.load())
        r.queue.deliverPending();

    audio.join();
    r.queue.deliverPending();

    ASSERT_FALSE (r.delivered.empty());
    EXPECT_EQ ((int) r.delivered.back(), numValues);

    for (size_t i = 1; i < r.delivered.size(); ++i)
        ASSERT_LT ((int) r.delivered[i - 1], (int) r.delivered[i]) << i;
}

// A script fills one array and gives it again in the next callback: the value that arrives is
// the array as it was given, not what the script made of it after, and it is an array of its
// own. Nested arrays, text and numbers keep their types; too much to hold is dropped.
TEST (AudioThreadValueQueue, AnArrayArrivesAsItWasGivenWhateverTheScriptDoesWithItAfter)
{
    RecordingQueue r;

    juce::var inner (juce::Array<juce::var> { 3, 4.5 });
    juce::var list (juce::Array<juce::var> { 1, "two", inner, true, (juce::int64) 1 << 40 });
    const auto expected = juce::JSON::toString (list, true);

    EXPECT_TRUE (r.queue.push (list));

    list.getArray()->set (0, 99);
    list.getArray()->add ("later");
    inner.getArray()->clear();

    r.queue.deliverPending();
    ASSERT_EQ ((int) r.delivered.size(), 1);
    EXPECT_EQ (juce::JSON::toString (r.delivered[0], true), expected);
    EXPECT_NE (r.delivered[0].getArray(), list.getArray());
    EXPECT_TRUE (r.delivered[0][2].isArray());
    EXPECT_TRUE (r.delivered[0][4].isInt64());

    juce::Array<juce::var> many;

    for (int i = 0; i < 200; ++i)
        many.add (i * 0.5);

    EXPECT_FALSE (r.queue.push (juce::var (many)));
}

// The audio thread refills the array it gives while the message thread reads what it was
// given: each value that arrives is whole (k items of k), and the message thread never reads
// the items the audio thread frees as it refills them (AddressSanitizer).
TEST (AudioThreadValueQueueConcurrency, AnArrayRefilledAfterItWasGivenArrivesWhole)
{
    std::vector<juce::String> broken;
    int numDelivered = 0;

    AudioThreadValueQueue queue ([&] (const juce::var& v)
    {
        ++numDelivered;
        const auto k = v.size();

        for (int i = 0; i < k; ++i)
            if ((int) v[i] != k)
                broken.push_back (juce::JSON::toString (v, true));
    });

    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        juce::var list (juce::Array<juce::var>{});

        for (int i = 0; i < 20000; ++i)
        {
            const auto k = 1 + i % 24;
            list.getArray()->clearQuick();

            for (int j = 0; j < k; ++j)
                list.getArray()->add (k);

            // a fresh block now and then: the old one is freed
            if (i % 7 == 0)
                list.getArray()->minimiseStorageOverheads();

            queue.push (list);
        }

        done = true;
    });

    while (! done.load())
        queue.deliverPending();

    audio.join();
    queue.deliverPending();

    EXPECT_GT (numDelivered, 0);
    EXPECT_TRUE (broken.empty()) << broken.size() << " broken, first " << broken.front();
}

// An object the script made is its own too: what arrives is the object as it was given (a
// copy, nested objects and arrays with it), whatever the script sets or removes after; an
// object too large to hold is dropped.
TEST (AudioThreadValueQueue, AnObjectArrivesAsItWasGivenWhateverTheScriptDoesWithItAfter)
{
    RecordingQueue r;

    juce::DynamicObject::Ptr inner (new juce::DynamicObject());
    inner->setProperty ("list", juce::Array<juce::var> { 1, "b" });
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("note", 60);
    o->setProperty ("name", "C3");
    o->setProperty ("inner", juce::var (inner.get()));
    const juce::var given (o.get());
    const auto expected = juce::JSON::toString (given, true);

    EXPECT_TRUE (r.queue.push (given));

    o->setProperty ("note", 61);
    o->removeProperty ("name");
    inner->setProperty ("list", 0);

    r.queue.deliverPending();
    ASSERT_EQ ((int) r.delivered.size(), 1);
    EXPECT_EQ (juce::JSON::toString (r.delivered[0], true), expected);
    EXPECT_NE (r.delivered[0].getDynamicObject(), o.get());
    EXPECT_NE (r.delivered[0]["inner"].getDynamicObject(), inner.get());

    juce::DynamicObject::Ptr large (new juce::DynamicObject());

    for (int i = 0; i < 100; ++i)
        large->setProperty ("p" + juce::String (i), i * 0.5);

    EXPECT_FALSE (r.queue.push (juce::var (large.get())));
}

// What the queue refuses on the audio thread is told on the message thread, with how many
// values went since the last time, so that the script's author hears of it.
TEST (AudioThreadValueQueue, RefusedValuesAreReportedOnTheMessageThread)
{
    std::vector<int> reports;
    std::vector<juce::var> delivered;
    AudioThreadValueQueue queue ([&] (const juce::var& v) { delivered.push_back (v); },
                                 [&] (int n) { reports.push_back (n); });

    juce::Array<juce::var> many;

    for (int i = 0; i < 200; ++i)
        many.add (i);

    EXPECT_FALSE (queue.push (juce::var (many)));
    EXPECT_FALSE (queue.push (juce::var (juce::MemoryBlock (4, true))));
    EXPECT_TRUE (queue.push (1));

    queue.deliverPending();
    ASSERT_EQ (reports, std::vector<int> { 2 });
    EXPECT_EQ ((int) delivered.size(), 1);

    queue.deliverPending();
    EXPECT_EQ (reports, std::vector<int> { 2 });
}

// While every slot waits, each new value takes the newest waiting one's place. For a value set
// that is no loss (the last value arrives); where every value is work of its own, each value
// replaced that way is counted with the refused ones, so that the author hears of it.
TEST (AudioThreadValueQueue, AValueReplacedInAFullQueueIsCountedOnlyWhereEveryValueIsWork)
{
    using WhenReplaced = AudioThreadValueQueue::WhenReplaced;

    struct Case
    {
        const char* what;
        WhenReplaced whenReplaced;
        std::vector<int> reports;
    };

    const Case cases[] = {
        { "the last value wins",     WhenReplaced::lastWins,       {} },
        { "each value is work",      WhenReplaced::countAsDropped, { 8 } },
    };

    for (const auto& c : cases)
    {
        std::vector<int> reports;
        std::vector<juce::var> delivered;
        AudioThreadValueQueue queue ([&] (const juce::var& v) { delivered.push_back (v); },
                                     [&] (int n) { reports.push_back (n); }, c.whenReplaced);

        // 32 slots: values 33 to 40 each replace the newest waiting one
        for (int i = 1; i <= 40; ++i)
            EXPECT_TRUE (queue.push (i)) << c.what;

        queue.deliverPending();
        EXPECT_EQ (reports, c.reports) << c.what;
        ASSERT_EQ ((int) delivered.size(), 32) << c.what;
        EXPECT_EQ ((int) delivered.back(), 40) << c.what;

        // with room again, nothing more is counted
        queue.push (41);
        queue.deliverPending();
        EXPECT_EQ (reports, c.reports) << c.what;
    }
}

// Binary data inside an array goes with the array's bytes and arrives as a block of its own
// with the same bytes, not as void.
TEST (AudioThreadValueQueue, BinaryDataInsideAnArrayArrivesWithItsBytes)
{
    RecordingQueue r;
    juce::MemoryBlock block;

    for (int i = 0; i < 24; ++i)
        block.append (&i, 1);

    juce::var list (juce::Array<juce::var> { 1, juce::var (block), juce::var (juce::Array<juce::var> { juce::var (block) }) });
    EXPECT_TRUE (r.queue.push (list));

    block.fillWith (0xff);
    r.queue.deliverPending();

    ASSERT_EQ ((int) r.delivered.size(), 1);
    const auto& got = r.delivered[0];
    ASSERT_EQ (got.size(), 3);

    for (auto* b : { got[1].getBinaryData(), got[2][0].getBinaryData() })
    {
        ASSERT_NE (b, nullptr);
        ASSERT_EQ ((int) b->getSize(), 24);

        for (int i = 0; i < 24; ++i)
            EXPECT_EQ ((int) static_cast<const juce::uint8*> (b->getData())[i], i) << i;
    }
}

// The audio thread refills the object it gives while the message thread reads what it was
// given: each value that arrives is whole (every property k of k), and the message thread
// never reads the properties the audio thread frees as it changes them (ThreadSanitizer,
// AddressSanitizer).
TEST (AudioThreadValueQueueConcurrency, AnObjectChangedAfterItWasGivenArrivesWhole)
{
    std::vector<juce::String> broken;
    int numDelivered = 0;

    AudioThreadValueQueue queue ([&] (const juce::var& v)
    {
        ++numDelivered;
        auto* o = v.getDynamicObject();

        if (o == nullptr)
        {
            broken.push_back ("not an object");
            return;
        }

        const auto k = o->getProperties().size();

        for (const auto& p : o->getProperties())
            if ((int) p.value != k)
                broken.push_back (juce::JSON::toString (v, true));
    });

    std::atomic<bool> done { false };

    // the property names exist before the audio thread starts (they are pooled under a lock)
    std::vector<juce::Identifier> names;

    for (int j = 0; j < 12; ++j)
        names.emplace_back ("p" + juce::String (j));

    std::thread audio ([&]
    {
        juce::DynamicObject::Ptr o (new juce::DynamicObject());
        const juce::var given (o.get());

        for (int i = 0; i < 20000; ++i)
        {
            const auto k = 1 + i % 12;
            o->clear();

            for (int j = 0; j < k; ++j)
                o->setProperty (names[(size_t) j], k);

            queue.push (given);
        }

        done = true;
    });

    while (! done.load())
        queue.deliverPending();

    audio.join();
    queue.deliverPending();

    EXPECT_GT (numDelivered, 0);
    EXPECT_TRUE (broken.empty()) << broken.size() << " broken, first " << broken.front();
}

} // namespace orvo
