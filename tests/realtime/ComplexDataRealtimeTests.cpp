#include "engine/foundation/complex_data/FilterDataObject.h"
#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/variant/DoubleFromText.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace orvo
{
namespace
{

/** Runs the function on a fresh thread, as a voice, inside a watch and returns what it did. */
template <typename Function>
testing::RealtimeCounts watchAsVoice (Function&& f)
{
    testing::RealtimeCounts counts;
    testing::RealtimeWatch::forgetCallSites();

    std::thread voice ([&]
    {
        const testing::RealtimeWatch watch;
        f();
        counts = watch.getCounts();
    });

    voice.join();
    return counts;
}

juce::String describeVoiceCallSites()
{
    juce::String places;

    for (const auto& site : testing::RealtimeWatch::getCallSites())
        places << site.describe ("voice");

    return places;
}

/** Records the last event a notifier delivered and the thread it came on. A content change of
    busyIndex (or the first redirection, when busyOnRedirection is set) holds the delivering
    thread (and the listener lock) until `sent` is set or half a second has passed.
*/
struct LastEventListener  : public ComplexDataUIUpdaterBase::EventListener
{
    using EventType = ComplexDataUIUpdaterBase::EventType;

    void onComplexDataEvent (EventType t, juce::var v) override
    {
        if ((t == EventType::ContentChange && (int) v == busyIndex)
             || (t == EventType::ContentRedirected && busyOnRedirection.exchange (false)))
        {
            // the delivery of another thread that holds the listener lock meanwhile
            busy = true;
            const auto end = juce::Time::getMillisecondCounter() + 500;

            while (! sent.load() && juce::Time::getMillisecondCounter() < end)
                std::this_thread::yield();

            return;
        }

        if (t == EventType::DisplayIndex && lastType.load() != EventType::Idle && lastType.load() != EventType::DisplayIndex)
            return;     // the position that follows every change

        lastValue = (double) v;
        lastThread = juce::Thread::getCurrentThreadId();
        lastType = t;
    }

    std::atomic<EventType> lastType { EventType::Idle };
    std::atomic<double> lastValue { 0.0 };
    std::atomic<juce::Thread::ThreadID> lastThread { nullptr };
    std::atomic<bool> busy { false }, sent { false }, busyOnRedirection { false };
    static constexpr int busyIndex = 99;
};

} // namespace

TEST (ComplexDataRealtime, SliderPackReadsWritesAndDisplayPositionsNeitherAllocateNorWait)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // Modules read the values and report the step they play; scripts and learned controllers
    // may write values on the audio thread too.
    SliderPackData::Ptr d (new SliderPackData());
    d->setUsePreallocatedLength (32);
    d->setNumSliders (24);

    juce::Array<float> values;
    values.insertMultiple (0, 0.25f, 24);
    float sum = 0.0f;

    const auto counts = watchAsVoice ([&]
    {
        for (int i = 0; i < 200; ++i)
        {
            sum += d->getValue (i % 30) + (float) d->getNumSliders();
            d->setDisplayedIndex (i % 24);
            d->setValue (i % 24, 0.5f, juce::sendNotificationAsync);
        }

        d->setFromFloatArray (values, juce::sendNotificationAsync);
    });

    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << describeVoiceCallSites();
    EXPECT_GT (sum, 0.0f);
}

TEST (ComplexDataRealtime, TableLookupsWithDisplayPositionsNeitherAllocateNorWait)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    juce::ReferenceCountedObjectPtr<SampleLookupTable> t (new SampleLookupTable());
    t->addTablePoint (0.5f, 0.25f);
    float sum = 0.0f;

    const auto counts = watchAsVoice ([&]
    {
        for (int i = 0; i < 200; ++i)
            sum += t->getInterpolatedValue ((double) i / 200.0, true);
    });

    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << describeVoiceCallSites();
    EXPECT_GT (sum, 0.0f);
}

TEST (ComplexDataRealtime, AudioBufferAndFilterReadsNeitherAllocateNorWait)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    MultiChannelAudioBuffer::Ptr b (new MultiChannelAudioBuffer());
    juce::AudioSampleBuffer audio (2, 100);
    audio.clear();
    b->loadBuffer (audio, 44100.0, { 10, 20 });
    b->setRange ({ 5, 80 });

    FilterDataObject::Ptr filters (new FilterDataObject());
    int sum = 0;

    const auto counts = watchAsVoice ([&]
    {
        {
            const SpinReadWriteLock::ScopedReadLock sl (b->getDataLock());
            const auto& current = b->getBuffer();
            sum += current.getNumSamples() + b->getLoopRange (true).getLength() + b->getCurrentRange().getLength();
            sum += current.getReadPointer (1)[4] == 0.0f ? 1 : 0;
        }

        sum += filters->getNumFilters();
        sum += filters->getCoefficients (3).numStages;
    });

    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << describeVoiceCallSites();
    EXPECT_GT (sum, 0);
}

TEST (ComplexDataRealtime, PositionsThatWakeTheRestingTimerOfAListenedNotifierNeitherAllocateNorWait)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    struct CountingListener  : public ComplexDataUIUpdaterBase::EventListener
    {
        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType, juce::var) override   { ++numEvents; }
        int numEvents = 0;
    };

    // A listened notifier's timer rests while nothing waits; the voice's first position after
    // the rest queues the timer's start and wakes the updater.
    PooledUIUpdater updater;
    SliderPackData::Ptr d (new SliderPackData());
    d->setNumSliders (8);
    d->setGlobalUIUpdater (&updater);
    CountingListener listener;
    d->getUpdater().addEventListener (&listener);

    for (int round = 0; round < 3; ++round)
    {
        ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return ! updater.isTicking(); })) << "round " << round;
        const auto eventsBefore = listener.numEvents;

        const auto counts = watchAsVoice ([&]
        {
            for (int i = 0; i < 200; ++i)
                d->setDisplayedIndex ((i + round) % 8);
        });

        EXPECT_TRUE (counts.isClean()) << "round " << round << ": " << counts.toString() << "\n" << describeVoiceCallSites();
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return listener.numEvents > eventsBefore; })) << "round " << round;
    }

    d->getUpdater().removeEventListener (&listener);
}

// A synchronous event sent on the engine's audio thread (a resize of a preallocated pack, which
// announces itself synchronously; a module that announces a change at once) took the listener
// lock, a blocking mutex that a delivery on the message thread may hold for long, and called
// the listeners there. It is handed to the timer instead: the listeners hear the last event on
// the message thread.
TEST (ComplexDataRealtime, SynchronousEventsOnTheAudioThreadNeitherWaitNorGetLost)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    using EventType = ComplexDataUIUpdaterBase::EventType;


    struct Row
    {
        const char* what;
        std::function<void (SliderPackData&)> send;
        EventType expectedType;
        double expectedValue;
    };

    const Row rows[] = {
        { "a content change", [] (SliderPackData& d) { d.getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 5); }, EventType::ContentChange, 5.0 },
        { "a forced display position", [] (SliderPackData& d) { d.getUpdater().sendDisplayIndexMessage (3.0f, juce::sendNotificationSync, true); }, EventType::DisplayIndex, 3.0 },
        { "a redirection", [] (SliderPackData& d) { d.getUpdater().sendContentRedirectedMessage(); }, EventType::ContentRedirected, 0.0 },
        { "a resize of a preallocated pack", [] (SliderPackData& d) { d.setNumSliders (12); }, EventType::ContentRedirected, 0.0 },
    };

    testing::TestMainController mc;
    auto& killState = mc.getKillStateHandler();

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);

        SliderPackData::Ptr d (new SliderPackData());
        d->setUsePreallocatedLength (32);
        d->setNumSliders (8);
        d->setGlobalUIUpdater (mc.getGlobalUIUpdater());
        LastEventListener listener;
        d->getUpdater().addEventListener (&listener);

        testing::RealtimeCounts counts;
        juce::Thread::ThreadID audioThreadId = nullptr;
        testing::RealtimeWatch::forgetCallSites();

        std::thread other ([&] { d->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, LastEventListener::busyIndex); });

        std::thread audio ([&]
        {
            // the engine's step of each chunk registers the thread as an audio thread
            killState.handleKillState();
            audioThreadId = juce::Thread::getCurrentThreadId();

            while (! listener.busy.load())
                std::this_thread::yield();

            const testing::RealtimeWatch watch;
            row.send (*d);
            counts = watch.getCounts();
            listener.sent = true;
        });

        audio.join();
        other.join();

        EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << describeVoiceCallSites();
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return listener.lastType.load() == row.expectedType; }))
            << "the listener never heard the event";
        EXPECT_EQ (listener.lastValue.load(), row.expectedValue);
        EXPECT_NE (listener.lastThread.load(), audioThreadId) << "the listener was called on the audio thread";

        d->getUpdater().removeEventListener (&listener);
    }
}

// A change the audio thread announces while another thread tells a redirection is lower than
// the redirection: it neither waits for that delivery nor is lost with it, the timer tells the
// listeners again (they may have read the data before the change).
TEST (ComplexDataRealtime, AChangeOnTheAudioThreadDuringARedirectionNeitherWaitsNorGetsLost)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    using EventType = ComplexDataUIUpdaterBase::EventType;

    testing::TestMainController mc;
    auto& killState = mc.getKillStateHandler();

    SliderPackData::Ptr d (new SliderPackData());
    d->setNumSliders (8);
    d->setGlobalUIUpdater (mc.getGlobalUIUpdater());
    LastEventListener listener;
    listener.busyOnRedirection = true;
    d->getUpdater().addEventListener (&listener);

    testing::RealtimeCounts counts;
    testing::RealtimeWatch::forgetCallSites();

    std::thread other ([&] { d->getUpdater().sendContentRedirectedMessage(); });

    std::thread audio ([&]
    {
        killState.handleKillState();

        while (! listener.busy.load())
            std::this_thread::yield();

        const testing::RealtimeWatch watch;
        d->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 5);
        counts = watch.getCounts();
        listener.sent = true;
    });

    audio.join();
    other.join();

    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << describeVoiceCallSites();
    EXPECT_TRUE (testing::runMessageLoopUntil ([&]
    {
        const auto t = listener.lastType.load();
        return t == EventType::ContentRedirected || t == EventType::ContentChange;
    })) << "the listeners never heard of the change";

    d->getUpdater().removeEventListener (&listener);
}

/** The first number read from a text in this process, on the audio thread, after a slider
    pack was made (a MIDI callback that sets a count or a value as text): the C locale JUCE
    reads it in is made on the first read, and must exist already. Each test runs in its own
    process, so no earlier read made it.
*/
TEST (ComplexDataRealtime, TheFirstNumberReadFromATextAfterASliderPackWasMadeNeitherAllocatesNorWaits)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    SliderPackData data;
    const juce::String text ("0.25");
    const juce::var textVar (text);
    auto read = 0.0;

    const auto counts = watchAsVoice ([&]
    {
        read = DoubleFromText::read (text) + (double) textVar;
    });

    EXPECT_EQ (read, 0.5);
    EXPECT_TRUE (counts.isClean()) << "allocations " << counts.allocations << ", lock waits " << counts.lockWaits
                                   << ", blocking locks " << counts.blockingLocks << "\n" << describeVoiceCallSites();
}

} // namespace orvo
