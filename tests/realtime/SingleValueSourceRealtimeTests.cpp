/*
 * Sets a float value source from a second thread with a mix of dispatch types, while one
 * synchronous and one asynchronous listener are attached, and checks that those calls neither
 * allocate nor wait. The listeners are attached before the thread starts, and the results are read
 * after it has ended.
 */
#include "engine/foundation/dispatch/SingleValueSource.h"
#include "engine/foundation/notification/PooledUIUpdater.h"
#include "tests/realtime/support/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvo
{

// Custom automation slots set their value source from the audio thread (MIDI and host
// automation), with the host parameter listening synchronously.
TEST (SingleValueSourceRealtime, SettingTheValueWithASyncListenerNeitherAllocatesNorWaits)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    using FloatSource = dispatch::SingleValueSource<float>;

    // Each object is built on the ones above it, so destruction in reverse order removes the
    // listeners before the source, manager and root they refer to.
    PooledUIUpdater updater;
    dispatch::RootObject root (&updater);
    dispatch::SourceManager manager (root, dispatch::HashedCharPtr ("automation"));
    FloatSource source (manager, nullptr, dispatch::HashedCharPtr ("gain"));

    std::atomic<float> lastSync { 0.0f };
    FloatSource::Listener syncListener (root, nullptr, [&] (FloatSource&, float v) { lastSync = v; });
    FloatSource::Listener asyncListener (root, nullptr, [] (FloatSource&, float) {});
    syncListener.addWholeSender (source, 0, dispatch::DispatchType::sync);
    asyncListener.addWholeSender (source, 0, dispatch::DispatchType::async);

    const dispatch::DispatchType types[] = { dispatch::DispatchType::sync, dispatch::DispatchType::send,
                                             dispatch::DispatchType::async, dispatch::DispatchType::asyncHiPriority,
                                             dispatch::DispatchType::ignore };

    testing::RealtimeCounts counts;
    testing::RealtimeWatch::forgetCallSites();

    std::thread audioThread ([&]
    {
        // Created inside the thread, so starting the thread is not counted.
        const testing::RealtimeWatch watch;

        for (int i = 0; i < 1000; ++i)
            source.setValue ((float) i, types[i % 5]);

        // The loop ends at i = 999, whose type is ignore (999 % 5 = 4). This value lies above the
        // loop's range, so finding it in lastSync proves that this synchronous call arrived.
        source.setValue (2000.0f, dispatch::DispatchType::sync);
        counts = watch.getCounts();
    });

    // counts is a plain object, and the join makes it safe to read here.
    audioThread.join();

    juce::String places;

    for (const auto& site : testing::RealtimeWatch::getCallSites())
        places << site.describe ("setValue");

    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << places;
    EXPECT_EQ (lastSync.load(), 2000.0f) << "the sync listener ran on the audio thread";
}

} // namespace orvo
