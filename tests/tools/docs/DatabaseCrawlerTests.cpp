/*
 * Runs a crawler over a small folder of Markdown pages, checks the cache files it writes and reads
 * them back. The tests put their pages into the source folder and the holder's database through
 * addPage, give the crawler its logger or image provider, and only then create the trees or the
 * files. The last test runs the picture crawl on a thread of its own and checks that it ends while
 * the message thread is blocked.
 */
#include "tools/docs/DatabaseCrawler.h"

#include "tests/tools/docs/DocsTestFolder.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

// The register overrides are empty because the tests fill the database by hand, through addPage.
struct CrawlHolder  : public MarkdownDatabaseHolder
{
    void registerContentProcessor (MarkdownContentProcessor*) override {}
    void registerItemGenerators() override                              {}
    juce::File getCachedDocFolder() const override                      { return cache; }
    juce::File getDatabaseRootDirectory() const override                { return source; }

    // Both getters hand these out, so they must be set before a crawler asks; the fixture's
    // constructor does it.
    juce::File cache, source;
};

struct RecordingLogger  : public DatabaseCrawler::Logger
{
    void logMessage (const juce::String& m) override    { messages.add (m); }
    juce::StringArray messages;
};

/** A source folder of pages, a cache folder, and the holder's database made of the pages. */
struct CrawlFixture  : public ::testing::Test
{
    CrawlFixture()
    {
        holder.source = source.folder;
        holder.cache = cache.folder;
    }

    // The URL must start with a slash, which is cut off for the file name: "/guide/setup" is
    // written as "guide/setup.md" in the source folder. With an empty text no file is written but
    // the item is still added, which is how a test gets a URL that can't be resolved.
    void addPage (const juce::String& url, const juce::String& text)
    {
        if (text.isNotEmpty())
            source.write (url.substring (1) + ".md", text);

        MarkdownDataBase::Item page (MarkdownLink (source.folder, url));
        page.tocString = url;
        holder.getDatabase().getRootItem().addChild (page);
    }

    // Declared first, so that JUCE is running before the folders and the holder are made and until
    // they are gone.
    const juce::ScopedJuceInitialiser_GUI gui;
    testing::DocsTestFolder source, cache;
    CrawlHolder holder;
};

// Looks at direct children only and gives an invalid tree if none has the URL. An invalid tree has
// no properties, so asking it for "Content" gives false.
juce::ValueTree childWithURL (const juce::ValueTree& parent, const juce::String& url)
{
    return parent.getChildWithProperty ("URL", url);
}

} // namespace

TEST_F (CrawlFixture, TheCachesHoldEveryPagesTextAndTheHashesOfTheirFiles)
{
    addPage ("/guide/setup", "# Setup\n\nText of the page.");
    addPage ("/guide/missing", {});

    DatabaseCrawler crawler (holder);
    auto* logger = new RecordingLogger();
    crawler.setLogger (logger, true);
    crawler.createDataFiles (cache.folder, false);

    // Of the two pages only one has a file. The other is counted and logged, and the caches are
    // written all the same.
    EXPECT_EQ (crawler.getNumResolved(), 1);
    EXPECT_EQ (crawler.getNumUnresolved(), 1);
    EXPECT_TRUE (logger->messages.contains ("Resolved URLs: 1"));
    EXPECT_TRUE (logger->messages[0].startsWith ("Can't resolve URL /guide/missing")) << logger->messages[0];

    const auto contentFile = cache.folder.getChildFile ("content.dat");
    ASSERT_TRUE (contentFile.existsAsFile());

    const auto hashes = juce::JSON::parse (cache.folder.getChildFile ("hash.json"));
    EXPECT_EQ ((juce::int64) hashes["content-hash"], DatabaseCrawler::getHashFromFileContent (contentFile));

    // Without "images.dat" its hash is that of no bytes at all.
    EXPECT_EQ ((juce::int64) hashes["image-hash"], 4894);

    const auto page = childWithURL (crawler.getContentTree(), "/guide/setup");
    ASSERT_TRUE (page.isValid());
    // The path is relative to the source folder, without the URL's leading slash.
    EXPECT_EQ (page["FilePath"].toString(), "guide/setup.md");
    EXPECT_FALSE (childWithURL (crawler.getContentTree(), "/guide/missing").hasProperty ("Content"));

    // A reader of the written cache gives the page's text, whatever the anchor.
    DatabaseCrawler::Resolver resolver (cache.folder);
    EXPECT_EQ (resolver.getContent (MarkdownLink ({}, "/guide/setup#anything")), "# Setup\n\nText of the page.");
}

TEST_F (CrawlFixture, APictureShownOnTwoPagesIsStoredOnce)
{
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (juce::Image (juce::Image::ARGB, 40, 20, true), png);
    // create() also makes the "images" folder, without which the data could not be written.
    source.folder.getChildFile ("images/pic.png").create();
    source.folder.getChildFile ("images/pic.png").replaceWithData (png.getData(), png.getDataSize());

    addPage ("/one", "![a](/images/pic.png)");
    addPage ("/two", "Again: \n\n![b](/images/pic.png)");

    DatabaseCrawler crawler (holder);
    crawler.addImageProvider (new MarkdownParser::FileBasedImageProvider (nullptr, source.folder));
    // With true the pictures are crawled too; with false, as in the test above, there is no
    // "images.dat".
    crawler.createDataFiles (cache.folder, true);

    const auto& images = crawler.getImageTree();
    // The links differ in their alt text, "a" and "b", and in their place on the page. Only the
    // URL decides whether a picture is a new one.
    ASSERT_EQ (images.getNumChildren(), 1);
    EXPECT_EQ (images.getChild (0)["URL"].toString(), "/images/pic.png");
    ASSERT_NE (images.getChild (0)["Data"].getBinaryData(), nullptr);
    EXPECT_GT (images.getChild (0)["Data"].getBinaryData()->getSize(), 8u);

    const auto hashes = juce::JSON::parse (cache.folder.getChildFile ("hash.json"));
    EXPECT_EQ ((juce::int64) hashes["image-hash"], DatabaseCrawler::getHashFromFileContent (cache.folder.getChildFile ("images.dat")));

    // Read back by a second crawler, and a second load changes nothing.
    DatabaseCrawler reader (holder);
    // Counted before loading, because a new crawler may already have resolvers. If it has n, the
    // first load makes it n + 1 and the second leaves it there.
    const auto numResolvers = reader.getLinkResolvers().size();
    reader.loadDataFiles (cache.folder);
    EXPECT_EQ (reader.getImageTree().getNumChildren(), 1);
    EXPECT_EQ (reader.getLinkResolvers().size(), numResolvers + 1);
    reader.loadDataFiles (cache.folder);
    EXPECT_EQ (reader.getLinkResolvers().size(), numResolvers + 1);
}


// The message thread dispatches until the provider has handed out a picture, then blocks in
// waitForThreadToExit. A crawl that still needed the message thread after that point would not end
// within the 3 seconds.
TEST_F (CrawlFixture, ACrawlToldToStopWhileTheMessageThreadWaitsForItEnds)
{
    // Two pictures, so that there is work left when the first one raises the exit flag.
    addPage ("/one", "![a](/a.png)\n\n![b](/b.png)\n");

    // Hands out a picture and, as if the message thread had asked the crawl to stop
    // meanwhile, flags the crawling thread to exit.
    struct StoppingProvider  : public MarkdownParser::ImageProvider
    {
        StoppingProvider (MarkdownParser* p, std::atomic<bool>& f)  : ImageProvider (p), flagged (f) {}

        juce::Image getImage (const MarkdownLink&, float) override
        {
            // Null when the caller isn't a juce::Thread. The exit flag is raised before "flagged",
            // so once the test sees "flagged" the crawl has already been told to stop.
            if (auto* t = juce::Thread::getCurrentThread())
                t->signalThreadShouldExit();

            flagged = true;
            return juce::Image (juce::Image::ARGB, 4, 4, true);
        }

        // The clone shares the same atomic, so the test sees the flag whichever copy is asked for
        // the picture.
        ImageProvider* clone (MarkdownParser* p) const override  { return new StoppingProvider (p, flagged); }
        juce::Identifier getId() const override                 { return "StoppingProvider"; }
        int getPriority() const override                        { return 100000; }

        std::atomic<bool>& flagged;
    };

    // Declared before the crawler, as the provider given to it keeps a reference to this.
    std::atomic<bool> flagged { false };
    DatabaseCrawler crawler (holder);
    crawler.addImageProvider (new StoppingProvider (nullptr, flagged));
    crawler.createContentTree();

    // Holds the crawl back after the picture until the message thread has stopped dispatching.
    struct SlowLogger  : public DatabaseCrawler::Logger
    {
        // Much longer than the 10 ms slices the message thread dispatches in, so that thread is
        // already waiting when the crawl goes on.
        void logMessage (const juce::String&) override  { juce::Thread::sleep (300); }
    };

    crawler.setLogger (new SlowLogger(), true);

    struct Crawl  : public juce::Thread
    {
        explicit Crawl (DatabaseCrawler& c)  : juce::Thread ("crawl"), crawler (c) {}
        void run() override  { crawler.createImageTree(); }
        DatabaseCrawler& crawler;
    };

    Crawl crawl (crawler);
    crawl.startThread();

    auto* mm = juce::MessageManager::getInstance();

    // Dispatches while it waits, for up to 500 times 10 ms, so that a crawl needing the message
    // thread can get as far as the picture.
    for (int i = 0; i < 500 && ! flagged; ++i)
        mm->runDispatchLoopUntil (10);

    ASSERT_TRUE (flagged.load());

    // The message thread now waits without dispatching, as stopThread does.
    const auto ended = crawl.waitForThreadToExit (3000);

    // If the wait timed out, dispatching again gives a stuck crawl the chance to finish before its
    // thread object is destroyed. The outcome was stored in "ended" before this, so it can't hide
    // a failure.
    for (int i = 0; i < 50 && crawl.isThreadRunning(); ++i)
        mm->runDispatchLoopUntil (10);

    mm->runDispatchLoopUntil (20);
    EXPECT_TRUE (ended);
}

} // namespace orvo
