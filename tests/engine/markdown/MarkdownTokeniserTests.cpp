/*
 * Runs the Markdown and snippet tokenisers over short sources and compares the tokens, written out
 * as one string, with the expected split. A helper drives a tokeniser through a CodeDocument
 * iterator until the end of the text. The colour schemes are checked too, because a token's type
 * number is an index into them.
 */
#include "engine/markdown/MarkdownTokeniser.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

/** Each token as "type:text" (the white space before it included), joined by spaces. */
juce::String tokenise (juce::CodeTokeniser& tokeniser, const juce::String& text)
{
    juce::CodeDocument doc;
    doc.replaceAllContent (text);
    juce::CodeDocument::Iterator it (doc);
    juce::StringArray tokens;

    while (! it.isEOF())
    {
        const auto start = it.getPosition();
        const auto type = tokeniser.readNextToken (it);
        const auto end = it.getPosition();

        // A tokeniser that returns without moving forward would keep this loop running for ever.
        // Stopping cuts the result short, so the comparison fails instead of hanging.
        if (end == start)
            break;

        tokens.add (juce::String (type) + ":" + text.substring (start, end));
    }

    return tokens.joinIntoString (" ");
}

TEST (MarkdownTokeniser, MarkdownSourceSplitsIntoItsKindsOfTokens)
{
    struct Case { const char* text; const char* tokens; };
    // Plain text comes out one character per token, with a preceding space attached, while a
    // recognised element is a single token. "## Title\nab" thus gives the headline with its line
    // break, then a and b.
    const Case cases[] = {
        { "## Title",                       "1:## Title" },
        { "## Title\nab",                   "1:## Title\n 0:a 0:b" },
        { "**bold** x",                     "2:**bold** 0: x" },
        { "---\nkeywords: a\n---\nx",       "5:---\nkeywords: a\n---\n 0:x" },
        { "---\nnever closed",              "5:---\nnever closed" },
        { "--x",                            "0:--x" },
        { "-x",                             "0:-x" },
        { "[a](b) r",                       "6:[a](b) 0: r" },
        { "![alt](pic.png)",                "6:![alt](pic.png)" },
        { "> a quote\nx",                   "4:> a quote\n 0:x" },
        { "`code` x",                       "3:`code` 0: x" },
        { "`open",                          "3:`open" },
        { "| a | b |\n",                    "7:| a | b |\n" },
    };

    MarkdownParser::Tokeniser tokeniser;

    for (const auto& c : cases)
        EXPECT_EQ (tokenise (tokeniser, c.text), c.tokens) << c.text;
}

TEST (MarkdownTokeniser, SnippetContentRunsFromABraceToTheEndOfItsLine)
{
    MarkdownParser::SnippetTokeniser tokeniser;
    // Here a space is a token of its own: the two blanks after "0:" are that space and the joining
    // one.
    EXPECT_EQ (tokenise (tokeniser, "ab {x}\ncd"), "0:a 0:b 0:  1:{x}\n 0:c 0:d");
    EXPECT_EQ (tokenise (tokeniser, "no brace"), "0:n 0:o 0:  0:b 0:r 0:a 0:c 0:e");
}

TEST (MarkdownTokeniser, TheSchemesNameTheTokenTypesInOrder)
{
    MarkdownParser::Tokeniser markdown;
    const auto scheme = markdown.getDefaultColourScheme();
    // The position in this list is the type number seen in the tokens: 1 is a headline, 6 a link.
    const juce::StringArray names { "normal", "headline", "highlighted", "fixed", "comment", "metadata", "link", "table" };

    ASSERT_EQ (scheme.types.size(), names.size());

    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (scheme.types[i].name, names[i]);

    EXPECT_EQ (scheme.types[1].colour, juce::Colour (0xff90ffb1).withAlpha (0.7f));
    EXPECT_EQ (scheme.types[6].colour, juce::Colour (0xff8888ff));

    MarkdownParser::SnippetTokeniser snippet;
    const auto snippetScheme = snippet.getDefaultColourScheme();
    ASSERT_EQ (snippetScheme.types.size(), 2);
    EXPECT_EQ (snippetScheme.types[1].name, "content");
    EXPECT_EQ (snippetScheme.types[1].colour, juce::Colour (0xff555555));
}

} // namespace
} // namespace orvo
