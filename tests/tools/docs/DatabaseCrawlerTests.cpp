#include "tools/docs/DatabaseCrawler.h"

#include "tests/tools/docs/DocsTestFolder.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

struct CrawlHolder  : public MarkdownDatabaseHolder
{
    void registerContentProcessor (MarkdownContentProcessor*) override {}
    void registerItemGenerators() override                              {}
    juce::File getCachedDocFolder() const override                      { return cache; }
    juce::File getDatabaseRootDirectory() const override                { return source; }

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

    void addPage (const juce::String& url, const juce::String& text)
    {
        if (text.isNotEmpty())
            source.write (url.substring (1) + ".md", text);

        MarkdownDataBase::Item page (MarkdownLink (source.folder, url));
        page.tocString = url;
        holder.getDatabase().getRootItem().addChild (page);
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    testing::DocsTestFolder source, cache;
    CrawlHolder holder;
};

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
    source.folder.getChildFile ("images/pic.png").create();
    source.folder.getChildFile ("images/pic.png").replaceWithData (png.getData(), png.getDataSize());

    addPage ("/one", "![a](/images/pic.png)");
    addPage ("/two", "Again: \n\n![b](/images/pic.png)");

    DatabaseCrawler crawler (holder);
    crawler.addImageProvider (new MarkdownParser::FileBasedImageProvider (nullptr, source.folder));
    crawler.createDataFiles (cache.folder, true);

    const auto& images = crawler.getImageTree();
    ASSERT_EQ (images.getNumChildren(), 1);
    EXPECT_EQ (images.getChild (0)["URL"].toString(), "/images/pic.png");
    ASSERT_NE (images.getChild (0)["Data"].getBinaryData(), nullptr);
    EXPECT_GT (images.getChild (0)["Data"].getBinaryData()->getSize(), 8u);

    const auto hashes = juce::JSON::parse (cache.folder.getChildFile ("hash.json"));
    EXPECT_EQ ((juce::int64) hashes["image-hash"], DatabaseCrawler::getHashFromFileContent (cache.folder.getChildFile ("images.dat")));

    // Read back by a second crawler, and a second load changes nothing.
    DatabaseCrawler reader (holder);
    const auto numResolvers = reader.getLinkResolvers().size();
    reader.loadDataFiles (cache.folder);
    EXPECT_EQ (reader.getImageTree().getNumChildren(), 1);
    EXPECT_EQ (reader.getLinkResolvers().size(), numResolvers + 1);
    reader.loadDataFiles (cache.folder);
    EXPECT_EQ (reader.getLinkResolvers().size(), numResolvers + 1);
}

} // namespace orvo
