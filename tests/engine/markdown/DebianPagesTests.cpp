// Documentation pages as people write them: pages abridged from Debian packages (see
// tests/data/README.md), read, linked and exported whole.
#include "engine/markdown/DatabaseCrawler.h"
#include "engine/markdown/DirectoryItemGenerator.h"
#include "engine/markdown/Markdown2HtmlConverter.h"
#include "engine/markdown/MarkdownDataBase.h"
#include "engine/markdown/MarkdownDatabaseHolder.h"
#include "engine/markdown/MarkdownElements.h"
#include "engine/markdown/MarkdownImageProviders.h"
#include "engine/markdown/MarkdownLinkResolvers.h"
#include "engine/markdown/MarkdownRenderer.h"

#include "tests/engine/markdown/DocsTestFolder.h"
#include "tests/support/GrowthOfCost.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace orvo
{
namespace
{
    // The pages are just read from here. A test that needs names or texts of its own writes them
    // to a DocsTestFolder instead.
    const juce::File debianPages = juce::File (ORVO_TEST_DATA_DIR).getChildFile ("markdown/debian");

    // A wrong path gives an empty text and no error, so the tests find it out through their checks
    // on the content.
    juce::String readPage (const juce::String& path)
    {
        return debianPages.getChildFile (path).loadFileAsString();
    }

    // Needs a parser that has already run parse(). As a set it drops repeated anchors, so it tells
    // which anchors exist but not how often.
    std::set<juce::String> headlineAnchors (const MarkdownParser& parser)
    {
        std::set<juce::String> anchors;

        for (auto* e : parser.getElements())
            if (auto* h = dynamic_cast<const MarkdownParser::Headline*> (e))
                anchors.insert (h->getAnchorURL());

        return anchors;
    }

    /** The HTML's text as a browser shows it: tags dropped, the entities read back. */
    juce::String shownText (const juce::String& html)
    {
        juce::String text;
        bool inTag = false;

        // Drops what stands between the angle brackets. This counts on the text's own brackets
        // being written as entities: a raw "<" in the text would swallow the words after it, and
        // the checks for shown text would then fail.
        for (auto c : html)
        {
            if (c == '<')
                inTag = true;
            else if (c == '>')
                inTag = false;
            else if (! inTag)
                text << juce::String::charToString (c);
        }

        // "&amp;" is read back last. Done first, it would turn "&amp;lt;", which shows as "&lt;",
        // into "&lt;" and then wrongly into "<".
        return text.replace ("&lt;", "<").replace ("&gt;", ">").replace ("&quot;", "\"").replace ("&amp;", "&");
    }

    // Joins the HTML of the elements themselves, without a converter, a database or templates
    // around it.
    juce::String exportBody (const juce::String& markdown)
    {
        MarkdownParser parser (markdown);
        parser.parse();
        juce::String html;

        for (auto* e : parser.getElements())
            html << e->generateHtml();

        return html;
    }
}

//==============================================================================
// Page names of nodejs (BUILDING.md, changelogs/CHANGELOG_V18.md, api/path.md) and iso-codes
// (CHANGELOG-PRE-4.0.md): links are lower-cased and hyphenated, the files are not.
TEST (DebianPages, APageWhoseFileNameHasCapitalsADotOrBlanksIsFoundThroughItsOwnLink)
{
    testing::DocsTestFolder docs;
    docs.write ("Release Notes/Setup (Windows).md", "# Setup\n");
    docs.write ("Guide/INSTALL.MD", "# Install\n");
    docs.write ("01 Intro.md", "# Intro\n");
    docs.write ("02-Getting Started/Notes.md", "# Notes\n");

    // A link as an author writes it below the given root, and the file it has to lead to.
    struct Case { juce::File root; const char* link; juce::File page; };

    const Case cases[] = {
        { debianPages.getChildFile ("nodejs"), "BUILDING.md", debianPages.getChildFile ("nodejs/BUILDING.md") },
        { debianPages.getChildFile ("nodejs"), "/BUILDING.md#building-node.js", debianPages.getChildFile ("nodejs/BUILDING.md") },
        { debianPages.getChildFile ("nodejs"), "changelogs/CHANGELOG_V18.md", debianPages.getChildFile ("nodejs/changelogs/CHANGELOG_V18.md") },
        { debianPages, "/nodejs/api/path", debianPages.getChildFile ("nodejs/api/path.md") },
        { debianPages.getChildFile ("iso-codes"), "CHANGELOG-PRE-4.0.md", debianPages.getChildFile ("iso-codes/CHANGELOG-PRE-4.0.md") },
        { docs.folder, "/release-notes/setup-windows", docs.folder.getChildFile ("Release Notes/Setup (Windows).md") },
        // The extension in capitals too.
        { docs.folder, "Guide/INSTALL.MD", docs.folder.getChildFile ("Guide/INSTALL.MD") },
        { docs.folder, "/guide/install", docs.folder.getChildFile ("Guide/INSTALL.MD") },
        // A link's text loses its leading digits and blanks: the page or folder at the start of
        // a path from the root is found without them.
        { docs.folder, "01 Intro.md", docs.folder.getChildFile ("01 Intro.md") },
        { docs.folder, "02-Getting Started/Notes.md", docs.folder.getChildFile ("02-Getting Started/Notes.md") },
    };

    for (const auto& c : cases)
    {
        // Checks the test's own data first, so a missing file is not mistaken for a link that
        // fails.
        ASSERT_TRUE (c.page.existsAsFile()) << c.page.getFullPathName();
        const MarkdownLink link (c.root, c.link);

        EXPECT_EQ (link.getType(), MarkdownLink::File) << c.link;
        // The same page has to be found in three ways: from the link itself, from its lower-cased
        // and hyphenated URL alone, and by the resolver that reads the text. The URL has lost the
        // capitals and blanks, so the second way must search the folder for a matching name.
        EXPECT_EQ (link.toFile (MarkdownLink::ContentFile, c.root), c.page) << c.link;
        EXPECT_EQ (MarkdownLink::getExistingPageFile (c.root, link.toString (MarkdownLink::Format::SanitizedUrl)), c.page) << c.link;

        MarkdownParser::FileLinkResolver resolver (c.root);
        // Both sides are trimmed, so blank lines at the start or end make no difference.
        EXPECT_EQ (resolver.getContent (link).trim(), c.page.loadFileAsString().trim()) << c.link;
    }

    // Two entries of the same name without their digits: neither is taken for the other.
    docs.write ("05 Usage.md", "# Five\n");
    docs.write ("06 Usage.md", "# Six\n");
    // Both names come down to "usage", so the URL is ambiguous and gives an empty file. The link
    // made from the full name "06 Usage.md" still finds its page.
    EXPECT_EQ (MarkdownLink::getExistingPageFile (docs.folder, "/usage"), juce::File());
    EXPECT_EQ (MarkdownLink (docs.folder, "06 Usage.md").toFile (MarkdownLink::ContentFile, docs.folder),
               docs.folder.getChildFile ("06 Usage.md"));
}

// The folder pages of nodejs (README.md) and python3-yaml (spelled readme.md here).
TEST (DebianPages, AFolderPageSpelledReadmeInCapitalsOrSmallLettersGivesTheFolderItsHeadlines)
{
    // Builds the tree from the folder as the documentation does, then looks at two folders whose
    // own page is spelled "README.md" in one and "readme.md" in the other.
    MarkdownDataBase db;
    db.setRoot (debianPages);
    db.addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (debianPages, juce::Colour (0xff00ff00)));
    db.buildDataBase (false);

    const auto root = db.getRootItem();
    const auto nodejs = root.getChildWithName ("nodejs");
    const auto yaml = root.getChildWithName ("python3-yaml");

    // The checks on the children below make sense just for folder entries, so the test stops here
    // if one was taken for a page.
    ASSERT_EQ (nodejs.url.getType(), MarkdownLink::Folder);
    ASSERT_EQ (yaml.url.getType(), MarkdownLink::Folder);

    // Headline entries may have a description and no title for the list, so the description stands
    // in. Joined with bars, the order of the children can be compared as one text.
    auto titles = [] (const MarkdownDataBase::Item& item)
    {
        juce::StringArray t;

        for (const auto& c : item.children)
            t.add (c.tocString.isEmpty() ? c.description : c.tocString);

        return t.joinIntoString ("|");
    };

    // The folder page's headlines first, in their own order, then the pages and folders.
    EXPECT_TRUE (titles (nodejs).startsWith ("Node.js|Building Node.js|")) << titles (nodejs);
    EXPECT_TRUE (titles (yaml).startsWith ("Installation|License")) << titles (yaml);
    EXPECT_EQ (nodejs.getChildWithName ("building").url.getType(), MarkdownLink::File) << titles (nodejs);
    // The second child is the headline "Building Node.js". Its address is the folder's with the
    // anchor behind it, and does not name the readme file.
    EXPECT_EQ (nodejs.children[1].url.toString (MarkdownLink::Format::UrlWithAnchor), "/nodejs#building-node.js");

    // The folder page is no page of its own.
    for (const auto& c : yaml.children)
        EXPECT_FALSE (c.url.toString (MarkdownLink::Format::SanitizedUrl).endsWith ("readme")) << titles (yaml);
}

TEST (MarkdownDataBaseItem, SortingKeepsTheHeadlinesOfAFolderPageInTheirOwnOrder)
{
    // More children than std::sort sorts by insertion: ten headlines (index 0) and seven pages.
    MarkdownDataBase::Item folder;

    for (int i = 0; i < 7; ++i)
    {
        MarkdownDataBase::Item page;
        // The pages are added from 7 down to 1 and in front of the headlines, so a sort that did
        // nothing could not give the expected order.
        page.tocString = "Page " + juce::String (7 - i);
        folder.children.push_back (page);
    }

    for (int i = 0; i < 10; ++i)
    {
        MarkdownDataBase::Item headline;
        headline.tocString = "Headline " + juce::String (i);
        // The shared index puts the headlines ahead of the pages and makes them equal to each
        // other. Their order of insertion then has to decide.
        headline.index = 0;
        folder.children.push_back (headline);
    }

    folder.sortChildren();

    juce::StringArray order;

    // Keeps the number at the end of each title: "Headline 3" gives 3 and "Page 3" gives 3 as
    // well. The expected list is thus ten headlines from 0 to 9, then seven pages from 1 to 7.
    for (const auto& c : folder.children)
        order.add (c.tocString.fromLastOccurrenceOf (" ", false, false));

    EXPECT_EQ (order.joinIntoString (" "), "0 1 2 3 4 5 6 7 8 9 1 2 3 4 5 6 7");
}

//==============================================================================
// nodejs api/path.md (headlines such as "`path.basename(path[, suffix])`") and
// changelogs/CHANGELOG_V18.md ("Notable Changes" once per version).
TEST (DebianPages, EachSectionEntryOpensAtAHeadlineOfItsOwn)
{
    for (const auto* path : { "nodejs/api/path.md", "nodejs/changelogs/CHANGELOG_V18.md" })
    {
        const auto page = debianPages.getChildFile (path);
        MarkdownDataBase::Item item;
        // Fills the item with the page's sections in the way the database does. The parser below
        // reads the same text on its own, so the two have to agree on the anchors.
        MarkdownParser::fillItemFromFile (debianPages, item, page, juce::Colours::red);

        MarkdownParser parser (page.loadFileAsString());
        parser.parse();
        const auto anchors = headlineAnchors (parser);

        std::set<juce::String> entryAnchors;

        for (const auto& c : item.children)
        {
            const auto anchor = c.url.toString (MarkdownLink::Format::Anchor);
            EXPECT_EQ (anchors.count (anchor), 1u) << path << ": " << c.description << " -> " << anchor;
            // insert() reports false for an anchor that is already in the set, so this fails when
            // two sections of a page would open at the same place.
            EXPECT_TRUE (entryAnchors.insert (anchor).second) << path << ": " << c.description << " -> " << anchor;

            // The stored form of the entry reads back to the same anchor.
            EXPECT_EQ (MarkdownLink (debianPages, c.url.toString (MarkdownLink::Format::Everything)).toString (MarkdownLink::Format::Anchor), anchor);
        }

        // Without a minimum the loop above would also pass for a page that gave no entries.
        EXPECT_GE (item.children.size(), (size_t) 5) << path;
    }

    struct Case { const char* headline; const char* anchor; };

    // Brackets, commas, question marks, colons and semicolons go, and a blank becomes a hyphen. A
    // dot within a name and an exclamation mark stay, while ".md" is dropped with its dot:
    // "README.md:" becomes "readme".
    const Case cases[] = {
        { "path.basename(path[, suffix])", "#path.basenamepath-suffix" },
        { "Getting Started!",                "#getting-started!" },
        { "Read README.md: first",           "#read-readme-first" },
        { "Why? Because; (really)",          "#why-because-really" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MarkdownLink::getSanitizedAnchor (c.headline), juce::String (c.anchor)) << c.headline;
}

TEST (MarkdownRenderer, EachRepeatedHeadlineOpensAtItself)
{
    const juce::ScopedJuceInitialiser_GUI gui;

    // The shape of nodejs changelogs/CHANGELOG_V18.md.
    MarkdownRenderer r (readPage ("nodejs/changelogs/CHANGELOG_V18.md"));
    r.parse();
    // Lays the page out. The positions that the headlines are compared with below exist just after
    // this.
    r.getHeightForWidth (600.0f);

    juce::Array<const MarkdownParser::Headline*> notable;

    for (auto* e : r.getElements())
        if (auto* h = dynamic_cast<MarkdownParser::Headline*> (e))
            if (h->getContent().getText().trim() == "Notable Changes")
                notable.add (h);

    ASSERT_EQ (notable.size(), 2);
    EXPECT_EQ (notable[0]->getAnchorURL(), "#notable-changes");
    EXPECT_EQ (notable[1]->getAnchorURL(), "#notable-changes-1");

    for (auto* h : notable)
    {
        // The bare anchor needs no root, as it stays within the shown page. Jumping is a second
        // step that uses the link stored by gotoLink.
        r.gotoLink (MarkdownLink ({}, h->getAnchorURL()));
        r.jumpToCurrentAnchor();
        // Compared with the headline's own position. If "#notable-changes-1" led to the first
        // headline, the second turn of this loop would fail.
        EXPECT_FLOAT_EQ (r.getLastScrollY(), h->anchorY) << h->getAnchorURL();
    }

    // The HTML gives each its own id too.
    const auto html = exportBody (readPage ("nodejs/changelogs/CHANGELOG_V18.md"));
    // The closing quote is part of the text looked for, so the id "notable-changes-1" can't
    // satisfy this check.
    EXPECT_TRUE (html.contains ("id=\"notable-changes\"")) << html;
    EXPECT_TRUE (html.contains ("id=\"notable-changes-1\"")) << html;
}

//==============================================================================
// python3-yaml readme.md (a mail address in angle brackets) and nodejs api/path.md (HTML
// comments): the export shows what the renderer shows.
TEST (Markdown2HtmlConverter, TextWithAngleBracketsOrQuotesIsExportedAsTheRendererShowsIt)
{
    struct Case { const char* page; const char* shown; };

    const Case cases[] = {
        { "python3-yaml/readme.md", "Kirill Simonov <xi@resolvent.net>." },
        { "nodejs/api/path.md",     "<!--introduced_in=v0.10.0-->" },
    };

    for (const auto& c : cases)
    {
        const auto html = exportBody (readPage (c.page));
        // The text must not stand in the HTML with its raw brackets, as a browser would take it
        // for a tag. Read back through shownText it has to be there again, so it was escaped and
        // not dropped.
        EXPECT_FALSE (html.contains (c.shown)) << c.page;
        EXPECT_TRUE (shownText (html).contains (c.shown)) << c.page;
    }

    const auto quoted = exportBody ("## Say \"hi\" & <go>\n");
    // The anchor keeps quotes, the ampersand and angle brackets, so they must be escaped in the id
    // too. A raw quote after "say-" would end the attribute there.
    EXPECT_TRUE (quoted.startsWith ("<h2 id=\"say-&quot;hi&quot;-&amp;-&lt;go&gt;\">")) << quoted;
    EXPECT_EQ (shownText (quoted).trim(), "Say \"hi\" & <go>");
}

// A link target or picture source with quotes or angle brackets stays inside its attribute.
TEST (Markdown2HtmlConverter, LinkTargetsAndPictureSourcesAreEscapedInTheirAttributes)
{
    // Has one such address in a link within a paragraph and another in a picture within a table
    // cell, because the two are written by different elements.
    MarkdownParser parser ("See [the \"guide\"](https://example.org/a\"onclick=\"x<y>) now.\n\n"
                           "| ![pic](/images/a\"b.png) |\n|---|\n| x |\n");
    parser.parse();
    ASSERT_TRUE (parser.getParseResult().wasOk()) << parser.getParseResult().getErrorMessage();

    juce::String html;

    for (auto* e : parser.getElements())
        html << e->generateHtmlWithLinks ({});

    // Each of the three texts would appear in the HTML if its characters had been copied as they
    // are. With the quotes and brackets written as entities none of them can be found.
    EXPECT_FALSE (html.contains ("\"onclick=")) << html;
    EXPECT_FALSE (html.contains ("x<y>")) << html;
    EXPECT_FALSE (html.contains ("a\"b.png")) << html;
}

// librlottie-dev README.md: its table lines end in blanks after the closing bar.
TEST (MarkdownParser, BlanksAfterATableLinesClosingBarEndTheLine)
{
    const auto text = readPage ("librlottie-dev/README.md");
    int numTableLines = 0;

    for (const auto& line : juce::StringArray::fromLines (text))
        numTableLines += line.startsWithChar ('|') ? 1 : 0;

    MarkdownParser parser (text);
    parser.parse();
    ASSERT_TRUE (parser.getParseResult().wasOk()) << parser.getParseResult().getErrorMessage();

    int numRows = 0, numTables = 0;

    for (auto* e : parser.getElements())
    {
        if (auto* t = dynamic_cast<MarkdownParser::MarkdownTable*> (e))
        {
            ++numTables;
            numRows += t->getRows().size();

            for (const auto& row : t->getRows())
                EXPECT_EQ (row.cells.size(), 2) << "row " << row.rowIndex;
        }
    }

    // The header and the line of dashes below it are no rows, which takes two lines off for each
    // table: a table written on five lines has three rows. A table broken off at a trailing blank
    // would give too few.
    EXPECT_EQ (numRows, numTableLines - 2 * numTables);

    struct Case { const char* text; int numRows; int numCells; int numHeaderCells; };

    // The blanks stand after the header, after the dashes (with a tab) and after a row. One table
    // ends without a line break, and one has an empty first cell in its header that must still be
    // counted.
    const Case cases[] = {
        { "| a | b | \n|---|---|\n| 1 | 2 |\n",          1, 2, 2 },
        { "| a | b |\n|---|---| \t\n| 1 | 2 |\nafter\n",  1, 2, 2 },
        { "| a | b |\n|---|---|\n| 1 | 2 |  \n| 3 | 4 |", 2, 2, 2 },
        { "| | Build Status |\n|---|---|\n| | x |\n",     1, 2, 2 },
    };

    for (const auto& c : cases)
    {
        MarkdownParser p (c.text);
        p.parse();
        ASSERT_TRUE (p.getParseResult().wasOk()) << c.text << ": " << p.getParseResult().getErrorMessage();
        auto* t = dynamic_cast<MarkdownParser::MarkdownTable*> (p.getElements()[0]);
        ASSERT_NE (t, nullptr) << c.text;
        // Checked with ASSERT, as the next line reads the first row.
        ASSERT_EQ (t->getRows().size(), c.numRows) << c.text;
        EXPECT_EQ (t->getRows()[0].cells.size(), c.numCells) << c.text;
        EXPECT_EQ (t->getHeaderRow().cells.size(), c.numHeaderCells) << c.text;
    }
}

TEST (MarkdownParser, ATableLineOfManyCellsIsReadInTimeInProportionToItsLength)
{
    // The blanks at a line's end are found by looking at blanks only: looking at the rest of
    // the line before each cell takes time in the square of the cells.
    EXPECT_LT (testing::growthForFourTimesTheSize ([] (int n)
    {
        MarkdownParser p ("|---|\n" + juce::String::repeatedString ("| a ", n) + "|  \n");
        p.parse();
    }, 4000), 11.0);
}

// fonts-dejavu-core README.md ends in "$Id$".
TEST (MarkdownParser, ALineStartingWithADollarThatIsNoButtonIsText)
{
    MarkdownParser dejavu (readPage ("fonts-dejavu-core/README.md"));
    dejavu.parse();
    ASSERT_TRUE (dejavu.getParseResult().wasOk()) << dejavu.getParseResult().getErrorMessage();
    // The line is the last of the page, so it is looked for in the last element. Its text must
    // keep both dollar signs.
    EXPECT_TRUE (dejavu.getElements().getLast()->getTextToCopy().contains ("$Id$"));

    // Has two lines that begin like a button and are none: a dollar sign with a blank after it,
    // and "$[Go]" without a target. The text after them has to be read as well.
    MarkdownParser commands ("$ sudo make install\n\nThen run it.\n$[Go] later\nend");
    commands.parse();
    ASSERT_TRUE (commands.getParseResult().wasOk()) << commands.getParseResult().getErrorMessage();
    EXPECT_EQ (commands.getElements()[0]->getTextToCopy(), "$ sudo make install");
    EXPECT_TRUE (commands.getElements().getLast()->getTextToCopy().contains ("end"));

    // A target whose ")" is missing ends with its line, as the button's text does.
    MarkdownParser unclosed ("$[Open](/guide\nThe rest stays.\n");
    unclosed.parse();
    ASSERT_TRUE (unclosed.getParseResult().wasOk()) << unclosed.getParseResult().getErrorMessage();
    // The broken button takes its own line and no more, which leaves one element for it and one
    // for the line below.
    ASSERT_EQ (unclosed.getElements().size(), 2);
    EXPECT_EQ (unclosed.getElements().getLast()->getTextToCopy(), "The rest stays.");
}

// libbenchmark-dev reducing_variance.md: numbered items written over several lines.
TEST (MarkdownParser, ANumberedItemOverSeveralLinesKeepsItsWordsApart)
{
    MarkdownParser parser (readPage ("libbenchmark-dev/reducing_variance.md"));
    parser.parse();
    ASSERT_TRUE (parser.getParseResult().wasOk());

    juce::String items;

    // Takes the numbered lists alone, so the words looked for below can't be found in a paragraph
    // elsewhere on the page.
    for (auto* e : parser.getElements())
        if (dynamic_cast<MarkdownParser::EnumerationList*> (e) != nullptr)
            items << e->getTextToCopy();

    EXPECT_TRUE (items.contains ("Intel's Turbo Boost and")) << items;
    // These are the words on both sides of a line break, run together. They would appear if the
    // break inside an item were dropped instead of being read as a blank.
    EXPECT_FALSE (items.contains ("sameSpeed") || items.contains ("samespeed") || items.contains ("Boostand")) << items;
    EXPECT_FALSE (items.contains ("perfectlylegitimate"));

    // The smallest such case: the item's second line has no indent and still belongs to item 1.
    MarkdownParser glued ("1. perfectly\nlegitimate\n2. b");
    glued.parse();
    EXPECT_TRUE (glued.getElements()[0]->getTextToCopy().contains ("perfectly legitimate"));
}

//==============================================================================
TEST (DebianPages, EveryPageLoadsWholeAndExportsItsLastWords)
{
    for (const auto& f : debianPages.findChildFiles (juce::File::findFiles, true, "*.md"))
    {
        const auto text = f.loadFileAsString();
        MarkdownParser parser (text);
        parser.parse();
        EXPECT_TRUE (parser.getParseResult().wasOk()) << f.getFullPathName() << ": " << parser.getParseResult().getErrorMessage();

        // The last word of the page, as it is shown, is in the export.
        const auto lastLine = juce::StringArray::fromLines (text.trimEnd()).strings.getLast();
        // Takes what follows the last blank and strips the markup: from "See the [guide](page.md)"
        // it keeps "[guide](page.md)", then "[guide", then "guide". A line without a blank is used
        // whole. Finding the word shows that the export went through to the page's end.
        const auto lastWord = lastLine.fromLastOccurrenceOf (" ", false, false)
                                      .upToFirstOccurrenceOf ("](", false, false).removeCharacters ("|`*[]()");

        Markdown2HtmlConverter converter (nullptr, text);
        EXPECT_TRUE (shownText (converter.generateHtml()).contains (lastWord)) << f.getFullPathName() << ": " << lastWord;
    }
}

// The whole folder of pages, as the documentation cache is made from it: every page and folder
// entry finds its text (nodejs BUILDING.md was left out as an unresolved folder before).
TEST (DebianPages, TheCrawlerFindsTheTextOfEveryEntry)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    testing::DocsTestFolder cache;

    // Reads the folder of pages through the directory generator, so the tree comes from the files
    // themselves and no entry is added by hand.
    struct Holder  : public MarkdownDatabaseHolder
    {
        void registerContentProcessor (MarkdownContentProcessor*) override {}
        void registerItemGenerators() override      { addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (debianPages, juce::Colours::grey)); }
        juce::File getCachedDocFolder() const override        { return cacheFolder; }
        juce::File getDatabaseRootDirectory() const override  { return debianPages; }

        juce::File cacheFolder;
    };

    Holder holder;
    holder.cacheFolder = cache.folder;
    // Makes the rebuild below read the pages instead of a cache, and so has to come before it.
    holder.setForceCachedDataUse (false, false);
    holder.rebuildDatabase();

    DatabaseCrawler crawler (holder);
    crawler.createContentTree();

    // Counts folder entries as well as pages, so a folder whose own page isn't found would show up
    // here.
    EXPECT_EQ (crawler.getNumUnresolved(), 0);

    juce::StringArray pages;

    // A std::function and not auto, because the lambda calls itself by this name.
    std::function<void (const juce::ValueTree&)> collect = [&] (const juce::ValueTree& node)
    {
        // An entry has this property when its text was found, so the list leaves out entries
        // without text.
        if (node.hasProperty ("Content"))
            pages.add (node["URL"].toString());

        for (const auto& c : node)
            collect (c);
    };

    collect (crawler.getContentTree());

    // The addresses are lower-cased, and the pages have lost their extension. "/nodejs" and
    // "/python3-yaml" are folders, whose text is that of their readme page.
    for (const auto* url : { "/nodejs/building", "/nodejs/api/path", "/nodejs/changelogs/changelog_v18",
                             "/iso-codes/changelog-pre-4.0", "/python3-yaml", "/nodejs" })
        EXPECT_TRUE (pages.contains (url)) << url << " in " << pages.joinIntoString (" ");
}

//==============================================================================
namespace
{
    // The use element refers to its own id, so following the reference leads back to it without
    // end. The rect beside it gives the picture something to draw: no picture then means that the
    // file was refused, not that it was empty.
    const juce::String selfUse ("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                                "width=\"20\" height=\"20\"><use id=\"u\" xlink:href=\"#u\"/><rect width=\"5\" height=\"5\"/></svg>");
}

TEST (FileBasedImageProvider, AnSvgWhoseUseNamesItselfGivesNoPicture)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    testing::DocsTestFolder docs;
    docs.write ("images/loop.svg", selfUse);
    // The counterpart without a reference. It shows that the provider does read SVG files from
    // this folder, so the missing picture has its reason in the loop.
    docs.write ("images/fine.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\"><rect width=\"20\" height=\"10\"/></svg>");

    MarkdownParser::FileBasedImageProvider provider (nullptr, docs.folder);
    EXPECT_FALSE (provider.getImage (MarkdownLink (docs.folder, "/images/loop.svg"), 100.0f).isValid());
    EXPECT_TRUE (provider.getImage (MarkdownLink (docs.folder, "/images/fine.svg"), 100.0f).isValid());
}

TEST (DatabaseCrawlerReaders, ACachedSvgWhoseUseNamesItselfGivesNoPicture)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    testing::DocsTestFolder docs;

    juce::ValueTree images ("Images"), image ("Image");
    image.setProperty ("URL", "/images/loop.svg", nullptr);
    // Stores the bytes of the text without a closing zero, as they would be read from the file.
    image.setProperty ("Data", juce::MemoryBlock (selfUse.toRawUTF8(), selfUse.getNumBytesAsUTF8()), nullptr);
    images.appendChild (image, nullptr);
    docs.writeCache ("images.dat", images);

    // Reads "images.dat" from the folder, so the cache has to be written before this line. The SVG
    // takes another path here than through the file provider and has to be refused on it as well.
    DatabaseCrawler::Provider provider (docs.folder, nullptr);
    EXPECT_FALSE (provider.getImage (MarkdownLink ({}, "/images/loop.svg"), 100.0f).isValid());
}

} // namespace orvo
