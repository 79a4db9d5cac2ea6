/*
 * Checks how the default, XML and Markdown language managers split text into foldable ranges,
 * shorten a fold's title line and recognise commented lines. Most cases go through foldsOf(),
 * which loads a text into a fresh document and has describe() turn the resulting tree into a short
 * string, so a whole nesting is compared in one expectation.
 */
#include "ui/code_editor/languages/MarkdownLanguageManager.h"
#include "ui/code_editor/languages/XmlLanguageManager.h"
#include "tests/support/EndsWithin.h"
#include "tests/ui/code_editor/EditorTestRig.h"

#include <gtest/gtest.h>

namespace
{
    /** "a..b" per range, children in brackets after their parent. */
    juce::String describe (const mcl::FoldableLineRange::List& list)
    {
        juce::StringArray parts;

        for (auto* r : list)
        {
            // The line range's end is exclusive, so one is taken off to print the last line
            // inside: a range of 0 to 6 holding one of 1 to 4 reads "0..5 [1..3]".
            auto s = juce::String (r->getLineRange().getStart()) + ".." + juce::String (r->getLineRange().getEnd() - 1);

            if (! r->children.isEmpty())
                s << " [" << describe (r->children) << "]";

            parts.add (s);
        }

        return parts.joinIntoString (", ");
    }

    juce::String foldsOf (mcl::LanguageManager& m, const juce::String& text)
    {
        juce::CodeDocument code;
        code.replaceAllContent (text);
        // The ranges are turned into text before the local document goes out of scope.
        return describe (m.createFoldRanges (code));
    }
}

TEST (DefaultFoldRanges, BracesStringsAndComments)
{
    mcl::testing::ScriptLanguage m;
    struct Case { const char* text; const char* folds; };
    const Case cases[] = {
        { "{\nx\n}", "0..2" },
        { "function f()\n{\n\tx;\n}", "0..3" },
        { "a {\n\tvar s = \"one\ntwo\nthree\";\n}", "0..4 [1..3]" },
        { "/* a\nb */\nx", "0..1" },
        { "# {\nx\n}", "" },
        { "{\n\n.x\n}", "0..3" },
    };

    for (auto& c : cases)
        EXPECT_EQ (foldsOf (m, c.text), juce::String (c.folds)) << c.text;

    m.hashIsComment = false;
    EXPECT_EQ (foldsOf (m, "# {\nx\n}"), juce::String ("0..2"));

    juce::CodeDocument code;
    code.replaceAllContent ("{\n\n.x\n}");
    EXPECT_TRUE (m.createFoldRanges (code)[0]->marker);
}

TEST (DefaultLanguageManager, LineCommentsAreRecognisedAfterTheIndentation)
{
    mcl::testing::ScriptLanguage m;
    juce::CodeDocument code;
    code.replaceAllContent ("    // text\n/ /x\n");
    mcl::TextDocument doc (code);
    // Column 2 is still inside the indentation, so the answer depends on the line and not on what
    // precedes the caret. Row 1 has a space between its slashes, and row 2 is the empty line after
    // the last break.
    EXPECT_TRUE (m.isLineCommented (doc, mcl::Selection (juce::Point<int> { 0, 2 })));
    EXPECT_FALSE (m.isLineCommented (doc, mcl::Selection (juce::Point<int> { 1, 0 })));
    EXPECT_FALSE (m.isLineCommented (doc, mcl::Selection (juce::Point<int> { 2, 0 })));
}

TEST (XmlLanguageManager, FoldsElementsAndTitlesThem)
{
    mcl::XmlLanguageManager m;
    EXPECT_EQ (foldsOf (m, "<a>\n<b>\n x\n</b>\n y\n</a>"), juce::String ("0..5 [1..3]"));
    EXPECT_EQ (foldsOf (m, "<?xml version=\"1.0\"?>\n<a>\n<c\n x=\"1\"\n y=\"2\"/>\n<d/>\n</a>"), juce::String ("1..6 [2..4]"));
    EXPECT_EQ (foldsOf (m, "<c\n x=\"1\"\n y=\"2\"/>\n<d/>"), juce::String (""));

    juce::String title ("<Processor Type=\"X\" ID=\"Sine\">");
    m.formatRangeTitle (title);
    EXPECT_EQ (title, juce::String ("<Processor (Sine)>"));

    juce::String closing ("</Processor>");
    m.formatRangeTitle (closing);
    EXPECT_EQ (closing, juce::String ("</Processor>"));
}

// A fold's title line is whatever was typed: JUCE's parser never returns from a processing
// instruction followed by text inside an element, and reads the files a document type names.
TEST (XmlLanguageManager, ATitleLineThatIsNoSafeXmlStaysAsItIs)
{
    mcl::XmlLanguageManager m;
    const char* lines[] = {
        "<samplemap><?x?>t<b/>",
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"/etc/passwd\">]><a>&e;</a><b/>",
    };

    for (auto* line : lines)
    {
        juce::String title (line);

        {
            // The inner scope limits the guard to the formatting call; its text names the line
            // being tried.
            const orvo::testing::EndsWithin guard (2000, std::string ("formatting the title ") + line);
            m.formatRangeTitle (title);
        }

        EXPECT_EQ (title, juce::String (line));
    }
}

TEST (MarkdownLanguageManager, FoldsHeadingsAndFences)
{
    mcl::MarkdownLanguageManager m;
    // A heading runs to the line before the next one of its level, and deeper ones nest: B covers
    // 2..3, C covers 4..5, both inside A.
    EXPECT_EQ (foldsOf (m, "# A\nx\n## B\ny\n## C\nz"), juce::String ("0..5 [2..3, 4..5]"));
    EXPECT_EQ (foldsOf (m, "# A\nx\ny\n```\n# not a heading\n```\nz"), juce::String ("0..6 [3..5]"));
    // The fourth-level heading opens no range of its own and stays part of the third-level one.
    EXPECT_EQ (foldsOf (m, "### A\nx\n#### B\ny"), juce::String ("0..3"));

    juce::String title ("## Word ");
    m.formatRangeTitle (title);
    EXPECT_EQ (title, juce::String ("Word"));

    mcl::testing::EditorRig r ("# A\ntext");
    r.editor->setLanguageManager (new mcl::MarkdownLanguageManager());
    r.editor->refreshAutocomplete (true);
    EXPECT_EQ (r.editor->getCurrentAutocomplete(), nullptr);
}
