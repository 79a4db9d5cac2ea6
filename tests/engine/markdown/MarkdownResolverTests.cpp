/*
 * Checks how markdown pages get their pictures and texts, from the static sizing helpers up to a
 * parser with several helpers installed. A link is offered to image providers or link resolvers,
 * and an invalid image or an empty string from one of them means that it has nothing for that
 * link. Most tests build a temporary docs folder first, write pages, pictures or cache files into
 * it, and then make the readers that look there. The later tests cover the shared database cache
 * under threads, a download that fails once, and a clicked web link.
 */
#include "engine/markdown/DatabaseCrawler.h"
#include "engine/markdown/MarkdownImageProviders.h"
#include "engine/markdown/MarkdownLinkResolvers.h"

#include "tests/engine/markdown/DocsTestFolder.h"
#include "tests/engine/markdown/FakeDocumentationNetwork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace orvo
{

using ImageProvider = MarkdownParser::ImageProvider;

// The base provider draws the placeholder itself and needs no parser for it. The width is cut to
// whole pixels, so 120.7 gives 120, and a width of zero gives an invalid image instead of an empty
// one.
TEST (MarkdownImageProvider, ThePlaceholderIsFortyPixelsHighAndNoneForWidthZero)
{
    ImageProvider placeholder (nullptr);

    EXPECT_FALSE (placeholder.getImage ({}, 0.0f).isValid());

    const auto img = placeholder.getImage ({}, 120.7f);
    EXPECT_EQ (img.getWidth(), 120);
    EXPECT_EQ (img.getHeight(), 40);
    // The sample lies at mid width near the top edge, where the placeholder must be opaque mid
    // grey.
    EXPECT_EQ (img.getPixelAt (60, 5).getARGB(), 0xff808080u);
}

// The width goes in as the space available and is changed in place. A percentage takes its share
// of it, 50% of 600 being 300, while a pixel size is capped by it, so 800px stays at 600. An
// unreadable size sets the width to 0, which the image functions treat as no image.
TEST (MarkdownImageProvider, TheExtraSizeNarrowsTheWidth)
{
    struct Case { const char* link; float available; float expected; };
    const Case cases[] = {
        { "/a.png:50%",   600.0f, 300.0f },
        { "/a.png:800px", 600.0f, 600.0f },
        { "/a.png:120px", 600.0f, 120.0f },
        { "/a.png:wide",  600.0f, 0.0f },
        { "/a.png",       600.0f, 600.0f },
    };

    for (const auto& c : cases)
    {
        float width = c.available;
        ImageProvider::updateWidthFromURL (MarkdownLink ({}, c.link), width);
        EXPECT_FLOAT_EQ (width, c.expected) << c.link;
    }
}

// A 400 by 200 picture at width 100 becomes 100 by 50. At width 5 both sides are held at 10
// pixels, so the 2:1 proportion is given up there, and at 800 the picture keeps its own size.
TEST (MarkdownImageProvider, ImagesAreScaledDownNeverUp)
{
    const juce::Image img (juce::Image::ARGB, 400, 200, true);

    struct Case { float width; int w, h; };
    const Case cases[] = { { 100.0f, 100, 50 }, { 5.0f, 10, 10 }, { 800.0f, 400, 200 } };

    for (const auto& c : cases)
    {
        const auto r = ImageProvider::resizeImageToFit (img, c.width);
        EXPECT_EQ (r.getWidth(), c.w) << c.width;
        EXPECT_EQ (r.getHeight(), c.h) << c.width;
    }

    EXPECT_FALSE (ImageProvider::resizeImageToFit (img, 0.0f).isValid());
}

// Unlike a bitmap, a drawing is scaled up as well: 20 by 10 at width 300 gives 300 by 150. Below
// the minimum only the width is raised to 10 and the height follows as 5, so the proportion holds.
// A null drawing gives an invalid image.
TEST (MarkdownImageProvider, AnSvgKeepsItsProportion)
{
    juce::DrawablePath drawable;
    juce::Path p;
    p.addRectangle (0.0f, 0.0f, 20.0f, 10.0f);
    drawable.setPath (p);

    const auto big = MarkdownParser::FileBasedImageProvider::createImageFromSvg (&drawable, 300.0f);
    EXPECT_EQ (big.getWidth(), 300);
    EXPECT_EQ (big.getHeight(), 150);

    const auto small = MarkdownParser::FileBasedImageProvider::createImageFromSvg (&drawable, 4.0f);
    EXPECT_EQ (small.getWidth(), 10);
    EXPECT_EQ (small.getHeight(), 5);

    EXPECT_FALSE (MarkdownParser::FileBasedImageProvider::createImageFromSvg (nullptr, 300.0f).isValid());
}

TEST (MarkdownImageProvider, AnSvgDrawingTooTallForAnyPictureGivesNoImage)
{
    // A drawing from a page's folder or the documentation server: its proportions are not
    // trusted, as a thin drawing would ask for a picture thousands of times its width.
    struct Case { float pathWidth, pathHeight, width; bool made; };

    // The rows hold the limit from both sides: a height of 10000 must still be made and one of
    // 20000 must not. The last row is only 1.5 pixels high by proportion, which must not count as
    // an empty picture.
    const Case cases[] = { { 1.0f, 2000.0f, 10.0f, false },    // 10 by 20000
                           { 1.0f, 1000.0f, 10.0f, true },     // 10 by 10000
                           { 200.0f, 1.0f, 300.0f, true } };   // wide pictures stay

    for (const auto& c : cases)
    {
        juce::DrawablePath drawable;
        juce::Path p;
        p.addRectangle (0.0f, 0.0f, c.pathWidth, c.pathHeight);
        drawable.setPath (p);

        const auto img = MarkdownParser::FileBasedImageProvider::createImageFromSvg (&drawable, c.width);
        EXPECT_EQ (img.isValid(), c.made) << c.pathWidth << " x " << c.pathHeight;

        if (img.isValid())
        {
            EXPECT_LE (img.getHeight(), MarkdownParser::ImageProvider::maximumImageSide);
        }
    }
}

// The proportion is 1e6 / 1e-30 = 1e36, and at width 800 the height would be 8e38, beyond the
// largest float of about 3.4e38. Such a height has to be refused before it is turned into an
// integer, since that conversion is undefined.
TEST (MarkdownImageProvider, AnSvgDrawingOfAlmostNoWidthGivesNoImage)
{
    juce::DrawablePath drawable;
    juce::Path p;
    p.addRectangle (0.0f, 0.0f, 1.0e-30f, 1.0e6f);
    drawable.setPath (p);

    EXPECT_FALSE (MarkdownParser::FileBasedImageProvider::createImageFromSvg (&drawable, 800.0f).isValid());
}

TEST (MarkdownImageProvider, AFileImageWithAnUnreadableSizeFallsThroughToThePlaceholder)
{
    testing::DocsTestFolder docs;
    juce::Image img (juce::Image::ARGB, 50, 50, true);
    juce::FileOutputStream out (docs.folder.getChildFile ("pic.png"));
    juce::PNGImageFormat().writeImageToStream (img, out);
    // The stream stays open until the end of the test, so the buffered bytes must be flushed
    // before the provider reads the file.
    out.flush();

    MarkdownParser parser ("");
    // The parser takes ownership of the provider, which is why nothing deletes it here.
    parser.setImageProvider (new MarkdownParser::FileBasedImageProvider (&parser, docs.folder));

    EXPECT_EQ (parser.resolveImage (MarkdownLink (docs.folder, "/pic.png"), 30.0f).getWidth(), 30);

    // The size "wide" gives the file provider a width of 0 and so no image. The parser then goes
    // on to the placeholder, which uses the full 200 pixels available and its fixed height of 40.
    const auto fallback = parser.resolveImage (MarkdownLink (docs.folder, "/pic.png:wide"), 200.0f);
    EXPECT_EQ (fallback.getWidth(), 200);
    EXPECT_EQ (fallback.getHeight(), 40);
}

TEST (MarkdownImageProvider, AnSvgFileIsReadThroughTheGuardedXmlReader)
{
    testing::DocsTestFolder docs;
    // All three files draw the same rectangle, so the plain one shows that a refusal of the others
    // comes from what surrounds it.
    const juce::String rect ("<rect width=\"20\" height=\"10\"/>");
    docs.write ("plain.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">" + rect + "</svg>");

    // Pages name any drawing beside them: nesting this deep overflows a recursive reader, and a
    // document type's entities could multiply the text.
    docs.write ("deep.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
                                + juce::String::repeatedString ("<g>", 200000) + rect
                                + juce::String::repeatedString ("</g>", 200000) + "</svg>");
    // Here &b; stands for ten times ten letters, only 100 characters. The file must be refused
    // even though the expanded text is small.
    docs.write ("entities.svg", "<!DOCTYPE svg [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\"><text>&b;</text>" + rect + "</svg>");

    // The provider is asked directly, without a parser, so no placeholder can stand in for a
    // refused drawing.
    MarkdownParser::FileBasedImageProvider provider (nullptr, docs.folder);

    const auto plain = provider.getImage (MarkdownLink (docs.folder, "/plain.svg"), 100.0f);
    EXPECT_EQ (plain.getWidth(), 100);
    EXPECT_EQ (plain.getHeight(), 50);

    EXPECT_FALSE (provider.getImage (MarkdownLink (docs.folder, "/deep.svg"), 100.0f).isValid());
    EXPECT_FALSE (provider.getImage (MarkdownLink (docs.folder, "/entities.svg"), 100.0f).isValid());
}

TEST (MarkdownParserHelpers, ASecondHelperWithTheSameIdIsDeletedAndPrioritiesOrderTheLists)
{
    testing::DocsTestFolder docs;
    MarkdownParser parser ("");

    // The pointer is kept only for the comparison at the end. It stays valid because the parser
    // owns this resolver and keeps it.
    auto* first = new MarkdownParser::FileLinkResolver (docs.folder);
    parser.setLinkResolver (first);
    // This one has the same id as the first but an empty root. The parser deletes the newcomer, so
    // it must not be used after this call.
    parser.setLinkResolver (new MarkdownParser::FileLinkResolver ({}));
    parser.setLinkResolver (new DatabaseCrawler::Resolver (docs.folder));

    juce::StringArray ids;

    for (auto* r : parser.getLinkResolvers())
        ids.add (r->getId().toString());

    // The database resolver was added last and still comes first, so the order follows priority
    // and not insertion. The default resolver is in the list without being added here.
    EXPECT_EQ (ids.joinIntoString (","), "CompressedDatabaseResolver,FileLinkResolver,DefaultLinkResolver");
    EXPECT_EQ (parser.getLinkResolvers()[1], first);
}

TEST (MarkdownParserHelpers, APageOnDiskIsReadAndAWebLinkGetsNoContent)
{
    testing::DocsTestFolder docs;
    // The Windows line end is deliberate: content read through the parser comes back with plain
    // newlines.
    docs.write ("page.md", "line\r\nnext");

    MarkdownParser parser ("");
    parser.setLinkResolver (new MarkdownParser::FileLinkResolver (docs.folder));

    EXPECT_EQ (parser.resolveContent (MarkdownLink (docs.folder, "/page")), "line\nnext");
    EXPECT_EQ (parser.resolveContent (MarkdownLink (docs.folder, "https://example.com/page")), juce::String());
}

TEST (MarkdownParserHelpers, ResolvingALinkNoResolverHasNamesTheLink)
{
    testing::DocsTestFolder docs;
    docs.write ("page.md", "text");

    MarkdownParser parser ("");
    parser.setLinkResolver (new MarkdownParser::FileLinkResolver (docs.folder));

    const MarkdownLink missing (docs.folder, "/nowhere#part");
    EXPECT_EQ (parser.resolveLink (MarkdownLink (docs.folder, "/page")), "text");
    // A link that nothing resolves gives a message in place of the page text, so an empty result
    // is not the sign of failure here. The message carries the link with its anchor.
    EXPECT_EQ (parser.resolveLink (missing), "Can't resolve link " + missing.toString (MarkdownLink::Format::UrlWithAnchor));
    // The check above compares two results of the same toString call and would also pass if that
    // text were empty. This one makes sure the link's name is really there.
    EXPECT_TRUE (parser.resolveLink (missing).contains ("nowhere"));
}

TEST (MarkdownParserHelpers, AFolderWithoutReadmeListsItsPagesByTitle)
{
    testing::DocsTestFolder docs;
    // Without a header the title comes from the file name, so "b-page" becomes "B Page". The
    // heading inside the text is not used.
    docs.write ("guide/b-page.md", "# No header");
    // The keywords entry of the header supplies the title, so this page is listed as "Alpha" while
    // its link keeps the file name.
    docs.write ("guide/a-page.md", "---\nkeywords: Alpha\n---\ntext");
    // The subfolder gets one entry of its own, and the page inside it does not show up in the
    // parent's list.
    docs.write ("guide/sub/x.md", "x");
    // Only a markdown file counts as the folder's own page. This text file neither replaces the
    // list nor appears in it.
    docs.write ("guide/readme.txt", "skipped as well");

    MarkdownParser::FolderTocCreator creator (docs.folder);
    const MarkdownLink folder (docs.folder, "/guide");
    ASSERT_EQ (folder.getType(), MarkdownLink::Folder);

    EXPECT_EQ (creator.getContent (folder),
               "## Content of Guide  \n"
               "[Alpha](/guide/a-page)  \n"
               "[B Page](/guide/b-page)  \n"
               "[Sub](/guide/sub)  \n");

    // A page link is not a folder; a folder with its own page gives that page, as stored.
    EXPECT_EQ (creator.getContent (MarkdownLink (docs.folder, "/guide/a-page")), juce::String());
    // From here on the subfolder has its own page. Its text comes back with the "\r\n" intact,
    // unlike content that is read through the parser.
    docs.write ("guide/sub/Readme.md", "Own text\r\n");
    EXPECT_EQ (creator.getContent (MarkdownLink (docs.folder, "/guide/sub")), "Own text\r\n");
}

TEST (MarkdownParserHelpers, AnURLImageProviderLeavesOtherLinksAlone)
{
    testing::DocsTestFolder docs;
    const auto cache = docs.folder.getChildFile ("images/web");

    MarkdownParser::URLImageProvider provider (cache, nullptr);
    // Constructing the provider creates the cache folder together with its missing parent.
    EXPECT_TRUE (cache.isDirectory());
    EXPECT_FALSE (provider.getImage (MarkdownLink ({}, "/a.png"), 100.0f).isValid());

    // A picture downloaded before is read from the cache folder without a request.
    juce::Image img (juce::Image::ARGB, 40, 20, true);
    auto cached = cache.getChildFile ("pics/a.png");
    cached.create();
    juce::FileOutputStream out (cached);
    // JUCE opens an existing file for appending, so the position is set to the start before the
    // picture is written.
    out.setPosition (0);
    juce::PNGImageFormat().writeImageToStream (img, out);
    out.flush();

    // The cached picture is 40 wide and stays so at an available width of 100, because pictures
    // are not enlarged.
    EXPECT_EQ (provider.getImage (MarkdownLink ({}, "https://example.com/pics/a.png"), 100.0f).getWidth(), 40);
}

//==============================================================================
TEST (DatabaseCrawlerReaders, PagesAndPicturesAreReadFromTheCacheFolder)
{
    testing::DocsTestFolder docs;

    juce::ValueTree content ("Item");
    juce::ValueTree page ("Item");
    page.setProperty ("URL", "/a/b", nullptr);
    // The link type is stored as a plain integer, and the resolver gives it back as the enum value
    // checked below.
    page.setProperty ("LinkType", (int) MarkdownLink::File, nullptr);
    page.setProperty ("Content", "stored text", nullptr);
    content.appendChild (page, nullptr);
    docs.writeCache ("content.dat", content);

    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (juce::Image (juce::Image::ARGB, 30, 30, true), png);
    juce::ValueTree images ("Images");
    juce::ValueTree image ("Image");
    image.setProperty ("URL", "/images/pic.png", nullptr);
    // The picture is stored as the encoded PNG bytes, which the provider has to decode on reading.
    image.setProperty ("Data", png.getMemoryBlock(), nullptr);
    images.appendChild (image, nullptr);
    docs.writeCache ("images.dat", images);

    DatabaseCrawler::Resolver resolver (docs.folder);
    DatabaseCrawler::Provider provider (docs.folder, nullptr);

    // The lookup ignores the anchor: "/a/b#c" finds the entry stored as "/a/b". An address with no
    // entry gives an empty string.
    EXPECT_EQ (resolver.getContent (MarkdownLink ({}, "/a/b#c")), "stored text");
    EXPECT_EQ (resolver.getContent (MarkdownLink ({}, "/a/x")), juce::String());
    EXPECT_EQ (resolver.resolveLinkType (MarkdownLink ({}, "/a/b")).getType(), MarkdownLink::File);
    EXPECT_EQ (provider.getImage (MarkdownLink ({}, "/images/pic.png"), 100.0f).getWidth(), 30);
    EXPECT_FALSE (provider.getImage (MarkdownLink ({}, "/images/other.png"), 100.0f).isValid());
}

TEST (DatabaseCrawlerReaders, ADamagedCacheGivesNoTexts)
{
    testing::DocsTestFolder docs;
    // These bytes are not a valid cache file. The resolver must still be constructible and answer
    // with empty text.
    docs.write ("content.dat", "damaged frame");

    DatabaseCrawler::Resolver resolver (docs.folder);
    EXPECT_EQ (resolver.getContent (MarkdownLink ({}, "/a/b")), juce::String());
}

TEST (DatabaseCrawlerReadersConcurrency, ReadersMadeAndUsedOnManyThreadsShareOneCache)
{
    // Each thread makes and deletes its own readers, so the shared tree is loaded, read and
    // released while others read it.
    testing::DocsTestFolder docs;
    juce::ValueTree content ("Item");

    for (int i = 0; i < 50; ++i)
        content.appendChild (juce::ValueTree ("Item").setProperty ("URL", "/page" + juce::String (i), nullptr)
                                                     .setProperty ("Content", "text " + juce::String (i), nullptr), nullptr);

    docs.writeCache ("content.dat", content);

    // The threads only count mismatches, and the single expectation runs on the main thread after
    // they have ended. The counter is atomic because all four may raise it.
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
    {
        // The thread number is captured by value since the loop changes it. Everything else is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back ([&, t]
        {
            for (int round = 0; round < 40; ++round)
            {
                DatabaseCrawler::Resolver resolver (docs.folder);
                // The offset of 7 makes the threads ask for different pages in the same round. The
                // remainder keeps the index within the 50 pages: thread 3 in round 39 gives 60 and
                // so page 10.
                const auto i = (t * 7 + round) % 50;

                if (resolver.getContent (MarkdownLink ({}, "/page" + juce::String (i))) != "text " + juce::String (i))
                    ++wrong;
            }
        });
    }

    for (auto& th : threads)
        th.join();

    EXPECT_EQ (wrong, 0);
}

TEST (MarkdownParserHelpers, AFailedPictureDownloadIsTriedAgainLater)
{
    // A failed download leaves no file behind: the cache would otherwise hold the empty file,
    // and the picture would never be fetched again.
    testing::DocsTestFolder docs;
    testing::FakeDocumentationNetwork network;
    network.failDownloads = true;
    const auto cache = docs.folder.getChildFile ("images/web");
    MarkdownParser::URLImageProvider provider (cache, nullptr);
    const MarkdownLink link ({}, "https://pics.test/shots/a.png");

    EXPECT_FALSE (provider.getImage (link, 100.0f).isValid());   // nothing on the server yet
    EXPECT_FALSE (cache.getChildFile ("shots/a.png").exists());

    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (juce::Image (juce::Image::ARGB, 40, 20, true), png);
    network.files["https://pics.test/shots/a.png"] = png.getMemoryBlock();
    // The file is on the server and downloads work before the second request. The same provider
    // and link are used again, so a remembered failure would show up as a missing picture.
    network.failDownloads = false;

    EXPECT_EQ (provider.getImage (link, 100.0f).getWidth(), 40);
}

TEST (MarkdownParserHelpers, AClickedWebLinkRunsNoCommandOfThePage)
{
    // Pages come from the documentation server: their web addresses must reach the opener as
    // text, never as shell commands. With an empty search path no opener starts at all.
    testing::DocsTestFolder docs;
    const auto marker = docs.folder.getChildFile ("ran");
    // The environment belongs to the whole process, so the old search path is kept and put back
    // for the tests that follow.
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", "", 1);

    MarkdownParser::DefaultLinkResolver resolver (nullptr);
    // A shell would run the part in $( ) and create the marker file. ${IFS} gives it the space
    // that the address itself does not contain, and the full path to touch makes the command work
    // even with an empty search path.
    const MarkdownLink link ({}, "http://docs.test/$(/usr/bin/touch${IFS}" + marker.getFullPathName() + ")");
    ASSERT_EQ (link.getType(), MarkdownLink::WebContent);
    EXPECT_TRUE (resolver.linkWasClicked (link));

    // An opener would run as a separate process, so a command could finish after the click
    // returns. The wait comes before the search path is restored and the marker is checked.
    juce::Thread::sleep (1500);
    ::setenv ("PATH", path.toRawUTF8(), 1);
    EXPECT_FALSE (marker.exists());
}

} // namespace orvo
