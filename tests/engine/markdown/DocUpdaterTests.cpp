/*
 * Drives the documentation updater from start to finish against a fake server, then checks the
 * result code, the files left in the cache folder and the calls a holder's listener receives. The
 * first tests go through DocUpdater::checkForUpdates with a holder that has just a cache folder;
 * the interactive ones build the updater directly, choose an action and record its windows and
 * status texts. The job runs in the background while the test pumps the message loop, usually
 * until isFinished() is true, with a time limit on the wait. No test hands the fake network to the
 * updater: constructing it is all they do, so it has to exist before the job starts.
 */
#include "engine/markdown/DocUpdater.h"

#include "engine/markdown/DirectoryItemGenerator.h"
#include "engine/markdown/DocumentationCacheFiles.h"
#include "engine/markdown/MarkdownLinkResolvers.h"

#include "tests/support/MessageLoop.h"
#include "tests/engine/markdown/DocsTestFolder.h"
#include "tests/engine/markdown/FakeDocumentationNetwork.h"

#include <gtest/gtest.h>

namespace orvo
{

namespace
{
    const juce::String server ("https://docs.test/");

    // A holder without any sources: it registers no resolvers or generators, and its root and its
    // cache are the same folder. A test must set cache before it starts an updater.
    struct CacheHolder  : public MarkdownDatabaseHolder
    {
        juce::URL getBaseURL() const override                  { return juce::URL (server); }
        void registerContentProcessor (MarkdownContentProcessor*) override {}
        void registerItemGenerators() override                 {}
        juce::File getCachedDocFolder() const override         { return cache; }
        juce::File getDatabaseRootDirectory() const override   { return cache; }

        juce::File cache;
    };

    // Records the calls of an update. The counters add up over several runs, while successful
    // holds just the outcome of the latest one. The members are atomic so that they can be read on
    // another thread than the one that reports.
    struct FinishListener  : public MarkdownDatabaseHolder::ServerUpdateListener
    {
        void serverUpdateStateStarted() override     { ++started; }
        // The outcome is stored before the count goes up, so whoever sees the new count also sees
        // the outcome that belongs to it.
        void serverUpdateFinished (bool ok) override { successful = ok; ++finished; }

        std::atomic<int> started { 0 }, finished { 0 };
        std::atomic<bool> successful { false };
    };

    // Builds the text of a hash file, the same for the server and the local folder: hashJson (9,
    // 2) gives { "content-hash": 9, "image-hash": 2 }.
    juce::String hashJson (juce::int64 content, juce::int64 images)
    {
        return "{ \"content-hash\": " + juce::String (content) + ", \"image-hash\": " + juce::String (images) + " }";
    }

    // Returns a tree that has a type but no properties or children, compressed. That is enough for
    // a download to pass as whole: the tests use "Item" for the page cache and "Images" for the
    // picture cache.
    juce::MemoryBlock compressedTree (const juce::String& type)
    {
        juce::MemoryBlock block;
        zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (2, 19);
        compressor.compress (juce::ValueTree (type), block);
        return block;
    }

    /** A cache folder with a holder and a fake server; runs one fast update to its end. */
    struct UpdaterFixture  : public ::testing::Test
    {
        // Both cache files can be downloaded from the start, but hash.json has no answer yet: a
        // test that sets none gets an empty text, which the updater takes for a missing server.
        UpdaterFixture()
        {
            holder.cache = docs.folder;
            holder.addServerUpdateListener (&listener);
            network.files[server + "cache/content.dat"] = compressedTree ("Item");
            network.files[server + "cache/images.dat"] = compressedTree ("Images");
        }

        // Writes the local hash file in any case and the cache files on request. Passing false
        // does not delete a file that is already there, so it means "missing" only in a fresh
        // folder.
        void setLocalCache (juce::int64 content, juce::int64 images, bool withContent, bool withImages)
        {
            docs.write ("hash.json", hashJson (content, images));

            // The pointer and the size come from two separate temporaries. They fit together
            // because the same tree compresses to the same bytes, and both temporaries live until
            // the end of the statement.
            if (withContent) docs.folder.getChildFile ("content.dat").replaceWithData (compressedTree ("Item").getData(), compressedTree ("Item").getSize());
            if (withImages)  docs.folder.getChildFile ("images.dat").replaceWithData (compressedTree ("Images").getData(), compressedTree ("Images").getSize());
        }

        void setLocalCacheFilesOnly()
        {
            docs.folder.getChildFile ("content.dat").replaceWithData (compressedTree ("Item").getData(), compressedTree ("Item").getSize());
            docs.folder.getChildFile ("images.dat").replaceWithData (compressedTree ("Images").getData(), compressedTree ("Images").getSize());
        }

        // Runs one update and returns its code. The wait uses EXPECT because gtest's ASSERT macros
        // cannot be used in a function that returns a value; after a time-out the code is
        // therefore still read. The updater is destroyed on return, so the checks that follow look
        // at a folder no job is working in.
        int runUpdate()
        {
            auto updater = DocUpdater::checkForUpdates (holder);
            EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return updater->isFinished(); }, 10000));
            return updater->getResult();
        }

        // Members are destroyed in reverse order, so the folder and the fake network outlast the
        // holder.
        testing::DocsTestFolder docs;
        testing::FakeDocumentationNetwork network;
        CacheHolder holder;
        FinishListener listener;
    };
}

// The local hashes are 1 and 2 in each row, and a cache is downloaded when the server's hash for
// it differs. With the server at 1 and 9 the pages match and the pictures do not, so the code is
// updatedImages. After each run the local hash file must hold the server's numbers.
TEST_F (UpdaterFixture, TheResultSaysWhichCachesWereDownloaded)
{
    struct Case { juce::int64 serverContent, serverImages; int expected; const char* message; };

    const Case cases[] = {
        { 1, 2, DocUpdater::upToDate,       "Everything is up to date" },
        { 1, 9, DocUpdater::updatedImages,  "Updated Image blob" },
        { 9, 2, DocUpdater::updatedContent, "Updated Content blob" },
        { 9, 9, DocUpdater::updatedBoth,    "Updated Content and Image blob" },
    };

    for (const auto& c : cases)
    {
        // The rows share one folder, so the start state is written again each time. Without this,
        // the second row would leave an image hash of 9 behind, and the third row, whose server
        // says 2, would download the pictures as well.
        setLocalCache (1, 2, true, true);
        network.answers[server + "cache/hash.json"] = hashJson (c.serverContent, c.serverImages);

        const int result = runUpdate();
        EXPECT_EQ (result, c.expected);
        EXPECT_EQ (DocUpdater::getResultMessage (result), c.message);

        const auto stored = juce::JSON::parse (docs.folder.getChildFile ("hash.json"));
        EXPECT_EQ ((juce::int64) stored["content-hash"], c.serverContent);
        EXPECT_EQ ((juce::int64) stored["image-hash"], c.serverImages);
    }

    // This covers the last row alone, because the flag is overwritten by each run.
    EXPECT_TRUE (listener.successful);
}

// Matching hashes are not enough to skip a download: the file they describe must exist too. Here
// images.dat is present and content.dat is not, so the code names the content alone. The
// download's temporary file must be gone afterwards.
TEST_F (UpdaterFixture, EqualHashesWithoutTheLocalFileDownloadItAnyway)
{
    setLocalCache (1, 2, false, true);
    network.answers[server + "cache/hash.json"] = hashJson (1, 2);

    EXPECT_EQ (runUpdate(), DocUpdater::updatedContent);
    EXPECT_TRUE (docs.folder.getChildFile ("content.dat").existsAsFile());
    EXPECT_FALSE (docs.folder.getChildFile ("temp.dat").exists());
}

// Six bytes of plain text cannot be unpacked into a tree, so the download is rejected before it
// touches content.dat.
TEST_F (UpdaterFixture, ACorruptDownloadKeepsTheOldCacheAndItsHash)
{
    setLocalCache (1, 2, true, true);
    const auto oldContent = docs.folder.getChildFile ("content.dat").loadFileAsString();
    network.answers[server + "cache/hash.json"] = hashJson (9, 2);
    network.files[server + "cache/content.dat"] = juce::MemoryBlock ("broken", 6);

    const int result = runUpdate();
    EXPECT_EQ (result, DocUpdater::contentCorrupt);
    EXPECT_EQ (DocUpdater::getResultMessage (result), "The Content.dat file is corrupt");
    EXPECT_EQ (docs.folder.getChildFile ("content.dat").loadFileAsString(), oldContent);

    // The local hash still names the old cache, so the next update tries again.
    const auto stored = juce::JSON::parse (docs.folder.getChildFile ("hash.json"));
    EXPECT_EQ ((juce::int64) stored["content-hash"], 1);

    // The server's hash is still 9 and the local one still 1. Only the file on the server changes
    // between the two runs, so the second success shows that the retry depends on the kept hash.
    network.files[server + "cache/content.dat"] = compressedTree ("Item");
    EXPECT_EQ (runUpdate(), DocUpdater::updatedContent);
}

// The pages were replaced as soon as their download passed, even when the pictures' download
// then failed: the cache held new pages with old pictures under the old hashes.
TEST_F (UpdaterFixture, AnUpdateThatFailsHalfwayKeepsBothOldCaches)
{
    // Both old files are read before the update so that they can be compared byte for byte after
    // it fails.
    setLocalCache (1, 2, true, true);
    const auto oldContent = docs.folder.getChildFile ("content.dat").loadFileAsString();
    const auto oldImages = docs.folder.getChildFile ("images.dat").loadFileAsString();

    // The new pages carry a property so that their bytes differ from the cached ones. With
    // compressedTree ("Item") on both sides, the comparison with oldContent would pass even if the
    // file had been replaced.
    juce::ValueTree newPages ("Item");
    newPages.setProperty ("URL", "/new", nullptr);
    juce::MemoryBlock newContent;
    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (2, 19);
    compressor.compress (newPages, newContent);

    network.answers[server + "cache/hash.json"] = hashJson (9, 9);
    network.files[server + "cache/content.dat"] = newContent;
    network.files[server + "cache/images.dat"] = juce::MemoryBlock ("broken", 6);

    // Only one bit of the code is tested, so this test does not fix what the other bits say about
    // the pages that did arrive whole.
    EXPECT_NE (runUpdate() & 8, 0);
    EXPECT_EQ (docs.folder.getChildFile ("content.dat").loadFileAsString(), oldContent);
    EXPECT_EQ (docs.folder.getChildFile ("images.dat").loadFileAsString(), oldImages);
    EXPECT_EQ ((juce::int64) juce::JSON::parse (docs.folder.getChildFile ("hash.json"))["content-hash"], 1);
    // Neither the downloaded pages waiting to be moved into place nor the temporary download may
    // stay behind after the failure.
    EXPECT_FALSE (docs.folder.getChildFile ("content.dat.new").exists());
    EXPECT_FALSE (docs.folder.getChildFile ("temp.dat").exists());

    // Once both arrive whole, both are replaced.
    network.files[server + "cache/images.dat"] = compressedTree ("Images");
    EXPECT_EQ (runUpdate(), DocUpdater::updatedBoth);
    // Only the pages are compared here: the new picture cache has the same bytes as the old one,
    // so a comparison could not show that it was replaced.
    EXPECT_NE (docs.folder.getChildFile ("content.dat").loadFileAsString(), oldContent);
    EXPECT_EQ ((juce::int64) juce::JSON::parse (docs.folder.getChildFile ("hash.json"))["content-hash"], 9);
}

TEST_F (UpdaterFixture, ACacheThatCannotBeReplacedKeepsTheOldHashes)
{
    // The picture cache is left out so that its name is free for the folder created below.
    setLocalCache (1, 2, true, false);

    // A folder in the picture cache's place: the download cannot be moved there.
    docs.folder.getChildFile ("images.dat/blocker").create();

    network.answers[server + "cache/hash.json"] = hashJson (9, 9);
    // The code is ignored on purpose: the test is about the stored hash, whatever the update
    // reports.
    runUpdate();

    // Checks the setup first. If the updater had cleared the folder away and stored the file, the
    // old hash would no longer be the right expectation.
    ASSERT_TRUE (docs.folder.getChildFile ("images.dat").isDirectory());
    // The server offered 9, but 2 must stay. With 9 stored, later updates would take the picture
    // cache for current although it never arrived.
    EXPECT_EQ ((juce::int64) juce::JSON::parse (docs.folder.getChildFile ("hash.json"))["image-hash"], 2);
}

// No answer is set for hash.json, so the request returns an empty text. The update ends there: no
// download is tried, although both files are on offer.
TEST_F (UpdaterFixture, AnEmptyAnswerMeansNoServer)
{
    setLocalCache (1, 2, true, true);

    EXPECT_EQ (runUpdate(), DocUpdater::cantConnect);
    EXPECT_EQ (DocUpdater::getResultMessage (DocUpdater::cantConnect), "Can't connect to server");
    EXPECT_FALSE (listener.successful);
    EXPECT_EQ (network.downloads, 0);
}

TEST_F (UpdaterFixture, HostileHashFilesReadAsNoHashes)
{
    // Deeply nested brackets overflow the stack of the framework's JSON parser, and a lone
    // minus sign makes it read past the text: from the server or in the local file, each
    // reads as a file without hashes.
    const juce::String texts[] = { juce::String::repeatedString ("[", 2000000), "{ \"content-hash\": -" };

    for (const auto& text : texts)
    {
        // The same text is used on both sides, so neither side supplies a hash to compare. Unlike
        // an empty answer, an unreadable one still counts as a server, hence updatedBoth below and
        // not cantConnect.
        network.answers[server + "cache/hash.json"] = text;
        docs.write ("hash.json", text);
        // The second pass would otherwise find the files downloaded by the first. With no hashes
        // on either side, it is the missing files that make the updater fetch both.
        docs.folder.getChildFile ("content.dat").deleteFile();
        docs.folder.getChildFile ("images.dat").deleteFile();

        EXPECT_EQ (runUpdate(), DocUpdater::updatedBoth);
    }
}

TEST_F (UpdaterFixture, HashesThatAreNoIntegersAreComparedAsTheyAre)
{
    // Numbers beyond the 64-bit range arrive as floating-point values (whose conversion to an
    // integer is undefined and gives one value for all of them here), and texts would read as 0:
    // two different such hashes must not pass for the same cache.
    struct Case { const char* local; const char* server; int expected; };

    // The values are pasted into the JSON as they stand, so the text rows bring their own quotes.
    // The image hash is 2 on both sides in each row, which leaves the content hash to decide. The
    // last two rows make sure that equal values of these kinds do not cause a download at every
    // update.
    const Case cases[] = {
        { "1e300",     "2e300",     DocUpdater::updatedContent },
        { "-1e300",    "-2e300",    DocUpdater::updatedContent },
        { "\"abc\"", "\"xyz\"", DocUpdater::updatedContent },
        { "1e300",     "1e300",     DocUpdater::upToDate },
        { "\"abc\"", "\"abc\"", DocUpdater::upToDate },
    };

    for (const auto& c : cases)
    {
        setLocalCache (1, 2, true, true);
        docs.write ("hash.json", juce::String ("{ \"content-hash\": ") + c.local + ", \"image-hash\": 2 }");
        network.answers[server + "cache/hash.json"] = juce::String ("{ \"content-hash\": ") + c.server + ", \"image-hash\": 2 }";

        EXPECT_EQ (runUpdate(), c.expected) << c.local << " / " << c.server;
    }
}

// More probes are set to fail than the updater makes, so it gives up after its sixth. The listener
// still gets one start and one finish; the failure shows in its flag, as the code is 0.
TEST_F (UpdaterFixture, WithoutInternetNoRequestIsMade)
{
    network.failingProbes = 100;

    EXPECT_EQ (runUpdate(), 0);
    EXPECT_EQ (network.probes, 6);
    EXPECT_EQ (network.requests, 0);
    EXPECT_EQ (listener.started, 1);
    EXPECT_EQ (listener.finished, 1);
    EXPECT_FALSE (listener.successful);
}

// The first probe fails and the second succeeds, so the count stops at 2: one reachable site is
// enough, and the hash comparison then runs as usual.
TEST_F (UpdaterFixture, TheUpdateRunsAfterTheFirstReachableSite)
{
    setLocalCache (1, 2, true, true);
    network.answers[server + "cache/hash.json"] = hashJson (1, 2);
    network.failingProbes = 1;

    EXPECT_EQ (runUpdate(), DocUpdater::upToDate);
    EXPECT_EQ (network.probes, 2);
}

// A code without a text of its own gives an empty string. The function needs no updater, so it can
// be called with any number.
TEST (DocUpdater, CodesWithoutATextShowNone)
{
    EXPECT_EQ (DocUpdater::getResultMessage (15), juce::String());
    EXPECT_EQ (DocUpdater::getResultMessage (DocUpdater::aborted), "Operation aborted by user");
}

} // namespace orvo

namespace orvo
{

namespace
{
    /** A server whose downloads hang until the updater is asked to stop. */
    struct HangingNetwork  : public testing::FakeDocumentationNetwork
    {
        // Writes a partial file and then blocks until the updater asks for a stop, which it
        // reports as a failed download.
        bool downloadToFile (const juce::URL&, const juce::File& target,
                             const std::function<bool()>& shouldStop, int) override
        {
            // The file is written before the flag is set. A test that has seen downloadStarted can
            // rely on the file being there, so its later absence proves that it was removed.
            target.replaceWithText ("partial");
            downloadStarted = true;

            // The stop request is polled every 5 ms; without a stop request this loop does not
            // end.
            while (! shouldStop())
                juce::Thread::sleep (5);

            return false;
        }

        std::atomic<bool> downloadStarted { false };
    };
}

// The folder starts empty and the server reports hashes, so the updater begins a download, which
// then hangs.
TEST (DocUpdaterConcurrency, DeletingARunningUpdaterAbortsItsDownloadAndRemovesTheTempFile)
{
    testing::DocsTestFolder docs;
    HangingNetwork network;
    network.answers[server + "cache/hash.json"] = hashJson (9, 9);

    CacheHolder holder;
    holder.cache = docs.folder;
    FinishListener listener;
    holder.addServerUpdateListener (&listener);

    auto updater = DocUpdater::checkForUpdates (holder);
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return network.downloadStarted.load(); }, 10000));

    // The destructor has to stop the job, remove the file and notify the listener before it
    // returns. The checks below do not pump the message loop, so a notification that was only
    // queued would be missed.
    updater.reset();

    EXPECT_FALSE (docs.folder.getChildFile ("temp.dat").exists());
    EXPECT_FALSE (docs.folder.getChildFile ("content.dat").exists());
    EXPECT_EQ (listener.finished, 1);
    EXPECT_FALSE (listener.successful);
    // The holder must not keep a progress counter that belonged to the deleted updater.
    EXPECT_EQ (holder.getProgressCounter(), nullptr);
}

namespace
{
    /** A server whose hash request takes longer than the usual stop time-out and does not
        look at stop requests, as a slow network call does.
    */
    struct SlowHashServer  : public testing::FakeDocumentationNetwork
    {
        // The second flag is set only after the sleep. If the thread were ended during the
        // request, requestReturned would stay false, which is what the test looks for.
        juce::String readEntireText (const juce::URL&) override
        {
            requestStarted = true;
            juce::Thread::sleep (7000);
            requestReturned = true;
            return {};
        }

        std::atomic<bool> requestStarted { false }, requestReturned { false };
    };
}

TEST (DocUpdaterConcurrency, DeletingAnUpdaterInASlowRequestWaitsForItInsteadOfKillingTheThread)
{
    // Killing a thread inside a network call leaves the network code's locks and sockets in an
    // unknown state: while a request runs, the stop waits for it.
    testing::DocsTestFolder docs;
    SlowHashServer network;
    CacheHolder holder;
    holder.cache = docs.folder;
    FinishListener listener;
    holder.addServerUpdateListener (&listener);

    auto updater = DocUpdater::checkForUpdates (holder);
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return network.requestStarted.load(); }, 10000));

    // This blocks the test until the request has returned, so it takes most of the seven seconds.
    updater.reset();

    EXPECT_TRUE (network.requestReturned);
    EXPECT_EQ (listener.finished, 1);
    // The request returned an empty text and the updater was being deleted, so the single finish
    // call reports no success.
    EXPECT_FALSE (listener.successful);
}

namespace
{
    /** A markdown folder with one page and a template, a cache folder beside it, and an
        interactive updater whose windows and status texts are recorded.
    */
    struct InteractiveUpdaterFixture  : public ::testing::Test
    {
        // Unlike CacheHolder, this one keeps the sources and the cache apart, so an update can
        // crawl root and write to cache. The registration methods use root as it is when they are
        // called, so it must be set before an updater runs.
        struct SourceHolder  : public MarkdownDatabaseHolder
        {
            juce::URL getBaseURL() const override                  { return juce::URL (server); }

            void registerContentProcessor (MarkdownContentProcessor* p) override
            {
                p->addLinkResolver (new MarkdownParser::FileLinkResolver (root));
            }

            void registerItemGenerators() override
            {
                addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (root, juce::Colours::grey));
            }

            juce::File getCachedDocFolder() const override         { return cache; }
            juce::File getDatabaseRootDirectory() const override   { return root; }

            juce::File root, cache;
        };

        // Provides what the crawl and the HTML export read: one page, and a template whose header
        // contains the address wildcard.
        InteractiveUpdaterFixture()
        {
            holder.root = docs.folder.getChildFile ("source");
            holder.cache = docs.folder.getChildFile ("cache");
            holder.cache.createDirectory();
            docs.write ("source/guide.md", "---\nkeywords: Guide\nsummary: The guide\n---\n# Guide\n\nSome text.\n");
            docs.write ("source/template/header.html", "<base href=\"{BASE_URL}\">\n");
            docs.write ("source/template/footer.html", "</body>\n");
            // Starts with the sources in use, so that a test can see whether an action switched
            // the holder to the cached files.
            holder.setForceCachedDataUse (false, true);
        }

        /** Runs the action to its end and waits for its windows. */
        void runAction (int action, const juce::String& baseURL = {})
        {
            // The updater stays alive after the run so that a test can still ask for its progress.
            // A further call replaces it.
            updater = std::make_unique<DocUpdater> (holder, false, true);
            // The callbacks and settings are in place before startJob(), so no early status text
            // is lost and the job does not see them change.
            updater->onResultWindow = [this] (const juce::String& title, const juce::String& text, int icon)
            {
                windows.add (title + ": " + text + " (" + juce::String (icon) + ")");
            };
            updater->onStatus = [this] (const juce::String& s) { statuses.add (s); };
            updater->setAction (action);
            updater->setBaseURL (baseURL);
            updater->setTargetDirectory (exportFolder.folder);

            // An updater that has not been started counts as finished. The wait below is therefore
            // meaningful only after startJob().
            EXPECT_TRUE (updater->isFinished());
            updater->startJob();
            EXPECT_TRUE (testing::runMessageLoopUntil ([this] { return updater->isFinished(); }, 10000));
            // Windows can arrive after the job has ended, so the loop runs a little longer to
            // collect them.
            testing::runMessageLoopFor (50);
        }

        // The updater is declared after the folders, the network and the holder, so it is
        // destroyed before them and a job cannot outlive what it uses.
        testing::DocsTestFolder docs, exportFolder;
        testing::FakeDocumentationNetwork network;
        SourceHolder holder;
        std::unique_ptr<DocUpdater> updater;
        juce::StringArray windows, statuses;
    };
}

TEST_F (InteractiveUpdaterFixture, RebuildingTheLocalCacheWritesTheCachesAndSwitchesToThem)
{
    EXPECT_EQ (DocUpdater::getActionNames()[DocUpdater::updateLocalCache], "Update local cached file");
    EXPECT_FALSE (holder.getForceCachedDataUse());

    runAction (DocUpdater::updateLocalCache);

    for (const auto* name : { "content.dat", "images.dat", "hash.json" })
        EXPECT_TRUE (holder.cache.getChildFile (name).existsAsFile()) << name;

    // Each entry reads "title: text (icon)". Comparing the whole array also proves that exactly
    // one window was shown.
    EXPECT_EQ (windows, juce::StringArray ({ "Cache was updated: Press OK to rebuild the indexes (0)" }));
    EXPECT_TRUE (statuses.contains ("Create Content cache")) << statuses.joinIntoString ("|");
    EXPECT_TRUE (holder.getForceCachedDataUse());

    // No server was asked.
    EXPECT_EQ (network.requests.load(), 0);
}

// The extra pages give the crawl enough work to be still under way when the updater is deleted.
// The updater is built by hand because runAction() would wait for the job to end.
TEST_F (InteractiveUpdaterFixture, DeletedWhileItsCrawlWaitsForTheMessageThreadItEndsPromptlyConcurrency)
{
    for (int i = 0; i < 20; ++i)
        docs.write ("source/page" + juce::String (i) + ".md", "# Page " + juce::String (i) + "\n\nText.\n");

    updater = std::make_unique<DocUpdater> (holder, false, true);
    updater->setAction (DocUpdater::updateLocalCache);
    updater->startJob();

    // The message thread does not run its loop: the crawl waits for the message manager's lock
    // there, and the deletion must stop it instead of waiting it out and killing the thread.
    const auto start = juce::Time::getMillisecondCounter();

    // Sleeping instead of pumping the message loop is essential: a running loop would let the
    // crawl get past its wait. The five seconds only keep a job that never reaches this status
    // from blocking the test.
    while (updater->getStatusMessage() != "Create Content cache" && juce::Time::getMillisecondCounter() - start < 5000)
        juce::Thread::sleep (1);

    // The status is set before the crawl needs the lock, so the thread gets a moment to arrive
    // there.
    juce::Thread::sleep (50);
    const auto deleteStart = juce::Time::getMillisecondCounter();
    updater.reset();

    EXPECT_LT (juce::Time::getMillisecondCounter() - deleteStart, 3000u);
    // Handles messages still queued by the job now that the updater is gone, while the holder and
    // the folders still exist.
    testing::runMessageLoopFor (50);
}

// The cache folder is empty, so both files are requested: the pages arrive whole and the pictures
// do not.
TEST_F (InteractiveUpdaterFixture, UpdatingFromTheServerReportsTheOutcomeInAWindow)
{
    network.answers[server + "cache/hash.json"] = hashJson (9, 9);
    network.files[server + "cache/content.dat"] = compressedTree ("Item");
    network.files[server + "cache/images.dat"] = juce::MemoryBlock ("broken", 6);

    runAction (DocUpdater::updateFromServerAction);

    // The corrupt picture cache makes it an error window.
    ASSERT_EQ (windows.size(), 1);
    EXPECT_TRUE (windows[0].startsWith ("Update finished: ")) << windows[0];
    EXPECT_TRUE (windows[0].endsWith ("(3)")) << windows[0];
    EXPECT_TRUE (statuses.contains ("Fetching hash from server")) << statuses.joinIntoString ("|");
    EXPECT_TRUE (statuses.contains ("Downloading content.dat")) << statuses.joinIntoString ("|");
}

TEST_F (InteractiveUpdaterFixture, TheHtmlExportNeedsABaseAddressWithASlashAndATemplateThatUsesIt)
{
    struct Case { const char* baseURL; const char* header; const char* status; bool writes; };

    // The first two rows must be refused, for a missing slash and for a header without the
    // wildcard. The last two go ahead, with the given address and with none.
    const Case cases[] = {
        { "https://docs.test/site", "<base href=\"{BASE_URL}\">\n", "The base URL needs to end with a slash!", false },
        { "https://docs.test/", "<title>no base</title>\n", "Your header file doesn't contain the {BASE_URL} wildcard", false },
        { "https://docs.test/", "<base href=\"{BASE_URL}\">\n", nullptr, true },
        { "", "<base href=\"{BASE_URL}\">\n", nullptr, true } };

    for (const auto& c : cases)
    {
        // Each row starts with an empty target folder and no recorded texts, so nothing an earlier
        // row wrote can satisfy or spoil the checks.
        exportFolder.folder.deleteRecursively();
        exportFolder.folder.createDirectory();
        statuses.clear();
        docs.write ("source/template/header.html", c.header);
        windows.clear();
        runAction (DocUpdater::createLocalHtml, c.baseURL);

        const auto header = exportFolder.folder.getChildFile ("template/header.html");

        if (! c.writes)
        {
            EXPECT_TRUE (statuses.contains (c.status)) << statuses.joinIntoString ("|");
            EXPECT_EQ (updater->getProgress(), 0.0);
            // A file that does not exist loads as an empty text, so this holds whether the header
            // was never written or was written without an address.
            EXPECT_FALSE (header.loadFileAsString().contains ("https://")) << c.baseURL;
            continue;
        }

        // The template's address wildcard is the base address (the export folder's own without one).
        juce::String expectedBase (c.baseURL);

        // The folder's address ends with a slash too, by the same rule that the first row breaks.
        if (expectedBase.isEmpty())
            expectedBase = "file:///" + exportFolder.folder.getFullPathName() + "/";

        EXPECT_EQ (header.loadFileAsString(), "<base href=\"" + expectedBase + "\">\n");
        EXPECT_TRUE (statuses.contains ("Create local HTML files")) << statuses.joinIntoString ("|");
        // A finished export reports through its status text alone, unlike the cache actions, which
        // open a window.
        EXPECT_TRUE (windows.isEmpty());
    }
}

TEST_F (InteractiveUpdaterFixture, TheHtmlExportWithoutATargetFolderIsRefused)
{
    // No template here, so that an export that went ahead could not write anything either
    // (without a folder, it would copy the templates and write the pages at the top of the disk).
    holder.root.getChildFile ("template").deleteRecursively();

    // Built by hand because runAction() always sets a target folder, and the missing one is the
    // point here.
    updater = std::make_unique<DocUpdater> (holder, false, true);
    updater->onStatus = [this] (const juce::String& s) { statuses.add (s); };
    updater->setAction (DocUpdater::createLocalHtml);
    updater->setBaseURL ("https://docs.test/");
    updater->startJob();
    EXPECT_TRUE (testing::runMessageLoopUntil ([this] { return updater->isFinished(); }, 10000));
    testing::runMessageLoopFor (50);

    // The exact text fixes the order as well: the action announces itself, then refuses, and
    // nothing follows.
    EXPECT_EQ (statuses.joinIntoString ("|"), "Create local HTML files|Select a HTML target directory");
    EXPECT_EQ (updater->getProgress(), 0.0);
}

// Both values must still let the job run to its end, since runAction() waits for it, and must
// leave the cache folder and the holder's mode as they were.
TEST_F (InteractiveUpdaterFixture, TheSnippetActionAndNoChoiceDoNothing)
{
    // The cast gives both entries the type int; a braced list in a range-based for needs a single
    // type.
    for (const int action : { (int) DocUpdater::createSnippets, -1 })
    {
        runAction (action);
        EXPECT_TRUE (windows.isEmpty()) << action;
        EXPECT_FALSE (holder.cache.getChildFile ("content.dat").existsAsFile()) << action;
        EXPECT_FALSE (holder.getForceCachedDataUse()) << action;
    }
}

// The condition of the wait runs on the message thread, so progress is read there over and over
// while the job changes it.
TEST (DocUpdaterConcurrency, TheProgressIsReadOnTheMessageThreadWhileTheJobWritesIt)
{
    testing::DocsTestFolder docs;
    docs.write ("intro/page.md", "# Intro\n\nText.\n");

    CacheHolder holder;
    holder.cache = docs.folder;

    DocUpdater updater (holder, false, true);
    updater.setAction (DocUpdater::updateLocalCache);
    updater.startJob();

    // Bad values are counted instead of checked inside the loop, so a faulty run gives one failure
    // and not one for each reading.
    int numOutOfRange = 0;

    EXPECT_TRUE (testing::runMessageLoopUntil ([&]
    {
        const auto p = updater.getProgress();

        if (p < 0.0 || p > 1.0)
            ++numOutOfRange;

        return updater.isFinished();
    }, 10000));

    EXPECT_EQ (numOutOfRange, 0);
}

} // namespace orvo
