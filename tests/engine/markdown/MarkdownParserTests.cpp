/*
 * Checks the Markdown parser from text to elements: which blocks a text gives, how inline marks
 * and links end up in them, what a fault leaves behind, and how positions map to links and lines.
 * A parser starts with an empty text; setNewText replaces the text and its elements and parses at
 * once, so style and footer settings are made before it. Heights and link areas exist only after
 * the elements have been measured at a width. Block tests compare a short description of the
 * element tree, and the timing tests compare growth between two sizes where they can, not seconds.
 */
#include "engine/markdown/MarkdownElements.h"
#include "tests/support/GrowthOfCost.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvo
{
namespace
{

using Parser = MarkdownParser;

juce::String rowsOf (const juce::Array<Parser::BulletPointList::Row>& rows)
{
    juce::StringArray s;

    for (const auto& r : rows)
        s.add (r.content.getText());

    return s.joinIntoString ("|");
}

// An image cell is shown by its address with "img:" in front, since it has no text of its own to
// compare.
juce::String cellsOf (const Parser::MarkdownTable::Row& row)
{
    juce::StringArray s;

    for (const auto& c : row.cells)
        s.add (c.imageURL.getType() != MarkdownLink::Invalid ? "img:" + c.imageURL.toString (MarkdownLink::Format::UrlWithAnchor)
                                                             : c.content.getText());

    return s.joinIntoString ("|");
}

/** One short word per element, with what it holds, so that a whole tree fits on a line. */
juce::String describe (const Parser::Element& e)
{
    // The first cast that fits decides, so a kind that derives from another has to be asked for
    // before it.
    if (auto* h = dynamic_cast<const Parser::Headline*> (&e))
        return "H" + juce::String (h->getLevel()) + "(" + h->getContent().getText() + ")";

    if (auto* t = dynamic_cast<const Parser::TextBlock*> (&e))
        return "P(" + t->getContent().getText() + ")";

    if (auto* n = dynamic_cast<const Parser::EnumerationList*> (&e))
        return "OL(" + rowsOf (n->getRows()) + ")";

    if (auto* b = dynamic_cast<const Parser::BulletPointList*> (&e))
        return "UL(" + rowsOf (b->getRows()) + ")";

    if (auto* c = dynamic_cast<const Parser::Comment*> (&e))
        return "Q(" + c->getContent().getText() + ")";

    if (dynamic_cast<const Parser::HorizontalRuler*> (&e) != nullptr)
        return "HR";

    if (auto* c = dynamic_cast<const Parser::CodeBlock*> (&e))
        return "Code" + juce::String (c->getSyntax()) + "(" + c->getCode() + ")";

    if (auto* t = dynamic_cast<const Parser::MarkdownTable*> (&e))
    {
        juce::String s ("Table[" + cellsOf (t->getHeaderRow()) + "]");

        for (const auto& r : t->getRows())
        {
            juce::StringArray widths;

            // Widths are printed as the cells store them, which lets the expected trees check the
            // column line of a table too.
            for (const auto& c : r.cells)
                widths.add (juce::String (c.width));

            s << "{" << cellsOf (r) << "/" << widths.joinIntoString (",") << "}";
        }

        return s;
    }

    if (auto* b = dynamic_cast<const Parser::ActionButton*> (&e))
        return "Button(" + b->getTextToCopy() + "," + b->getActionURL() + ")";

    if (auto* i = dynamic_cast<const Parser::ImageElement*> (&e))
        return "Img(" + i->getTextToCopy() + "," + i->getImageURL().toString (MarkdownLink::Format::UrlWithAnchor) + ")";

    if (dynamic_cast<const Parser::ContentFooter*> (&e) != nullptr)
        return "Footer";

    // A kind not listed above shows up as "?" in the failing comparison instead of vanishing from
    // it.
    return "?";
}

juce::String describe (const Parser& p)
{
    juce::StringArray s;

    for (auto* e : p.getElements())
        s.add (describe (*e));

    return s.joinIntoString (" ");
}

// A parser that has already read its text, with short ways to its tree, its error and its
// elements. The tests change the parser through the public member.
struct ParsedText
{
    explicit ParsedText (const juce::String& text) : parser ({}) { parser.setNewText (text); }

    juce::String tree() const              { return describe (parser); }
    juce::String error() const             { return parser.getParseResult().getErrorMessage(); }

    // Gives an element as the kind the test expects. The reference leads into the parser, so it
    // must not be used after another setNewText or after this object has gone.
    template <typename Kind>
    const Kind& element (int index) const
    {
        auto* e = dynamic_cast<const Kind*> (parser.getElements()[index]);
        EXPECT_NE (e, nullptr) << "element " << index << " of " << tree();
        static Kind* none = nullptr;
        return e != nullptr ? *e : *none;
    }

    Parser parser;
};

//==============================================================================
TEST (MarkdownParser, BuildsOneElementPerBlockInTextOrder)
{
    // Blocks: two blanks break a line wherever they stand, so "a  b" gives two lines. Headline
    // levels stop at 4. After a list item, each further line that starts with "-" is an item too,
    // so "---" there is the text "--" and not a ruler. A number needs its dot: "3) c" ends the
    // list and "0 is text" is a paragraph. Syntax names are matched as lower-case prefixes: "cppx"
    // is the name "cpp" with the code "x", while "JavaScript" matches nothing and stays in the
    // code.
    struct Case { const char* text; const char* tree; };

    // Tables are shown as the header cells, then each row with its column widths after the slash.
    // A column's width is its number of dashes, so "---" gives 3. A colon adds 100000 to the
    // number in front of it: "200:---" gives 100200 and ":---" gives 100000. A row missing its
    // closing bar runs on into the next line, and a cell beyond the defined columns gets the width
    // 0, as in "1,1,0". A table may also start with its column line and then has no header cells.
    const Case cases[] = {
        { "",                                   "" },
        { "one\ntwo",                           "P(one two)" },
        { "one  \ntwo",                         "P(one\ntwo)" },
        { "a  b",                               "P(a\nb)" },
        { "one\n\ntwo",                         "P(one) P(two)" },
        { "# Title",                            "H1(Title)" },
        { "##### Title",                        "H4(Title)" },
        { "#  \nNext line",                     "H1(Next line)" },
        { "## A\ntext",                         "H2(A) P(text)" },
        { "- a\n- b\n\nc",                      "UL(a|b) P(c)" },
        { "- a\n--",                            "UL(a|-)" },
        { "- a\n---",                           "UL(a|--)" },
        { "1. a\n2. b\n3) c",                   "OL(a|b) P(3) c)" },
        { "1. a\ncontinued\n2. b",              "OL(a continued|b)" },
        { "0 is text",                          "P(0 is text)" },
        { "> quoted\n> again",                  "Q(quoted) Q(again)" },
        { "***\ntext",                          "HR P(text)" },
        { "___",                                "HR" },
        { "```\nplain\n```",                    "Code0(plain)" },
        { "```javascript\nx = 1;\n```",         "Code2(x = 1;)" },
        { "```JavaScript\nx\n```",              "Code0(JavaScript\nx)" },
        { "```cppx\n```",                       "Code1(x)" },
        { "```!!javascript\na\n```",            "Code4(a)" },
        { "```css\na {}\n```",                  "Code9(a {})" },
        { "```snippet\na {b}\n```",             "Code7(a {b})" },
        { "![alt](/images/a.png) after",        "Img(alt,/images/a.png) P( after)" },
        { "!not an image",                      "P(!not an image)" },
        { "$[Go](/page)",                       "Button(Go,/page)" },
        { "$[Go",                               "Button(Go,)" },
        { "text\n```x\n$y\n*z",                 "P(text x $y *z)" },
        { "| a | b |\n|---|---|\n| 1 | 2 |",    "Table[a |b ]{1 |2 /3,3}" },
        { "|---|---|\n| 1 | 2 |",               "Table[]{1 |2 /3,3}" },
        { "| a |\n|200:---|\n| 1 |",            "Table[a ]{1 /100200}" },
        { "| a |\n|:---|---|\n| 1 | 2 |",       "Table[a ]{1 |2 /100000,3}" },
        { "| a | b |\n|-|-|\n| 1 | 2\n| 3 |",   "Table[a |b ]{1 |2|3 /1,1,0}" },
        { "| a | b |\n|--|--|\n|| 2 |",         "Table[a |b ]{|2 /2,2}" },
        { "| a |\n|-|\n| ![x](/i.png) |",      "Table[a ]{img:/i.png/1}" },
    };

    for (const auto& c : cases)
    {
        // Each case has its own parser, so nothing carries over from the text before.
        ParsedText p (c.text);
        EXPECT_TRUE (p.parser.getParseResult().wasOk()) << c.text << ": " << p.error();
        EXPECT_EQ (p.tree(), juce::String (c.tree)) << c.text;
    }
}

TEST (MarkdownParser, TheLinesOfAParagraphJoinWithOneBlank)
{
    struct Case { const char* text; const char* plain; };

    // A line end becomes one blank, also after bold text, a link or code, and one blank already
    // there is not doubled. Two blanks before the line end keep it as a break. At the end of the
    // paragraph no blank is added. An empty line or a headline ends the paragraph; "```", "$" and
    // "*" at the start of a line do not, as a case of the test above shows.
    const Case cases[] = {
        { "one\ntwo",                  "one two" },
        { "one\ntwo\nthree",           "one two three" },
        { "one \ntwo",                 "one two" },
        { "one  \ntwo",                "one\ntwo" },
        { "**bold**\nnext",            "bold next" },
        { "[link](/a)\nnext",          "link next" },
        { "`code`\nnext",              "code next" },
        { "one\n",                     "one" },
        { "one\n\ntwo",                "one" },
        { "one\n# Title",              "one" },
    };

    for (const auto& c : cases)
    {
        Parser parser ({});
        parser.setNewText (c.text);
        ASSERT_TRUE (parser.getParseResult().wasOk()) << c.text;
        auto* block = dynamic_cast<Parser::TextBlock*> (parser.getElements()[0]);
        ASSERT_NE (block, nullptr) << c.text;
        EXPECT_EQ (block->getContent().getText(), juce::String (c.plain)) << c.text;
    }
}

TEST (MarkdownParser, ALongParagraphParsesInTimeInProportionToItsLength)
{
    // A paragraph of a megabyte and one of 50,000 bold words: building the run by appending
    // to it piece by piece took about 25 seconds for each; these bounds leave room for load.
    const auto plain = juce::String::repeatedString ("word ", (1 << 20) / 5);
    // Each "**b** n " switches the font twice, so this text has 100,000 changes of style, while
    // the plain one has none.
    const auto bold = juce::String::repeatedString ("**b** n ", 50000);

    for (const auto* text : { &plain, &bold })
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        Parser parser ({});
        parser.setNewText (*text);
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

        ASSERT_TRUE (parser.getParseResult().wasOk());
        ASSERT_EQ (parser.getElements().size(), 1);
        auto* block = dynamic_cast<Parser::TextBlock*> (parser.getElements()[0]);
        ASSERT_NE (block, nullptr);
        // The marks do not count: of the eight characters in "**b** n " the four of "b n " remain,
        // 200,000 in all. The blank at the very end is kept in both texts.
        EXPECT_EQ (block->getContent().getText().length(), text == &plain ? plain.length() : 50000 * 4);
        EXPECT_LT (seconds, 5.0);
    }
}

TEST (MarkdownParser, APageWithWindowsLineEndsReadsInTimeInProportionToItsLength)
{
    // A page saved with "\r\n" line ends: each one was replaced by copying the whole rest of
    // the text, so 40000 lines took about 24 seconds in the parser and again in a link's
    // content, sixteen times as long as 10000 lines.
    const auto lines = juce::String::repeatedString ("- item\r\n", 40000);
    const auto unix = juce::String::repeatedString ("- item\n", 40000);

    // A text given to the constructor is not parsed until parse() is called; setNewText does both.
    Parser parser (lines);
    parser.parse();
    EXPECT_EQ (parser.getMarkdownCode(), unix);

    // Compares 40000 lines with 10000. Cost in proportion to the length gives about 4 and cost
    // with its square about 16, so a limit of 11 tells them apart even on a busy machine.
    EXPECT_LT (testing::growthForFourTimesTheSize ([] (int n)
    {
        Parser p (juce::String::repeatedString ("- item\r\n", n));
        p.parse();
    }, 10000), 11.0);

    struct Case { const char* text; const char* expected; };

    // Only the pair "\r\n" is replaced: a "\r" on its own stays, even as the last character. The
    // letters of two bytes each check that the text around a line end is copied whole.
    const Case cases[] = { { "a\r\nb", "a\nb" }, { "a\rb", "a\rb" }, { "\r\n\r\n", "\n\n" }, { "a\r", "a\r" },
                           { "\xc3\xa4\r\n\xc3\xb6", "\xc3\xa4\n\xc3\xb6" }, { "", "" } };

    for (const auto& c : cases)
        EXPECT_EQ (MarkdownLink::withUnixLineEnds (juce::String::fromUTF8 (c.text)), juce::String::fromUTF8 (c.expected)) << c.text;
}

/** Seconds to parse the text and measure its elements at a width of 600 pixels. */
double secondsToParseAndMeasure (const juce::String& text)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // A new parser for each run, as the elements cache their heights and a second measurement of
    // the same ones would cost next to nothing.
    MarkdownParser parser ({});
    parser.setNewText (text);

    for (auto* e : parser.getElements())
        e->getHeightForWidthCached (600.0f);

    return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
}

/** How many times longer a text of four times the pieces takes than one of `count` pieces: about
    4 where the cost grows in proportion to the text, 16 where it grows with its square (links
    measure about 7 today); the tests allow 11. The best of a few runs of each, so that load on
    the machine weighs little.
*/
double growthForFourTimesTheText (const char* piece, int count)
{
    // Load on the machine can only make a run slower, so the fastest one is nearest to the true
    // cost.
    const auto best = [] (const juce::String& text, int runs)
    {
        auto fastest = std::numeric_limits<double>::max();

        for (int i = 0; i < runs; ++i)
            fastest = juce::jmin (fastest, secondsToParseAndMeasure (text));

        return fastest;
    };

    const auto once = best (juce::String::repeatedString (piece, count), 3);
    // The lower bound on the divisor keeps a run too short for the clock from giving a huge or
    // infinite ratio. With 0.02 s for the small text and 0.08 s for the large one the result is 4.
    return best (juce::String::repeatedString (piece, 4 * count), 2) / juce::jmax (once, 1.0e-4);
}

// Measuring a paragraph of 50,000 bold words: each styled piece was cut from the whole text by
// walking it from the start (about 23 s).
TEST (MarkdownParser, ALongParagraphOfStyledPiecesMeasuresInTimeInProportionToItsLength)
{
    // The larger of the two texts has the 50,000 bold words.
    EXPECT_LT (growthForFourTimesTheText ("**b** n ", 12500), 11.0);
}

// Code spans and links each add a box to a rectangle list, which compared it with every box
// before it and consolidated the whole list in the end: 20,000 of them took about 7 s.
TEST (MarkdownParser, ManyCodeSpansAndLinksMeasureInTimeInProportionToTheirNumber)
{
    EXPECT_LT (growthForFourTimesTheText ("`c` ", 5000), 11.0);
    EXPECT_LT (growthForFourTimesTheText ("[l](/x) ", 5000), 11.0);
}

TEST (MarkdownParser, AFaultStopsTheParseKeepsTheElementsBeforeItAndBecomesTheResult)
{
    struct Case { const char* text; const char* tree; const char* error; };

    const Case cases[] = {
        { "---\nkeywords: a\n\nText",       "",        "Line 4 - Error at 'ext': Expected: -, Actual: T" },
        { "----",                           "",        "Line 1 - Error at '': Expected: \n, Actual: -" },
        { "---\n- x\n---\n",                "",        "Error at YAML Header parsing: no item for list" },
        { "---\nkeywords:\n-\n---\n",       "",        "Error at YAML Header parsing: no value" },
        { "# A\n```cpp\nno end",            "H1(A)",   "end tag ``` missing" },
        { "Text\n| a | b |",                "P(Text)", "Table lines needed" },
        { "| a |\n|---|",                   "",        "No table rows defined" },
        { "| a |\n| abc |\n| 1 |",          "",        "Table lines illegal text:  abc " },
        { "![alt]x",                        "",        "Line 1 - Error at '': Expected: (, Actual: x" },
    };

    for (const auto& c : cases)
    {
        ParsedText p (c.text);
        // The parser reports through its result and does not throw, so the elements can still be
        // read below.
        EXPECT_TRUE (p.parser.getParseResult().failed()) << c.text;
        EXPECT_EQ (p.error(), juce::String (c.error)) << c.text;
        EXPECT_EQ (p.tree(), juce::String (c.tree)) << c.text;
    }
}

TEST (MarkdownParser, AHeaderBlockFillsTheHeaderAndItsFirstKeywordBecomesTheTitle)
{
    // The tree shows the title twice: once made from the first keyword and once from the text's
    // own "# Setup". The parser does not merge them.
    ParsedText p ("---\nkeywords:\n- Setup\n- Install\nsummary: How to begin\nicon: /images/icon.png\n---\n# Setup");

    ASSERT_TRUE (p.parser.getParseResult().wasOk()) << p.error();
    EXPECT_EQ (p.parser.getHeader().getKeywords().joinIntoString (","), "Setup,Install");
    EXPECT_EQ (p.parser.getHeader().getDescription(), "How to begin");
    EXPECT_EQ (p.tree(), "H1(Setup) H1(Setup)");

    const auto& title = p.element<Parser::Headline> (0);
    EXPECT_EQ (title.getImageURL().toString (MarkdownLink::Format::UrlWithAnchor), "/images/icon.png");
    // The title is larger than the text by a factor and a fixed amount: 1.5 * 18 + 21 = 48.
    EXPECT_FLOAT_EQ (title.getContent().getAttribute (0).font.getHeight(), 1.5f * 18.0f + 21.0f);
    // With false the header block is left out of the returned text.
    EXPECT_EQ (p.parser.getCurrentText (false), "# Setup");

    // A closing line missing at the very end of the text is no fault.
    ParsedText unclosed ("---\nkeywords: a\n");
    EXPECT_TRUE (unclosed.parser.getParseResult().wasOk()) << unclosed.error();
}

TEST (MarkdownParser, InlineMarksSwitchTheFontOfTheFollowingCharacters)
{
    // The marks are gone from the run, which reads "bold and it a*b": "it" starts at 9 and the
    // code at 12. Index 13 is the star inside the code, which stays a character and does not start
    // italics.
    ParsedText p ("**bold** and *it* `a*b`");
    const auto& run = p.element<Parser::TextBlock> (0).getContent();

    ASSERT_EQ (run.getText(), "bold and it a*b");

    // Finds the attribute whose range covers the character. If none does, a default font comes
    // back, and the checks for bold and italic below then fail.
    auto fontAt = [&run] (int index)
    {
        for (int i = 0; i < run.getNumAttributes(); ++i)
            if (run.getAttribute (i).range.contains (index))
                return run.getAttribute (i).font;

        return juce::Font();
    };

    EXPECT_TRUE (fontAt (0).isBold());
    EXPECT_FALSE (fontAt (5).isBold());
    EXPECT_FALSE (fontAt (5).isItalic());
    EXPECT_TRUE (fontAt (9).isItalic());
    EXPECT_EQ (fontAt (13).getTypefaceName(), "Consolas");
    EXPECT_FLOAT_EQ (fontAt (13).getHeight(), 18.0f) << "code takes the height of the text around it";

    // Characters of one style join one attribute instead of one each.
    EXPECT_LE (run.getNumAttributes(), 6);
}

TEST (MarkdownParser, ItalicAndPlainFontsKeepBoldAroundThemAndMapOtherTypefaces)
{
    struct Case { juce::Font font; const char* italicTypeface; const char* plainTypeface; };
    // "Oxygen" and "Source Code" are replaced by the built-in typefaces, and any other name is
    // kept. The height must survive in each case.
    const Case cases[] = { { juce::Font ("Oxygen", 20.0f, juce::Font::plain), "Lato", "Lato" },
                           { juce::Font ("Source Code", 20.0f, juce::Font::plain), "Consolas", "Consolas" },
                           { juce::Font ("Some Sans", 20.0f, juce::Font::bold), "Some Sans", "Some Sans" } };

    for (const auto& c : cases)
    {
        const auto italic = MarkdownStyleData::getItalicFont (c.font);
        // Starts from an italic font, so that the plain form has something to take away.
        const auto plain = MarkdownStyleData::getPlainFont (c.font.italicised());
        EXPECT_EQ (italic.getTypefaceName(), c.italicTypeface);
        EXPECT_EQ (plain.getTypefaceName(), c.plainTypeface);
        EXPECT_FLOAT_EQ (italic.getHeight(), 20.0f);
        EXPECT_FLOAT_EQ (plain.getHeight(), 20.0f);
    }

    // Already italic stays as it is; the plain form of another typeface drops bold and italic.
    const auto someItalic = juce::Font ("Some Sans", 20.0f, juce::Font::italic);
    EXPECT_TRUE (MarkdownStyleData::getItalicFont (someItalic) == someItalic);
    EXPECT_FALSE (MarkdownStyleData::getPlainFont (juce::Font ("Some Sans", 20.0f, juce::Font::bold | juce::Font::italic)).isBold());
    EXPECT_TRUE (MarkdownStyleData::getItalicFont (juce::Font ("Some Sans", 20.0f, juce::Font::plain)).isItalic());

    // Runs take them: bold and italic text of an "Oxygen" style use the built-in Lato cuts.
    {
        Parser oxygen ({});
        // This is a copy. It has an effect only once it is set again, and that has to come before
        // setNewText, which builds the runs with the style of that moment.
        auto style = oxygen.getStyleData();
        style.font = juce::Font ("Oxygen", 13.0f, juce::Font::plain);
        oxygen.setStyleData (style);
        oxygen.setNewText ("**x** *y*");

        const auto& run = dynamic_cast<const Parser::TextBlock&> (*oxygen.getElements()[0]).getContent();
        // The first attribute belongs to the bold "x" and the last to the italic "y".
        EXPECT_EQ (run.getAttribute (0).font.getTypefaceName(), "Lato");
        EXPECT_EQ (run.getAttribute (run.getNumAttributes() - 1).font.getTypefaceName(), "Lato");
    }

    // In a run, the text after an italic part inside bold is bold again.
    ParsedText p ("**a *b* c**");
    // The run reads "a b c". The star that closes the italics must bring back the bold font around
    // it and not the normal one, or "c" at index 4 would be plain.
    const auto& run = p.element<Parser::TextBlock> (0).getContent();

    for (int i = 0; i < run.getNumAttributes(); ++i)
        if (run.getAttribute (i).range.contains (run.getText().indexOf ("c")))
        {
            EXPECT_TRUE (run.getAttribute (i).font.isBold());
        }
}

TEST (MarkdownParser, SetFontsChangesTheNormalFontAndSizeWithoutParsingAgain)
{
    ParsedText p ("text");
    // The same pointer afterwards shows that the element was not built anew. The runs therefore
    // keep their fonts until the next text is parsed.
    const auto* before = p.parser.getElements()[0];

    p.parser.setFonts (juce::Font ("Some Sans", 10.0f, juce::Font::plain), 30.0f);
    EXPECT_EQ (p.parser.getStyleData().font.getTypefaceName(), "Some Sans");
    // The size comes from the second argument and not from the height of 10 in the font.
    EXPECT_FLOAT_EQ (p.parser.getStyleData().fontSize, 30.0f);
    EXPECT_EQ (p.parser.getElements()[0], before);
}

TEST (MarkdownParser, LinksBecomeHyperlinksWithTheRangeOfTheirTextInTheRun)
{
    struct Case { const char* text; const char* runText; const char* display; int start; const char* url; };

    // The range counts characters of the finished run, not of the source: "the guide" covers 4 to
    // 13 in "See the guide now". A "Button: " prefix and the code marks are removed from the shown
    // text, so neither counts. The anchor stays part of the address.
    const Case cases[] = {
        { "See [the guide](/guide) now",    "See the guide now", "the guide", 4, "/guide" },
        { "[Button: Go](/page)",            "Go",                "Go",        0, "/page" },
        { "[`code`](/api#x)",               "code",              "code",      0, "/api#x" },
    };

    for (const auto& c : cases)
    {
        ParsedText p (c.text);
        EXPECT_TRUE (p.parser.hasLinks()) << c.text;

        const auto& block = p.element<Parser::TextBlock> (0);
        EXPECT_EQ (block.getContent().getText(), juce::String (c.runText)) << c.text;
        ASSERT_EQ (block.getHyperLinks().size(), 1) << c.text;

        // Refers into the block's own list, so it is good only while the parser keeps this
        // element.
        const auto& link = block.getHyperLinks().getReference (0);
        EXPECT_TRUE (link.valid);
        EXPECT_EQ (link.displayString, juce::String (c.display));
        EXPECT_EQ (link.urlRange, juce::Range<int> (c.start, c.start + link.displayString.length())) << c.text;
        EXPECT_EQ (link.url.toString (MarkdownLink::Format::UrlWithAnchor), juce::String (c.url)) << c.text;
    }

    struct Literal { const char* text; const char* runText; };

    // Without a target in round brackets the square ones are ordinary text. A target that is not
    // closed makes no link either.
    for (const auto& c : { Literal { "[text] rest", "[text] rest" }, Literal { "[a](b", "[a]" } })
    {
        ParsedText p (c.text);
        EXPECT_FALSE (p.parser.hasLinks()) << c.text;
        EXPECT_EQ (p.element<Parser::TextBlock> (0).getContent().getText(), juce::String (c.runText)) << c.text;
    }
}

TEST (MarkdownParser, ListsKeepTheLinksOfEachItem)
{
    // The links are kept per row, 1, 0 and 2 here, and the list as a whole returns all three.
    ParsedText p ("- [a](/a)\n- plain\n- [b](/b) and [c](/c)");
    const auto& list = p.element<Parser::BulletPointList> (0);

    ASSERT_EQ (list.getRows().size(), 3);
    EXPECT_EQ (list.getRows()[0].links.size(), 1);
    EXPECT_EQ (list.getRows()[1].links.size(), 0);
    EXPECT_EQ (list.getRows()[2].links.size(), 2);
    EXPECT_EQ (list.getHyperLinks().size(), 3);
    // The copied text keeps the dashes but drops the addresses, and the last row ends with a line
    // break too.
    EXPECT_EQ (list.getTextToCopy(), "- a\n- plain\n- b and c\n");
}

TEST (MarkdownParser, EveryElementRemembersTheLineItStartsOn)
{
    ParsedText p ("# A\n\ntext\n\n- x\n- y\n\n```\ncode\n```\n\n> note");
    juce::StringArray lines;

    for (auto* e : p.parser.getElements())
        lines.add (juce::String (e->getLineNumber()));

    EXPECT_EQ (p.tree(), "H1(A) P(text) UL(x|y) Code0(code) Q(note)");
    EXPECT_EQ (lines.joinIntoString (","), "0,2,4,7,11");
}

TEST (MarkdownParser, HeadlinesGetAnAnchorAndATopMarginByLevelAndPlace)
{
    // The two headlines of level 4 differ in place alone: the one that opens the text gets a
    // margin of 15, the later one 35. For the first level the size adds to that, about 15.9 + 35.
    // The anchor is lower case with hyphens and keeps the "!".
    ParsedText p ("#### First\n# Getting Started!\n#### Later");

    EXPECT_EQ (p.element<Parser::Headline> (1).getAnchorURL(), "#getting-started!");
    EXPECT_FLOAT_EQ (p.element<Parser::Headline> (0).getTopMargin(), 15.0f);
    EXPECT_FLOAT_EQ (p.element<Parser::Headline> (2).getTopMargin(), 35.0f);
    EXPECT_NEAR (p.element<Parser::Headline> (1).getTopMargin(), 18.0f / 17.0f * 15.0f + 35.0f, 0.001f);

    auto style = p.parser.getStyleData();
    // An entry in margins replaces the computed values. "## Two" opens the text and would
    // otherwise get its margin from the rule checked above.
    style.margins[0] = { 14, 3.0f, 4.0f };
    p.parser.setStyleData (style);
    // Replaces the three headlines, so index 0 below is the new one.
    p.parser.setNewText ("## Two");
    EXPECT_FLOAT_EQ (p.element<Parser::Headline> (0).getTopMargin(), 3.0f);
    EXPECT_FLOAT_EQ (p.element<Parser::Headline> (0).getBottomMargin(), 4.0f);
}

TEST (MarkdownParser, AFooterCloseTheDocumentWhenAskedFor)
{
    Parser parser ({});
    // Set before the text, because the footer is added while parsing.
    parser.setCreateFooter (true);
    parser.setNewText ("---\nkeywords: Page\nmodified: today\n---\ntext");

    // An assertion that ends the test on failure, as the footer pointer below is used without a
    // check for null.
    ASSERT_EQ (describe (parser), "H1(Page) P(text) Footer");
    auto* footer = dynamic_cast<const Parser::ContentFooter*> (parser.getElements().getLast());
    // The header has no author. The line is still there, with nothing after the colon.
    EXPECT_EQ (footer->getTextToCopy(), "Author: \nModified: today");
}

TEST (MarkdownParser, ImageLinksAreGatheredFromImagesHeadlinesAndTableCells)
{
    // The addresses come in the order of the text, whichever kind of element holds them.
    ParsedText p ("# ![i](/icon.png) Title\n![a](/a.png)\n| h |\n|-|\n| ![c](/c.png) |");
    juce::StringArray links;

    for (const auto& l : p.parser.getImageLinks())
        links.add (l.toString (MarkdownLink::Format::UrlWithAnchor));

    EXPECT_EQ (links.joinIntoString (","), "/icon.png,/a.png,/c.png");
}

TEST (MarkdownParser, ANewTextReplacesTheElementsAndLineEndsAreNormalised)
{
    Parser parser ({});
    parser.setNewText ("# A\r\n\r\ntext");
    EXPECT_EQ (describe (parser), "H1(A) P(text)");

    // A "\r" on its own ends a line here, so "\r\r" is an empty line and starts a new paragraph.
    // withUnixLineEnds by itself leaves such a character alone.
    parser.setNewText ("one\rtwo\r\rthree");
    EXPECT_EQ (describe (parser), "P(one two) P(three)");
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

// Measures each element once, which fills in its last height and the areas of its links. The
// position functions work from these, so this has to run before them; both callers below drop the
// sum.
float measureAll (MarkdownParser& parser, float width)
{
    float total = 0.0f;

    for (auto* e : parser.getElements())
        total += e->getTopMargin() + e->getHeightForWidthCached (width);

    return total;
}

TEST (MarkdownParserPositions, TheLinkUnderAPositionIsFoundThroughTheElementsBands)
{
    MarkdownParser parser ({});
    parser.setNewText ("A first paragraph\n\nsee [there](/there) and [here](/here)");
    // The left edge is not 0, so a lookup that ignored the area's offset would miss the links.
    const juce::Rectangle<float> area (20.0f, 0.0f, 800.0f, 400.0f);
    measureAll (parser, area.getWidth());

    auto* first = parser.getElements()[0];
    auto* second = parser.getElements()[1];
    // The elements are stacked as bands, each a top margin plus a height, so the second begins
    // where the first one ends.
    const auto secondTop = first->getTopMargin() + first->getLastHeight();

    for (const auto& link : second->getHyperLinks())
    {
        // A link's area is relative to its own element. It is moved by the left edge of the page
        // area and by the top of the band to get a position on the page.
        const auto centre = link.area.getCentre().translated (area.getX(), secondTop).roundToInt();
        const auto hit = parser.getHyperLinkForPosition (centre, area);
        EXPECT_TRUE (hit.valid) << link.displayString;
        EXPECT_EQ (hit.displayString, link.displayString);
    }

    EXPECT_FALSE (parser.getHyperLinkForPosition ({ 25, 5 }, area).valid) << "in the first paragraph";
    EXPECT_FALSE (parser.getHyperLinkForPosition ({ 5, (int) secondTop + 20 }, area).valid) << "left of the area";

    // A text without links gives an invalid link without having been measured.
    MarkdownParser noLinks ({});
    noLinks.setNewText ("nothing to click");
    EXPECT_FALSE (noLinks.getHyperLinkForPosition ({ 30, 20 }, area).valid);
}

TEST (MarkdownParserPositions, LinesAndHeightsAreMappedInProportionWithinAnElement)
{
    MarkdownParser parser ({});
    parser.setNewText (juce::String::repeatedString ("\n", 10) + "a\n" + juce::String::repeatedString ("\n", 9) + "b");

    ASSERT_EQ (parser.getElements().size(), 2);
    ASSERT_EQ (parser.getElements()[0]->getLineNumber(), 10);
    ASSERT_EQ (parser.getElements()[1]->getLineNumber(), 20);

    measureAll (parser, 300.0f);
    auto* first = parser.getElements()[0];
    // Top margin and height together, as the position functions count them.
    const auto band = first->getTopMargin() + first->getLastHeight();

    EXPECT_EQ (parser.getLineNumberForY (band * 0.5f), 15);
    EXPECT_EQ (parser.getLineNumberForY (0.0f), 10);
    EXPECT_EQ (parser.getLineNumberForY (100000.0f), 0) << "below every element";

    EXPECT_FLOAT_EQ (parser.getYForLineNumber (15), band * 0.5f);
    EXPECT_FLOAT_EQ (parser.getYForLineNumber (10), 0.0f);
    EXPECT_FLOAT_EQ (parser.getYForLineNumber (3), 0.0f) << "no element covers it";
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

TEST (MarkdownParser, BlocksWithoutTextHoldNoLinksOfTheParagraphBeforeThem)
{
    MarkdownParser parser ({});
    // Adds a footer behind each block, so that two elements without a paragraph's text follow the
    // link.
    parser.setCreateFooter (true);

    // The paragraph in front leaves one link behind in the parser, which must not be handed on to
    // the ruler, the code or the button after it. The button's own "/b" is an action and does not
    // count as a hyperlink either.
    for (const auto* block : { "***", "```\nx\n```", "$[b](/b)" })
    {
        parser.setNewText ("[a](/a)\n\n" + juce::String (block));
        // Paragraph, block and footer; the indices below rely on at least these three.
        ASSERT_GE (parser.getElements().size(), 3) << block;
        EXPECT_EQ (parser.getElements()[0]->getHyperLinks().size(), 1);
        EXPECT_EQ (parser.getElements()[1]->getHyperLinks().size(), 0) << block;
        EXPECT_EQ (parser.getElements().getLast()->getHyperLinks().size(), 0) << "the footer after " << block;
    }
}

} // namespace
} // namespace orvo
