// Values set off the rendering thread wait for its next block; values set on it, or before the
// node is prepared, arrive at once.
#include "lattix/core/parameter/ParameterHandOver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace lattix::parameter
{

namespace
{
struct Target
{
    static void set (void* o, double v) noexcept
    {
        auto& t = *static_cast<Target*> (o);
        t.values.push_back (v);
        t.threads.push_back (VoiceIndexHandler::getCurrentThreadId());
    }

    std::vector<double> values;
    std::vector<int64_t> threads;
};

void callFromAnotherThread (const ParameterCallback& cb, std::initializer_list<double> values)
{
    std::thread t ([&] { for (auto v : values) cb.call (v); });
    t.join();
}
} // namespace

TEST (ParameterHandOverConcurrency, AValueFromAnotherThreadArrivesOnTheRenderingThreadAtItsNextBlock)
{
    ParameterHandOver h;
    h.setNumSlots (2);
    Target a, b;
    const auto ca = h.getCallback (0, { &a, &Target::set });
    const auto cb = h.getCallback (1, { &b, &Target::set });
    const auto me = VoiceIndexHandler::getCurrentThreadId();

    // not prepared yet: even another thread's value is applied where it is set
    callFromAnotherThread (ca, { 1.0 });
    ASSERT_EQ (a.values, std::vector<double> { 1.0 });
    EXPECT_NE (a.threads.back(), me);

    h.prepare();
    h.beginRender();
    ca.call (2.0);
    EXPECT_EQ (a.values, (std::vector<double> { 1.0, 2.0 })) << "the rendering thread's own value arrives at once";

    callFromAnotherThread (ca, { 3.0, 4.0 });
    callFromAnotherThread (cb, { 5.0 });
    EXPECT_EQ (a.values.size(), 2u) << "another thread's value waits for the block";
    EXPECT_TRUE (b.values.empty());

    h.beginRender();
    EXPECT_EQ (a.values, (std::vector<double> { 1.0, 2.0, 4.0 })) << "the last value of a slot wins";
    EXPECT_EQ (b.values, std::vector<double> { 5.0 });
    EXPECT_EQ (a.threads.back(), me);
    EXPECT_EQ (b.threads.back(), me);

    h.beginRender();
    EXPECT_EQ (a.values.size(), 3u) << "a value is applied once";
}

// After the preparation the audio thread may start its first block at any moment: a value the
// preparing thread sends before that block must not be applied there and then, where it would
// meet the block (ThreadSanitizer saw the node's state written under the first block).
TEST (ParameterHandOverConcurrency, AValueSentOnThePreparingThreadBeforeTheFirstBlockWaitsForIt)
{
    ParameterHandOver h;
    h.setNumSlots (1);
    Target a;
    const auto ca = h.getCallback (0, { &a, &Target::set });
    h.prepare();

    ca.call (1.0);
    ca.call (2.0);
    EXPECT_TRUE (a.values.empty()) << "applied on the preparing thread";

    std::thread audio ([&] { h.beginRender(); });
    audio.join();

    ASSERT_EQ (a.values, std::vector<double> { 2.0 });
    EXPECT_NE (a.threads.back(), VoiceIndexHandler::getCurrentThreadId()) << "it arrives on the audio thread";

    // a preparation again leaves the audio thread the rendering one
    h.prepare();
    ca.call (3.0);
    EXPECT_EQ (a.values.size(), 1u);
}

// Values that waited arrive in the order they were sent, whatever their slots: a smoothing time
// sent before a gain must shape that gain's change (before, the slots applied in their order).
// A slot sent to again after another one arrives again, after it; a run of one slot's values
// arrives once.
TEST (ParameterHandOverConcurrency, ValuesThatWaitedArriveInTheOrderTheyWereSent)
{
    struct Case { std::vector<int> slots; std::vector<int> expected; };
    const Case cases[] = { { { 2, 0, 1 }, { 2, 0, 1 } }, { { 1, 0, 1 }, { 1, 0, 1 } }, { { 0, 2 }, { 0, 2 } },
                           { { 1, 1, 0, 0, 1 }, { 1, 0, 1 } } };

    for (const auto& c : cases)
    {
        ParameterHandOver h;
        h.setNumSlots (3);
        std::vector<int> arrived;

        struct Logger
        {
            static void set (void* o, double) noexcept
            {
                auto& l = *static_cast<Logger*> (o);
                l.log->push_back (l.index);
            }

            std::vector<int>* log;
            int index;
        };

        Logger loggers[] = { { &arrived, 0 }, { &arrived, 1 }, { &arrived, 2 } };
        std::vector<ParameterCallback> callbacks;

        for (int i = 0; i < 3; ++i)
            callbacks.push_back (h.getCallback (i, { &loggers[i], &Logger::set }));

        h.prepare();
        std::thread sender ([&] { for (auto i : c.slots) callbacks[(size_t) i].call (1.0); });
        sender.join();

        h.beginRender();
        EXPECT_EQ (arrived, c.expected);
    }
}

namespace
{
/** Two setters of one node: the second reads the field the first sets, as a gain's ramp takes
    the smoothing time set before it.
*/
struct DependentFields
{
    static void setFirst (void* o, double v) noexcept     { static_cast<DependentFields*> (o)->first = v; }
    static void setSecond (void* o, double v) noexcept    { auto& d = *static_cast<DependentFields*> (o); d.second = d.first + v; }

    double first = 0.0, second = 0.0;
};
} // namespace

// Values from another thread leave the node as the same values set in the order they were sent
// would: first = 1, second = first + 2, first = 3 ends with second at 3. Before, each slot's
// newest value arrived, in the order of those (second = 0 + 2, then first = 3), so second
// ended at 2. Past the queue's room the newest of each slot still arrives, last.
TEST (ParameterHandOverConcurrency, ValuesThatWaitedLeaveTheNodeAsTheOrderTheyWereSentWould)
{
    struct Send { int slot; double value; };
    struct Case { const char* what; std::vector<Send> sends; double first, second; };

    std::vector<Send> many;

    for (int i = 0; i < 3 * ParameterHandOver::maxWaitingValues; ++i)
        many.push_back ({ i % 2, (double) i });

    many.push_back ({ 0, 1.0 });
    many.push_back ({ 1, 2.0 });

    const Case cases[] = {
        { "a slot sent to again after another one", { { 0, 1.0 }, { 1, 2.0 }, { 0, 3.0 } }, 3.0, 3.0 },
        { "more values than the queue holds", many, 1.0, 3.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ParameterHandOver h;
        h.setNumSlots (2);
        DependentFields d;
        const ParameterCallback callbacks[] = { h.getCallback (0, { &d, &DependentFields::setFirst }),
                                                h.getCallback (1, { &d, &DependentFields::setSecond }) };
        h.prepare();

        std::thread sender ([&] { for (auto& s : c.sends) callbacks[s.slot].call (s.value); });
        sender.join();
        EXPECT_EQ (d.second, 0.0) << "nothing arrives before the block";

        h.beginRender();
        EXPECT_EQ (d.first, c.first);
        EXPECT_EQ (d.second, c.second);
    }
}

// The thread that prepares again while another one renders (an edit, a new sample rate) is no
// rendering thread after it: what it sends next waits for the audio thread, as before.
TEST (ParameterHandOverConcurrency, PreparingAgainOnAnotherThreadKeepsTheRenderingThread)
{
    ParameterHandOver h;
    h.setNumSlots (1);
    Target a;
    const auto ca = h.getCallback (0, { &a, &Target::set });
    h.prepare();

    std::thread audio ([&] { h.beginRender(); });
    audio.join();

    h.prepare();
    ca.call (3.0);
    EXPECT_TRUE (a.values.empty()) << "the value waits for the rendering thread";

    std::thread nextBlock ([&] { h.beginRender(); });
    nextBlock.join();

    ASSERT_EQ (a.values, std::vector<double> { 3.0 });
    EXPECT_NE (a.threads.back(), VoiceIndexHandler::getCurrentThreadId()) << "it arrives on the audio thread";
}

// A setter marked for the calling thread (it re-prepares, locks or allocates) gets every value
// there and then, wherever the rendering thread is.
TEST (ParameterHandOverConcurrency, ASetterForTheCallingThreadNeverWaits)
{
    ParameterHandOver h;
    h.setNumSlots (1);
    Target a;
    const auto ca = h.getCallback (0, ParameterCallback { &a, &Target::set }.appliedOnCallingThread());
    h.prepare();

    callFromAnotherThread (ca, { 2.0 });
    ASSERT_EQ (a.values, std::vector<double> { 2.0 });
    EXPECT_NE (a.threads.back(), VoiceIndexHandler::getCurrentThreadId());

    h.beginRender();
    EXPECT_EQ (a.values.size(), 1u);
}

// A block rendered on a new thread makes it the rendering thread: the old one now hands over.
TEST (ParameterHandOverConcurrency, TheThreadThatRendersLastIsTheRenderingThread)
{
    ParameterHandOver h;
    h.setNumSlots (1);
    Target a;
    const auto ca = h.getCallback (0, { &a, &Target::set });
    h.prepare();

    std::thread audio ([&] { h.beginRender(); });
    audio.join();

    ca.call (7.0);
    EXPECT_TRUE (a.values.empty());

    h.beginRender();
    EXPECT_EQ (a.values, std::vector<double> { 7.0 });
}

// A preparation or a reset on the editing thread may apply waiting values while the audio
// thread does at its block: each value is taken by one of them, and the newest of each slot
// is the one left (before, one applier could clear the other's taken slot and then follow a
// null pointer).
TEST (ParameterHandOverConcurrency, TwoThreadsApplyingAtOnceLeaveTheNewestValueOfEachSlot)
{
    constexpr int numSlots = 4;
    ParameterHandOver h;
    h.setNumSlots (numSlots);

    struct Last
    {
        static void set (void* o, double v) noexcept    { static_cast<std::atomic<double>*> (o)->store (v); }
    };

    std::atomic<double> last[numSlots];
    ParameterCallback callbacks[numSlots];

    for (int i = 0; i < numSlots; ++i)
    {
        last[i].store (-1.0);
        callbacks[i] = h.getCallback (i, { &last[i], &Last::set });
    }

    h.prepare();
    std::atomic<bool> stop { false };
    std::atomic<int> numSentValues { 0 };

    std::thread sender ([&]
    {
        int i = 0;

        for (; ! stop.load(); ++i)
            callbacks[i % numSlots].call ((double) i);

        numSentValues = i;
    });

    std::thread audio ([&] { while (! stop.load()) h.beginRender(); });
    std::thread editor ([&] { while (! stop.load()) h.applyWaiting(); });

    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    stop = true;
    sender.join();
    audio.join();
    editor.join();

    h.beginRender();
    const auto n = numSentValues.load();
    ASSERT_GE (n, numSlots);

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto newest = ((n - 1 - slot) / numSlots) * numSlots + slot;
        EXPECT_EQ (last[slot].load(), (double) newest) << "slot " << slot;
    }
}

// Eight threads each send rising values to their own slot, more between two blocks than the
// queue holds, while the audio thread renders: a slot never goes back to an older value (a
// value left in a slot by a full queue must not follow a newer one from the queue) and ends at
// its sender's last.
TEST (ParameterHandOverConcurrency, ManySendersNeverLeaveASlotAtAnOlderValue)
{
    constexpr int numSenders = 8, numValues = 20000;
    ParameterHandOver h;
    h.setNumSlots (numSenders);

    struct Rising
    {
        static void set (void* o, double v) noexcept
        {
            auto& r = *static_cast<Rising*> (o);
            r.wentBack = r.wentBack || v < r.last;
            r.last = v;
        }

        double last = 0.0;
        bool wentBack = false;
    };

    Rising slots[numSenders];
    ParameterCallback callbacks[numSenders];

    for (int i = 0; i < numSenders; ++i)
        callbacks[i] = h.getCallback (i, { &slots[i], &Rising::set });

    h.prepare();
    std::atomic<int> numDone { 0 };
    std::thread audio ([&] { while (numDone.load() < numSenders) h.beginRender(); });
    std::vector<std::thread> senders;

    for (int i = 0; i < numSenders; ++i)
        senders.emplace_back ([&, i]
        {
            for (int v = 1; v <= numValues; ++v)
                callbacks[i].call ((double) v);

            ++numDone;
        });

    for (auto& t : senders)
        t.join();

    audio.join();
    h.beginRender();

    for (int i = 0; i < numSenders; ++i)
    {
        EXPECT_FALSE (slots[i].wentBack) << "slot " << i;
        EXPECT_EQ (slots[i].last, (double) numValues) << "slot " << i;
    }
}

} // namespace lattix::parameter
