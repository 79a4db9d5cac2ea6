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

} // namespace orvo
