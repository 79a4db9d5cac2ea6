/*
 * Turns each kind of markdown block into something that can be measured, drawn, searched and
 * written as HTML. The parser builds an element from its current state; a height pass for a given
 * width then makes the text layout, link areas and pictures that drawing, searching and clicking
 * rely on, so it has to come first. Search boxes and link areas are kept relative to the element,
 * not to the page. For HTML, the links are resolved first, then the text is written with numbered
 * placeholders, which are replaced by the addresses at the same position in the element's link
 * list.
 */
#include "engine/markdown/MarkdownElements.h"

#include "engine/foundation/threading/ExitAwareMessageManagerLock.h"
#include "engine/markdown/Markdown2HtmlConverter.h"
#include "engine/markdown/MarkdownDatabaseHolder.h"
#include "engine/markdown/MarkdownImageProviders.h"

#include <cctype>
#include <cmath>
#include <string>

namespace orvo
{

// The links start as those the parser holds at this moment, so an element has to be built right
// after its block was parsed; kinds without a text run empty the list again.
MarkdownParser::Element::Element (MarkdownParser* parser, int line)
    : hyperLinks (parser->currentLinks), parent (parser), lineNumber (line)
{
}

// The result is remembered for one width only. A change of style or content at the same width
// isn't noticed, so the caller has to pass forceUpdate then.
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
    : Element (parser, line), content (parser->currentlyParsedBlock.get())
{
}

MarkdownParser::Headline::Headline (MarkdownParser* parser, int line, int headlineLevel, const juce::String& iconURL,
                                    const juce::AttributedString& run, bool isFirstElement)
    : Element (parser, line),
      anchorURL (MarkdownLink::getSanitizedAnchor (run.getText())),
      content (run),
      level (headlineLevel),
      isFirst (isFirstElement),
      imageURL (juce::File(), iconURL)
{
    const auto& style = parser->getStyleData();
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
        // Without an entry in the style the top margin shrinks with the level: at font size 17,
        // level 1 gets 3 * 5 + 15 = 30 px, level 2 gets 25 and level 4 gets 15.
        topMargin = style.fontSize / 17.0f * (float) ((4 - level) * 5) + 15.0f;
        bottomMargin = 10.0f;
    }

    // Added to a margin from the style as well. With the default margin at font size 17, a level 2
    // headline further down the page has 25 + 20 = 45 px.
    if (! isFirst)
        topMargin += 20.0f;
}

void MarkdownParser::Headline::searchInContent (const juce::String& s)
{
    // The same room draw() takes away for the icon: its width plus 5 px. The icon is fetched in
    // the height pass, so before that the text counts as starting at the left edge.
    const auto iconRoom = img.isValid() ? (float) img.getWidth() + 5.0f : 0.0f;
    searchInRun (content, s, { iconRoom, getTextOffset() });
}

void MarkdownParser::Headline::addImageLinks (juce::Array<MarkdownLink>& links) const
{
    if (imageURL.getType() != MarkdownLink::Invalid)
        links.add (imageURL);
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
        // A missing link list gives an item without links instead of reading past the end.
        // hyperLinks then holds the links item by item, the order in which generateHtml() numbers
        // them.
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

juce::String MarkdownParser::EnumerationList::getTextToCopy() const
{
    juce::String s;
    // Numbers are counted here, as drawMark() does, and not taken from the source, so a list
    // written 3, 4, 5 is copied as 1, 2, 3.
    int number = 1;

    for (const auto& r : rows)
        s << number++ << ". " << r.content.getText() << "\n";

    return s;
}

//==============================================================================
MarkdownParser::Comment::Comment (MarkdownParser* parser, int line)
    : Element (parser, line), content (parser->currentlyParsedBlock.get())
{
}

float MarkdownParser::Comment::getTopMargin() const
{
    return getBorder();
}

// Kinds without a text run of their own hold no links: the parser's current links still
// belong to the block before them.
MarkdownParser::HorizontalRuler::HorizontalRuler (MarkdownParser* parser, int line)
    : Element (parser, line)
{
    hyperLinks.clearQuick();
}

MarkdownParser::CodeBlock::CodeBlock (MarkdownParser* parser, int line, int syntaxKind, const juce::String& codeText)
    : Element (parser, line), code (codeText), syntax (syntaxKind)
{
    hyperLinks.clearQuick();

    // A panel's description is shown as the panel it describes.
    useSnapshot = syntax == FloatingTile;
}

//==============================================================================
MarkdownParser::MarkdownTable::MarkdownTable (MarkdownParser* parser, int line, const juce::Array<RawCell>& headerCells,
                                              const juce::Array<int>& widths, const juce::Array<juce::Array<RawCell>>& rawRows)
    : Element (parser, line), columnWidths (widths)
{
    auto makeRow = [&widths] (const juce::Array<RawCell>& raw, int index)
    {
        Row row;
        row.rowIndex = index;

        for (int column = 0; column < raw.size(); ++column)
        {
            const auto& r = raw.getReference (column);
            // juce::Array gives 0 for an index past its end, so a cell beyond the last given width
            // gets width 0 rather than a bad read.
            row.cells.add ({ r.content, r.imageURL, column, widths[column], r.cellLinks });
        }

        return row;
    };

    headerRow = makeRow (headerCells, -1);

    for (int i = 0; i < rawRows.size(); ++i)
        rows.add (makeRow (rawRows.getReference (i), i));
}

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
MarkdownParser::ActionButton::ActionButton (MarkdownParser* parser, int line, const juce::String& text, const juce::String& url)
    : Element (parser, line), buttonText (text), actionURL (url), lookAndFeel (*parser)
{
    hyperLinks.clearQuick();
}

MarkdownParser::ActionButton::~ActionButton()
{
    // The button must not outlive the look it was given, and leaves the host it was put in.
    if (button != nullptr)
        button->setLookAndFeel (nullptr);
}

float MarkdownParser::ActionButton::getHeightForWidth (float)
{
    // Has to match the button's height in createComponent(): the font size is cut to a whole
    // number before 20 is added, so 17.5 gives 37.
    return (float) ((int) parent->getStyleData().fontSize + 20);
}

juce::Component* MarkdownParser::ActionButton::createComponent (int maximumWidth)
{
    // The button is made at the first call and kept by the element; later calls only fit its size
    // to the new width, so the pointer handed out stays the same.
    if (button == nullptr)
    {
        button = std::make_unique<juce::TextButton> (buttonText);
        button->addListener (this);
        button->setLookAndFeel (&lookAndFeel);
    }

    button->setSize (juce::jmin (juce::jmax (0, maximumWidth), maximumButtonWidth),
                     (int) parent->getStyleData().fontSize + 20);
    return button.get();
}

void MarkdownParser::ActionButton::buttonClicked (juce::Button*)
{
    // Later, as the new page deletes this element and its button.
    juce::WeakReference<MarkdownParser> safeParser (parent);
    const auto link = MarkdownLink (juce::File(), actionURL);

    juce::MessageManager::callAsync ([safeParser, link]
    {
        if (auto* p = safeParser.get())
            p->gotoLink (link);
    });
}

void MarkdownParser::ActionButton::ButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&,
                                                                            bool isHighlighted, bool isDown)
{
    const auto area = b.getLocalBounds();
    g.setColour (parser.getStyleData().linkBgColour);
    g.fillRect (area);

    // Both tints can apply: a button pressed under the mouse gets 10% black twice, which leaves
    // 0.9 * 0.9 = 81% of the link colour's brightness.
    g.setColour (juce::Colours::black.withAlpha (0.1f));

    if (isHighlighted)
        g.fillRect (area);

    if (isDown)
        g.fillRect (area);
}

void MarkdownParser::ActionButton::ButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    g.setFont (parser.getNormalFont (parser.getStyleData().fontSize));
    g.setColour (parser.getStyleData().textColour);
    g.drawText (b.getButtonText(), b.getLocalBounds(), juce::Justification::centred, true);
}

MarkdownParser::ImageElement::ImageElement (MarkdownParser* parser, int line, const juce::String& alt, const juce::String& url)
    : Element (parser, line), imageName (alt), imageURL (juce::File(), url)
{
    hyperLinks.clearQuick();

    // The picture's own address is the element's single link, at index 0; generateHtml() writes
    // {LINK0} for it, so nothing may be put in front.
    HyperLink own;
    own.valid = true;
    own.url = imageURL;
    own.displayString = imageName;
    hyperLinks.add (own);
}

MarkdownParser::ImageElement::~ImageElement()
{
    // The player was given a reference to this element, so it is destroyed first, while the
    // element's members are still there.
    playButton.reset();
}

float MarkdownParser::ImageElement::getHeightForWidth (float width)
{
    // The test is for the last letters only, without the dot, and its result is used by
    // createComponent(), which therefore needs a height pass before it.
    isGif = MarkdownLink::getLastPathSegment (imageURL.toString (MarkdownLink::Format::SanitizedUrl)).endsWith ("gif");

    // Resolving may load and scale a file: a picture is fetched again only for a new width.
    if (img.isValid() && width == lastWidth)
        return (float) img.getHeight() + (isGif ? gifButtonHeight : 0.0f);

    lastWidth = width;
    img = parent->resolveImage (imageURL, width);

    if (! img.isValid())
        return 0.0f;

    return (float) img.getHeight() + (isGif ? gifButtonHeight : 0.0f);
}

juce::Component* MarkdownParser::ImageElement::createComponent (int)
{
    if (! isGif)
        return nullptr;

    if (playButton == nullptr)
        playButton = std::make_unique<GifPlayer> (*this);

    // The player covers the picture and the extra height added for it, and is never smaller than
    // 50 x 50 px, so a tiny picture can still be hit.
    playButton->setSize (juce::jmax (50, img.getWidth()), juce::jmax (50, img.getHeight() + (int) gifButtonHeight));
    return playButton.get();
}

//==============================================================================
void MarkdownParser::ImageElement::GifPlayer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::grey.withAlpha (0.5f));

    const auto circle = getLocalBounds().toFloat().withSizeKeepingCentre (100.0f, 100.0f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillEllipse (circle);

    juce::Path play;
    play.addTriangle (0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f);
    // The circle is 100 px across, so its middle is at 50. The triangle's 50 px box starts at 30
    // instead of 25, which puts its centre of mass at about 30 + 50 / 3 = 47, close to that
    // middle.
    play.applyTransform (play.getTransformToScaleToFit ({ circle.getX() + 30.0f, circle.getY() + 25.0f, 50.0f, 50.0f }, true));
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.fillPath (play);
}

void MarkdownParser::ImageElement::GifPlayer::mouseDown (const juce::MouseEvent&)
{
    if (auto* viewport = findParentComponentOfClass<ViewportWithScrollCallback>())
        viewport->addListener (this);

    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void MarkdownParser::ImageElement::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto height = getHeightForWidthCached (area.getWidth());
    drawHighlight (g, area.withHeight (height));

    // The picture rises into half of its top margin, so a picture under a
    // paragraph doesn't sit a whole margin apart from it.
    if (img.isValid())
    {
        g.setOpacity (1.0f);
        g.drawImageAt (img, (int) area.getX(), (int) ((float) (int) area.getY() - getTopMargin() * 0.5f));
    }
}

MarkdownParser::ContentFooter::ContentFooter (MarkdownParser* parser, int line, const MarkdownHeader& header)
    : Element (parser, line),
      author (header.getKeyValue ("author")),
      modified (header.getKeyValue ("modified"))
{
    hyperLinks.clearQuick();

    // Font and colour are fixed now, from the style at this moment: font size 17 gives 12.75. A
    // later change of style doesn't reach a footer that exists already.
    const auto& style = parser->getStyleData();
    const auto font = style.font.withHeight (style.fontSize * 0.75f);
    const juce::Colour grey (0xff808080);

    footerText.append ("Author: " + author + "\n", font, grey);
    footerText.append ("Modified: " + modified, font, grey);
}

} // namespace orvo

//==============================================================================
namespace orvo
{

void MarkdownParser::Element::drawHighlight (juce::Graphics& g, juce::Rectangle<float> area) const
{
    drawSelection (g, area);
    drawSearchResults (g, area);
}

void MarkdownParser::Element::drawSelection (juce::Graphics& g, juce::Rectangle<float> area) const
{
    if (selected)
    {
        g.setColour (parent->getStyleData().bgColour.contrasting (1.0f).withAlpha (0.05f));
        // The box reaches 6 px beyond the band above and below, hence 12 px more height; the
        // limits at 0 keep an area that was trimmed too far from giving a negative size.
        g.fillRoundedRectangle (area.getX(), area.getY() - 6.0f, juce::jmax (0.0f, area.getWidth()),
                                juce::jmax (0.0f, area.getHeight() + 12.0f), 3.0f);
    }
}

void MarkdownParser::Element::drawSearchResults (juce::Graphics& g, juce::Rectangle<float> area) const
{
    for (const auto& r : searchResults)
    {
        // The boxes are stored relative to the band's corner, so they stay right when the page
        // scrolls and need a new search only after a new layout.
        const auto box = r.translated (area.getX(), area.getY());
        g.setColour (juce::Colour (0xffff0000).withAlpha (0.5f));
        g.fillRoundedRectangle (box, 3.0f);
        g.drawRoundedRectangle (box, 3.0f, 1.0f);
    }
}

MarkdownTextLayout MarkdownParser::Element::layoutText (const juce::AttributedString& run, float width, bool allNormal) const
{
    MarkdownTextLayout l (run, width, parent->getStringWidthFunction(), allNormal);
    // Assigned to the layout as its own copy, so Headline can recolour its text without touching
    // the parser, and a new style shows only after the next height pass.
    l.styleData = parent->getStyleData();
    return l;
}

// Returns the matches from left to right without overlap, so "aa" is found once in "aaa", at 0 to
// 2. Case counts, and a search text of fewer than two characters finds nothing.
juce::Array<juce::Range<int>> MarkdownParser::Element::findOccurrences (const juce::String& text, const juce::String& searchText,
                                                                        bool countLineBreaks)
{
    juce::Array<juce::Range<int>> found;
    const auto n = searchText.length();

    if (n < 2)
        return found;

    auto p = text.getCharPointer();
    int i = 0;

    while (! p.isEmpty())
    {
        if (p.compareUpTo (searchText.getCharPointer(), n) == 0)
        {
            found.add ({ i, i + n });
            p += n;
            i += n;
            continue;
        }

        // The index leaves out line breaks when it serves as a glyph number, as in searchInRun():
        // "cd" in "ab\ncd" then starts at 2. For a position in a code document they count, and the
        // same match starts at 3.
        if (*p != '\n' || countLineBreaks)
            ++i;

        ++p;
    }

    return found;
}

void MarkdownParser::Element::searchInRun (const juce::AttributedString& run, const juce::String& searchText, juce::Point<float> textOffset,
                                            float layoutWidth)
{
    searchResults.clearQuick();

    if (searchText.isEmpty())
        return;

    const auto found = findOccurrences (run.getText(), searchText, false);

    if (found.isEmpty())
        return;

    // The run is laid out once more with allNormal set, as the boxes below are taken from
    // normalText alone. Without a layoutWidth the last width of the element is used, so a search
    // needs a height pass before it; lists and comments pass their narrower width.
    auto glyphs = layoutText (run, layoutWidth < 0.0f ? lastWidth : layoutWidth, true);
    glyphs.addXOffset (textOffset.x);
    glyphs.addYOffset (textOffset.y);

    for (const auto& r : found)
    {
        // Cut to the glyphs that exist: with 10 glyphs, a match at 8 to 12 is boxed as 8 to 10,
        // and one starting at 10 or later gets no box. A match wrapped over two lines gets one box
        // around both parts.
        const auto last = juce::jmin (r.getEnd(), glyphs.normalText.getNumGlyphs());

        if (r.getStart() < last)
            searchResults.add (glyphs.normalText.getBoundingBox (r.getStart(), last - r.getStart(), true));
    }
}

void MarkdownParser::Element::setLinkAreas (const MarkdownTextLayout& layout, juce::Array<HyperLink>& links, float yOffset)
{
    for (const auto& entry : layout.hyperlinkAreas)
    {
        for (auto& link : links)
        {
            // Areas and links are paired by their range in the run. Such ranges start at 0 in each
            // item or cell, so lists and tables pass the links of one item or cell at a time; in a
            // joined list, two items with a link at 0 to 4 would be mixed up.
            if (link.urlRange == entry.textRange)
            {
                link.area = entry.area.translated (0.0f, yOffset);
                break;
            }
        }
    }
}

//==============================================================================
float MarkdownParser::TextBlock::getHeightForWidth (float width)
{
    layout = layoutText (content, width);
    layout.addYOffset (getTopMargin());

    // The links are hit in the element's band, its top margin above it; the text is drawn
    // the inset below the band's top.
    setLinkAreas (layout, hyperLinks, getTopMargin() + inset);
    return layout.getHeight() + 2.0f * inset;
}

void MarkdownParser::TextBlock::searchInContent (const juce::String& s)
{
    searchInRun (content, s, { 0.0f, inset + getTopMargin() });
}

void MarkdownParser::TextBlock::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    getHeightForWidthCached (area.getWidth());

    // The search boxes are measured from the band's top, as the renderer gives them; the
    // selection and the text share the band inside the inset.
    drawSearchResults (g, area);
    area.removeFromTop (juce::jmin (inset, area.getHeight()));
    area.removeFromBottom (juce::jmin (inset, area.getHeight()));
    drawSelection (g, area);
    layout.drawCopyWithOffset (g, area);
}

float MarkdownParser::Headline::getTextOffset() const
{
    // Levels past the style's factors take none.
    const auto& sizes = parent->getStyleData().headlineFontSize;
    // Level 1 takes the first factor, level 5 and deeper share the fifth. A factor of 2 at font
    // size 17 lowers the text by 34 px.
    const auto index = (size_t) juce::jlimit (0, 4, level - 1);
    return (index < sizes.size() ? sizes[index] : 0.0f) * parent->getStyleData().fontSize;
}

float MarkdownParser::Headline::getHeightForWidth (float width)
{
    layout = layoutText (content, width);
    layout.addYOffset (getTextOffset());

    // Code and links take the headline's colour too, on a faint light background.
    auto& style = layout.styleData;
    style.textColour = style.codeColour = style.linkColour = parent->styleData.headlineColour;
    style.codeBgColour = style.linkBgColour = juce::Colours::white.withAlpha (0.1f);

    if (imageURL.getType() != MarkdownLink::Invalid)
    {
        // Icons that are drawn in the text colour take the headline's.
        const auto textColour = parent->styleData.textColour;
        // resolveImage() works with the parser's own style, so the colour is swapped there for the
        // one call and put back straight after; otherwise later blocks would take the headline's
        // colour.
        parent->styleData.textColour = parent->styleData.headlineColour;
        img = parent->resolveImage (imageURL, layout.getHeight());
        parent->styleData.textColour = textColour;
    }

    return layout.getHeight() + bottomMargin;
}

void MarkdownParser::Headline::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    // In the drawing's coordinates, 15 px above the band; the renderer's next height pass
    // writes the document's own value again before it jumps to an anchor.
    anchorY = area.getY() - 15.0f;
    getHeightForWidthCached (area.getWidth());
    area.removeFromBottom (juce::jmin (bottomMargin, area.getHeight()));

    float underlineIndent = 0.0f;
    const auto band = area;

    if (img.isValid())
    {
        g.setOpacity (1.0f);
        g.drawImageAt (img, juce::roundToInt (area.getX()) + 5, (int) area.getY());
        // The text moves right by the icon's width plus 5 px: an icon 24 px wide in a band at x =
        // 0 puts the text at 29 and, with underlineIndent, the line at 44.
        // Headline::searchInContent() relies on the same shift.
        area.removeFromLeft (juce::jmin ((float) img.getWidth(), area.getWidth()));
        area.removeFromLeft (juce::jmin (5.0f, area.getWidth()));
        underlineIndent = 15.0f;
    }

    // The search boxes are measured from the band's corner, the icon's room included.
    drawSelection (g, area);
    drawSearchResults (g, band);

    if (level <= 3)
    {
        g.setColour (juce::Colour (0xff808080).withAlpha (0.2f));
        g.drawHorizontalLine ((int) area.getBottom(), area.getX() + underlineIndent, area.getRight());
    }

    layout.drawCopyWithOffset (g, area);
}

//==============================================================================
float MarkdownParser::BulletPointList::getIndent() const
{
    // One value for the text's indent, the width taken from it and the box of the mark, 20.4 px at
    // font size 17; changed here, all of them follow.
    return 1.2f * parent->getStyleData().fontSize;
}

float MarkdownParser::BulletPointList::getHeightForWidth (float width)
{
    // Filled afresh from the rows, as the areas are written into row.links and hyperLinks holds
    // copies; without the clearing each pass would add all the links again.
    hyperLinks.clearQuick();
    float h = 0.0f;

    // Every item has the gap above it; the inset is above the first and below the last.
    for (auto& row : rows)
    {
        h += lineGap;
        row.layout = layoutText (row.content, juce::jmax (1.0f, width - getIndent()));
        row.layout.addXOffset (getIndent());
        // With two items 20 px high and a gap g, the rows start at inset + g and inset + 2g + 20.
        // draw() and searchInContent() both use this value, so they need no sum of their own.
        row.y = inset + h;
        setLinkAreas (row.layout, row.links, getTopMargin() + row.y);
        hyperLinks.addArray (row.links);
        h += row.layout.getHeight();
    }

    return 2.0f * inset + h;
}

void MarkdownParser::BulletPointList::searchInContent (const juce::String& s)
{
    // Each item is searched where it was laid out; the boxes of all items are joined.
    juce::RectangleList<float> all;

    for (const auto& row : rows)
    {
        // searchInRun() empties searchResults each time, so the boxes of one item are saved before
        // the next is searched. The width has to be the one used in getHeightForWidth(), or the
        // lines would break elsewhere.
        searchInRun (row.content, s, { getIndent(), row.y }, juce::jmax (1.0f, getLastWidth() - getIndent()));

        for (const auto& r : searchResults)
            all.add (r);
    }

    searchResults.clearQuick();

    for (const auto& r : all)
        searchResults.add (r);
}

void MarkdownParser::BulletPointList::drawMark (juce::Graphics& g, int, float x, float y) const
{
    const auto& style = parent->getStyleData();
    const auto font = parent->getNormalFont (style.fontSize);
    g.setColour (style.textColour);
    g.setFont (font);
    // The box ends at y, the item's baseline, and reaches one font height up. JUCE takes a plain
    // char string as ASCII, so the mark is passed as UTF-8 explicitly.
    g.drawText (juce::CharPointer_UTF8 (" \xe2\x80\xa2 "), juce::Rectangle<float> (x, y - font.getHeight(), getIndent(), font.getHeight()),
                juce::Justification::topLeft, false);
}

void MarkdownParser::EnumerationList::drawMark (juce::Graphics& g, int index, float x, float y) const
{
    const auto& style = parent->getStyleData();
    const auto font = parent->getBoldFont (style.fontSize);
    g.setColour (style.textColour.withMultipliedAlpha (0.8f));
    g.setFont (font);
    g.drawText (juce::String (index + 1) + ".", juce::Rectangle<float> (x, y + 3.0f - font.getHeight(), getIndent(), font.getHeight()),
                juce::Justification::topLeft, false);
}

void MarkdownParser::BulletPointList::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto height = getHeightForWidthCached (area.getWidth());
    drawHighlight (g, area.withHeight (height));

    // Each item's first baseline is at its row's top; the marks stand on that line.
    for (int i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows.getReference (i);
        drawMark (g, i, area.getX(), area.getY() + row.y);
        row.layout.drawCopyWithOffset (g, area.withTrimmedTop (row.y));
    }
}

//==============================================================================
float MarkdownParser::Comment::getBorder() const
{
    return parent->getStyleData().fontSize / 17.0f * intensity;
}

float MarkdownParser::Comment::getHeightForWidth (float width)
{
    const auto b = getBorder();
    // Of the three borders taken from the width, one is the shift at the left of the text and two
    // stay free at the right. searchInContent() has to use the same width and shift, or its boxes
    // would miss the words.
    layout = layoutText (content, juce::jmax (1.0f, width - 3.0f * b));
    layout.addYOffset (getTopMargin() + b);
    layout.addXOffset (b);
    setLinkAreas (layout, hyperLinks, getTopMargin());
    return layout.getHeight() + 3.0f * b;
}

void MarkdownParser::Comment::searchInContent (const juce::String& s)
{
    const auto b = getBorder();
    searchInRun (content, s, { b, getTopMargin() + b }, juce::jmax (1.0f, getLastWidth() - 3.0f * b));
}

void MarkdownParser::Comment::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    getHeightForWidthCached (area.getWidth());
    const auto b = getBorder();
    const auto box = area.withHeight (juce::jmax (0.0f, area.getHeight() - 2.0f * b));

    // The bar at the left is the box's grey twice over, so darker.
    drawHighlight (g, box);
    g.setColour (juce::Colour (0xff808080).withAlpha (0.2f));
    g.fillRect (box);
    g.fillRect (box.withWidth (juce::jmax (0.0f, 3.0f * parent->getStyleData().fontSize / 17.0f)));
    layout.drawCopyWithOffset (g, box);
}

void MarkdownParser::HorizontalRuler::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    drawHighlight (g, area.withHeight (22.0f));
    g.setColour (parent->getStyleData().tableLineColour);
    g.drawHorizontalLine ((int) (area.getY() + 1.0f), area.getX(), area.getRight());
}

//==============================================================================
juce::Array<juce::Range<float>> MarkdownParser::MarkdownTable::getColumns (float width) const
{
    // Widths of 1 and 3 in a table of 400 px add up to 4 and give columns from 0 to 100 and from
    // 100 to 400. A value of fixedWidthOffset + 120 means 120 px at any table width and stays out
    // of the sum.
    float relativeSum = 0.0f;

    for (auto w : columnWidths)
        if (w <= fixedWidthOffset)
            relativeSum += (float) w;

    juce::Array<juce::Range<float>> columns;
    float x = 0.0f;

    for (auto w : columnWidths)
    {
        const auto columnWidth = w > fixedWidthOffset ? (float) (w - fixedWidthOffset)
                                                      : (relativeSum > 0.0f ? width * (float) w / relativeSum : 0.0f);
        columns.add ({ x, x + columnWidth });
        x += columnWidth;
    }

    return columns;
}

void MarkdownParser::MarkdownTable::layoutRow (Row& row, const juce::Array<juce::Range<float>>& columns, float y)
{
    row.y = y;
    float contentHeight = 0.0f;

    for (auto& cell : row.cells)
    {
        const auto column = columns[cell.columnIndex];
        cell.layout = layoutText (cell.content, juce::jmax (1.0f, column.getLength() - 2.0f * cellMargin));

        // Measured before the shift: the layout's height spans from 0, so afterwards it would
        // hold the row's position too.
        contentHeight = juce::jmax (contentHeight, cell.layout.getHeight());

        // A cell that holds only a picture is as high as the picture.
        cell.img = {};

        if (cell.content.getText().isEmpty() && cell.imageURL.getType() != MarkdownLink::Invalid)
        {
            cell.img = parent->resolveImage (cell.imageURL, juce::jmax (0.0f, column.getLength() - 2.0f * cellMargin - 4.0f));
            contentHeight = juce::jmax (contentHeight, (float) cell.img.getHeight());
        }
        // The first baseline sits this far into the row; drawing lifts it back by the room a
        // smaller font leaves (see draw()).
        cell.layout.addXOffset (column.getStart() + cellMargin);
        cell.layout.addYOffset (y + 2.0f * cellMargin + 10.0f);
    }

    row.height = contentHeight + 2.0f * cellMargin;

    // A second loop, as the row's height is known only after its highest cell; all cells of the
    // row get that height.
    for (auto& cell : row.cells)
    {
        const auto column = columns[cell.columnIndex];
        cell.area = { column.getStart(), y, column.getLength(), row.height };
        // Where draw() puts the text, so a click finds the word it lands on.
        setLinkAreas (cell.layout, cell.cellLinks, getTopMargin() + frameInset - (20.0f - parent->getStyleData().fontSize));
        hyperLinks.addArray (cell.cellLinks);
    }
}

float MarkdownParser::MarkdownTable::getHeightForWidth (float width)
{
    // layoutRow() adds the links of its cells to the list, so it has to start empty at each pass.
    // The header comes first, then the rows from the top, which is also the order of the HTML.
    hyperLinks.clearQuick();
    const auto columns = getColumns (width);
    float y = 0.0f;

    if (! headerRow.cells.isEmpty())
    {
        layoutRow (headerRow, columns, y);
        y += headerRow.height;
    }

    for (auto& row : rows)
    {
        layoutRow (row, columns, y);
        y += row.height;
    }

    // The frame is inset by 10 px above and below its rows.
    return y + 2.0f * frameInset;
}

void MarkdownParser::MarkdownTable::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto height = getHeightForWidthCached (area.getWidth());
    const auto& style = parent->getStyleData();
    const auto band = area.withHeight (height).withTrimmedTop (frameInset).withTrimmedBottom (frameInset);
    // At font size 17 the text is lifted by 3 px, at 20 not at all. layoutRow() takes the same
    // amount off the link areas, so the two lines have to change together.
    const auto textArea = band.translated (0.0f, -(20.0f - style.fontSize));

    drawHighlight (g, area.withHeight (height));
    g.setColour (style.tableBgColour);
    g.fillRect (band);

    if (! headerRow.cells.isEmpty())
    {
        g.setColour (style.tableHeaderBgColour);
        g.fillRect (band.withHeight (headerRow.height));
    }

    g.setColour (style.tableLineColour);
    g.drawRect (band, 1.0f);

    for (const auto& column : getColumns (area.getWidth()))
        if (column.getStart() > 0.0f)
            g.fillRect (band.getX() + column.getStart(), band.getY(), 1.0f, band.getHeight());

    auto drawRow = [&] (const Row& row)
    {
        if (row.y > 0.0f)
        {
            g.setColour (style.tableLineColour);
            g.fillRect (band.getX(), band.getY() + row.y, band.getWidth(), 1.0f);
        }

        for (const auto& cell : row.cells)
        {
            if (cell.img.isValid())
            {
                g.setOpacity (1.0f);
                // Centred in both directions: a picture 100 px wide in a cell of 200 starts 50 px
                // in. Pictures are placed in the band itself and not in the lifted textArea.
                g.drawImageAt (cell.img, (int) (band.getX() + cell.area.getX() + (cell.area.getWidth() - (float) cell.img.getWidth()) * 0.5f),
                               (int) (band.getY() + row.y + (row.height - (float) cell.img.getHeight()) * 0.5f));
            }
            else
            {
                cell.layout.drawCopyWithOffset (g, textArea);
            }
        }
    };

    drawRow (headerRow);

    for (const auto& row : rows)
        drawRow (row);
}

//==============================================================================
MarkdownParser::CodeBlock::~CodeBlock()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    // Deleted at once if there is no view, if there is no message manager, or if this thread holds
    // the manager's lock, which the message thread counts as doing by itself.
    if (component == nullptr || mm == nullptr || mm->currentThreadHasLockedMessageManager())
    {
        component.reset();
        return;
    }

    // A view goes on the message thread; this thread must not wait for it (a script thread
    // may hold a lock the message thread is waiting for), so the view is handed over. When
    // the message thread takes no more messages, it goes here.
    auto* view = component.release();

    if (! juce::MessageManager::callAsync ([view] { delete view; }))
        delete view;
}

namespace
{
// Other threads make a code view under the message manager's lock: the export, and a script
// laying out its markdown, hold it already and pass at once. A thread that cannot be told to
// stop never waits for it (nothing could end the wait), and one asked to stop gets no lock.
bool mayWaitForMessageManagerLock()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    // juce::Thread::getCurrentThread() gives null on the message thread and on threads JUCE didn't
    // start; the message thread passes by the second test, the others only if they hold the lock.
    return mm != nullptr && (juce::Thread::getCurrentThread() != nullptr || mm->currentThreadHasLockedMessageManager());
}
} // namespace

juce::Component* MarkdownParser::CodeBlock::createComponent (int maximumWidth)
{
    if (! mayWaitForMessageManagerLock())
        return nullptr;

    const ExitAwareMessageManagerLock mm;
    // Null means that the lock wasn't gained, not that the block is empty, so a caller has to cope
    // with a missing view. The view itself stays with the element.
    return mm.lockWasGained() ? makeComponent (maximumWidth) : nullptr;
}

MarkdownCodeComponentBase* MarkdownParser::CodeBlock::makeComponent (int maximumWidth) const
{
    // Called with the message manager's lock held, as each caller here does. One view is kept and
    // resized, so addImageLinks() and the height pass work on the same view that createComponent()
    // hands out.
    if (component == nullptr)
    {
        if (useSnapshot)
        {
            component = std::make_unique<SnapshotMarkdownCodeComponent> (syntax, code, parent);
        }
        else
        {
            component = std::make_unique<MarkdownCodeComponentBase> (syntax, code, parent->getStyleData().fontSize, parent);
            component->initialiseEditor();
            component->addChildren();
        }
    }

    component->setSize (juce::jmax (0, maximumWidth), component->getPreferredHeight());
    return component.get();
}

void MarkdownParser::CodeBlock::addImageLinks (juce::Array<MarkdownLink>& links) const
{
    // The view knows its links; the export asks for them on its own thread, outside the lock.
    if (! mayWaitForMessageManagerLock())
        return;

    const ExitAwareMessageManagerLock mm;

    if (mm.lockWasGained())
        makeComponent (imageLinkWidth)->addImageLinksOfComponent (links);
}

void MarkdownParser::CodeBlock::searchInContent (const juce::String& searchText)
{
    // Boxes of an earlier search never stay over code that no longer matches.
    searchResults.clearQuick();

    const auto found = findOccurrences (code, searchText, true);

    if (found.isEmpty() || ! mayWaitForMessageManagerLock())
        return;

    const ExitAwareMessageManagerLock mm;

    if (! mm.lockWasGained())
        return;

    // A view of its own, so that the shown one keeps its size and scroll position.
    const auto width = std::isfinite (getLastWidth()) ? (int) juce::jlimit (0.0f, 1.0e6f, getLastWidth()) : 0;
    MarkdownCodeComponentBase view (syntax, code, parent->getStyleData().fontSize, parent);
    view.initialiseEditor();
    view.addChildren();
    view.setSize (juce::jmax (1, width), view.getPreferredHeight());

    auto* editor = view.getEditor();

    if (editor == nullptr)
        return;

    const auto& document = view.getDocument();

    for (const auto& r : found)
    {
        // Only the outline of all the characters is needed, so merging their boxes would be work
        // for nothing. A match over several lines gets one box around them.
        juce::RectangleList<int> characters;

        for (int i = r.getStart(); i < r.getEnd(); ++i)
            characters.addWithoutMerging (editor->getCharacterBounds (juce::CodeDocument::Position (document, i)));

        const auto box = characters.getBounds();

        if (! box.isEmpty())
            searchResults.add (box.toFloat().translated ((float) editor->getX(), (float) editor->getY()));
    }

    for (auto& b : searchResults)
        b.translate (0.0f, searchOffset);
}

float MarkdownParser::CodeBlock::getHeightForWidth (float width)
{
    if (mayWaitForMessageManagerLock())
    {
        // The view is asked for its height under the lock it was made under.
        const ExitAwareMessageManagerLock mm;

        if (mm.lockWasGained())
            return (float) makeComponent (std::isfinite (width) ? (int) juce::jlimit (0.0f, 1.0e6f, width) : 0)->getPreferredHeight() + 20.0f;
    }

    // Without the view a panel's picture is not fetched: it takes the least height.
    if (useSnapshot)
        return (float) SnapshotMarkdownCodeComponent::minimumHeight + 20.0f;

    // Without the view: the height it will have, by its line height (the code font's height,
    // rounded) and the collapse rule.
    const auto lineHeight = juce::roundToInt (juce::Font ("Consolas", 14.0f, juce::Font::plain)
                                                  .withHeight (parent->getStyleData().fontSize).getHeight());
    const auto numLines = juce::StringArray::fromLines (code).size();
    // At a line height of 17 px, ten open lines need (10 + 2) * 17 + 20 = 224 px, while a
    // collapsed block needs 2 * 17 + 20 = 54 px however long its code is. Code beyond the limit
    // counts as collapsed until a view says otherwise.
    const auto collapsed = numLines > MarkdownCodeComponentBase::maximumOpenLines
                             && (component == nullptr || component->isCollapsed());
    return (float) (lineHeight * (collapsed ? 2 : numLines + 2)) + 20.0f;
}

//==============================================================================
juce::Result MarkdownParser::Element::prepareLinksForHtmlExport()
{
    // The layout has to come before the loop: lists and tables refill hyperLinks from their rows
    // in each height pass, so a pass made afterwards would bring the unresolved links back.
    getHeightForWidth (850.0f);

    if (parent == nullptr)
        return juce::Result::ok();

    auto* holder = parent->getDatabaseHolder();

    const auto page = parent->getLastLink();
    const bool knowsItsPage = page.getType() != MarkdownLink::Invalid && page.getType() != MarkdownLink::Anchor;

    for (auto& h : hyperLinks)
    {
        // An anchor alone means this page: exported, it needs the page's own address, since
        // the HTML form of a bare anchor has no page to name.
        if (h.url.getType() == MarkdownLink::Anchor && knowsItsPage)
        {
            h.url = page.withAnchor (h.url.toString (MarkdownLink::Format::Anchor));
            continue;
        }

        // The database gets the first try, then each resolver works on the result of the one
        // before, so their order matters. Without a database the link goes to them as it is.
        auto resolved = holder != nullptr ? holder->getDatabase().getLink (h.url.toString (MarkdownLink::Format::UrlWithAnchor))
                                          : h.url;

        for (auto* r : parent->getLinkResolvers())
            resolved = r->resolveLinkType (resolved);

        if (resolved.getType() == MarkdownLink::FileOrFolder)
            return juce::Result::fail ("Can't resolve link `" + h.url.toString (MarkdownLink::Format::UrlWithAnchor) + "`");

        h.url = resolved;
    }

    return juce::Result::ok();
}

juce::String MarkdownParser::Element::generateHtmlWithLinks (const juce::File& baseDirectory) const
{
    const auto html = generateHtml();

    if (hyperLinks.isEmpty())
        return html;

    const bool useBase = baseDirectory.isDirectory();
    juce::StringArray forms;

    // Entry i belongs to the placeholder with number i, which is why hyperLinks has to keep the
    // order in which the text was written.
    for (const auto& h : hyperLinks)
        forms.add (Markdown2HtmlConverter::escapeAttribute ((useBase ? h.url.withRoot (baseDirectory, false) : h.url).toString (MarkdownLink::Format::HtmlLink)));

    // One pass over the text: a replace per link went over the whole text each time, so a
    // paragraph of thousands of links took seconds. A placeholder whose number names no link
    // stays as it is.
    const auto text = html.toStdString();
    static const std::string marker ("{LINK");
    std::string result;
    result.reserve (text.size());
    // Marks the end of the text that is already dealt with. Nothing before it is searched again,
    // so a {LINK1} inside an inserted address stays as it is.
    size_t position = 0;

    for (auto found = text.find (marker); found != std::string::npos; found = text.find (marker, position))
    {
        auto digitsEnd = found + marker.size();

        // At most nine digits are read, so the largest number is 999999999 and std::stoi can't
        // overflow an int. A tenth digit then fails the test for the closing brace.
        while (digitsEnd < text.size() && digitsEnd - found - marker.size() < 9 && std::isdigit ((unsigned char) text[digitsEnd]) != 0)
            ++digitsEnd;

        const auto numDigits = digitsEnd - found - marker.size();

        // A number is written without leading zeros, as the placeholders are.
        const bool leadingZero = numDigits > 1 && text[found + marker.size()] == '0';

        if (numDigits == 0 || leadingZero || digitsEnd >= text.size() || text[digitsEnd] != '}')
        {
            // Only the marker is copied, so a placeholder right behind it is still found:
            // {LINK{LINK0} keeps its first five characters and gets the address after them.
            result.append (text, position, found + marker.size() - position);
            position = found + marker.size();
            continue;
        }

        const auto index = std::stoi (text.substr (found + marker.size(), numDigits));
        result.append (text, position, found - position);

        if (index < forms.size())
            result += forms[index].toStdString();
        else
            result.append (text, found, digitsEnd + 1 - found);

        position = digitsEnd + 1;
    }

    result.append (text, position, std::string::npos);
    return juce::String::fromUTF8 (result.data(), (int) result.size());
}

juce::String MarkdownParser::TextBlock::generateHtml() const
{
    int counter = 0;
    return Markdown2HtmlConverter::createTag (Markdown2HtmlConverter::createHtmlFromAttributedString (content, counter), "p");
}

juce::String MarkdownParser::Comment::generateHtml() const
{
    int counter = 0;
    return Markdown2HtmlConverter::createTag (Markdown2HtmlConverter::createHtmlFromAttributedString (content, counter),
                                              "p", "class=\"comment\"");
}

juce::String MarkdownParser::Headline::generateHtml() const
{
    juce::String icon;

    // The icon's address is written in directly and not as a placeholder, as it isn't in
    // hyperLinks; the links of the text keep their numbers from 0.
    if (imageURL.getType() != MarkdownLink::Invalid)
        icon = Markdown2HtmlConverter::createTag ({}, "img", "src=\"" + Markdown2HtmlConverter::escapeAttribute (imageURL.toString (MarkdownLink::Format::HtmlLink)) + "\"");

    int counter = 0;
    // The anchor loses its first character for the id, so #setup gives the id setup, the form a
    // link to #setup looks for in HTML. Level 2 gives the tag h2.
    return Markdown2HtmlConverter::createTag (icon + Markdown2HtmlConverter::createHtmlFromAttributedString (content, counter),
                                              "h" + juce::String (level),
                                              "id=\"" + Markdown2HtmlConverter::escapeAttribute (anchorURL.substring (1)) + "\"");
}

juce::String MarkdownParser::BulletPointList::generateHtml() const
{
    juce::String items;
    // One counter for all items: if the first item has two links, the second goes on with number
    // 2, which matches the joined list in hyperLinks.
    int counter = 0;

    for (const auto& r : rows)
        items << Markdown2HtmlConverter::createTag (Markdown2HtmlConverter::createHtmlFromAttributedString (r.content, counter), "li");

    return Markdown2HtmlConverter::createTag (items, getHtmlListType());
}

juce::String MarkdownParser::CodeBlock::generateHtml() const
{
    return Markdown2HtmlConverter::createCodeHtml (syntax, code);
}

juce::String MarkdownParser::MarkdownTable::generateHtml() const
{
    // Shared by header and rows, so the numbers run on through the whole table, in the order in
    // which layoutRow() joins the links.
    int counter = 0;

    const auto cellHtml = [&counter] (const Cell& c)
    {
        if (c.imageURL.getType() != MarkdownLink::Invalid)
            return Markdown2HtmlConverter::createTag ({}, "img", "src=\"" + Markdown2HtmlConverter::escapeAttribute (c.imageURL.toString (MarkdownLink::Format::HtmlLink)) + "\"");

        return Markdown2HtmlConverter::createHtmlFromAttributedString (c.content, counter);
    };

    juce::String header;

    // Header cells are written as text only: a picture in the header is not exported.
    for (const auto& c : headerRow.cells)
        header << Markdown2HtmlConverter::createTag (Markdown2HtmlConverter::createHtmlFromAttributedString (c.content, counter), "td");

    auto body = Markdown2HtmlConverter::createTag (header, "thead");

    for (const auto& r : rows)
    {
        juce::String cells;

        for (const auto& c : r.cells)
            cells << Markdown2HtmlConverter::createTag (cellHtml (c), "td");

        body << Markdown2HtmlConverter::createTag (cells, "tr");
    }

    return Markdown2HtmlConverter::createTag (body, "table");
}

juce::String MarkdownParser::ImageElement::generateHtml() const
{
    constexpr float fullWidth = 2000.0f;
    auto w = fullWidth;
    // A value of w that is still 2000 afterwards is taken as no width given, and no style is
    // written. Up to 1 it is a share, so 0.5 gives 50%; above that it is pixels, so 300 gives
    // 300px.
    ImageProvider::updateWidthFromURL (imageURL, w);

    juce::String attributes;

    if (w != fullWidth)
    {
        if (w <= 1.0f)
            attributes << "style=\"max-width:" << juce::roundToInt (w * 100.0f) << "%;\" ";
        else
            attributes << "style=\"max-width:" << juce::roundToInt (w) << "px;\" ";
    }

    attributes << "src=\"{LINK0}\"";
    return Markdown2HtmlConverter::createTag ({}, "img", attributes);
}

} // namespace orvo
