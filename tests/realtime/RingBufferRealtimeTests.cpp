/*
 * Checks that writing to a SimpleRingBuffer from a thread standing in for the audio thread neither
 * allocates nor waits. Each test sets up its buffer on the test thread, hands the writes to
 * watchOnAudioThread, and checks the counts once that thread has been joined, with the recorded
 * call sites as the failure text. One test covers ordinary writes, the other a write made while
 * the data lock is held.
 */
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "tests/realtime/support/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvo
{
namespace
{

/** Runs the function on a fresh thread inside a watch and returns what the thread did. */
template <typename Function>
testing::RealtimeCounts watchOnAudioThread (Function&& f)
{
    testing::RealtimeCounts counts;
    // Drops call sites left by an earlier run, so that a failure names only places reached in this
    // one.
    testing::RealtimeWatch::forgetCallSites();

    std::thread audioThread ([&]
    {
        const testing::RealtimeWatch watch;
        f();
        counts = watch.getCounts();
    });

    audioThread.join();
    return counts;
}

juce::String describeCallSites()
{
    juce::String places;

    for (const auto& site : testing::RealtimeWatch::getCallSites())
        places << site.describe ("write");

    return places;
}

} // namespace

TEST (RingBufferRealtime, WritingNeitherAllocatesNorWaits)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    SimpleRingBuffer::Ptr b (new SimpleRingBuffer());
    b->setRingBufferSize (2, 512);

    juce::AudioSampleBuffer block (2, 700);
    block.clear();

    const auto counts = watchOnAudioThread ([&]
    {
        for (int i = 0; i < 3000; ++i)
            b->write (0.5, 1);          // passes the display event of every 1025th sample

        // 700 samples are more than the ring's 512, so a single write has to cope with more than a
        // whole buffer.
        b->write (0.25, 700);
        b->write (block, 0, 700);
        b->write (block, 100, 64);

        b->setPeriodLength (100.0);
        b->write (block, 0, 700);
    });

    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << describeCallSites();
}

TEST (RingBufferRealtime, AWriteWhileTheBufferIsResizedIsDroppedWithoutWaiting)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    SimpleRingBuffer::Ptr b (new SimpleRingBuffer());
    b->setRingBufferSize (1, 512);

    testing::RealtimeCounts counts;

    {
        // The message thread holds the write side, as a resize does.
        const SpinReadWriteLock::ScopedWriteLock resizing (b->getDataLock());

        // The lock is released only after this call returns. If write waited for it, the join
        // inside would never finish, and the test would hang instead of failing.
        counts = watchOnAudioThread ([&]
        {
            b->write (1.0, 10);
        });
    }

    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << describeCallSites();

    juce::AudioSampleBuffer out (1, 512);
    out.clear();
    EXPECT_EQ (b->read (out), 0);
    EXPECT_EQ (out.getSample (0, 0), 0.0f);
}

} // namespace orvo
