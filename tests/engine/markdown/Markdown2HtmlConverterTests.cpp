/*
 * Checks the HTML made from markdown at three levels: single elements with numbered placeholders,
 * paragraphs whose placeholders have become addresses, and whole pages with header and footer
 * templates. Text goes through a MarkdownParser, or a Markdown2HtmlConverter for a page, and the
 * result is compared with literal strings. Those comparisons include the line breaks written after
 * tags, so a change of whitespace in the generator shows up here as well. Two further tests
 * compare the running time at two sizes, so that they do not depend on the speed of the machine.
 */
#include "engine/markdown/Markdown2HtmlConverter.h"

#include "engine/markdown/MarkdownElements.h"
#include "tests/support/GrowthOfCost.h"

#include <gtest/gtest.h>

#include <string>

namespace orvo
{
namespace
{

/** The HTML of every element of the text, placeholders left in. */
juce::String elementHtml (const juce::String& markdown)
{
    MarkdownParser parser ("");
    parser.setNewText (markdown);
    juce::String html;

    for (auto* e : parser.getElements())
        html << e->generateHtml();

    return html;
}

// Numbering starts at 0 in each element and runs on inside it: the second list item gets {LINK1},
// not {LINK0} again. A width in pixels is passed on as it stands, while 50% comes out as 1000px.
// The last two inputs are elements that write nothing here.
TEST (Markdown2HtmlConverter, EachElementWritesItsTagWithNumberedLinkPlaceholders)
{
    struct Case { const char* markdown; const char* html; };
    const Case cases[] = {
        { "plain words",                          "<p>plain words</p>\n" },
        { "[a](/x) and [b](/y)",                  "<p><a href=\"{LINK0}\">a</a>\n and <a href=\"{LINK1}\">b</a>\n</p>\n" },
        { "> quoted",                             "<p class=\"comment\">quoted</p>\n" },
        // Headlines are set in the bold font.
        { "## Two Words",                         "<h2 id=\"two-words\"><b>Two Words</b>\n</h2>\n" },
        { "- [a](/x)\n- [b](/y)",                 "<ul><li><a href=\"{LINK0}\">a</a>\n</li>\n<li><a href=\"{LINK1}\">b</a>\n</li>\n</ul>\n" },
        { "1. one\n2. two",                       "<ol><li>one</li>\n<li>two</li>\n</ol>\n" },
        { "![alt](/images/pic.png)",              "<img src=\"{LINK0}\"></img>\n" },
        { "![alt](/images/pic.png:50%)",          "<img style=\"max-width:1000px;\" src=\"{LINK0}\"></img>\n" },
        { "![alt](/images/pic.png:300px)",        "<img style=\"max-width:300px;\" src=\"{LINK0}\"></img>\n" },
        { "| a |\n|---|\n| 1 |",                  "<table><thead><td><b>a </b>\n</td>\n</thead>\n<tr><td>1 </td>\n</tr>\n</table>\n" },
        // Only body cells write their pictures.
        { "| ![h](/images/h.png) |\n|---|\n| ![b](/images/b.png) |",
                                                  "<table><thead><td></td>\n</thead>\n<tr><td><img src=\"images/b.png\"></img>\n</td>\n</tr>\n</table>\n" },
        { "```cpp\nif (a < b) {}\n```",           "<pre><code class=\"language-clike line-numbers\">if (a &lt; b) {}</code></pre>\n" },
        { "```snippet\nx\n```",                   "<pre><code class=\"language-javascript line-numbers\">x</code></pre>\n" },
        { "```xml\n<a/>\n```",                    "<pre><code class=\"language-xml line-numbers\">&lt;a/&gt;</code></pre>\n" },
        { "```floating-tile\n{ \"Type\": \"Keyboard\" }\n```", "<p><img src=\"images/floating-tile_keyboard.png\"></img>\n</p>\n" },
        { "---",                                  "" },
        { "$[Press](/page)",                      "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (elementHtml (c.markdown), c.html) << c.markdown;
}

TEST (Markdown2HtmlConverter, APanelsTypeCannotLeaveThePictureAddress)
{
    // Once the JSON is read, the type is x" onerror="alert(1)<b>, so it holds quotes that could
    // end the src attribute and a tag of its own.
    const auto html = Markdown2HtmlConverter::createCodeHtml (MarkdownParser::CodeBlock::FloatingTile,
                                                              "{ \"Type\": \"x\\\" onerror=\\\"alert(1)<b>\" }");
    // Splitting at quotes gives one token more than there are quotes, so this counts them: only
    // the two around the address may remain.
    EXPECT_EQ (juce::StringArray::fromTokens (html, "\"", "").size() - 1, 2) << html;
    EXPECT_FALSE (html.contains ("<b>")) << html;
}

TEST (Markdown2HtmlConverter, RunsBecomeLinksBoldItalicOrCodeInThatOrder)
{
    // The first matching style decides, so each run gets one kind of tag: the underlined bold run
    // is only a link, the bold italic one only bold. Line breaks inside a run become <br>, in code
    // and in normal text alike.
    const juce::Font normal (18.0f), code ("Consolas", 14.0f, juce::Font::plain);

    juce::AttributedString s;
    s.append ("link", normal.withStyle (juce::Font::underlined | juce::Font::bold));
    s.append ("both", normal.withStyle (juce::Font::bold | juce::Font::italic));
    s.append ("it", normal.withStyle (juce::Font::italic));
    s.append ("a\nb", code);
    s.append ("x\ny", normal);

    // The counter is taken by reference and goes on from the caller's value: one link among the
    // five runs uses 3 and leaves 4.
    int counter = 3;
    EXPECT_EQ (Markdown2HtmlConverter::createHtmlFromAttributedString (s, counter),
               "<a href=\"{LINK3}\">link</a>\n<b>both</b>\n<i>it</i>\n<code>a<br>b</code>\nx<br>y");
    EXPECT_EQ (counter, 4);
}

TEST (Markdown2HtmlConverter, PlaceholdersBecomeTheLinksSiteAddressesPastTheTenth)
{
    juce::StringArray links;

    // Eleven site links take the numbering to {LINK10}, so placeholders with two digits are
    // covered too.
    for (int i = 0; i < 11; ++i)
        links.add ("[l" + juce::String (i) + "](/p" + juce::String (i) + ")");

    links.add ("[web](https://example.com/x)");

    MarkdownParser parser ("");
    parser.setNewText (links.joinIntoString (" "));
    // Joined by spaces, the twelve links stay one paragraph, so a single element has to resolve
    // them all.
    ASSERT_EQ (parser.getElements().size(), 1);

    // Site paths lose their leading slash, /p1 becoming p1, while a web address is written whole.
    const auto html = parser.getElements()[0]->generateHtmlWithLinks ({});
    EXPECT_FALSE (html.contains ("{LINK"));
    EXPECT_TRUE (html.contains ("<a href=\"p1\">l1</a>"));
    EXPECT_TRUE (html.contains ("<a href=\"p10\">l10</a>"));
    EXPECT_TRUE (html.contains ("<a href=\"https://example.com/x\">web</a>"));
}

TEST (Markdown2HtmlConverter, APageFillsTheHeaderTemplateAndJoinsItsElements)
{
    struct Case { const char* title; const char* expectedSuffix; };
    // A page whose title equals the section title shows it once; a different one is appended after
    // a bar, as in "Guide | Setup".
    const Case cases[] = {
        { "Guide", "Guide" },
        { "Setup", "Guide | Setup" },
    };

    for (const auto& c : cases)
    {
        // A database that asks for no page footer: the footer element writes its own HTML.
        MarkdownDataBase noFooter;
        noFooter.setCreateFooter (false);

        // The header block supplies both values: keywords becomes the title and summary fills
        // {DESCRIPTION}.
        Markdown2HtmlConverter page (&noFooter, juce::String ("---\nkeywords: ") + c.title + "\nsummary: About it\n---\nText");
        page.sectionTitle = "Guide";
        page.headerTemplate = "<title>{TITLE_SUFFIX}</title><meta content=\"{DESCRIPTION}\">";
        page.footerTemplate = "<footer>";

        const auto html = page.generateHtml();
        EXPECT_TRUE (html.startsWith (juce::String ("<title>") + c.expectedSuffix + "</title><meta content=\"About it\">")) << html;
        EXPECT_TRUE (html.endsWith ("<p>Text</p>\n<footer>")) << html;
    }

    // The converter accepts a null database, and the text follows the header template directly.
    Markdown2HtmlConverter plain (nullptr, "Text");
    plain.headerTemplate = "<head>";
    EXPECT_TRUE (plain.generateHtml().startsWith ("<head><p>Text</p>\n"));

    // A summary with quotes stays inside its attribute; a title with "<" stays in the title.
    Markdown2HtmlConverter quoted (nullptr, "---\nkeywords: a <b>\nsummary: Say \"hi\"\n---\nText");
    // Angle brackets in the title become entities, and so do the quotes in the summary, which
    // would otherwise end the content attribute early.
    quoted.sectionTitle = "Guide";
    quoted.headerTemplate = "<title>{TITLE_SUFFIX}</title><meta content=\"{DESCRIPTION}\">";
    EXPECT_TRUE (quoted.generateHtml().startsWith ("<title>Guide | a &lt;b&gt;</title><meta content=\"Say &quot;hi&quot;\">")) << quoted.generateHtml();
}

} // namespace
} // namespace orvo

namespace orvo
{

TEST (Markdown2HtmlConverter, AParagraphOfManyLinksWritesItsHtmlInTimeInProportionToThem)
{
    // Each placeholder was replaced by its own pass over the whole paragraph: 8000 links
    // took about 14 seconds, four times as many links sixteen times as long; an index page of
    // a documentation has thousands. Later each run was still taken from the text by its
    // range, walking the text from its start: four times the links, nine times as long.
    MarkdownParser parser (juce::String::repeatedString ("[l](/x) ", 7990) + "[a](/a) [b](/b) [c](/c) [d](/d) [e](/e) "
                           "[f](/f) [g](/g) [h](/h) [i](/i) [j](/j)");
    parser.parse();
    ASSERT_EQ (parser.getElements().size(), 1);
    auto* e = parser.getElements()[0];
    // 7990 equal links and the ten named ones; a smaller number would mean that the parser had
    // split or dropped some.
    ASSERT_EQ (e->getHyperLinks().size(), 8000);

    const auto html = e->generateHtmlWithLinks ({});

    // From 2000 links to 8000, a cost in proportion grows about fourfold and a quadratic one about
    // sixteenfold. The limit of 11 lies between them and leaves room for noise in the timing.
    EXPECT_LT (testing::growthForFourTimesTheSize ([] (int n)
    {
        MarkdownParser p (juce::String::repeatedString ("[l](/x) ", n));
        p.parse();
        p.getElements()[0]->generateHtmlWithLinks ({});
    }, 2000), 11.0);

    EXPECT_FALSE (html.contains ("{LINK"));

    // Every placeholder took its own link: 7990 of the one address, then the ten in order.
    const auto text = html.toStdString();
    int numX = 0;

    for (auto p = text.find ("href=\"x\""); p != std::string::npos; p = text.find ("href=\"x\"", p + 1))
        ++numX;

    EXPECT_EQ (numX, 7990);

    // Starts at the last of the equal links, then moves on with each name found, so every one of
    // the ten has to stand behind its predecessor.
    auto last = text.rfind ("href=\"x\"");

    for (auto* name : { "a", "b", "c", "d", "e", "f", "g", "h", "i", "j" })
    {
        const auto p = text.find ("href=\"" + std::string (name) + "\"");
        ASSERT_NE (p, std::string::npos) << name;
        EXPECT_GT (p, last) << name;
        last = p;
    }
}

} // namespace orvo

namespace orvo
{

TEST (Markdown2HtmlConverter, APageOfManyElementsWritesItsHtmlInTimeInProportionToThem)
{
    // 80000 paragraphs: the page's text grew by each element's HTML, copied whole each time,
    // which took about 9 seconds: four times the page, thirteen times as long.
    MarkdownDataBase db;
    // The 79999 repeated paragraphs and the closing one make the 80000 counted below.
    Markdown2HtmlConverter converter (&db, juce::String::repeatedString ("para graph\n\n", 79999) + "last one\n");

    const auto html = converter.generateHtml();

    EXPECT_LT (testing::growthForFourTimesTheSize ([] (int n)
    {
        MarkdownDataBase d;
        Markdown2HtmlConverter c (&d, juce::String::repeatedString ("para graph\n\n", n));
        c.generateHtml();
    }, 20000), 11.0);

    // A std::string is searched from a byte offset directly, whereas juce::String would walk its
    // UTF-8 text from the start for each index.
    const auto text = html.toStdString();
    int numParagraphs = 0;

    for (auto p = text.find ("<p>"); p != std::string::npos; p = text.find ("<p>", p + 1))
        ++numParagraphs;

    EXPECT_EQ (numParagraphs, 80000);
    // The count alone would not notice a changed order; this compares the first paragraph with the
    // last.
    EXPECT_LT (text.find ("para graph"), text.find ("last one"));
}

} // namespace orvo
