/*
 * Checks that creating an empty documentation page writes a fixed template and leaves a page that
 * already exists alone. The last check depends on the loop before it, which has written the
 * my-page.md that it then fills with its own text.
 */
#include "engine/markdown/MarkdownHeader.h"

#include <gtest/gtest.h>

namespace orvo
{

TEST (MarkdownHeaderEmptyPage, WritesTheTemplateOnceWithTheKeywordOfTheName)
{
    const auto root = juce::File::createTempFile ("empty_page");
    // createTempFile only picks an unused name, so neither directory exists yet and the page can
    // appear only if they are made on the way.
    const auto folder = root.getChildFile ("getting-started");

    // A Readme takes its keyword from its folder, "getting-started" becoming "Getting Started";
    // another name is used unchanged. An empty summary gives the placeholder.
    const struct { const char* name; const char* summary; const char* keyword; const char* summaryLine; } cases[] =
    {
        { "Readme",  "Intro",  "Getting Started", "Intro" },
        { "my-page", "",       "my-page",         "[Enter summary]" },
    };

    for (const auto& c : cases)
    {
        const auto file = MarkdownHeader::createEmptyPage (folder, c.name, c.summary);
        ASSERT_TRUE (file.existsAsFile()) << c.name;
        EXPECT_EQ (file, folder.getChildFile (juce::String (c.name) + ".md"));

        const auto expected = juce::String ("---\nkeywords: ") + c.keyword + "\nsummary:  " + c.summaryLine
                              + "\nauthor:   " + MarkdownHeader::defaultAuthor + "\nmodified: "
                              + juce::Time::getCurrentTime().formatted ("%d.%m.%Y") + "\n---\n  \n"
                              + "![warning](/images/icon_warning:64px)  \n> Oops, this document has not been created yet.";
        EXPECT_TRUE (file.loadFileAsString().startsWith (expected)) << file.loadFileAsString();
        // juce::File writes "\r\n" line ends unless told otherwise.
        EXPECT_FALSE (file.loadFileAsString().containsChar ('\r'));
    }

    // An existing page is never touched.
    const auto existing = folder.getChildFile ("my-page.md");
    existing.replaceWithText ("mine");
    EXPECT_EQ (MarkdownHeader::createEmptyPage (folder, "my-page", "x"), existing);
    EXPECT_EQ (existing.loadFileAsString(), "mine");

    root.deleteRecursively();
}

} // namespace orvo
