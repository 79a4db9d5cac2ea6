#include "engine/markdown/DirectoryItemGenerator.h"
#include "engine/markdown/MarkdownDataBase.h"

#include "tests/engine/markdown/DocsTestFolder.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvo
{

TEST (MarkdownDataBaseItem, ChildrenInheritTheWeightLessTenPerLevel)
{
    MarkdownDataBase::Item root, child, grandChild;
    root.absoluteWeight = 200;
    child.deltaWeight = 5;
    child.addChild (grandChild);
    root.addChild (child);

    EXPECT_EQ (root.children[0].getWeight(), 195);
    EXPECT_EQ (root.children[0].children[0].getWeight(), 185);
    EXPECT_EQ (root.children[0].children[0].parent, &root.children[0]);
}

TEST (MarkdownDataBaseItem, ChildrenSortByIndexThenNaturallyByTitle)
{
    MarkdownDataBase::Item root;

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

    const auto copy = root;
    EXPECT_EQ (copy.parent, nullptr);
    EXPECT_EQ (copy.children[0].parent, &copy);
}

TEST (MarkdownDataBaseItem, StoredFormReadsBack)
{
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
    EXPECT_EQ (item.createValueTree()["Colour"].toString(), "ff123456");
}

TEST (MarkdownDataBaseItem, NumbersBeyondTheIntegerRangeInACacheAreHeldAtItsEnds)
{
    // A cache is outside input: its numbers may be fractions of any size, or integers whose
    // sum with another leaves the range.
    juce::ValueTree root ("Item"), huge ("Item"), five ("Item");
    huge.setProperty ("URL", "/huge", nullptr);
    huge.setProperty ("TocString", "huge", nullptr);
    huge.setProperty ("Index", 1.0e300, nullptr);
    huge.setProperty ("AbsoluteWeight", std::numeric_limits<int>::max(), nullptr);
    huge.setProperty ("DeltaWeight", 1.0e300, nullptr);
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
    item.sortChildren();

    ASSERT_EQ (item.children.size(), (size_t) 2);
    EXPECT_EQ (item.children[0].tocString, "five");
    EXPECT_EQ (item.children[1].index, std::numeric_limits<int>::max());
    EXPECT_EQ (item.children[1].getWeight(), std::numeric_limits<int>::max());
    EXPECT_EQ (item.children[0].getWeight(), std::numeric_limits<int>::min());
    EXPECT_EQ (item.children[1].url.getType(), MarkdownLink::FileOrFolder);

    // Their children are weighed from there without running past the ends either.
    item.children[0].addChild (MarkdownDataBase::Item (MarkdownLink ({}, "/five/child")));
    item.children[0].setDefaultWeight (0);
    EXPECT_EQ (item.children[0].children[0].getWeight(), std::numeric_limits<int>::min());
}

TEST (DirectoryItemGenerator, ScansPagesAndFoldersButNoReadmeOrOtherFiles)
{
    testing::DocsTestFolder docs;
    docs.write ("guide/README.MD", "# Guide");
    docs.write ("guide/setup.md", "# Setup");
    docs.write ("guide/notes.txt", "ignored");
    docs.write ("guide/.hidden/inner.md", "# Inner");

    MarkdownDataBase db;
    db.setRoot (docs.folder);
    db.addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (docs.folder, juce::Colour (0xff00ff00)));
    db.buildDataBase (false);

    juce::StringArray urls;

    db.getRootItem().callRecursive ([&] (MarkdownDataBase::Item& i)
    {
        urls.add (i.url.toString (MarkdownLink::Format::SanitizedUrl));
        EXPECT_TRUE (i.parent == nullptr || i.colour == juce::Colour (0xff00ff00));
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
    ASSERT_TRUE (docs.folder.createSymbolicLink (docs.folder.getChildFile ("guide/up"), false));
    ASSERT_TRUE (docs.folder.getChildFile ("guide/up").isDirectory());

    MarkdownDataBase db;
    db.setRoot (docs.folder);
    db.addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (docs.folder, juce::Colour (0xff00ff00)));
    db.buildDataBase (false);

    int pages = 0;

    db.getRootItem().callRecursive ([&] (MarkdownDataBase::Item& i)
    {
        pages += i.url.toString (MarkdownLink::Format::SanitizedUrl).endsWith ("/setup") ? 1 : 0;
        return false;
    });

    EXPECT_EQ (pages, 1);
}

} // namespace orvo
