/*
 * Checks how a Markdown page on disk is turned into a database item with its title, keywords, link
 * and weight, and with child items for its headlines. The header supplies the item's own values
 * and the headlines the children, whose links are the page's link plus an anchor. The tests also
 * cover a page without a header, a faulty header and an item that was already filled.
 */
#include "engine/markdown/MarkdownParser.h"

#include "tests/engine/markdown/DocsTestFolder.h"

#include <gtest/gtest.h>

namespace orvo
{

namespace
{
    // The page is written first, because fillItemFromFile reads it from disk; the link is worked
    // out from its place below the docs folder.
    MarkdownDataBase::Item itemFromPage (const testing::DocsTestFolder& docs, const juce::String& path, const juce::String& text)
    {
        const auto page = docs.write (path, text);
        MarkdownDataBase::Item item;
        MarkdownParser::fillItemFromFile (docs.folder, item, page, juce::Colour (0xff224466));
        return item;
    }
}

TEST (MarkdownParserItemFromFile, TheTitleHeadlineGetsNoChildAndTheOthersPointAtTheirAnchors)
{
    testing::DocsTestFolder docs;
    const auto item = itemFromPage (docs, "guide/setup.md",
                                    "---\nkeywords:\n- Setup\n- install\nsummary: How to set up\nicon: /images/icon_gear\n"
                                    "index: 3\nweight: +20\n---\n# Setup\n\nText.\n\n## Install Steps\n\nMore.\n\n### Details\n");

    EXPECT_EQ (item.tocString, "Setup");
    EXPECT_EQ (item.keywords, juce::StringArray ({ "Setup", "install" }));
    EXPECT_EQ (item.description, "How to set up");
    EXPECT_EQ (item.icon, "/images/icon_gear");
    EXPECT_EQ (item.colour, juce::Colour (0xff224466));
    EXPECT_EQ (item.index, 3);
    // The sign in "+20" makes it an addition to a base of 100. The second-level headline below
    // comes out 10 lower than its page.
    EXPECT_EQ (item.getWeight(), 120);
    EXPECT_EQ (item.url.toString (MarkdownLink::Format::UrlWithAnchor), "/guide/setup");
    EXPECT_EQ (item.url.getType(), MarkdownLink::File);

    // The header's title and the "# Setup" that repeats it make no child.
    ASSERT_EQ (item.children.size(), (size_t) 2);

    const auto& install = item.children[0];
    EXPECT_EQ (install.tocString, "Install Steps");
    EXPECT_EQ (install.description, "Install Steps");
    EXPECT_EQ (install.url.toString (MarkdownLink::Format::UrlWithAnchor), "/guide/setup#install-steps");
    EXPECT_EQ (install.colour, juce::Colour (0xff224466));
    // The parent must be the item held here and not the local one inside itemFromPage, so the
    // pointers have to be right after the return by value.
    EXPECT_EQ (install.parent, &item);
    EXPECT_EQ (install.getWeight(), 110);

    // Found by search, but not listed in the table of contents.
    EXPECT_EQ (item.children[1].tocString, "");
    EXPECT_EQ (item.children[1].description, "Details");
    EXPECT_EQ (item.children[1].url.toString (MarkdownLink::Format::UrlWithAnchor), "/guide/setup#details");
}

TEST (MarkdownParserItemFromFile, APageWithoutHeaderHasNoTitleAndAChildPerHeadline)
{
    testing::DocsTestFolder docs;
    // Without a header there is no title that "# One" could repeat, so it becomes a child as well.
    const auto item = itemFromPage (docs, "plain.md", "# One\n\ntext\n\n## Two\n");

    EXPECT_EQ (item.tocString, "");
    EXPECT_TRUE (item.keywords.isEmpty());
    EXPECT_EQ (item.description, "");
    ASSERT_EQ (item.children.size(), (size_t) 2);
    EXPECT_EQ (item.children[0].tocString, "One");
    EXPECT_EQ (item.children[1].url.toString (MarkdownLink::Format::UrlWithAnchor), "/plain#two");
}

TEST (MarkdownParserItemFromFile, AMalformedHeaderGivesTheValuesReadBeforeTheFaultAndNoChildren)
{
    testing::DocsTestFolder docs;
    // The "- " without a value is the fault. The keyword before it has already been read and is
    // kept, while the headline after it is not reached.
    const auto item = itemFromPage (docs, "broken.md", "---\nkeywords: Broken\n- \n---\n# Later\n");

    EXPECT_TRUE (item.isValid());
    EXPECT_EQ (item.tocString, "Broken");
    EXPECT_TRUE (item.children.empty());
}

TEST (MarkdownParserItemFromFile, AnItemWithAValidLinkKeepsItAndLosesItsOldChildren)
{
    testing::DocsTestFolder docs;
    const auto page = docs.write ("moved/page.md", "# Head\n");

    MarkdownDataBase::Item item;
    // The item already has a link that does not match the file's place. It is kept, and the
    // child's anchor is built on it instead of on "/moved/page".
    item.url = MarkdownLink ({}, "/elsewhere/page");
    // Filling clears the children first, so this blank one must be gone afterwards.
    item.addChild ({});
    MarkdownParser::fillItemFromFile (docs.folder, item, page, juce::Colour (0xff000000));

    EXPECT_EQ (item.url.toString (MarkdownLink::Format::UrlWithAnchor), "/elsewhere/page");
    ASSERT_EQ (item.children.size(), (size_t) 1);
    EXPECT_EQ (item.children[0].url.toString (MarkdownLink::Format::UrlWithAnchor), "/elsewhere/page#head");
}

} // namespace orvo
