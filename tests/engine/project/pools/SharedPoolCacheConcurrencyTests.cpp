/*
 * Checks how MIDI pools of separate projects behave when they share cached entries and one pool
 * reloads its file from disk. Each test gets two pools onto one cached object, starts a thread
 * that keeps counting that object's note-ons, then rewrites a file and force-reloads it twenty
 * times. The reader must see the old count throughout, while the reloading pool sees the new one.
 * Different event counts (2, 5, 7) tell which content a reference holds.
 */
#include "engine/project/pools/PoolCollection.h"
#include "tests/engine/project/support/PoolsTestSupport.h"

#include <atomic>
#include <thread>

namespace orvo
{
using testing::PoolsTestProject;

namespace
{
    PooledFileReference midiReference (PoolsTestProject& project, const juce::String& name)
    {
        // Both projects use the same wildcard string, so "shared.mid" gives matching references
        // even though each handler has its own folder.
        return PooledFileReference (&project.handler, "{PROJECT_FOLDER}" + name, FileHandlerBase::MidiFiles);
    }

    int countEvents (const juce::MidiFile& file)
    {
        int n = 0;

        for (int t = 0; t < file.getNumTracks(); ++t)
            for (auto* e : *file.getTrack (t))
                n += e->message.isNoteOn() ? 1 : 0;

        return n;
    }
}

TEST (SharedPoolCacheConcurrency, AForcedReloadLeavesTheCachedEntryThatAnotherPoolsClientReads)
{
    PoolsTestProject first, second;
    auto& firstPool = first.handler.getPoolCollection().getMidiFilePool();
    auto& secondPool = second.handler.getPoolCollection().getMidiFilePool();
    // Set on both pools before the first load, since the test depends on the second pool finding
    // what the first one stored.
    firstPool.setUseSharedCache (true);
    secondPool.setUseSharedCache (true);

    const auto file = first.getFile (FileHandlerBase::MidiFiles, "shared.mid");
    testing::writeMidiFile (file, 2);

    auto loaded = firstPool.loadFromReference (midiReference (first, "shared.mid"), MidiFilePool::LoadAndCacheStrong);
    ASSERT_TRUE (loaded.isValid());

    // The second project has no such file: its client reads the entry the first pool cached.
    auto reader = secondPool.loadFromReference (midiReference (second, "shared.mid"), MidiFilePool::LoadAndCacheStrong);
    // Equal pointers prove that both pools hold the same object and not two equal copies, which
    // the rest of the test relies on.
    ASSERT_EQ (reader.get(), loaded.get());

    std::atomic<bool> stop { false };
    std::atomic<int> numReads { 0 }, wrongCounts { 0 };

    std::thread client ([&]
    {
        while (! stop.load())
        {
            if (countEvents (*reader.getData()) != 2)
                ++wrongCounts;

            ++numReads;
        }
    });

    // Wait for one full pass of the reader, so that the reloads below run while it is active.
    while (numReads.load() == 0)
        std::this_thread::yield();

    // The file changes once, before the loop: every reload must give 5 while the cached object
    // stays at 2.
    testing::writeMidiFile (file, 5);

    for (int i = 0; i < 20; ++i)
    {
        auto reloaded = firstPool.loadFromReference (midiReference (first, "shared.mid"), MidiFilePool::ForceReloadStrong);
        ASSERT_TRUE (reloaded.isValid());
        EXPECT_EQ (countEvents (*reloaded.getData()), 5);
    }

    stop.store (true);
    client.join();

    EXPECT_EQ (wrongCounts.load(), 0);

    // The first pool and the cache hold the new content; the second pool keeps what it read.
    auto again = firstPool.loadFromReference (midiReference (first, "shared.mid"), MidiFilePool::LoadAndCacheWeak);
    EXPECT_EQ (countEvents (*again.getData()), 5);
    // One entry means the reload replaced the old content in the cache and did not add a second
    // entry beside it.
    EXPECT_EQ (firstPool.getSharedCache().getNumEntries(), 1);
    EXPECT_EQ (countEvents (*reader.getData()), 2);

    PoolsTestProject third;
    auto& thirdPool = third.handler.getPoolCollection().getMidiFilePool();
    thirdPool.setUseSharedCache (true);
    // This project never wrote the file, so a valid result has to come from the cache, and it must
    // be the reloaded object.
    auto fromCache = thirdPool.loadFromReference (midiReference (third, "shared.mid"), MidiFilePool::LoadAndCacheWeak);
    ASSERT_TRUE (fromCache.isValid());
    EXPECT_EQ (fromCache.get(), again.get());
}

TEST (SharedPoolCacheConcurrency, AnEntryThatLeftTheCacheIsNotRewrittenUnderTheClientsOfThePoolThatSharedIt)
{
    PoolsTestProject first, second;
    auto& firstPool = first.handler.getPoolCollection().getMidiFilePool();
    auto& secondPool = second.handler.getPoolCollection().getMidiFilePool();
    firstPool.setUseSharedCache (true);
    secondPool.setUseSharedCache (true);

    testing::writeMidiFile (first.getFile (FileHandlerBase::MidiFiles, "shared.mid"), 2);
    // Unlike in the test above, the second project has its own copy, so it can later reload from
    // its own disk.
    testing::writeMidiFile (second.getFile (FileHandlerBase::MidiFiles, "shared.mid"), 2);

    auto loaded = firstPool.loadFromReference (midiReference (first, "shared.mid"), MidiFilePool::LoadAndCacheStrong);
    auto taken = secondPool.loadFromReference (midiReference (second, "shared.mid"), MidiFilePool::LoadAndCacheStrong);
    ASSERT_EQ (taken.get(), loaded.get());

    // The first pool moves on to new content: the shared entry leaves the cache, but both
    // pools' earlier clients still read it.
    testing::writeMidiFile (first.getFile (FileHandlerBase::MidiFiles, "shared.mid"), 5);
    ASSERT_TRUE (firstPool.loadFromReference (midiReference (first, "shared.mid"), MidiFilePool::ForceReloadStrong).isValid());
    // The forced reload must give the first pool a new object: the older reference still counts 2,
    // not 5.
    ASSERT_EQ (countEvents (*loaded.getData()), 2);

    std::atomic<bool> stop { false };
    std::atomic<int> numReads { 0 }, wrongCounts { 0 };

    std::thread client ([&]
    {
        while (! stop.load())
        {
            // The thread reads through the first pool's reference while the second pool does the
            // reloading, so an in-place rewrite would show up as a count other than 2.
            if (countEvents (*loaded.getData()) != 2)
                ++wrongCounts;

            ++numReads;
        }
    });

    while (numReads.load() == 0)
        std::this_thread::yield();

    // Seven differs from both the shared content (2) and the first pool's new content (5), so a
    // reload that returned either of those would fail.
    testing::writeMidiFile (second.getFile (FileHandlerBase::MidiFiles, "shared.mid"), 7);

    for (int i = 0; i < 20; ++i)
    {
        auto reloaded = secondPool.loadFromReference (midiReference (second, "shared.mid"), MidiFilePool::ForceReloadStrong);
        ASSERT_TRUE (reloaded.isValid());
        EXPECT_EQ (countEvents (*reloaded.getData()), 7);
    }

    stop.store (true);
    // Joining first makes the final counts below complete.
    client.join();

    EXPECT_EQ (wrongCounts.load(), 0) << "the second pool wrote into the entry the first pool's client reads";
    EXPECT_EQ (countEvents (*loaded.getData()), 2);
}

} // namespace orvo
