/*
 * Runs the crawl, the caches it writes and the HTML export made from them on real folders and, in
 * several tests, beside other threads. A crawl turns the holder's item tree into content, image
 * and hash files in the cache folder, and the static export functions read that cache back to
 * write pages and pictures, so a crawl has to come before an export that should give pages. Source
 * text changed later needs another crawl to reach the export. The test body is the message thread,
 * and the crawl and the export wait for it in places: whether the body dispatches messages or
 * sleeps decides if they can go on.
 */
#include "engine/markdown/DatabaseCrawler.h"

#include "engine/markdown/MarkdownGlobalPathProvider.h"
#include "engine/markdown/MarkdownRenderer.h"

#include "tests/support/MessageLoop.h"
#include "tests/engine/markdown/DocsTestFolder.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

// Registers no generators, so its database holds what a test adds to the root item by hand. Both
// folders are plain fields that must be set before the holder is asked for its database or cache.
struct CrawlHolder  : public MarkdownDatabaseHolder
{
    void registerContentProcessor (MarkdownContentProcessor*) override {}
    void registerItemGenerators() override                              {}
    juce::File getCachedDocFolder() const override                      { return cache; }
    juce::File getDatabaseRootDirectory() const override                { return source; }

    juce::File cache, source;
};

// Keeps the messages in the order they came, so a test can ask for the first one as well as for
// one anywhere in the list.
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

    // The URL must begin with a slash: "/guide/setup" loses it and becomes the file
    // "guide/setup.md". An empty text adds the entry to the tree without a file, which is how a
    // test gets a page that can't be resolved.
    void addPage (const juce::String& url, const juce::String& text)
    {
        if (text.isNotEmpty())
            source.write (url.substring (1) + ".md", text);

        // Built after the file is written, since an item made from a link reads its page itself.
        MarkdownDataBase::Item page (MarkdownLink (source.folder, url));
        page.tocString = url;
        holder.getDatabase().getRootItem().addChild (page);
    }

    // Declared first, so JUCE is up before the other members are made and shuts down after the
    // holder is gone.
    const juce::ScopedJuceInitialiser_GUI gui;
    testing::DocsTestFolder source, cache;
    CrawlHolder holder;
};

// Looks at the direct children of the parent and not deeper. Without a match it gives an invalid
// tree, on which property reads are harmless and empty.
juce::ValueTree childWithURL (const juce::ValueTree& parent, const juce::String& url)
{
    return parent.getChildWithProperty ("URL", url);
}

} // namespace

// One page with a file and one without give a count of one each. The rest checks that the written
// files agree with each other and with the tree in memory.
TEST_F (CrawlFixture, TheCachesHoldEveryPagesTextAndTheHashesOfTheirFiles)
{
    addPage ("/guide/setup", "# Setup\n\nText of the page.");
    addPage ("/guide/missing", {});

    DatabaseCrawler crawler (holder);
    // Nothing here deletes the logger: the second argument of setLogger hands it to the crawler.
    // The plain pointer is therefore good for the checks below just as long as the crawler lives.
    auto* logger = new RecordingLogger();
    crawler.setLogger (logger, true);
    // With false the pictures are left out, so no "images.dat" is written.
    crawler.createDataFiles (cache.folder, false);

    EXPECT_EQ (crawler.getNumResolved(), 1);
    EXPECT_EQ (crawler.getNumUnresolved(), 1);
    EXPECT_TRUE (logger->messages.contains ("Resolved URLs: 1"));
    // The unresolved page is reported during the crawl, ahead of the totals, so it has to be the
    // first message.
    EXPECT_TRUE (logger->messages[0].startsWith ("Can't resolve URL /guide/missing")) << logger->messages[0];

    const auto contentFile = cache.folder.getChildFile ("content.dat");
    ASSERT_TRUE (contentFile.existsAsFile());

    const auto hashes = juce::JSON::parse (cache.folder.getChildFile ("hash.json"));
    // The hash is taken again from the file on disk, so this fails if "hash.json" was written for
    // other bytes than "content.dat" holds.
    EXPECT_EQ ((juce::int64) hashes["content-hash"], DatabaseCrawler::getHashFromFileContent (contentFile));

    // Without "images.dat" its hash is that of no bytes at all.
    EXPECT_EQ ((juce::int64) hashes["image-hash"], 4894);

    const auto page = childWithURL (crawler.getContentTree(), "/guide/setup");
    ASSERT_TRUE (page.isValid());
    // The path is relative to the source folder and keeps its extension, unlike the URL.
    EXPECT_EQ (page["FilePath"].toString(), "guide/setup.md");
    // Holds for an entry without text and for no entry at all, because an invalid tree has no
    // properties.
    EXPECT_FALSE (childWithURL (crawler.getContentTree(), "/guide/missing").hasProperty ("Content"));

    // A reader of the written cache gives the page's text, whatever the anchor.
    DatabaseCrawler::Resolver resolver (cache.folder);
    // The resolver gets nothing but the cache folder, so the text can't come from the source file.
    // The link has an empty root and is matched by its URL with "#anything" cut off.
    EXPECT_EQ (resolver.getContent (MarkdownLink ({}, "/guide/setup#anything")), "# Setup\n\nText of the page.");
}

// Both pages name the same address with different alt texts, so the address and not the link's
// wording has to decide whether a picture is already stored.
TEST_F (CrawlFixture, APictureShownOnTwoPagesIsStoredOnce)
{
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (juce::Image (juce::Image::ARGB, 40, 20, true), png);
    // create() also makes the "images" folder, which replaceWithData would not do. Without it the
    // write would fail and the crawl would find no picture.
    source.folder.getChildFile ("images/pic.png").create();
    source.folder.getChildFile ("images/pic.png").replaceWithData (png.getData(), png.getDataSize());

    addPage ("/one", "![a](/images/pic.png)");
    addPage ("/two", "Again: \n\n![b](/images/pic.png)");

    DatabaseCrawler crawler (holder);
    crawler.addImageProvider (new MarkdownParser::FileBasedImageProvider (nullptr, source.folder));
    crawler.createDataFiles (cache.folder, true);

    const auto& images = crawler.getImageTree();
    // Stops the test here on a wrong count, since the checks below read child 0.
    ASSERT_EQ (images.getNumChildren(), 1);
    EXPECT_EQ (images.getChild (0)["URL"].toString(), "/images/pic.png");
    ASSERT_NE (images.getChild (0)["Data"].getBinaryData(), nullptr);
    EXPECT_GT (images.getChild (0)["Data"].getBinaryData()->getSize(), 8u);

    const auto hashes = juce::JSON::parse (cache.folder.getChildFile ("hash.json"));
    EXPECT_EQ ((juce::int64) hashes["image-hash"], DatabaseCrawler::getHashFromFileContent (cache.folder.getChildFile ("images.dat")));

    // Read back by a second crawler, and a second load changes nothing.
    DatabaseCrawler reader (holder);
    // Counted before the load, so the checks hold whatever number of resolvers a new crawler
    // starts with. The first load adds one for the cache, and the second must not add another.
    const auto numResolvers = reader.getLinkResolvers().size();
    reader.loadDataFiles (cache.folder);
    EXPECT_EQ (reader.getImageTree().getNumChildren(), 1);
    EXPECT_EQ (reader.getLinkResolvers().size(), numResolvers + 1);
    reader.loadDataFiles (cache.folder);
    EXPECT_EQ (reader.getLinkResolvers().size(), numResolvers + 1);
}


// An icon has no file: its picture is drawn from a path that a factory gives by name. The test
// adds a factory of its own and reads the cached picture back to see the shape in it.
TEST_F (CrawlFixture, IconLinksAreCachedAsPicturesOfTheSharedIconList)
{
    // Knows the one name "dot" and gives an empty path for others. The circle is 8 units wide, so
    // a picture of 32 pixels shows that the provider scaled it to the width in the link.
    struct DotFactory  : public PathFactory
    {
        juce::String getId() const override    { return "Dots"; }

        juce::Path createPath (const juce::String& name) override
        {
            juce::Path p;

            if (name == "dot")
                p.addEllipse (0.0f, 0.0f, 8.0f, 8.0f);

            return p;
        }
    };

    DatabaseCrawler crawler (holder);
    ASSERT_EQ (crawler.getImageProviders().size(), 1);
    // A new crawler comes with this one provider. The cast checks that it is the icon provider
    // before the test uses its list.
    auto* icons = dynamic_cast<MarkdownParser::GlobalPathProvider*> (crawler.getImageProviders().getFirst());
    ASSERT_NE (icons, nullptr);
    // Added before createDataFiles, as the icon is looked up while the pictures are crawled.
    icons->getFactories().add (new DotFactory());

    // The part after "icon_" is the name given to the factory, and the part after the colon is the
    // width, checked below as 32.
    addPage ("/one", "![a](/images/icon_dot:32px)");
    crawler.createDataFiles (cache.folder, true);

    const auto& images = crawler.getImageTree();
    ASSERT_EQ (images.getNumChildren(), 1);
    EXPECT_TRUE (images.getChild (0)["URL"].toString().contains ("icon_dot")) << images.getChild (0)["URL"].toString();

    auto* data = images.getChild (0)["Data"].getBinaryData();
    ASSERT_NE (data, nullptr);
    const auto picture = juce::ImageFileFormat::loadFrom (data->getData(), data->getSize());
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getWidth(), 32);
    // Pixel (16, 16) is the middle of a circle of radius 16 and must be nearly opaque. Pixel (1,
    // 1) lies about 20 pixels from the middle, outside the circle, and must stay clear. Together
    // they rule out an empty picture and a filled square.
    EXPECT_GT (picture.getPixelAt (16, 16).getAlpha(), 200);
    EXPECT_EQ (picture.getPixelAt (1, 1).getAlpha(), 0);
}

// The picture crawl runs on its own thread while this body plays the message thread. It dispatches
// until the provider has flagged the crawl to stop, then just waits, and the crawl has to end
// without a further message being handled.
TEST_F (CrawlFixture, ACrawlToldToStopWhileTheMessageThreadWaitsForItEnds)
{
    addPage ("/one", "![a](/a.png)\n\n![b](/b.png)\n");

    // Hands out a picture and, as if the message thread had asked the crawl to stop
    // meanwhile, flags the crawling thread to exit.
    struct StoppingProvider  : public MarkdownParser::ImageProvider
    {
        StoppingProvider (MarkdownParser* p, std::atomic<bool>& f)  : ImageProvider (p), flagged (f) {}

        juce::Image getImage (const MarkdownLink&, float) override
        {
            // Null when the caller is not a thread started through juce::Thread, for instance the
            // message thread. Then there is nothing to flag.
            if (auto* t = juce::Thread::getCurrentThread())
                t->signalThreadShouldExit();

            // Set after the exit signal: once the test sees the flag, the stop request is already
            // in place.
            flagged = true;
            return juce::Image (juce::Image::ARGB, 4, 4, true);
        }

        ImageProvider* clone (MarkdownParser* p) const override  { return new StoppingProvider (p, flagged); }
        juce::Identifier getId() const override                 { return "StoppingProvider"; }
        int getPriority() const override                        { return 100000; }

        std::atomic<bool>& flagged;
    };

    std::atomic<bool> flagged { false };
    DatabaseCrawler crawler (holder);
    crawler.addImageProvider (new StoppingProvider (nullptr, flagged));
    // Done before the thread starts, so that createImageTree has pages whose picture links it can
    // follow.
    crawler.createContentTree();

    // Holds the crawl back after the picture until the message thread has stopped dispatching.
    struct SlowLogger  : public DatabaseCrawler::Logger
    {
        void logMessage (const juce::String&) override  { juce::Thread::sleep (300); }
    };

    // Set after the content crawl, so that its messages are not slowed down too. The 300 ms pause
    // is far longer than one 10 ms turn of the loop below, which leaves that loop time to end
    // first.
    crawler.setLogger (new SlowLogger(), true);

    struct Crawl  : public juce::Thread
    {
        explicit Crawl (DatabaseCrawler& c)  : juce::Thread ("crawl"), crawler (c) {}
        void run() override  { crawler.createImageTree(); }
        DatabaseCrawler& crawler;
    };

    // Declared after the crawler, so the thread object is destroyed before the crawler it refers
    // to.
    Crawl crawl (crawler);
    crawl.startThread();

    auto* mm = juce::MessageManager::getInstance();

    // Dispatches for at most 500 turns of 10 ms, about five seconds, and ends at the first turn
    // that finds the flag set.
    for (int i = 0; i < 500 && ! flagged; ++i)
        mm->runDispatchLoopUntil (10);

    ASSERT_TRUE (flagged.load());

    // The message thread now waits without dispatching, as stopThread does.
    const auto ended = crawl.waitForThreadToExit (3000);

    // Dispatches again for up to half a second, so a crawl that still waits for the message thread
    // can end before its objects are destroyed. The result was taken before this and is checked
    // last, so this help can't turn a failure into a pass.
    for (int i = 0; i < 50 && crawl.isThreadRunning(); ++i)
        mm->runDispatchLoopUntil (10);

    // Handles messages still in the queue while the crawler they may refer to is alive.
    mm->runDispatchLoopUntil (20);
    EXPECT_TRUE (ended);
}

//==============================================================================
/** A section folder with one titled page that has a headline section, cached and exported
    through the templates of the export root.
*/
struct ExportFixture  : public CrawlFixture
{
    // Leaves behind a source page, a tree in the holder, a written cache and the two templates. A
    // test then just has to start the export.
    ExportFixture()
    {
        // The front matter gives the summary that the header template shows as description. The
        // three links cover the cases of the export: a known entry, an address without a page, and
        // an anchor of the page itself.
        source.write ("guide/setup.md", "---\nkeywords: Setup\nsummary: How to set up\n---\n"
                                        "# Setup\n\nRead <this> and [the guide](/guide).\n\nSee [a lost page](/nowhere).\n\n"
                                        "## Intro\n\nBack to [the intro](#intro).\n");

        // A tree made by hand: items built from a link would read the pages themselves.
        const auto itemOf = [this] (const juce::String& url)
        {
            MarkdownDataBase::Item i;
            i.url = MarkdownLink (source.folder, url);
            return i;
        };

        // The items are filled from the inside out: headline into page, page into section, section
        // into root. Nothing is changed on an item after it has been handed on.
        auto section = itemOf ("/guide");
        section.tocString = "Guide";
        section.colour = juce::Colour (0xff112233);

        auto page = itemOf ("/guide/setup");
        page.tocString = "Setup";

        auto headline = itemOf ("/guide/setup#intro");
        headline.tocString = "Intro";
        page.addChild (headline);
        section.addChild (page);
        holder.getDatabase().getRootItem().addChild (section);

        // This crawler ends with the constructor. The export works from the files it leaves and
        // from the holder's tree.
        DatabaseCrawler crawler (holder);
        crawler.createDataFiles (cache.folder, false);

        exportRoot.write ("template/header.html", "<title>{TITLE_SUFFIX}</title><meta content=\"{DESCRIPTION}\">\n");
        exportRoot.write ("template/footer.html", "</body>\n");
    }

    // A file that doesn't exist reads as an empty string, so the checks for contained text fail on
    // a missing page instead of passing unnoticed.
    juce::String exported (const juce::String& path) const
    {
        return exportRoot.folder.getChildFile (path).loadFileAsString();
    }

    testing::DocsTestFolder exportRoot;
};

TEST_F (ExportFixture, EveryPageBecomesAnHtmlFileInsideTheTemplates)
{
    RecordingLogger logger;
    std::atomic<double> progress { 0.0 };
    DatabaseCrawler::createHtmlFilesInHtmlFolder (exportRoot.folder, holder, &logger, &progress);

    EXPECT_TRUE (logger.messages.contains ("Create HTML files"));

    const auto page = exported ("guide/setup.html");
    // The title joins the section's and the page's name: "Guide" and "Setup" give "Guide | Setup".
    // The section's own file has no page name and ends after the bar, as "Guide | ".
    EXPECT_TRUE (page.startsWith ("<title>Guide | Setup</title><meta content=\"How to set up\">\n")) << page;
    EXPECT_TRUE (page.endsWith ("</body>\n")) << page;
    // The section is a folder, so "/guide" becomes "guide/index.html", while a page keeps its name
    // as in "guide/setup.html". The leading slash goes in both cases.
    EXPECT_TRUE (page.contains ("<a href=\"guide/index.html\">the guide</a>")) << page;

    // A link to no page is reported with its file, and the page is written all the same.
    const auto setupFile = exportRoot.folder.getChildFile ("guide/setup.html").getFullPathName();
    EXPECT_TRUE (logger.messages.contains ("ERROR: " + setupFile + " : Can't resolve link `/nowhere`")) << logger.messages.joinIntoString ("\n");
    EXPECT_TRUE (page.contains ("a lost page")) << page;

    // The section folder has no page of its own: its listing of pages stands in.
    const auto sectionFile = exported ("guide/index.html");
    EXPECT_TRUE (sectionFile.startsWith ("<title>Guide | </title>")) << sectionFile;
    EXPECT_TRUE (sectionFile.contains ("Content of Guide")) << sectionFile;

    // A headline within a page gets no file.
    juce::Array<juce::File> written;
    exportRoot.folder.findChildFiles (written, juce::File::findFiles, true, "*.html");
    EXPECT_EQ (written.size(), 4); // header, footer, the section and the page
}

// "Next" follows the tree from top to bottom: the section leads to its first page. After the last
// page the link is still written, but with an empty address and text.
TEST_F (ExportFixture, ExportedPagesCloseWithTheirFooterLinkingTheSourceAndTheNextPage)
{
    DatabaseCrawler::createHtmlFilesInHtmlFolder (exportRoot.folder, holder, nullptr, nullptr);

    const juce::String base (MarkdownLink::editBaseAddress);
    // The edit link of a folder names "guide/Readme.md" even though the source folder has no such
    // file here. The address is formed from the entry and not from what is on disk.
    const auto section = exported ("guide/index.html");
    EXPECT_TRUE (section.contains ("<div class=\"content-footer\"><span class=\"content-footer-left\"><a href=\""
                                   + base + "guide/Readme.md\">Edit on GitHub</a>")) << section;
    EXPECT_TRUE (section.contains ("Next: <a href=\"guide/setup.html\">Setup</a>")) << section;

    // The last page: its own headline is no next page.
    const auto page = exported ("guide/setup.html");
    EXPECT_TRUE (page.contains ("<a href=\"" + base + "guide/setup.md\">Edit on GitHub</a>")) << page;
    EXPECT_TRUE (page.contains ("Next: <a href=\"\"></a>")) << page;
}

TEST_F (ExportFixture, AnAnchorOfThePageItselfLinksIntoTheExportedPage)
{
    DatabaseCrawler::createHtmlFilesInHtmlFolder (exportRoot.folder, holder, nullptr, nullptr);

    // The converter knows which page it writes, so the bare anchor gets that page's address.
    const auto page = exported ("guide/setup.html");
    EXPECT_TRUE (page.contains ("<a href=\"guide/setup.html#intro\">the intro</a>")) << page;
}

TEST_F (ExportFixture, TheTocScriptAndTheSearchListDescribeTheTree)
{
    DatabaseCrawler::createHtmlFilesInHtmlFolder (exportRoot.folder, holder, nullptr, nullptr);

    const auto toc = exported ("template/scripts/toc.json");
    ASSERT_TRUE (toc.startsWith ("var rootDb = ")) << toc;
    ASSERT_TRUE (toc.endsWith (";\n")) << toc;

    // The file is a script and not plain JSON. Cutting "var rootDb = " in front and the two
    // characters ";" and newline at the end leaves the object that can be parsed.
    const auto tree = juce::JSON::parse (toc.fromFirstOccurrenceOf ("var rootDb = ", false, false).dropLastCharacters (2));
    const auto section = tree["Children"][0];
    EXPECT_EQ (section["Title"].toString(), "Guide");
    // The colour was set as 0xff112233. The leading ff is the alpha value, which is left out of
    // the script's colour.
    EXPECT_EQ (section["Colour"].toString(), "#112233");
    EXPECT_EQ (section["Children"][0]["URL"].toString(), "guide/setup.html");
    // A headline's address is that of its page's file with the anchor behind it, since it has no
    // file of its own.
    EXPECT_EQ (section["Children"][0]["Children"][0]["URL"].toString(), "guide/setup.html#intro");

    const auto search = juce::JSON::parse (exported ("template/scripts/search.json"));
    ASSERT_TRUE (search.isArray());
    juce::StringArray keys;

    for (const auto& entry : *search.getArray())
        keys.add (entry["key"].toString());

    // A key is made of the parent's title and the entry's own, so the headline is listed under
    // "Setup" and not under "Guide". The section gets no entry here, which makes two for the three
    // items.
    EXPECT_EQ (keys, juce::StringArray ({ "Guide: Setup", "Setup: Intro" }));
    EXPECT_EQ (search[0]["url"].toString(), "guide/setup.html");
    EXPECT_EQ ((int) search[0]["weight"], 80);
}

TEST_F (ExportFixture, TheExportOnTheUpdatersThreadRunsBesideAPaintedPageConcurrency)
{
    // The updater writes the pages on its thread while the message thread paints documentation.
    source.write ("guide/setup.md", "# Setup\n\nSome **bold** text and `code`.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
                                    "```javascript\nvar x = 1;\n```\n\n## Intro\n\nMore text.\n");
    // The export reads the cache, which still holds the old text, so the changed page has to be
    // crawled again first.
    DatabaseCrawler (holder).createDataFiles (cache.folder, false);

    struct Export  : public juce::Thread
    {
        Export (const juce::File& r, MarkdownDatabaseHolder& h)  : juce::Thread ("export"), root (r), holder (h) {}

        void run() override
        {
            // Five exports in a row make the overlap with the painting longer. A stop request is
            // looked at here between two exports.
            for (int i = 0; i < 5 && ! threadShouldExit(); ++i)
                DatabaseCrawler::createHtmlFilesInHtmlFolder (root, holder, nullptr, nullptr);
        }

        juce::File root;
        MarkdownDatabaseHolder& holder;
    };

    Export exporting (exportRoot.folder, holder);

    // Painted from the message loop, as the interface paints: the export lays its pages out
    // while that loop waits for it, so a loop that never dispatched would hold it up for good.
    struct Painter  : public juce::Timer
    {
        explicit Painter (const juce::String& t)  : text (t)    { startTimer (1); }
        // Stops the callbacks before the text they use is destroyed.
        ~Painter() override                                      { stopTimer(); }

        void timerCallback() override
        {
            // Made anew for each paint, so parsing and layout run again every time beside the
            // export and not just the drawing.
            MarkdownRenderer renderer (text);
            renderer.parse();
            juce::Image image (juce::Image::ARGB, 400, 400, true);
            juce::Graphics g (image);
            renderer.draw (g, { 0.0f, 0.0f, 400.0f, renderer.getHeightForWidth (400.0f) });
            ++numPaints;
        }

        juce::String text;
        // A plain int is enough: the timer callback and the condition that reads it both run on
        // the message thread.
        int numPaints = 0;
    };

    Painter painter (source.folder.getChildFile ("guide/setup.md").loadFileAsString());
    exporting.startThread();

    // Waits for at least one paint too, as the export could otherwise end before the timer has
    // fired once, and nothing would have run side by side.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return ! exporting.isThreadRunning() && painter.numPaints > 0; }, 60000));
    EXPECT_TRUE (exporting.waitForThreadToExit (1000));

    // "var x" stands just in the rewritten page, so this also shows that the export used the new
    // cache.
    EXPECT_TRUE (exported ("guide/setup.html").contains ("var x"));
}

// The body dispatches nothing until the checks are done. That keeps the export waiting in front of
// its first page, where the stop request has to reach it.
TEST_F (ExportFixture, AnExportStoppedWhileItWaitsForTheMessageThreadEndsConcurrency)
{
    struct Export  : public juce::Thread
    {
        Export (const juce::File& r, MarkdownDatabaseHolder& h)  : juce::Thread ("export"), root (r), holder (h) {}
        void run() override  { DatabaseCrawler::createHtmlFilesInHtmlFolder (root, holder, nullptr, nullptr); }

        juce::File root;
        MarkdownDatabaseHolder& holder;
    };

    Export exporting (exportRoot.folder, holder);
    exporting.startThread();

    // The message thread does not dispatch, as while it stops an updater: the export waits
    // for it before its first page, and the stop request must end that wait.
    const auto searchList = exportRoot.folder.getChildFile ("template/scripts/search.json");
    const auto start = juce::Time::getMillisecondCounter();

    // The search list is written before the pages, so its appearance shows how far the export has
    // come. Sleeping, unlike running the dispatch loop, handles no messages. After five seconds
    // the loop gives up, and the check further down reports the missing file.
    while (! searchList.existsAsFile() && juce::Time::getMillisecondCounter() - start < 5000)
        juce::Thread::sleep (1);

    // Gives the export time to get from the written list to its wait for the message thread.
    juce::Thread::sleep (100);
    const auto stopStart = juce::Time::getMillisecondCounter();
    // Signals the thread and waits up to three seconds for it. stopThread gives false when the
    // thread had to be ended by force, so true means that it left its wait by itself.
    EXPECT_TRUE (exporting.stopThread (3000));
    EXPECT_LT (juce::Time::getMillisecondCounter() - stopStart, 3000u);

    // No page was laid out without the message thread.
    EXPECT_TRUE (searchList.existsAsFile());
    EXPECT_FALSE (exportRoot.folder.getChildFile ("guide/index.html").existsAsFile());
    EXPECT_FALSE (exportRoot.folder.getChildFile ("guide/setup.html").existsAsFile());
    // Handles what the export had queued for this thread while the fixture's objects still exist.
    testing::runMessageLoopFor (20);
}

// Shows which outputs depend on the content cache: the two scripts are written without it, the
// page is not.
TEST_F (ExportFixture, AMissingCacheExportsOnlyTheTwoScriptFiles)
{
    cache.folder.getChildFile ("content.dat").deleteFile();
    DatabaseCrawler::createHtmlFilesInHtmlFolder (exportRoot.folder, holder, nullptr, nullptr);

    EXPECT_TRUE (exportRoot.folder.getChildFile ("template/scripts/toc.json").existsAsFile());
    EXPECT_TRUE (exportRoot.folder.getChildFile ("template/scripts/search.json").existsAsFile());
    EXPECT_FALSE (exportRoot.folder.getChildFile ("guide/setup.html").existsAsFile());
}

// The cache is written by hand, because its page needs an address that climbs out of the folder.
// The export goes to "site" inside the export root: two steps up from there is the root's parent,
// one step up is the root itself. Both places are checked.
TEST_F (ExportFixture, ACachedPageWhoseAddressLeavesTheExportFolderIsNotWritten)
{
    juce::ValueTree root ("Item"), section ("Item"), page ("Item");
    section.setProperty ("URL", "/guide", nullptr);
    section.setProperty ("TocString", "Guide", nullptr);
    page.setProperty ("URL", "/../../escaped", nullptr);
    // Marks the entry as a page, so that it is the address and not the kind of entry that keeps it
    // from being written.
    page.setProperty ("LinkType", (int) MarkdownLink::File, nullptr);
    page.setProperty ("Content", "# Out", nullptr);
    section.appendChild (page, nullptr);
    root.appendChild (section, nullptr);
    // Replaces the content cache that the fixture's crawl has written.
    cache.writeCache ("content.dat", root);

    const auto outside = exportRoot.folder.getParentDirectory().getChildFile ("escaped.html");
    // Removes a file that may have been left there earlier, so the check below speaks of this run.
    outside.deleteFile();
    DatabaseCrawler::createHtmlFilesInHtmlFolder (exportRoot.folder.getChildFile ("site"), holder, nullptr, nullptr);

    EXPECT_FALSE (outside.existsAsFile());
    EXPECT_FALSE (exportRoot.folder.getChildFile ("escaped.html").existsAsFile());
}

TEST_F (CrawlFixture, TheImageExportWritesTheCachedPicturesAtTheirAddresses)
{
    addPage ("/pics", "![a picture](/images/dot.png)\n");

    juce::Image dot (juce::Image::ARGB, 4, 3, true);
    // One red pixel on a clear picture of uneven sides: the written file must keep the size and
    // the place of the pixel, not just be a readable picture.
    dot.setPixelAt (1, 1, juce::Colours::red);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (dot, png);

    juce::ValueTree images ("Images");
    juce::ValueTree entry ("Image");
    entry.setProperty ("URL", "/images/dot.png", nullptr);
    entry.setProperty ("Data", png.getMemoryBlock(), nullptr);
    images.appendChild (entry, nullptr);

    {
        // Writes the content cache without pictures. The picture cache is put beside it
        // afterwards, so the crawl can't touch it.
        DatabaseCrawler crawler (holder);
        crawler.createDataFiles (cache.folder, false);
    }

    cache.writeCache ("images.dat", images);

    testing::DocsTestFolder exportRoot;
    RecordingLogger logger;
    DatabaseCrawler::createImagesInHtmlFolder (exportRoot.folder, holder, &logger, nullptr);

    // The cached URL without its leading slash is the path below the export folder, and the
    // "images" folder has to be made by the export.
    const auto written = juce::ImageFileFormat::loadFrom (exportRoot.folder.getChildFile ("images/dot.png"));
    ASSERT_TRUE (written.isValid());
    EXPECT_EQ (written.getWidth(), 4);
    EXPECT_EQ (written.getPixelAt (1, 1), juce::Colours::red);
    EXPECT_TRUE (logger.messages.contains ("Writing image file " + exportRoot.folder.getChildFile ("images/dot.png").getFullPathName()));
}

//==============================================================================
namespace
{
    /** Gives every processor a resolver that answers nothing and has the message thread
        rebuild the holder, and behind it one that answers every page. Each registration makes
        them of another size than the last, so a resolver the rebuild deleted is not silently
        replaced by its successor at the same address.
    */
    struct RebuildingHolder  : public MarkdownDatabaseHolder
    {
        template <int padding>
        struct Rebuilding  : public MarkdownParser::LinkResolver
        {
            explicit Rebuilding (RebuildingHolder& h)  : holder (h) {}

            juce::String getContent (const MarkdownLink&) override
            {
                // The call is queued and runs on the message thread while the crawl goes on to the
                // next resolver. It captures the holder and not this resolver, since the rebuild
                // may delete the resolver before or while the call runs.
                juce::MessageManager::callAsync ([&h = holder] { h.rebuildDatabase(); ++h.numRebuilds; });
                // An empty text counts as no answer, which sends the crawl on to the resolver
                // behind this one.
                return {};
            }

            LinkResolver* clone (MarkdownParser*) const override  { return new Rebuilding (holder); }
            juce::Identifier getId() const override               { return "Rebuilding"; }
            int getPriority() const override                      { return 1000; }

            RebuildingHolder& holder;
            char pad[padding] {};
        };

        template <int padding>
        struct Answering  : public MarkdownParser::LinkResolver
        {
            juce::String getContent (const MarkdownLink&) override  { return "# Page"; }
            LinkResolver* clone (MarkdownParser*) const override     { return new Answering(); }
            juce::Identifier getId() const override                  { return "Answering"; }
            int getPriority() const override                         { return 1; }

            char pad[padding] {};
        };

        void registerContentProcessor (MarkdownContentProcessor* p) override
        {
            // Switches between the two sizes: the first registration gives 600 bytes of padding,
            // the second 8, the third 600 again.
            if (++numRegistrations % 2 == 0)
            {
                p->addLinkResolver (new Rebuilding<8> (*this));
                p->addLinkResolver (new Answering<8>());
            }
            else
            {
                p->addLinkResolver (new Rebuilding<600> (*this));
                p->addLinkResolver (new Answering<600>());
            }
        }

        void registerItemGenerators() override                  {}
        juce::File getCachedDocFolder() const override          { return cache; }
        juce::File getDatabaseRootDirectory() const override    { return source; }

        juce::File cache, source;
        // Atomic, because they are counted where registrations and rebuilds run and may be read
        // from another thread.
        std::atomic<int> numRegistrations { 0 }, numRebuilds { 0 };
    };
}

TEST (DatabaseCrawlerConcurrency, AMessageThreadRebuildBetweenTwoResolversLeavesTheCrawlOnTheNewOnes)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    testing::DocsTestFolder source, cache;

    RebuildingHolder holder;
    holder.source = source.folder;
    holder.cache = cache.folder;

    // No files are written for these six pages, so their text can come just from the answering
    // resolver.
    for (int i = 0; i < 6; ++i)
        holder.getDatabase().getRootItem().addChild (MarkdownDataBase::Item (MarkdownLink (source.folder, "/page" + juce::String (i))));

    {
        DatabaseCrawler crawler (holder);
        // From here on a rebuild of the holder registers resolvers with this crawler again, and so
        // replaces those that the crawl is using.
        holder.addContentProcessor (&crawler);

        struct Crawl  : public juce::Thread
        {
            explicit Crawl (DatabaseCrawler& c)  : juce::Thread ("crawl"), crawler (c) {}
            void run() override  { crawler.createContentTree(); }
            DatabaseCrawler& crawler;
        };

        Crawl crawl (crawler);
        crawl.startThread();

        // Keeps dispatching while the crawl runs, as this is what lets the queued rebuilds happen
        // between two resolvers.
        while (crawl.isThreadRunning())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        // Runs the rebuilds queued for the last pages while the crawler is still alive. The count
        // after the block relies on this as well.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        EXPECT_EQ (crawler.getNumResolved(), 6);
        EXPECT_EQ (crawler.getNumUnresolved(), 0);
    }

    // Each of the six pages asks the rebuilding resolver at least once, and each question queues
    // one rebuild.
    EXPECT_GE (holder.numRebuilds.load(), 6);
}

} // namespace orvo

namespace orvo
{
namespace
{
    /** Builds a database of many pages from memory, so that a worker can rebuild it again and
        again while the crawl and the export read it.
    */
    struct ManyPagesHolder  : public MarkdownDatabaseHolder
    {
        // Makes a section with forty pages on each call without looking at the disk, so that a
        // rebuild is quick and two trees differ in nothing a test counts.
        struct Pages  : public MarkdownDataBase::ItemGeneratorBase
        {
            explicit Pages (const juce::File& root)  : ItemGeneratorBase (root, juce::Colours::red) {}

            MarkdownDataBase::Item createRootItem (MarkdownDataBase&) override
            {
                MarkdownDataBase::Item section (MarkdownLink (rootDirectory, "/section"));
                section.tocString = "Section";

                for (int i = 0; i < 40; ++i)
                {
                    MarkdownDataBase::Item page (MarkdownLink (rootDirectory, "/section/page" + juce::String (i)));
                    page.tocString = "Page " + juce::String (i);
                    page.keywords.add ("keyword" + juce::String (i));
                    section.addChild (page);
                }

                return section;
            }
        };

        void registerContentProcessor (MarkdownContentProcessor*) override {}
        void registerItemGenerators() override      { addItemGenerator (new Pages (source)); }
        juce::File getCachedDocFolder() const override        { return cache; }
        juce::File getDatabaseRootDirectory() const override  { return source; }

        juce::File cache, source;
    };
}

// One thread replaces the database 150 times while this one crawls and writes the search files. A
// crawl must see one whole tree, old or new, and not a mixture or an empty one.
TEST (DatabaseCrawlerConcurrency, TheCrawlAndTheExportReadTheTreeWhileAnotherThreadMovesANewOneIn)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    testing::DocsTestFolder source, cache, exportRoot;

    ManyPagesHolder holder;
    holder.source = source.folder;
    holder.cache = cache.folder;
    // Has to come before the rebuild: with cached data switched off, the holder builds its tree
    // from the registered generator.
    holder.setForceCachedDataUse (false, false);
    // A first tree is built before the thread starts, so no crawl can meet a database without
    // pages.
    holder.rebuildDatabase();

    struct Rebuilds  : public juce::Thread
    {
        explicit Rebuilds (MarkdownDatabaseHolder& h)  : juce::Thread ("rebuilds"), holder (h) {}

        void run() override
        {
            for (int i = 0; i < 150 && ! threadShouldExit(); ++i)
                holder.rebuildDatabase();
        }

        MarkdownDatabaseHolder& holder;
    };

    Rebuilds rebuilds (holder);
    rebuilds.startThread();

    int numCrawls = 0;

    // The second condition gives at least one crawl even if the thread is done before the loop
    // begins.
    while (rebuilds.isThreadRunning() || numCrawls == 0)
    {
        DatabaseCrawler crawler (holder);
        crawler.createContentTree();
        // Reads the holder's tree once more, and the other thread may have replaced it since the
        // content crawl. The result is the same because each tree has the same pages.
        crawler.createTocAndSearchFiles (exportRoot.folder);

        // The section and its forty pages, whichever database the crawl saw.
        EXPECT_EQ (crawler.getContentTree().getChild (0).getNumChildren(), 40);
        ++numCrawls;
    }

    EXPECT_TRUE (rebuilds.stopThread (10000));

    const auto search = juce::JSON::parse (exportRoot.folder.getChildFile ("template/scripts/search.json"));
    ASSERT_TRUE (search.isArray());
    // The pages are listed and the section is not. The file comes from the last turn of the loop.
    EXPECT_EQ (search.size(), 40);
}

} // namespace orvo
