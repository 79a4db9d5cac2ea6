/*
 * Checks a page header as an ordered list of keys with their values: written as text, validated,
 * cut down to its required items and asked for its colour. Those headers are built by hand through
 * the items array, while the last test loads them from pages in a test folder.
 */
#include "engine/markdown/MarkdownHeader.h"

#include "tests/engine/markdown/DocsTestFolder.h"

#include <gtest/gtest.h>

namespace orvo
{

TEST (MarkdownHeader, ASingleValueIsWrittenOnItsLineAndSeveralAsAList)
{
    MarkdownHeader header;
    // Two values go on lines of their own below the key, and " print " loses its blanks on the way
    // out.
    header.items.add ({ "keywords", { "Console", " print " } });
    header.items.add ({ "summary", { "One line" } });

    EXPECT_EQ (header.toString(), "---\nkeywords: \n- Console\n- print\nsummary: One line\n---\n");
    EXPECT_EQ (MarkdownHeader().toString(), "---\n---\n");
}

TEST (MarkdownHeader, TheColourNeedsItsAlphaDigits)
{
    struct Case { const char* value; juce::uint32 argb; };
    // Eight digits are read as alpha, red, green, blue. With six the alpha stays 0, so "#FF8800"
    // gives 0x00ff8800, which is fully transparent.
    const Case cases[] = { { "#FFFF8800", 0xffff8800 }, { "#FF8800", 0x00ff8800 }, { "", 0 } };

    for (const auto& c : cases)
    {
        MarkdownHeader header;
        header.items.add ({ "colour", { c.value } });
        EXPECT_EQ (header.getColour().getARGB(), c.argb) << c.value;
    }

    EXPECT_EQ (MarkdownHeader().getColour().getARGB(), 0u);
}

TEST (MarkdownHeader, CheckValidNamesTheFirstMissingRequiredKey)
{
    struct Case { juce::StringArray keys; int numSummaryValues; const char* error; };
    // Position matters: keywords first, summary second. The message begins with the key found at
    // the failing place, or with nothing if the list has ended, so an "author" in second place
    // gives "author; expected: summary" and an empty header "; expected: keywords".
    const Case cases[] = { { { "keywords", "summary" }, 1, "" },
                           { { "keywords", "author" }, 1, "author; expected: summary" },
                           { { "summary", "keywords" }, 1, "summary; expected: keywords" },
                           { { "keywords" }, 1, "; expected: summary" },
                           { {}, 1, "; expected: keywords" },
                           { { "keywords", "summary" }, 2, "summary value not single string" } };

    for (const auto& c : cases)
    {
        MarkdownHeader header;

        for (const auto& k : c.keys)
        {
            MarkdownHeader::Item item { k, { "a" } };

            if (k == "summary" && c.numSummaryValues == 2)
                item.values.add ("b");

            header.items.add (item);
        }

        juce::String error;

        // checkValid reports a fault by throwing a juce::String; an error left empty means that
        // the header passed.
        try                             { header.checkValid(); }
        catch (const juce::String& e)   { error = e; }

        EXPECT_EQ (error, c.error) << c.keys.joinIntoString (",");
    }
}

TEST (MarkdownHeader, RequiredItemsAreTheFirstTwo)
{
    MarkdownHeader header;
    header.items.add ({ "keywords", { "a" } });
    // One item is too few, and the result is then empty instead of partly filled.
    EXPECT_TRUE (header.getRequiredItems().items.isEmpty());

    header.items.add ({ "summary", { "b" } });
    header.items.add ({ "author", { "c" } });
    const auto required = header.getRequiredItems();
    ASSERT_EQ (required.items.size(), 2);
    EXPECT_EQ (required.items[1].key, "summary");
}

TEST (MarkdownHeader, ValuesBecomeTableText)
{
    // The object is reference-counted and the juce::var in the table holds it, so it needs no
    // delete.
    auto* object = new juce::DynamicObject();

    struct Case { juce::var value; const char* text; };
    const Case cases[] = { { juce::var (object), "`{}`" }, { juce::var (juce::Array<juce::var>()), "`[]`" },
                           { true, "`true`" }, { false, "`false`" }, { 3, "3" }, { "text", "text" },
                           { "", "`\"\"`" } };

    for (const auto& c : cases)
        EXPECT_EQ (MarkdownHeader::getMarkdownValueText (c.value), c.text);
}

TEST (MarkdownHeader, TheHeaderOfAPageIsThatOfItsFolderPageFirst)
{
    testing::DocsTestFolder docs;
    docs.write ("guide/Readme.md", "---\nkeywords: Guide\nsummary: s\n---\n");
    docs.write ("page.md", "---\nkeywords: Page\nsummary: s\n---\ntext");

    EXPECT_EQ (MarkdownHeader::getHeaderForPage (docs.folder, "/guide").getFirstKeyword(), "Guide");
    EXPECT_EQ (MarkdownHeader::getHeaderForPage (docs.folder, "/page").getFirstKeyword(), "Page");
    // A page that does not exist gives an empty header, not an error.
    EXPECT_TRUE (MarkdownHeader::getHeaderForPage (docs.folder, "/missing").items.isEmpty());
}

} // namespace orvo
