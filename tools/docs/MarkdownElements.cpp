/*
 * Builds the parts of a markdown document: text, headlines, lists, tables, code, images, buttons
 * and the footer. Each constructor runs Element first, which takes the parser's current links and
 * the line number; the bullet list and the image element then replace those links with their own.
 * Text and comment blocks read the parser's currentlyParsedBlock, so the parser must have filled
 * its current state before it creates an element. Margins and fonts derive from the parser's
 * style, while addImageLinks and getTextToCopy gather pictures and plain text from finished
 * elements.
 */
#include "tools/docs/MarkdownElements.h"

namespace orvo
{

MarkdownParser::Element::Element (MarkdownParser* parser, int line)
    : hyperLinks (parser->currentLinks), parent (parser), lineNumber (line)
{
}

// Remembers one width only: asking for 400, 300 and 400 again measures three times, asking for 400
// twice measures once. A change that alters the height at the same width is not noticed here, so
// the caller has to pass forceUpdate.
float MarkdownParser::Element::getHeightForWidthCached (float width, bool forceUpdate)
{
    if (width == lastWidth && ! forceUpdate)
        return lastHeight;

    lastHeight = getHeightForWidth (width);
    lastWidth = width;
    return lastHeight;
}

//==============================================================================
MarkdownParser::TextBlock::TextBlock (MarkdownParser* parser, int line)
    : Element (parser, line), content (parser->currentlyParsedBlock)
{
}

// The anchor is the headline's text in lower case with '-' for each space: "Getting Started" gives
// "#getting-started". Other punctuation stays, and two headlines with the same text get the same
// anchor.
MarkdownParser::Headline::Headline (MarkdownParser* parser, int line, int headlineLevel, const juce::String& imageURL,
                                    const juce::AttributedString& run, bool isFirstElement)
    : Element (parser, line),
      anchor ("#" + run.getText().toLowerCase().replaceCharacter (' ', '-')),
      content (run),
      level (headlineLevel),
      isFirst (isFirstElement),
      imageLink (juce::File(), imageURL)
{
    const auto& style = parser->getStyleData();
    // Headline margins are stored under 12 + level, so level 1 looks for key 13 and level 4 for
    // key 16. The first matching entry wins.
    const int key = 12 + level;
    bool found = false;

    for (const auto& m : style.margins)
    {
        if (m.elementKey == key)
        {
            topMargin = m.top;
            bottomMargin = m.bottom;
            found = true;
            break;
        }
    }

    if (! found)
    {
        // Without an entry the gap shrinks with the level and scales with the font: at size 17,
        // level 1 gets 3 * 5 + 15 = 30 and level 4 just 15.
        topMargin = style.fontSize / 17.0f * (float) ((4 - level) * 5) + 15.0f;
        bottomMargin = 10.0f;
    }

    // Added to margins from the style as well as to computed ones: the 30 of the example becomes
    // 50 further down the page.
    if (! isFirst)
        topMargin += 20.0f;
}

void MarkdownParser::Headline::addImageLinks (juce::Array<MarkdownLink>& links) const
{
    if (imageLink.getType() != MarkdownLink::Invalid)
        links.add (imageLink);
}

//==============================================================================
MarkdownParser::BulletPointList::BulletPointList (MarkdownParser* parser, int line,
                                                  const juce::Array<juce::AttributedString>& runs,
                                                  const juce::Array<juce::Array<HyperLink>>& linkLists)
    : Element (parser, line)
{
    // The links of a list are those of its items only: the parser's current links are the
    // last item's, which would otherwise be counted twice.
    hyperLinks.clearQuick();

    for (int i = 0; i < runs.size(); ++i)
    {
        // The two arrays run in parallel by item index; an item beyond the end of linkLists gets
        // an empty link list.
        rows.add ({ runs.getReference (i), i < linkLists.size() ? linkLists.getReference (i) : juce::Array<HyperLink>() });
        hyperLinks.addArray (rows.getReference (i).links);
    }
}

juce::String MarkdownParser::BulletPointList::getTextToCopy() const
{
    juce::String s;

    for (const auto& r : rows)
        s << "- " << r.content.getText() << "\n";

    return s;
}

// Numbers come from the position in the list, starting at 1, not from the source text: items "a"
// and "b" give "1. a" and "2. b", each ending with a line break.
juce::String MarkdownParser::EnumerationList::getTextToCopy() const
{
    juce::String s;
    int number = 1;

    for (const auto& r : rows)
        s << number++ << ". " << r.content.getText() << "\n";

    return s;
}

//==============================================================================
MarkdownParser::Comment::Comment (MarkdownParser* parser, int line)
    : Element (parser, line), content (parser->currentlyParsedBlock)
{
}

// Scales with the font, 12 at size 17 and 18 at size 25.5, and is worked out on each call from the
// parser's present style.
float MarkdownParser::Comment::getTopMargin() const
{
    return parent->getStyleData().fontSize / 17.0f * 12.0f;
}

MarkdownParser::CodeBlock::CodeBlock (MarkdownParser* parser, int line, int syntaxKind, const juce::String& codeText)
    : Element (parser, line), code (codeText), syntax (syntaxKind)
{
}

//==============================================================================
MarkdownParser::MarkdownTable::MarkdownTable (MarkdownParser* parser, int line, const juce::Array<RawCell>& headerCells,
                                              const juce::Array<int>& widths, const juce::Array<juce::Array<RawCell>>& rawRows)
    : Element (parser, line)
{
    // Turns parsed cells into a row, giving each cell its column index and that column's width. A
    // cell beyond the last width gets 0, because the array's operator[] returns a default value
    // when out of range.
    auto makeRow = [&widths] (const juce::Array<RawCell>& raw, int index)
    {
        Row row;
        row.rowIndex = index;

        for (int column = 0; column < raw.size(); ++column)
        {
            const auto& r = raw.getReference (column);
            row.cells.add ({ r.content, r.imageURL, column, widths[column], r.cellLinks });
        }

        return row;
    };

    // The header takes index -1 so that the body rows can count from 0.
    headerRow = makeRow (headerCells, -1);

    for (int i = 0; i < rawRows.size(); ++i)
        rows.add (makeRow (rawRows.getReference (i), i));
}

// Appends the header's pictures first, then those of the rows from top to bottom and left to
// right. Existing entries stay and repeated pictures are added again.
void MarkdownParser::MarkdownTable::addImageLinks (juce::Array<MarkdownLink>& links) const
{
    auto addFrom = [&links] (const Row& row)
    {
        for (const auto& c : row.cells)
            if (c.imageURL.getType() != MarkdownLink::Invalid)
                links.add (c.imageURL);
    };

    addFrom (headerRow);

    for (const auto& r : rows)
        addFrom (r);
}

//==============================================================================
MarkdownParser::ActionButton::ActionButton (MarkdownParser* parser, int line, const juce::String& buttonText, const juce::String& buttonURL)
    : Element (parser, line), text (buttonText), url (buttonURL)
{
}

MarkdownParser::ImageElement::ImageElement (MarkdownParser* parser, int line, const juce::String& alt, const juce::String& url)
    : Element (parser, line), altText (alt), imageLink (juce::File(), url)
{
    // Links gathered from the surrounding text are dropped, which leaves the picture's own
    // address, shown as its alt text, as the element's one link.
    hyperLinks.clearQuick();

    HyperLink own;
    own.valid = true;
    own.url = imageLink;
    own.displayString = altText;
    hyperLinks.add (own);
}

MarkdownParser::ContentFooter::ContentFooter (MarkdownParser* parser, int line, const MarkdownHeader& header)
    : Element (parser, line)
{
    const auto& style = parser->getStyleData();
    // The footer is three quarters of the text size, so 18 gives 13.5. Font and colour are fixed
    // in footerText when it is built.
    const auto font = style.font.withHeight (style.fontSize * 0.75f);
    const juce::Colour grey (0xff808080);

    footerText.append ("Author: " + header.getKeyValue ("author") + "\n", font, grey);
    footerText.append ("Modified: " + header.getKeyValue ("modified"), font, grey);
}

} // namespace orvo
