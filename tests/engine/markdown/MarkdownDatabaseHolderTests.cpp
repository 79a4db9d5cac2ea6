/*
 * Checks how a MarkdownDatabaseHolder rebuilds its database, registers processors, calls listeners
 * and reports progress, first on one thread and then with a worker running alongside. The test
 * holders override the methods that name the folders, add generators and set up processors, so a
 * test can steer a rebuild from inside these callbacks. The threaded tests either rebuild in a
 * loop while the message thread works with previews, or force one interleaving with waitable
 * events. Those waits have time limits, so a holder that locks the second thread out slows a test
 * down but does not hang it.
 */
#include "engine/markdown/MarkdownContentProcessor.h"
#include "engine/markdown/MarkdownDatabaseHolder.h"
#include "engine/markdown/DirectoryItemGenerator.h"
#include "engine/markdown/MarkdownLinkResolvers.h"
#include "engine/markdown/MarkdownPreview.h"

#include "tests/engine/markdown/DocsTestFolder.h"

#include <gtest/gtest.h>

namespace orvo
{

namespace
{
    /** A holder on a source folder and a cache folder of its own; it counts rebuilds and
        records the progress each processor sees.
    */
    struct TestHolder  : public MarkdownDatabaseHolder
    {
        void registerContentProcessor (MarkdownContentProcessor*) override
        {
            if (auto* p = getProgressCounter())
                progressSeen.add (*p);
        }

        void registerItemGenerators() override      {}
        juce::File getCachedDocFolder() const override        { return cache; }
        juce::File getDatabaseRootDirectory() const override  { return source; }

        // Left unset, these are empty juce::File objects, which do not exist on disk, so a test
        // sets only the folder it needs.
        juce::File cache, source;
        juce::Array<double> progressSeen;
    };

    struct RebuildCounter  : public MarkdownDatabaseHolder::DatabaseListener
    {
        void databaseWasRebuilt() override          { ++count; }
        int count = 0;
    };

    struct UpdateListener  : public MarkdownDatabaseHolder::ServerUpdateListener
    {
        void serverUpdateStateStarted() override    { ++started; }
        int started = 0;
    };
}

TEST (MarkdownDatabaseHolder, ProgressGrowsByAShareOfTheSecondHalfPerProcessor)
{
    TestHolder holder;
    std::atomic<double> progress { 0.0 };
    holder.setProgressCounter (&progress);

    MarkdownContentProcessor first (holder), second (holder);
    holder.addContentProcessor (&first);
    holder.addContentProcessor (&second);
    // Adding a processor already registers it, which can record a value; clearing leaves just the
    // entries of the rebuild below.
    holder.progressSeen.clear();

    holder.rebuildDatabase();

    ASSERT_EQ (holder.progressSeen.size(), 2);
    // Registration starts at 0.5 and two processors share the other half, 0.25 each. The counter
    // is raised before a processor registers, so the first sees 0.5 + 0.25 = 0.75 and the second
    // 1.0.
    EXPECT_DOUBLE_EQ (holder.progressSeen[0], 0.75);
    EXPECT_DOUBLE_EQ (holder.progressSeen[1], 1.0);
}

TEST (MarkdownDatabaseHolder, ADestroyedProcessorIsSkippedButStillCountsInTheShare)
{
    TestHolder holder;
    std::atomic<double> progress { 0.0 };
    holder.setProgressCounter (&progress);

    auto gone = std::make_unique<MarkdownContentProcessor> (holder);
    MarkdownContentProcessor kept (holder);
    holder.addContentProcessor (gone.get());
    holder.addContentProcessor (&kept);
    // No removeContentProcessor call comes first, so the rebuild has to notice by itself that this
    // processor is gone.
    gone.reset();
    holder.progressSeen.clear();

    holder.rebuildDatabase();

    ASSERT_EQ (holder.progressSeen.size(), 1);
    // Two processors were added, so a share stays 0.25 and the one left sees 0.5 + 0.25 = 0.75.
    // Shares worked out from living processors alone would give 1.0.
    EXPECT_DOUBLE_EQ (holder.progressSeen[0], 0.75);
}

TEST (MarkdownDatabaseHolder, ForcingTheCacheRebuildsOnlyOnAChange)
{
    TestHolder holder;
    RebuildCounter counter;
    // The second add must have no effect: the final count of 1 also shows that a listener added
    // twice is told once per rebuild.
    holder.addDatabaseListener (&counter);
    holder.addDatabaseListener (&counter);

    EXPECT_TRUE (holder.getForceCachedDataUse());
    // The cache is forced by default, so this changes nothing and no rebuild follows, though the
    // second argument asks for one.
    holder.setForceCachedDataUse (true, true);
    EXPECT_EQ (counter.count, 0);

    holder.setForceCachedDataUse (false, true);
    holder.setForceCachedDataUse (false, true);
    EXPECT_EQ (counter.count, 1);
}

TEST (MarkdownDatabaseHolder, WithoutASourceFolderTheCacheIsUsed)
{
    testing::DocsTestFolder docs;
    TestHolder holder;
    holder.setForceCachedDataUse (false, false);

    // getChildFile only builds a path and creates nothing. Without that folder the cache is used
    // even though it is not forced.
    holder.source = docs.folder.getChildFile ("missing");
    EXPECT_TRUE (holder.shouldUseCachedData());
    EXPECT_FALSE (holder.databaseDocumentationExists());

    holder.source = docs.folder;
    EXPECT_FALSE (holder.shouldUseCachedData());
}

TEST (MarkdownDatabaseHolder, AServerUpdateListenerIsKeptOnce)
{
    TestHolder holder;
    UpdateListener listener;
    holder.addServerUpdateListener (&listener);
    holder.addServerUpdateListener (&listener);

    holder.sendServerUpdateMessage (true, false);
    EXPECT_EQ (listener.started, 1);
}

TEST (MarkdownDatabaseHolder, TheDatabaseIsReadFromTheCacheAndMarkedEmptyWithoutOne)
{
    testing::DocsTestFolder docs;
    TestHolder holder;
    holder.cache = docs.folder;

    holder.rebuildDatabase();
    EXPECT_TRUE (holder.nothingInHereYet());

    MarkdownDataBase::Item root;
    MarkdownDataBase::Item page (MarkdownLink ({}, "/guide/setup"));
    page.tocString = "Setup";
    root.addChild (page);
    docs.writeCache ("content.dat", root.createValueTree());

    // The cache is still forced, so this rebuild reads the file just written and replaces the
    // empty result of the first one.
    holder.rebuildDatabase();
    EXPECT_FALSE (holder.nothingInHereYet());

    auto& rebuilt = holder.getDatabase().getRootItem();
    ASSERT_EQ (rebuilt.children.size(), 1u);
    EXPECT_EQ (rebuilt.children[0].tocString, "Setup");
    // A pointer cannot come from a file, so the parent has to be set again after loading, and to
    // the root inside the holder's own database rather than to a temporary copy.
    EXPECT_EQ (rebuilt.children[0].parent, &rebuilt);
    EXPECT_EQ (rebuilt.children[0].defaultWeight, 90);
}

TEST (MarkdownDatabaseHolder, ADamagedCacheFallsBackToTheGenerators)
{
    testing::DocsTestFolder docs;
    TestHolder holder;
    holder.cache = docs.folder;
    docs.write ("content.dat", "not a zstd frame");

    holder.rebuildDatabase();

    // TestHolder adds no generators, so the fallback leaves a root without children.
    EXPECT_TRUE (holder.getDatabase().getRootItem().children.empty());
}

//==============================================================================
namespace
{
    /** A holder on a source folder that builds its database from it and gives every processor
        resolvers for it, as the program's own holder does.
    */
    struct SourceHolder  : public MarkdownDatabaseHolder
    {
        // Runs on whichever thread adds a processor or rebuilds. It reads only the folder, which
        // the tests set before a worker starts.
        void registerContentProcessor (MarkdownContentProcessor* p) override
        {
            p->addLinkResolver (new MarkdownParser::DefaultLinkResolver (nullptr));
            p->addLinkResolver (new MarkdownParser::FileLinkResolver (folder));
        }

        void registerItemGenerators() override
        {
            addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (folder, juce::Colours::blue));
        }

        juce::File getCachedDocFolder() const override        { return folder.getChildFile ("cache"); }
        juce::File getDatabaseRootDirectory() const override  { return folder; }

        juce::File folder;
    };

    /** Rebuilds until stopped and, as the updater does before it writes the caches, registers
        its own processor again after each rebuild.
    */
    struct RebuildLoop  : public juce::Thread
    {
        explicit RebuildLoop (MarkdownDatabaseHolder& h)  : juce::Thread ("rebuild"), holder (h), exporter (h) {}

        void run() override
        {
            // Nothing sleeps here, so rebuilds follow each other without a gap, and a stop request
            // takes effect once the current pass is done.
            while (! threadShouldExit())
            {
                holder.rebuildDatabase();
                // Removing the exporter first makes the add below a new registration. On the first
                // pass the loop has not added it yet, so the removal must accept that too.
                holder.removeContentProcessor (&exporter);
                holder.addContentProcessor (&exporter);
            }
        }

        MarkdownDatabaseHolder& holder;
        MarkdownContentProcessor exporter;
    };
}

TEST (MarkdownDatabaseHolderConcurrency, ARebuildOnAWorkerLeavesTheMessageThreadsPreviewConsistent)
{
    // Makes the test's thread the JUCE message thread. Declared first, it is destroyed last, after
    // the holder and the components.
    const juce::ScopedJuceInitialiser_GUI gui;
    testing::DocsTestFolder docs;

    for (int i = 0; i < 12; ++i)
        docs.write ("chapter" + juce::String (i) + "/page" + juce::String (i) + ".md",
                    "# Page " + juce::String (i) + "\n\nText with a [link](/chapter1/page1) and more.\n");

    SourceHolder holder;
    holder.folder = docs.folder;
    // The cache is forced until now, so this change builds the database from the folder on this
    // thread, before any worker exists.
    holder.setForceCachedDataUse (false, true);

    {
        // The order in this scope matters: the loop is declared last and destroyed first, so
        // preview and viewer are still alive while a rebuild can reach them, and the holder
        // outside outlives all three.
        MarkdownPreview preview (holder);
        preview.setSize (800, 600);
        MarkdownContentProcessor viewer (holder);
        holder.addContentProcessor (&viewer);

        RebuildLoop loop (holder);
        loop.startThread();

        juce::Image image (juce::Image::ARGB, 800, 600, true);

        for (int i = 0; i < 200; ++i)
        {
            preview.setNewText ("# Heading " + juce::String (i) + "\n\nSee [page one](/chapter1/page1) and [two](/chapter2/page2).\n", {});

            juce::Graphics g (image);
            preview.paintEntireComponent (g, false);

            // Another processor joins again on this thread while the worker walks the list.
            if (i % 10 == 0)
            {
                holder.removeContentProcessor (&viewer);
                holder.addContentProcessor (&viewer);
            }

            // Handles queued messages for a millisecond, so that anything the worker posted to
            // this thread runs between two paints.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        // stopThread returns true only if the thread ended by itself in time, so a rebuild stuck
        // on a lock fails the test here.
        EXPECT_TRUE (loop.stopThread (10000));
    }

    EXPECT_FALSE (holder.nothingInHereYet());
    EXPECT_GT (holder.getDatabase().getFlatList().size(), 0);
    // Messages from the last rebuild may still be queued. They are handled while the holder exists
    // but the preview does not, so they must cope with its absence.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

TEST (MarkdownDatabaseHolderConcurrency, PreviewsComeAndGoWhileAWorkerRebuilds)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    testing::DocsTestFolder docs;
    docs.write ("intro/page.md", "# Intro\n\nText.\n");

    SourceHolder holder;
    holder.folder = docs.folder;
    holder.setForceCachedDataUse (false, true);

    {
        RebuildLoop loop (holder);
        loop.startThread();

        // Each preview is told of rebuilds from its first moment to its last.
        for (int i = 0; i < 150; ++i)
        {
            auto preview = std::make_unique<MarkdownPreview> (holder);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            // Deleted while the worker keeps rebuilding; from here on no rebuild may reach this
            // preview.
            preview.reset();
        }

        EXPECT_TRUE (loop.stopThread (10000));
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

namespace
{
    /** A holder on a source folder whose first rebuild, once it began to register its
        generators, waits for a second rebuild on another thread to finish (or for a while,
        when the second cannot begin) before it adds its own.
    */
    struct OverlappingHolder  : public MarkdownDatabaseHolder
    {
        void registerContentProcessor (MarkdownContentProcessor*) override {}

        void registerItemGenerators() override
        {
            // exchange returns the old value, so only the first caller gets false and waits; later
            // rebuilds pass straight through.
            if (! entered.exchange (true))
            {
                firstEntered.signal();
                // Two courses are allowed. If the rebuilds may overlap, the second finishes and
                // wakes this one. If the holder makes the second wait for the first, 500 ms pass
                // and this one goes on; without the limit the two would wait for each other
                // forever.
                secondDone.wait (500);
            }

            addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (folder, juce::Colours::blue));
        }

        juce::File getCachedDocFolder() const override        { return folder.getChildFile ("cache"); }
        juce::File getDatabaseRootDirectory() const override  { return folder; }

        juce::File folder;
        std::atomic<bool> entered { false };
        juce::WaitableEvent firstEntered, secondDone;
    };
}

TEST (MarkdownDatabaseHolderConcurrency, TwoOverlappingRebuildsEachBuildFromTheirOwnGenerators)
{
    testing::DocsTestFolder docs;
    docs.write ("intro/page.md", "# Intro\n\nText.\n");

    OverlappingHolder holder;
    holder.folder = docs.folder;
    // Must not rebuild here: that would run on the test's thread and use up the entered flag, so
    // neither worker would stop in the middle.
    holder.setForceCachedDataUse (false, false);

    struct Rebuild  : public juce::Thread
    {
        Rebuild (OverlappingHolder& h, bool second)  : juce::Thread ("rebuild"), holder (h), isSecond (second) {}

        void run() override
        {
            holder.rebuildDatabase();

            if (isSecond)
                holder.secondDone.signal();
        }

        OverlappingHolder& holder;
        bool isSecond;
    };

    Rebuild first (holder, false), second (holder, true);
    first.startThread();
    // Starting the second thread only when the first is inside registerItemGenerators keeps their
    // roles from being swapped.
    ASSERT_TRUE (holder.firstEntered.wait (5000));
    second.startThread();

    EXPECT_TRUE (second.waitForThreadToExit (10000));
    EXPECT_TRUE (first.waitForThreadToExit (10000));

    // Whichever moved in last built its pages from its own generator.
    EXPECT_FALSE (holder.getDatabase().getRootItem().children.empty());
}

namespace
{
    /** Gives each processor one resolver named after the registration, as a holder whose
        resolvers follow its settings would. Registering the watched processor on the test's
        thread starts a rebuild on a worker and waits a while for it to register that processor
        too; the worker's registration waits for the test's to end before it adds its resolver.
    */
    struct RegisteringHolder  : public MarkdownDatabaseHolder
    {
        struct NamedResolver  : public MarkdownParser::LinkResolver
        {
            explicit NamedResolver (const juce::String& n)  : name (n) {}
            juce::String getContent (const MarkdownLink&) override  { return {}; }
            LinkResolver* clone (MarkdownParser*) const override     { return new NamedResolver (name); }
            juce::Identifier getId() const override                  { return name; }
            int getPriority() const override                         { return 1; }
            juce::String name;
        };

        // The atomic counter gives each registration its own number even when two threads call
        // this at once, so the first two get Registration1 and Registration2, in either order.
        NamedResolver* createResolver()  { return new NamedResolver ("Registration" + juce::String (++numRegistrations)); }

        struct Rebuild  : public juce::Thread
        {
            explicit Rebuild (MarkdownDatabaseHolder& h)  : juce::Thread ("rebuild"), holder (h) {}
            void run() override  { holder.rebuildDatabase(); }
            MarkdownDatabaseHolder& holder;
        };

        void registerContentProcessor (MarkdownContentProcessor* p) override
        {
            // getCurrentThread returns null on a thread that juce::Thread did not start, here the
            // test's own. The worker's registration of the same processor takes the path below.
            if (p == watched && juce::Thread::getCurrentThread() == nullptr)
            {
                worker.startThread();
                auto* resolver = createResolver();
                // When the holder keeps the worker out until this registration ends, nobody
                // signals and the wait runs out after 300 ms.
                workerRegistering.wait (300);
                p->addLinkResolver (resolver);
                ownRegistrationDone.signal();
                return;
            }

            auto* resolver = createResolver();

            if (p == watched)
            {
                workerRegistering.signal();
                // Makes the worker add its resolver last. If the test's thread is done already,
                // the event is still set and this returns at once.
                ownRegistrationDone.wait (5000);
            }

            p->addLinkResolver (resolver);
        }

        void registerItemGenerators() override                  {}
        juce::File getCachedDocFolder() const override          { return {}; }
        juce::File getDatabaseRootDirectory() const override    { return {}; }

        MarkdownContentProcessor* watched = nullptr;
        std::atomic<int> numRegistrations { 0 };
        juce::WaitableEvent workerRegistering, ownRegistrationDone;
        // Only stores a reference to the holder, which is still being constructed at this point;
        // the reference is first used after startThread.
        Rebuild worker { *this };
    };
}

TEST (MarkdownDatabaseHolderConcurrency, AProcessorAddedWhileAWorkerRebuildsEndsWithOneSetOfResolvers)
{
    RegisteringHolder holder;
    MarkdownContentProcessor processor (holder);
    // Set before the processor is added, because adding it calls registerContentProcessor, which
    // compares against this pointer.
    holder.watched = &processor;

    holder.addContentProcessor (&processor);
    EXPECT_TRUE (holder.worker.waitForThreadToExit (10000));

    const juce::ScopedLock sl (processor.getResolverLock());
    // When both registrations run, each hands over a resolver with a name of its own. One set has
    // to replace the other, leaving 1 and not 2.
    EXPECT_EQ (processor.getLinkResolvers().size(), 1);
}

} // namespace orvo

namespace orvo
{
namespace
{
    /** Two generators; the first waits in the middle of the build until it is let go. */
    struct PausingHolder  : public MarkdownDatabaseHolder
    {
        struct Generator  : public MarkdownDataBase::ItemGeneratorBase
        {
            Generator (PausingHolder& h, bool pauses)
                : ItemGeneratorBase ({}, juce::Colours::red), holder (h), shouldPause (pauses) {}

            MarkdownDataBase::Item createRootItem (MarkdownDataBase&) override
            {
                if (shouldPause)
                {
                    holder.building.signal();
                    holder.letGo.wait (5000);
                }

                return MarkdownDataBase::Item (MarkdownLink ({}, shouldPause ? "/first" : "/second"));
            }

            PausingHolder& holder;
            bool shouldPause;
        };

        void registerContentProcessor (MarkdownContentProcessor*) override {}

        void registerItemGenerators() override
        {
            addItemGenerator (new Generator (*this, true));
            addItemGenerator (new Generator (*this, false));
        }

        juce::File getCachedDocFolder() const override        { return {}; }
        // An existing folder is needed: without one the holder would turn to the cache and the
        // generators would not run.
        juce::File getDatabaseRootDirectory() const override  { return juce::File::getSpecialLocation (juce::File::tempDirectory); }

        juce::WaitableEvent building, letGo;
    };
}

TEST (MarkdownDatabaseHolderConcurrency, ACounterTakenAwayDuringARebuildIsNeverWrittenAgain)
{
    // The updater that owns the counter takes it away before it is deleted: a rebuild already
    // running on another thread must not write it after that.
    PausingHolder holder;
    // A rebuild at this point would run on the test's thread and sit in the first generator until
    // its wait ran out.
    holder.setForceCachedDataUse (false, false);

    std::atomic<double> counter { 0.0 };
    holder.setProgressCounter (&counter);

    struct Rebuild  : public juce::Thread
    {
        explicit Rebuild (MarkdownDatabaseHolder& h)  : juce::Thread ("rebuild"), holder (h) {}
        void run() override  { holder.rebuildDatabase(); }
        MarkdownDatabaseHolder& holder;
    };

    Rebuild rebuild (holder);
    rebuild.startThread();
    ASSERT_TRUE (holder.building.wait (5000));

    // This call has to return while the rebuild is still in progress, because the generator is let
    // go only afterwards.
    holder.setProgressCounter (nullptr);
    // A marker outside the 0 to 1 of the progress, so that any later write by the worker shows.
    counter = -1.0;
    holder.letGo.signal();

    EXPECT_TRUE (rebuild.waitForThreadToExit (10000));
    EXPECT_EQ (counter.load(), -1.0);
    // One child per generator shows that the rebuild went on to its end after the counter was
    // gone.
    EXPECT_EQ (holder.getDatabase().getRootItem().children.size(), 2u);
}

} // namespace orvo

namespace orvo
{
namespace
{
    struct BareHolder  : public MarkdownDatabaseHolder
    {
        void registerContentProcessor (MarkdownContentProcessor*) override {}
        void registerItemGenerators() override                              {}
        juce::File getCachedDocFolder() const override                      { return {}; }
        juce::File getDatabaseRootDirectory() const override                { return {}; }
    };

    /** The first listener holds the updater's thread in its callback for a while; the second
        notes a call that came after its removal had returned.
    */
    struct SlowListener  : public MarkdownDatabaseHolder::ServerUpdateListener
    {
        void serverUpdateStateStarted() override
        {
            // Signalling before the sleep gives the test about 200 ms to remove the other listener
            // while the report is under way.
            entered.signal();
            juce::Thread::sleep (200);
        }

        juce::WaitableEvent entered;
    };

    struct RemovedListener  : public MarkdownDatabaseHolder::ServerUpdateListener
    {
        // Once set, the flag stays set. Both flags are atomic because the test's thread and the
        // reporting thread share them.
        void serverUpdateStateStarted() override   { calledAfterRemoval = calledAfterRemoval || removed.load(); }

        std::atomic<bool> removed { false }, calledAfterRemoval { false };
    };
}

TEST (MarkdownDatabaseHolderConcurrency, AServerUpdateListenerRemovedWhileTheUpdaterReportsIsNotCalledAfterwards)
{
    BareHolder holder;
    SlowListener slow;
    auto removedLater = std::make_unique<RemovedListener>();
    holder.addServerUpdateListener (&slow);
    holder.addServerUpdateListener (removedLater.get());

    struct Report  : public juce::Thread
    {
        explicit Report (MarkdownDatabaseHolder& h)  : juce::Thread ("report"), holder (h) {}
        void run() override  { holder.sendServerUpdateMessage (true, false); }
        MarkdownDatabaseHolder& holder;
    };

    Report report (holder);
    report.startThread();
    ASSERT_TRUE (slow.entered.wait (5000));

    // Once the removal returns, the listener may be deleted.
    holder.removeServerUpdateListener (removedLater.get());
    // Set only after the removal has returned. The holder may wait for the report to finish or
    // drop the listener from it, so a call during the removal is allowed and only a later one is
    // recorded.
    removedLater->removed = true;

    EXPECT_TRUE (report.waitForThreadToExit (5000));
    // The listener is kept alive until here, so a late call sets the flag instead of reaching
    // freed memory.
    EXPECT_FALSE (removedLater->calledAfterRemoval.load());
}

} // namespace orvo
