/*
 * Checks the documentation tree: how its items inherit weight and colour, sort, copy, move, search
 * and serialise, and how a database fills the tree from page files or from a cache. The item tests
 * build small trees by hand. The database tests write pages into a temporary folder, set the root,
 * add a generator where pages are to be scanned, call buildDataBase and only then read the tree,
 * the flat list, links or the search index. The flag of buildDataBase decides whether content.dat
 * may replace the scan. Parent pointers are checked throughout, because children are held by value
 * and change address when a list grows, sorts or moves.
 */
#include "engine/markdown/DirectoryItemGenerator.h"
#include "engine/markdown/MarkdownDataBase.h"

#include "tests/engine/markdown/DocsTestFolder.h"
#include "tests/support/GrowthOfCost.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvo
{

TEST (MarkdownDataBaseItem, ChildrenInheritTheWeightLessTenPerLevel)
{
    // Weight falls by ten per level and each item's own delta is added on top: the child has 200 -
    // 10 + 5 = 195, and the grandchild 195 - 10 = 185. The child's delta therefore reaches the
    // grandchild as well.
    MarkdownDataBase::Item root, child, grandChild;
    root.absoluteWeight = 200;
    child.deltaWeight = 5;
    // The tree holds copies, so the grandchild must go into child before child goes into root;
    // adding it to the local afterwards would leave the tree unchanged.
    child.addChild (grandChild);
    root.addChild (child);

    EXPECT_EQ (root.children[0].getWeight(), 195);
    EXPECT_EQ (root.children[0].children[0].getWeight(), 185);
    // The parent has to be the item stored in root's list, not the local child it was copied from,
    // which dies at the end of the scope.
    EXPECT_EQ (root.children[0].children[0].parent, &root.children[0]);
}

TEST (MarkdownDataBaseItem, ChildrenSortByIndexThenNaturallyByTitle)
{
    MarkdownDataBase::Item root;

    // An index of -1 means the page has none. Items with an index lead in ascending order, so 1
    // and 3 come before both pages. The remaining titles compare by number value and without case,
    // which puts "page 2" ahead of "Page 10" although the character 1 sorts before 2.
    for (auto [title, index] : { std::pair<const char*, int> { "Page 10", -1 }, { "page 2", -1 }, { "Last", 3 }, { "First", 1 } })
    {
        MarkdownDataBase::Item c;
        c.tocString = title;
        c.index = index;
        root.addChild (c);
    }

    root.sortChildren();

    juce::StringArray order;

    for (const auto& c : root.children)
        order.add (c.tocString);

    EXPECT_EQ (order.joinIntoString (","), "First,Last,page 2,Page 10");
}

TEST (MarkdownDataBaseItem, ACopyPointsItsChildrenAtItself)
{
    MarkdownDataBase::Item root;
    root.addChild ({});

    // A copy stands outside any tree, so its own parent is null, while its children must point at
    // the copy. If they kept the old pointer, they would dangle once the source is destroyed.
    const auto copy = root;
    EXPECT_EQ (copy.parent, nullptr);
    EXPECT_EQ (copy.children[0].parent, &copy);
}

TEST (MarkdownDataBaseItem, StoredFormReadsBack)
{
    // The anchor carries a colon and a percent sign, characters that a stored form could easily
    // split on or decode, so the link must come back equal with both in place.
    MarkdownDataBase::Item item (MarkdownLink ({}, "/a/b#c:50%"));
    item.tocString = "B";
    item.keywords = { "B", "bee" };
    item.colour = juce::Colour (0xff123456);
    item.index = 2;
    item.deltaWeight = -3;

    MarkdownDataBase::Item loaded;
    loaded.loadFromValueTree (item.createValueTree());

    EXPECT_EQ (loaded.url, item.url);
    EXPECT_EQ (loaded.tocString, "B");
    EXPECT_EQ (loaded.keywords, item.keywords);
    EXPECT_EQ (loaded.colour, item.colour);
    EXPECT_EQ (loaded.index, 2);
    EXPECT_EQ (loaded.deltaWeight, -3);
    // The colour is stored as eight hex digits with alpha first, as text rather than as a number.
    EXPECT_EQ (item.createValueTree()["Colour"].toString(), "ff123456");
}

TEST (MarkdownDataBaseItem, NumbersBeyondTheIntegerRangeInACacheAreHeldAtItsEnds)
{
    // A cache is outside input: its numbers may be fractions of any size, or integers whose
    // sum with another leaves the range.
    juce::ValueTree root ("Item"), huge ("Item"), five ("Item");
    huge.setProperty ("URL", "/huge", nullptr);
    huge.setProperty ("TocString", "huge", nullptr);
    // 1.0e300 fits no int, and converting such a double directly is undefined behaviour in C++.
    // The loaded index is therefore held at the largest int, which also sorts this item behind
    // "five" with its index 5.
    huge.setProperty ("Index", 1.0e300, nullptr);
    // The absolute weight is already the largest int and the delta is positive, so the plain sum
    // would overflow. The expected weight stays at the maximum; "five" does the same at the lower
    // end with two minimum values.
    huge.setProperty ("AbsoluteWeight", std::numeric_limits<int>::max(), nullptr);
    huge.setProperty ("DeltaWeight", 1.0e300, nullptr);
    // No link type has such a number. The loaded link is expected to fall back to FileOrFolder,
    // the type of a link whose target is not yet known.
    huge.setProperty ("LinkType", -1.0e300, nullptr);
    five.setProperty ("URL", "/five", nullptr);
    five.setProperty ("TocString", "five", nullptr);
    five.setProperty ("Index", 5, nullptr);
    five.setProperty ("AbsoluteWeight", std::numeric_limits<int>::min(), nullptr);
    five.setProperty ("DeltaWeight", std::numeric_limits<int>::min(), nullptr);
    root.appendChild (huge, nullptr);
    root.appendChild (five, nullptr);

    MarkdownDataBase::Item item;
    item.loadFromValueTree (root);
    // Sorting also shows that the comparison copes with an index at the end of the range: "five"
    // moves to slot 0 and "huge" to slot 1, and the checks below use those slots.
    item.sortChildren();

    ASSERT_EQ (item.children.size(), (size_t) 2);
    EXPECT_EQ (item.children[0].tocString, "five");
    EXPECT_EQ (item.children[1].index, std::numeric_limits<int>::max());
    EXPECT_EQ (item.children[1].getWeight(), std::numeric_limits<int>::max());
    EXPECT_EQ (item.children[0].getWeight(), std::numeric_limits<int>::min());
    EXPECT_EQ (item.children[1].url.getType(), MarkdownLink::FileOrFolder);

    // Their children are weighed from there without running past the ends either.
    item.children[0].addChild (MarkdownDataBase::Item (MarkdownLink ({}, "/five/child")));
    // The parent weighs the smallest int, so taking ten off for the level would wrap round to a
    // large positive weight. The child is held at the minimum instead.
    item.children[0].setDefaultWeight (0);
    EXPECT_EQ (item.children[0].children[0].getWeight(), std::numeric_limits<int>::min());
}

TEST (DirectoryItemGenerator, ScansPagesAndFoldersButNoReadmeOrOtherFiles)
{
    testing::DocsTestFolder docs;
    // The upper-case name and extension still make this the folder's own page, so it gets no entry
    // beside setup.
    docs.write ("guide/README.MD", "# Guide");
    docs.write ("guide/setup.md", "# Setup");
    docs.write ("guide/notes.txt", "ignored");
    // A folder whose name starts with a dot is scanned like the others, so its page is expected in
    // the tree.
    docs.write ("guide/.hidden/inner.md", "# Inner");

    MarkdownDataBase db;
    db.setRoot (docs.folder);
    db.addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (docs.folder, juce::Colour (0xff00ff00)));
    db.buildDataBase (false);

    juce::StringArray urls;

    db.getRootItem().callRecursive ([&] (MarkdownDataBase::Item& i)
    {
        urls.add (i.url.toString (MarkdownLink::Format::SanitizedUrl));
        // The generator's colour is asked of each item below the root; the root itself belongs to
        // the database and is left out of the check.
        EXPECT_TRUE (i.parent == nullptr || i.colour == juce::Colour (0xff00ff00));
        // Returning false lets the walk go on; the lists below need it to pass through the whole
        // tree.
        return false;
    });

    EXPECT_TRUE (urls.contains ("/guide/setup"));
    EXPECT_TRUE (urls.contains ("/guide/.hidden/inner"));
    EXPECT_FALSE (urls.contains ("/guide/readme"));
    EXPECT_FALSE (urls.contains ("/guide/notes.txt"));
}

TEST (DirectoryItemGenerator, AFolderLinkThatLeadsBackIntoItsOwnTreeIsNotScannedAgain)
{
    // A symbolic link to a parent folder would make the scan go down for ever.
    testing::DocsTestFolder docs;
    docs.write ("guide/setup.md", "# Setup");
    // The link sits inside guide and points at the folder above it, so following it would give
    // /guide/up/guide/setup, then /guide/up/guide/up/guide/setup and so on.
    ASSERT_TRUE (docs.folder.createSymbolicLink (docs.folder.getChildFile ("guide/up"), false));
    // Without a link that really reads as a folder, the count below would be 1 even if the scan
    // had no guard.
    ASSERT_TRUE (docs.folder.getChildFile ("guide/up").isDirectory());

    MarkdownDataBase db;
    db.setRoot (docs.folder);
    db.addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (docs.folder, juce::Colour (0xff00ff00)));
    db.buildDataBase (false);

    int pages = 0;

    db.getRootItem().callRecursive ([&] (MarkdownDataBase::Item& i)
    {
        // The page itself, not the items of its headlines.
        pages += i.url.toString (MarkdownLink::Format::SanitizedUrl).endsWith ("/setup")
                   && i.url.toString (MarkdownLink::Format::Anchor).isEmpty() ? 1 : 0;
        return false;
    });

    // A second pass through the link would add another address ending in /setup and raise the
    // count.
    EXPECT_EQ (pages, 1);
}

} // namespace orvo

namespace orvo
{

TEST (MarkdownDataBaseItem, HeaderWeightsAndIndicesFollowTheirSigns)
{
    struct Case { const char* weight; int expectedWeight; };

    // Inherited weight 90 under a root of 100; a delta of 5 was set before.
    const Case cases[] = { { "50!", 55 }, { "+20", 110 }, { "-5", 85 }, { "50", 95 }, { "", 95 }, { "abc", 95 } };

    for (const auto& c : cases)
    {
        MarkdownDataBase::Item root, child;
        child.deltaWeight = 5;
        child.applyWeightString (c.weight);
        root.addChild (child);
        EXPECT_EQ (root.children[0].getWeight(), c.expectedWeight) << c.weight;
    }

    MarkdownHeader header;
    header.items.add ({ "index", { "7" } });
    // The same rule read from a page header: the absolute 30 stands alone, since this item has no
    // delta.
    header.items.add ({ "weight", { "30!" } });

    MarkdownDataBase::Item item;
    item.applyHeaderIndex (header);
    item.applyHeaderWeight (header);
    EXPECT_EQ (item.index, 7);
    EXPECT_EQ (item.getWeight(), 30);

    MarkdownDataBase::Item untouched;
    // A header without an index entry leaves the item at -1, the value that sorts it among the
    // titles rather than at 0, which would put it in front of them.
    untouched.applyHeaderIndex ({});
    EXPECT_EQ (untouched.index, -1);
}

TEST (MarkdownDataBaseItem, ItemsWithIndexComeFirstThenTitlesInNaturalOrderIgnoringCase)
{
    MarkdownDataBase::Item root;

    for (auto [title, index] : { std::pair<const char*, int> { "two", 2 }, { "Zeta", -1 }, { "one", 1 }, { "alpha", -1 },
                                 { "Item 10", -1 }, { "Item 9", -1 } })
    {
        MarkdownDataBase::Item c;
        c.tocString = title;
        c.index = index;
        root.addChild (c);
    }

    root.sortChildren();
    juce::StringArray order;

    for (const auto& c : root.children)
        order.add (c.tocString);

    // Ignoring case matters here: by character code "Zeta" and both "Item" titles would come
    // before "alpha". Number values put "Item 9" before "Item 10".
    EXPECT_EQ (order.joinIntoString (","), "one,two,alpha,Item 9,Item 10,Zeta");
}

TEST (MarkdownDataBaseItem, TocChildrenAreReadFromThePageWhenItExists)
{
    testing::DocsTestFolder docs;
    docs.write ("page.md", "---\nkeywords: Page\nsummary: s\n---\n## Part\n");

    MarkdownDataBase::Item page;
    page.url = MarkdownLink (docs.folder, "/page");
    page.colour = juce::Colour (0xff445566);
    // Reading the page sets the title from its keywords and adds an item for its headline. That
    // item takes the page's address with the anchor #part and the page's colour, so the colour has
    // to be set before this call.
    page.addTocChildren (docs.folder);

    EXPECT_EQ (page.tocString, "Page");
    ASSERT_EQ (page.children.size(), (size_t) 1);
    EXPECT_EQ (page.children[0].url.toString (MarkdownLink::Format::UrlWithAnchor), "/page#part");
    EXPECT_EQ (page.children[0].colour, juce::Colour (0xff445566));

    MarkdownDataBase::Item missing;
    missing.url = MarkdownLink (docs.folder, "/missing");
    missing.tocString = "kept";
    // With no page file to read, the call must leave the item as it was: the title set beforehand
    // survives and no children appear.
    missing.addTocChildren (docs.folder);
    EXPECT_EQ (missing.tocString, "kept");
    EXPECT_TRUE (missing.children.empty());
}

TEST (MarkdownDataBaseItem, SortByWeightPutsTheHeaviestFirstAndLeavesTheListAsItWas)
{
    juce::Array<MarkdownDataBase::Item> list;

    for (int w : { 10, 300, 50 })
    {
        MarkdownDataBase::Item i;
        i.absoluteWeight = w;
        list.add (i);
    }

    // The result is a separate sorted list. The last check reads the argument again, where 10 is
    // still in front, so callers may go on using positions in their own list.
    const auto sorted = MarkdownDataBase::Item::sortByWeight (list);
    EXPECT_EQ (sorted[0].getWeight(), 300);
    EXPECT_EQ (sorted[1].getWeight(), 50);
    EXPECT_EQ (sorted[2].getWeight(), 10);
    EXPECT_EQ (list[0].getWeight(), 10);
}

TEST (MarkdownDataBaseItem, ChildrenAreFoundSwappedAndMadeByName)
{
    MarkdownDataBase::Item root;
    root.url = MarkdownLink ({}, "/guide");
    root.colour = juce::Colour (0xff123456);

    // createChildItem only makes an item with the parent's colour and an address below the
    // parent's; it joins the tree when addChild is called. That is why deep is filled in and added
    // to setup before setup is added to root.
    auto setup = root.createChildItem ("setup");
    EXPECT_EQ (setup.url.toString (MarkdownLink::Format::UrlWithAnchor), "/guide/setup");
    EXPECT_EQ (setup.colour, root.colour);

    auto deep = setup.createChildItem ("deep");
    deep.tocString = "Deep";
    setup.addChild (deep);
    root.addChild (setup);

    // The search goes down through all levels and also tests the item it starts from, so "guide"
    // finds root itself. When nothing matches, the result is an invalid item, which callers must
    // check for.
    EXPECT_EQ (root.getChildWithName ("deep").tocString, "Deep");
    EXPECT_EQ (root.getChildWithName ("guide").url, root.url);
    EXPECT_FALSE (root.getChildWithName ("nowhere").isValid());

    // Only direct children are swapped; the replaced one comes back through the argument.
    auto replacement = root.createChildItem ("setup");
    replacement.tocString = "New";
    EXPECT_FALSE (root.swapChildWithName (replacement, "deep"));
    ASSERT_TRUE (root.swapChildWithName (replacement, "setup"));
    EXPECT_EQ (root.children[0].tocString, "New");
    EXPECT_EQ (root.children[0].parent, &root);
    // The replaced setup, together with its child deep, is now held by replacement, so the old
    // branch is not lost.
    EXPECT_EQ (replacement.children.size(), (size_t) 1);

    std::vector<MarkdownDataBase::Item> others (2);
    // The two lists change places: root gets two empty items and others gets root's single one.
    // The items now under root must have their parent set again, which the check on the second one
    // shows.
    root.swapChildren (others);
    EXPECT_EQ (root.children.size(), (size_t) 2);
    EXPECT_EQ (root.children[1].parent, &root);
    EXPECT_EQ (others.size(), (size_t) 1);
}

TEST (MarkdownDataBaseItem, HtmlOfTheBranchNestsDetailsWithTheColouredSummary)
{
    MarkdownDataBase::Item root, page;
    // The link type decides the exported address: a Folder leads to index.html inside it, a File
    // to its name with .html. Both addresses lose the leading slash.
    root.url = MarkdownLink::createWithoutRoot ("/guide", MarkdownLink::Folder);
    root.tocString = "Guide";
    root.colour = juce::Colour (0xff0a0b0c);
    page.url = MarkdownLink::createWithoutRoot ("/guide/setup", MarkdownLink::File);
    page.tocString = "Setup";
    page.colour = juce::Colour (0xffabcdef);
    root.addChild (page);

    // A child's block is written inside its parent's, after the parent's summary and before its
    // closing tag. The border colour is six upper-case digits without alpha, so 0xff0a0b0c becomes
    // #0A0B0C.
    EXPECT_EQ (root.generateHtml(),
               "<details><summary style=\"padding-left: 10px; border-left: 3px solid #0A0B0C\"><a href=\"guide/index.html\">Guide</a>\n"
               "</summary>\n"
               "<details><summary style=\"padding-left: 10px; border-left: 3px solid #ABCDEF\"><a href=\"guide/setup.html\">Setup</a>\n"
               "</summary>\n"
               "</details>\n"
               "</details>\n");
}

TEST (MarkdownDataBaseItem, MetadataComesFromTheHeaderOfThePage)
{
    testing::DocsTestFolder docs;
    docs.write ("page.md", "---\nkeywords: Page\nsummary: About\nicon: star\ncolour: #FFFF8800\nindex: 2\nweight: -5\n---\n# Body\n");
    docs.write ("pale.md", "---\nkeywords: Pale\ncolour: #FF8800\n---\n");

    MarkdownDataBase::Item item;
    item.url = MarkdownLink (docs.folder, "/page");
    item.fillMetadataFromURL();

    EXPECT_EQ (item.tocString, "Page");
    EXPECT_EQ (item.description, "About");
    EXPECT_EQ (item.icon, "star");
    EXPECT_EQ (item.colour, juce::Colour (0xffff8800));
    EXPECT_EQ (item.index, 2);
    // An item without a parent starts from 100 with no level deducted, so a header weight of -5
    // gives 95.
    EXPECT_EQ (item.getWeight(), 95);
    // Only the header is read here; the headline in the body makes no child, unlike with
    // addTocChildren.
    EXPECT_TRUE (item.children.empty());

    // Six digits have no alpha: no colour, so the one the item had stays.
    MarkdownDataBase::Item pale;
    pale.url = MarkdownLink (docs.folder, "/pale");
    pale.colour = juce::Colour (0xff010203);
    pale.fillMetadataFromURL();
    EXPECT_EQ (pale.colour, juce::Colour (0xff010203));

    MarkdownDataBase::Item missing;
    missing.url = MarkdownLink (docs.folder, "/missing");
    missing.tocString = "kept";
    missing.fillMetadataFromURL();
    EXPECT_EQ (missing.tocString, "kept");
}

TEST (MarkdownDataBaseItem, AnItemFromAFolderLinkListsItsEntriesAndThePagesTheirHeadlines)
{
    testing::DocsTestFolder docs;
    docs.write ("guide/Readme.md", "---\nkeywords: Guide\nsummary: All about it\n---\n");
    docs.write ("guide/setup.md", "---\nkeywords: Setup\nsummary: s\n---\n## Install\n");

    // Constructing an item from a folder link reads the disk at once, so the pages must be written
    // first. The folder's title and description come from its readme.
    const MarkdownDataBase::Item folder (MarkdownLink (docs.folder, "/guide"));

    EXPECT_EQ (folder.tocString, "Guide");
    EXPECT_EQ (folder.description, "All about it");

    const auto setup = folder.getChildWithName ("setup");
    ASSERT_TRUE (setup.isValid());
    EXPECT_EQ (setup.tocString, "Setup");
    // One level below the folder, 100 - 10 = 90. The weight still holds in the item taken out of
    // the tree.
    EXPECT_EQ (setup.getWeight(), 90);
    ASSERT_EQ (setup.children.size(), (size_t) 1);
    EXPECT_EQ (setup.children[0].url.toString (MarkdownLink::Format::UrlWithAnchor), "/guide/setup#install");
}

TEST (MarkdownDataBaseItem, AFolderLinkThatLeadsBackIntoItsOwnTreeIsListedOnce)
{
    testing::DocsTestFolder docs;
    docs.write ("guide/setup.md", "# Setup");
    ASSERT_TRUE (docs.folder.createSymbolicLink (docs.folder.getChildFile ("guide/up"), false));

    const MarkdownDataBase::Item folder (MarkdownLink (docs.folder, "/guide"));
    int items = 0;

    // The walk hands out items by mutable reference, so it runs on a copy of the const folder.
    MarkdownDataBase::Item copy (folder);
    copy.callRecursive ([&] (MarkdownDataBase::Item&) { ++items; return false; });
    // The bound is loose on purpose of the claim: it asks that the listing ends early, not for an
    // exact number of items.
    EXPECT_LT (items, 100);
}

TEST (MarkdownDataBase, AForwardedLinkGivesTheTargetOfTheFirstMatchingPair)
{
    MarkdownDataBase db;
    // Two pairs share one source, and the one added first wins. A link without any pair gives an
    // Invalid link rather than the link itself, so the caller has to fall back to its own.
    db.addForward ({ MarkdownLink ({}, "/old"), MarkdownLink ({}, "/new") });
    db.addForward ({ MarkdownLink ({}, "/old"), MarkdownLink ({}, "/newer") });

    EXPECT_EQ (db.getForwardedLink (MarkdownLink ({}, "/old")).toString (MarkdownLink::Format::UrlWithAnchor), "/new");
    EXPECT_EQ (db.getForwardedLink (MarkdownLink ({}, "/other")).getType(), MarkdownLink::Invalid);
}

TEST (DirectoryItemGenerator, TheFolderPageGivesTheFolderItsTextsAndItsHeadlinesComeFirst)
{
    testing::DocsTestFolder docs;
    docs.write ("guide/Readme.md", "---\nkeywords: Guide\nsummary: All about it\n---\n## Overview\n\ntext\n\n## Zulu\n");
    docs.write ("guide/about.md", "---\nkeywords: About\nsummary: a\n---\n## Team\n");
    docs.write ("guide/setup.md", "# Setup\n");

    MarkdownDataBase db;
    db.setRoot (docs.folder);
    // The generator starts at guide rather than at the root folder, so guide itself becomes the
    // single child of the root item.
    db.addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (docs.folder.getChildFile ("guide"), juce::Colour (0xff00ff00)));
    db.buildDataBase (false);

    ASSERT_EQ (db.getRootItem().children.size(), (size_t) 1);
    const auto& guide = db.getRootItem().children[0];
    EXPECT_EQ (guide.tocString, "Guide");
    EXPECT_EQ (guide.description, "All about it");
    EXPECT_EQ (guide.url.getType(), MarkdownLink::Folder);

    juce::StringArray order, urls;

    for (const auto& c : guide.children)
    {
        // setup.md has no header and therefore no title or description. It shows up as the empty
        // entry between the two commas.
        order.add (c.tocString.isEmpty() ? c.description : c.tocString);
        urls.add (c.url.toString (MarkdownLink::Format::UrlWithAnchor));
    }

    // The folder page's headlines (index 0) point into the folder's page, then the pages
    // follow by title; a page without header has no title and goes first of those.
    EXPECT_EQ (order.joinIntoString (","), "Overview,Zulu,,About") << urls.joinIntoString (" ");
    EXPECT_EQ (urls[0], "/guide#overview");
    EXPECT_EQ (guide.children[0].index, 0);
    EXPECT_EQ (guide.children[0].url.getType(), MarkdownLink::Folder);

    const auto about = guide.getChildWithName ("about");
    ASSERT_EQ (about.children.size(), (size_t) 1);
    EXPECT_EQ (about.children[0].tocString, "Team");
    EXPECT_EQ (about.children[0].colour, juce::Colour (0xff00ff00));

    // Search and the search index reach the sections now.
    bool found = false;

    // The word alone could also match elsewhere, so the anchor is checked too: the hit must be the
    // section and not its page.
    for (const auto& i : db.getFlatList())
        found = found || (i.matchesSearch ("team") && i.url.toString (MarkdownLink::Format::Anchor) == "#team");

    EXPECT_TRUE (found);
}

TEST (DirectoryItemGenerator, FoldersDeeperThanTheLimitAreNotScanned)
{
    testing::DocsTestFolder docs;
    juce::String path;

    // Eight levels past the limit keep the deep page out whether the count starts at the root or
    // at the first folder.
    for (int i = 0; i < MarkdownDataBase::maxFolderDepth + 8; ++i)
        path << "d/";

    docs.write (path + "deep.md", "# Deep");
    docs.write ("d/top.md", "# Top");

    MarkdownDataBase db;
    db.setRoot (docs.folder);
    db.addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (docs.folder, juce::Colour (0xff00ff00)));
    db.buildDataBase (false);

    bool top = false, deep = false;

    for (const auto& i : db.getFlatList())
    {
        top = top || i.url.toString (MarkdownLink::Format::LastPathSegment) == "top";
        deep = deep || i.url.toString (MarkdownLink::Format::LastPathSegment) == "deep";
    }

    // The page one folder down must still be found; otherwise a scan that gave up altogether would
    // pass the next check.
    EXPECT_TRUE (top);
    EXPECT_FALSE (deep);
}

} // namespace orvo

namespace orvo
{

TEST (MarkdownDataBaseItem, SearchIgnoresCaseBracketsSlashesAndBlanksOnBothSides)
{
    struct Case { const char* search; bool matches; };

    // Both sides are stripped and lower-cased, then the field must contain the search text.
    // "`Console.*print`/" shrinks to "console.print" and matches. "Console print" shrinks to
    // "consoleprint", which lacks the dot, and "console.printf" is longer than the keyword, so
    // both fail.
    const Case cases[] = { { "Console.print()", true }, { "console . print", true }, { "[Console].print", true },
                           { "`Console.*print`/", true }, { "Console print", false }, { "console.pri", true }, { "console.printf", false },
                           { "Engine", false }, { "a summary", true }, { "title", true } };

    MarkdownDataBase::Item item;
    item.keywords = { "console.print" };
    item.description = "A summary";
    item.tocString = "The Title";

    for (const auto& c : cases)
        EXPECT_EQ (item.matchesSearch (c.search), c.matches) << c.search;
}

TEST (MarkdownDataBase, ALinkToAnItemOfTheTreeTakesThatItemsLinkAndOthersStayUnresolved)
{
    testing::DocsTestFolder docs;
    docs.write ("guide/setup.md", "---\nkeywords: Setup\nsummary: s\n---\n## Install\n");

    MarkdownDataBase db;
    db.setRoot (docs.folder);
    db.addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (docs.folder, juce::Colour (0xff00ff00)));
    db.buildDataBase (false);

    // A plain address does not say whether it means a page or a folder. The item found in the tree
    // supplies the type File and the root folder, which are what a caller needs to open it.
    const auto page = db.getLink ("/guide/setup");
    EXPECT_EQ (page.getType(), MarkdownLink::File);
    EXPECT_EQ (page.getRoot(), docs.folder);

    const auto section = db.getLink ("/guide/setup#install");
    EXPECT_EQ (section.toString (MarkdownLink::Format::UrlWithAnchor), "/guide/setup#install");
    EXPECT_EQ (section.getRoot(), docs.folder);

    // An address without an item keeps its text, has no root and stays FileOrFolder, so a caller
    // can tell that it was not resolved.
    const auto missing = db.getLink ("/guide/nowhere");
    EXPECT_EQ (missing.getType(), MarkdownLink::FileOrFolder);
    EXPECT_EQ (missing.getRoot(), juce::File());
    EXPECT_EQ (missing.toString (MarkdownLink::Format::UrlWithAnchor), "/guide/nowhere");

    // Links that are not pages are never looked up.
    EXPECT_EQ (db.getLink ("#intro").getType(), MarkdownLink::Anchor);
    EXPECT_EQ (db.getLink ("https://example.com").getType(), MarkdownLink::WebContent);
}

TEST (MarkdownDataBase, ACorruptCacheFileIsIgnoredAndTheGeneratorsBuildTheTree)
{
    testing::DocsTestFolder docs;
    docs.write ("page.md", "---\nkeywords: Page\nsummary: s\n---\n");
    docs.write ("content.dat", "this is not a compressed tree");

    MarkdownDataBase db;
    db.setRoot (docs.folder);
    db.addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (docs.folder, juce::Colour (0xff00ff00)));
    // true allows the cache. The unreadable content.dat must not end in an empty tree: the build
    // goes on to the generator, which finds the page.
    db.buildDataBase (true);

    ASSERT_EQ (db.getRootItem().children.size(), (size_t) 1);
    EXPECT_TRUE (db.getRootItem().children[0].getChildWithName ("page").isValid());

    // A good cache is read instead of the pages.
    MarkdownDataBase::Item cached;
    cached.tocString = "From the cache";
    docs.writeCache ("content.dat", cached.createValueTree());

    MarkdownDataBase fromCache;
    fromCache.setRoot (docs.folder);
    // A generator is present here as well, and page.md still exists. The empty child list below
    // thus shows that the scan did not run once the cache was read.
    fromCache.addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (docs.folder, juce::Colour (0xff00ff00)));
    fromCache.buildDataBase (true);
    EXPECT_EQ (fromCache.getRootItem().tocString, "From the cache");
    EXPECT_TRUE (fromCache.getRootItem().children.empty());
}

TEST (MarkdownDataBaseItem, TheTableOfContentsObjectNamesUrlTitleColourAndChildren)
{
    MarkdownDataBase::Item root;
    root.url = MarkdownLink ({}, "/guide/setup#Install");
    // The exported address takes its .html from the type File, so the type is set explicitly. The
    // anchor is lower-cased on the way, from #Install to #install.
    root.url.setType (MarkdownLink::File);
    root.tocString = "Setup";
    root.colour = juce::Colour (0x80a1b2c3);

    MarkdownDataBase::Item child;
    child.url = MarkdownLink ({}, "/guide/other");
    child.tocString = "Other";
    child.colour = juce::Colour (0xff00000f);
    root.addChild (child);

    const auto json = root.toJSONObject();
    auto* o = json.getDynamicObject();
    ASSERT_NE (o, nullptr);

    const auto& props = o->getProperties();
    ASSERT_EQ (props.size(), 4);
    // The order of the properties is checked by position, since it is also the order in which they
    // are written out as text.
    EXPECT_EQ (props.getName (0).toString(), "URL");
    EXPECT_EQ (props.getName (1).toString(), "Title");
    EXPECT_EQ (props.getName (2).toString(), "Colour");
    EXPECT_EQ (props.getName (3).toString(), "Children");

    EXPECT_EQ (json["URL"].toString(), "guide/setup.html#install");
    EXPECT_EQ (json["Title"].toString(), "Setup");
    EXPECT_EQ (json["Colour"].toString(), "#A1B2C3");
    ASSERT_EQ (json["Children"].size(), 1);
    // Leading zeros are kept, so 0xff00000f gives six digits. The root's alpha of 0x80 is likewise
    // left out of #A1B2C3.
    EXPECT_EQ (json["Children"][0]["Colour"].toString(), "#00000F");
    EXPECT_EQ (json["Children"][0]["Title"].toString(), "Other");
    EXPECT_TRUE (json["Children"][0]["Children"].isArray());
    // An item without children carries an empty array rather than lacking the property, so a
    // reader can loop over it without a test.
    EXPECT_EQ (json["Children"][0]["Children"].size(), 0);
}

TEST (MarkdownDataBase, TheSearchIndexHasAnEntryPerTitledChildOfATitledItem)
{
    testing::DocsTestFolder docs;
    docs.write ("scripting/scripting-api/console.md", "---\nkeywords: Console\nsummary: s\n---\n## print\n### quiet\n");
    docs.write ("guide/setup.md", "---\nkeywords: Setup\nsummary: s\n---\n## Install\n");

    MarkdownDataBase db;
    db.setRoot (docs.folder);
    db.addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (docs.folder, juce::Colour (0xff123456)));
    db.buildDataBase (false);

    juce::StringArray keys;
    juce::var install, print;

    const auto dump = db.getHtmlSearchDatabaseDump();
    ASSERT_TRUE (dump.isArray());

    for (const auto& e : *dump.getArray())
    {
        keys.add (e["key"].toString());

        // An ordinary section is keyed as page title, colon and section title, while a section of
        // a page in the scripting-api folder is keyed as a call on the page's title,
        // "Console.print()".
        if (e["key"].toString() == "Setup: Install")  install = e;
        if (e["key"].toString() == "Console.print()") print = e;
    }

    // "quiet" has no title (level 3) and untitled folders list nothing.
    EXPECT_EQ (keys.size(), 2) << keys.joinIntoString (" | ");
    ASSERT_TRUE (install.isObject()) << keys.joinIntoString (" | ");
    ASSERT_TRUE (print.isObject()) << keys.joinIntoString (" | ");

    EXPECT_EQ (install["url"].toString(), "guide/setup.html#install");
    EXPECT_EQ (install["color"].toString(), "#123456");
    EXPECT_EQ (print["url"].toString(), "scripting/scripting-api/console.html#print");

    const auto setup = db.getRootItem().getChildWithName ("setup");
    ASSERT_EQ (setup.children.size(), (size_t) 1);
    // The weight is compared with the one in the tree instead of a fixed number, so the index has
    // to pass on the item's own weight.
    EXPECT_EQ ((int) install["weight"], setup.children[0].getWeight());

    auto* o = install.getDynamicObject();
    ASSERT_NE (o, nullptr);
    EXPECT_EQ (o->getProperties().getName (0).toString(), "key");
    EXPECT_EQ (o->getProperties().getName (1).toString(), "url");
    EXPECT_EQ (o->getProperties().getName (2).toString(), "weight");
    EXPECT_EQ (o->getProperties().getName (3).toString(), "color");
}

} // namespace orvo

namespace orvo
{

TEST (MarkdownDataBase, ADeepCacheGivesAFlatListOfEntriesWithoutTheirSubtrees)
{
    // A few bytes of cache: a chain of 100 items above 2000 leaves. With every subtree held
    // again by the entry of each item above it, the flat list held 200000 items (an 88-byte
    // cache of 200 above 20000 took 19 s and 1.4 GB, again for each search).
    juce::ValueTree bottom ("Item");

    for (int i = 0; i < 2000; ++i)
        bottom.appendChild (juce::ValueTree ("Item").setProperty ("TocString", "leaf " + juce::String (i), nullptr), nullptr);

    // A ValueTree is a handle to shared data, so no leaves are copied here. Each round puts the
    // tree built so far below a new parent, which leaves "level 99" at the top and "level 0" just
    // above the untitled item with the leaves.
    auto top = bottom;

    for (int d = 0; d < 100; ++d)
    {
        juce::ValueTree parentTree ("Item");
        parentTree.setProperty ("TocString", "level " + juce::String (d), nullptr);
        parentTree.appendChild (top, nullptr);
        top = parentTree;
    }

    testing::DocsTestFolder docs;
    docs.writeCache ("content.dat", top);

    MarkdownDataBase db;
    db.setRoot (docs.folder);
    // With no generator added, whatever the tree holds must come from the cache.
    db.buildDataBase (true);

    const auto list = db.getFlatList();
    // 100 levels, the untitled item and 2000 leaves make 2101 entries, the root included.
    ASSERT_EQ (list.size(), 2101);

    size_t heldChildren = 0;

    for (const auto& i : list)
        heldChildren += i.children.size();

    EXPECT_EQ (heldChildren, (size_t) 0);
    EXPECT_EQ (list[0].tocString, "level 99");
    // Parents come before their children: entries 0 to 99 are the levels, 100 is the untitled item
    // and 101 the first leaf. That leaf lies 101 levels below the root, so it weighs 100 - 1010 =
    // -910; weights have no floor at zero.
    EXPECT_EQ (list[101].tocString, "leaf 0");
    EXPECT_EQ (list[101].getWeight(), 100 - 10 * 101) << "an entry keeps its place's weight";

    // The tree itself is whole.
    const MarkdownDataBase::Item* i = &db.getRootItem();

    for (int d = 0; d < 100; ++d)
    {
        ASSERT_EQ (i->children.size(), (size_t) 1);
        EXPECT_EQ (i->children[0].parent, i);
        // After 100 steps down from "level 99", the pointer stands on the untitled item that holds
        // the leaves.
        i = &i->children[0];
    }

    EXPECT_EQ (i->children.size(), (size_t) 2000);
    EXPECT_EQ (i->children[1999].parent, i);
}

TEST (MarkdownDataBaseItem, MovedAndSortedItemsKeepTheirChildrenPointingAtThem)
{
    MarkdownDataBase::Item root;
    root.tocString = "root";

    for (auto* title : { "c", "a", "b" })
    {
        MarkdownDataBase::Item child, grandChild;
        child.tocString = title;
        grandChild.tocString = juce::String (title) + " below";
        child.addChild (grandChild);
        root.addChild (child);
    }

    // Sorting moves the items between slots, so each grandchild's parent pointer has to follow its
    // item to the new address. Left alone, it would point at whichever sibling now occupies the
    // old slot.
    root.sortChildren();

    const auto checkParents = [] (const MarkdownDataBase::Item& item)
    {
        for (const auto& c : item.children)
        {
            EXPECT_EQ (c.parent, &item) << c.tocString;

            for (const auto& g : c.children)
                EXPECT_EQ (g.parent, &c) << g.tocString;
        }
    };

    checkParents (root);
    EXPECT_EQ (root.children[0].tocString, "a");

    MarkdownDataBase::Item moved (std::move (root));
    EXPECT_EQ (moved.tocString, "root");
    ASSERT_EQ (moved.children.size(), (size_t) 3);
    checkParents (moved);

    // Taking one of its own children's place: the child's fields and its children come up.
    moved = std::move (moved.children[1]);
    EXPECT_EQ (moved.tocString, "b");
    ASSERT_EQ (moved.children.size(), (size_t) 1);
    EXPECT_EQ (moved.children[0].tocString, "b below");
    checkParents (moved);
}

} // namespace orvo

namespace orvo
{

TEST (MarkdownDataBaseItem, ColoursFlowDownToItemsWithoutOneAndRemovingOutOfRangeDoesNothing)
{
    MarkdownDataBase::Item root, coloured, plain, below;
    coloured.colour = juce::Colour (0xff0000ff);
    coloured.tocString = "coloured";
    below.tocString = "below";
    coloured.addChild (below);
    plain.tocString = "plain";
    plain.addChild (below);
    root.addChild (coloured);
    root.addChild (plain);

    // An item with a colour of its own keeps it and passes it on, so the item below "coloured"
    // turns blue, while "plain" and its child take the green given to the root.
    root.setColourRecursive (juce::Colour (0xff00ff00));
    EXPECT_EQ (root.colour, juce::Colour (0xff00ff00));
    EXPECT_EQ (root.children[0].colour, juce::Colour (0xff0000ff)) << "kept";
    EXPECT_EQ (root.children[0].children[0].colour, juce::Colour (0xff0000ff)) << "its parent's";
    EXPECT_EQ (root.children[1].colour, juce::Colour (0xff00ff00));
    EXPECT_EQ (root.children[1].children[0].colour, juce::Colour (0xff00ff00));

    // With two children, -1 lies just before the range and 2 just past it.
    for (int index : { -1, 2, 100 })
    {
        root.removeChild (index);
        EXPECT_EQ (root.children.size(), (size_t) 2) << index;
    }

    root.removeChild (0);
    ASSERT_EQ (root.children.size(), (size_t) 1);
    EXPECT_EQ (root.children[0].tocString, "plain");
    EXPECT_EQ (root.children[0].parent, &root);
    // Removing slot 0 moves "plain" down into it, so its child has to point at the new address.
    EXPECT_EQ (root.children[0].children[0].parent, &root.children[0]);
}

TEST (DirectoryItemGenerator, AnAddressGivesThePageFileBelowTheGeneratorsRoot)
{
    testing::DocsTestFolder docs;
    const auto page = docs.write ("guide/setup.md", "# Setup");
    const auto readme = docs.write ("guide/Readme.md", "# Guide");

    MarkdownDataBase::DirectoryItemGenerator generator (docs.folder, juce::Colour (0xff00ff00));
    EXPECT_EQ (generator.getFileForUrl ("/guide/setup"), page);
    // The anchor names a place inside the page and plays no part in finding the file.
    EXPECT_EQ (generator.getFileForUrl ("/guide/setup#install"), page);
    EXPECT_EQ (generator.getFileForUrl ("/guide"), readme) << "a folder's page is its readme";
}

} // namespace orvo

namespace orvo
{

TEST (MarkdownDataBase, ACacheOfManySiblingsLoadsInTimeInProportionToItsSize)
{
    // A few dozen bytes of cache: one item with 100000 children. Each append walked all the
    // children before it again, so the load took 22 s, and four times the children sixteen times
    // as long.
    juce::ValueTree top ("Item");

    for (int i = 0; i < 100000; ++i)
        top.appendChild (juce::ValueTree ("Item"), nullptr);

    testing::DocsTestFolder docs;
    docs.writeCache ("content.dat", top);

    MarkdownDataBase db;
    db.setRoot (docs.folder);

    db.buildDataBase (true);

    // The first and the last child are enough to show that the parent was set along the whole
    // list, including items stored before it had to grow.
    const auto& root = db.getRootItem();
    ASSERT_EQ (root.children.size(), (size_t) 100000);
    EXPECT_EQ (root.children.front().parent, &root);
    EXPECT_EQ (root.children.back().parent, &root);
    EXPECT_EQ (root.children.back().getWeight(), 90);

    // Work in proportion to the size grows about 4 times from 25000 to 100000 children, and a walk
    // over all earlier siblings at each append about 16 times. The limit of 11 lies between the
    // two and leaves room for uneven timing. Comparing two sizes keeps the check independent of
    // the machine's speed.
    EXPECT_LT (testing::growthForFourTimesTheSize ([] (int n)
    {
        juce::ValueTree tree ("Item");

        for (int i = 0; i < n; ++i)
            tree.appendChild (juce::ValueTree ("Item"), nullptr);

        MarkdownDataBase::Item item;
        item.loadFromValueTree (tree);
    }, 25000), 11.0);
}

} // namespace orvo
