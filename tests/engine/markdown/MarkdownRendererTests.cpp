/*
 * Checks the Markdown renderer from the outside: heights, painted pixels, search boxes, link hits,
 * selection, page history, scrolling and listeners. The usual path is to give a renderer its text,
 * parse it, call getHeightForWidth() and only then draw, search, select or jump, because those
 * steps use the heights which the layout left in the elements. Tests about numbers measure text
 * with a fixed width per character, while InkPage uses real fonts and compares results with the
 * pixels drawn. Scrolls reach a listener through the message queue, so a test has to call
 * pumpMessages() before it looks at what RecordingListener collected.
 */
#include "engine/markdown/MarkdownRenderer.h"

#include "engine/markdown/MarkdownElements.h"
#include "engine/markdown/MarkdownTextLayout.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

/** Every character 10 pixels wide, so that layouts do not depend on the machine's fonts. */
MarkdownParser::StringWidthFunction tenPixelsACharacter()
{
    // The font is ignored, so headlines and body text are equally wide per character: "Short." is
    // 60 pixels in both.
    return [] (const juce::Font&, const juce::String& s) { return 10.0f * (float) s.length(); };
}

/** Pages named by their link: "/pageN" shows "# Page N" and a paragraph. */
struct PageResolver  : public MarkdownParser::LinkResolver
{
    juce::String getContent (const MarkdownLink& link) override
    {
        // The anchor is kept in the string and cut off again below, so "/page4#part" gives the
        // headline "Page 4" just as "/page4" does.
        const auto url = link.toString (MarkdownLink::Format::UrlWithAnchor);

        if (url.startsWith ("/page"))
            return "# Page " + url.fromFirstOccurrenceOf ("/page", false, false).upToFirstOccurrenceOf ("#", false, false)
                     + "\n\nSome text of the page.\n";

        // Empty content means that the link is not resolved. The history test relies on this with
        // "/nowhere", the small-stack test with "/self".
        return {};
    }

    // The resolver holds no state, so a newly made one is as good as a copy and the parser
    // argument can be ignored.
    LinkResolver* clone (MarkdownParser*) const override   { return new PageResolver(); }
    juce::Identifier getId() const override                 { return "PageResolver"; }
    int getPriority() const override                        { return 1000; }
};

// Keeps what it is told in the order of arrival, so a test can count the calls as well as read the
// last value. Tests clear the scrolls when only later ones matter.
struct RecordingListener  : public MarkdownRenderer::Listener
{
    void markdownWasParsed (const juce::Result& r) override { results.add (r.wasOk()); }
    void scrollToAnchor (float y) override                  { scrolls.add (y); }

    juce::Array<bool> results;
    juce::Array<float> scrolls;
};

// Runs the message loop for 20 milliseconds, which delivers scrolls posted before the call. It
// must be called on the message thread. A test that expects no scroll also needs it, since an
// undelivered one would otherwise go unnoticed.
void pumpMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

// Tells which page is showing: PageResolver starts each page with one headline, so after a jump to
// "/page2" this is "Page 2". A document without a headline gives an empty string.
juce::String firstHeadline (const MarkdownRenderer& r)
{
    for (auto* e : r.getElements())
        if (auto* h = dynamic_cast<const MarkdownParser::Headline*> (e))
            return h->getContent().getText();

    return {};
}

// Goes by alpha alone, not by colour, so it needs an image that started out transparent. Row y0 is
// counted and row y1 is not; an alpha of 100 or less, as at the soft edge of a letter, is left
// out.
int countColouredPixels (const juce::Image& image, int y0, int y1)
{
    int count = 0;

    // Rows outside the image are clipped away, so callers may pass a bottom edge beyond it; a
    // range that ends up empty counts 0.
    for (int y = juce::jmax (0, y0); y < juce::jmin (image.getHeight(), y1); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 100)
                ++count;

    return count;
}

/** Red text at a large size, on no background. */
void useRedText (MarkdownRenderer& r)
{
    // Changes a copy of the style and hands it back, which leaves the other settings as they were.
    // Call it before measuring, because the font size changes the heights.
    auto style = r.getStyleData();
    style.textColour = juce::Colours::red;
    style.headlineColour = juce::Colours::red;
    style.fontSize = 20.0f;
    r.setStyleData (style);
}

//==============================================================================
TEST (MarkdownRenderer, TheHeightAddsTopMarginsAndElementHeightsAndRecordsWhereEachHeadlineStarts)
{
    MarkdownRenderer r ("# First\n\nA paragraph of words.\n\n## Second\n\n- one\n- two\n\n---\n", tenPixelsACharacter());
    r.parse();
    const auto height = r.getHeightForWidth (300.0f);

    // Rebuilds the total by hand: before an element is added, this is the height at which its top
    // margin begins.
    float expected = 0.0f;
    juce::Array<float> headlineTops;

    for (auto* e : r.getElements())
    {
        // Has to come before the addition below: a headline's anchor is the place above its own
        // top margin, so the first one is at 0.
        if (dynamic_cast<MarkdownParser::Headline*> (e) != nullptr)
            headlineTops.add (expected);

        expected += e->getTopMargin() + e->getLastHeight();
        EXPECT_EQ (e->getLastWidth(), 300.0f);
    }

    // Headline, paragraph, headline, list and rule make at least five elements.
    EXPECT_GE (r.getElements().size(), 5);
    EXPECT_FLOAT_EQ (height, expected);
    ASSERT_EQ (headlineTops.size(), 2);

    int index = 0;

    for (auto* e : r.getElements())
        if (auto* h = dynamic_cast<MarkdownParser::Headline*> (e))
        {
            // The index cannot run past the array, since the same elements were just counted as
            // two headlines.
            EXPECT_FLOAT_EQ (h->anchorY, headlineTops[index++]);
        }

    // Rules out that both anchors were simply left at 0, which the comparison alone would not show
    // for the first one.
    EXPECT_GT (headlineTops[1], 0.0f);
}

TEST (MarkdownRenderer, AWidthOfZeroAnswersTheLastTotalAndOnlyAForcedOrNewWidthMeasuresAgain)
{
    // Counts how often text is measured, which is how the test tells a stored answer from a new
    // layout. It is declared before the renderer because the renderer's function refers to it.
    int measured = 0;
    MarkdownRenderer r ("A paragraph with several words that wrap.", [&] (const juce::Font&, const juce::String& s)
    {
        ++measured;
        return 10.0f * (float) s.length();
    });
    r.parse();

    const auto fresh = r.getHeightForWidth (0.0f);
    EXPECT_GT (measured + 1, 0);
    // The text has 41 characters, 410 pixels by this function: one line at 1000, several at 100.
    // Hence the narrow height must be the greater one.
    const auto wide = r.getHeightForWidth (1000.0f);
    const auto narrow = r.getHeightForWidth (100.0f);
    EXPECT_GT (narrow, wide);
    EXPECT_LE (fresh, wide);

    // The last total, not a layout at width 0.
    EXPECT_FLOAT_EQ (r.getHeightForWidth (0.0f), narrow);

    // The same width again must return the stored total without a single further measurement.
    const auto before = measured;
    EXPECT_FLOAT_EQ (r.getHeightForWidth (100.0f), narrow);
    EXPECT_EQ (measured, before);

    // The second argument forces a new layout although the width has not changed.
    r.getHeightForWidth (100.0f, true);
    EXPECT_GT (measured, before);

    // A new text drops the total: the same width is measured again, not answered with the
    // cleared total.
    r.setNewText ("Short.");
    // A renderer that never held the longer text gives the height to expect, so nothing of the old
    // layout can hide in the result.
    MarkdownRenderer reference ("", tenPixelsACharacter());
    reference.setNewText ("Short.");
    EXPECT_FLOAT_EQ (r.getHeightForWidth (100.0f), reference.getHeightForWidth (100.0f));
    EXPECT_GT (r.getHeightForWidth (100.0f), 0.0f);
}

TEST (MarkdownRenderer, TheFirstPaintAfterALayoutPaintsEverythingAndLaterOnesOnlyWhatIsVisible)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    MarkdownRenderer r ("HHHH\n\n---\n\n---\n\n---\n\n---\n\n---\n\nHHHH\n");
    r.parse();
    useRedText (r);

    // The area is taller than the text, so whatever is missing from a picture was skipped for
    // being outside the visible rectangle and not cut off by the area.
    const juce::Rectangle<float> area (0.0f, 0.0f, 200.0f, 400.0f);
    const auto height = r.getHeightForWidth (200.0f);
    // Both limits are needed: the text must end inside the 400 rows of the picture, and its last
    // line must lie well below the 40 visible rows.
    ASSERT_LT (height, 400.0f);
    ASSERT_GT (height, 150.0f);

    const juce::Rectangle<int> topOnly (0, 0, 200, 40);
    // The last element's height ends at the total, so subtracting it gives the row where the last
    // "HHHH" begins.
    const auto lastTextTop = (int) (height - r.getElements().getLast()->getLastHeight());

    // Each call draws into a new transparent image with the same 40 visible rows, so differences
    // between pictures come from the renderer's state. The order of the calls therefore matters.
    const auto paint = [&]
    {
        juce::Image image (juce::Image::ARGB, 200, 400, true);
        juce::Graphics g (image);
        r.draw (g, area, topOnly);
        return image;
    };

    // Only the top is asked for, yet the last line must be there too, as this is the first paint
    // since the layout.
    const auto first = paint();
    EXPECT_GT (countColouredPixels (first, 0, 40), 30);
    EXPECT_GT (countColouredPixels (first, lastTextTop, (int) height + 1), 30);

    // The layout is unchanged by now, so the last line is outside the visible rows and must be
    // skipped.
    const auto second = paint();
    EXPECT_GT (countColouredPixels (second, 0, 40), 30);
    EXPECT_EQ (countColouredPixels (second, lastTextTop, 400), 0);

    // A forced measure makes the next paint complete again.
    r.getHeightForWidth (200.0f, true);
    EXPECT_GT (countColouredPixels (paint(), lastTextTop, (int) height + 1), 30);

    // An empty visible rectangle always paints everything.
    juce::Image all (juce::Image::ARGB, 200, 400, true);
    {
        juce::Graphics g (all);
        // The paint just before used up the complete one owed after the forced measure, so the
        // last line can only appear here because no visible rectangle is given.
        r.draw (g, area);
    }
    EXPECT_GT (countColouredPixels (all, lastTextTop, (int) height + 1), 30);
}

TEST (MarkdownRenderer, AnAreaShorterThanTheTextCutsTheElementsAtItsBottom)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    MarkdownRenderer r ("HHHH\n\nHHHH\n\nHHHH\n\nHHHH\n");
    r.parse();
    useRedText (r);

    const auto full = r.getHeightForWidth (200.0f);
    const auto firstBottom = r.getElements()[0]->getTopMargin() + r.getElements()[0]->getLastHeight();
    // Makes sure that plenty of text lies below the cut; otherwise an empty lower part would prove
    // nothing.
    ASSERT_GT (full, 3.0f * firstBottom);

    juce::Image image (juce::Image::ARGB, 200, 300, true);
    {
        juce::Graphics g (image);
        // The area ends exactly where the first of the four paragraphs ends.
        r.draw (g, { 0.0f, 0.0f, 200.0f, firstBottom });
    }

    EXPECT_GT (countColouredPixels (image, 0, (int) firstBottom), 30);
    // The bottom is rounded down to a whole row, so the row it falls in is allowed to hold ink and
    // counting starts one below.
    EXPECT_EQ (countColouredPixels (image, (int) firstBottom + 1, 300), 0);
}

TEST (MarkdownRenderer, TheAnchorForAHeightIsTheLastHeadlineAboveItButNotTheDocumentsFirst)
{
    MarkdownRenderer r ("# Top\n\ntext\n\n## Middle\n\ntext\n\n## End\n\ntext\n", tenPixelsACharacter());
    r.parse();
    const auto total = r.getHeightForWidth (300.0f);

    float middleTop = 0.0f, endTop = 0.0f;

    // Whatever is not "#middle" is written to endTop: "#top" goes there first and "#end" replaces
    // it, being the last headline.
    for (auto* e : r.getElements())
        if (auto* h = dynamic_cast<MarkdownParser::Headline*> (e))
            (h->getAnchorURL() == "#middle" ? middleTop : endTop) = h->anchorY;

    // The first headline is above this height, but the start of the document is reported as no
    // anchor at all.
    EXPECT_EQ (r.getAnchorForY (1), juce::String());
    EXPECT_EQ (r.getAnchorForY ((int) middleTop + 5), "#middle");
    EXPECT_EQ (r.getAnchorForY ((int) endTop + 5), "#end");
    // A height far below the text still belongs to the last headline.
    EXPECT_EQ (r.getAnchorForY ((int) total + 500), "#end");
}

TEST (MarkdownRenderer, SearchHitsAreMovedToTheirElementsPlaceInTheDocument)
{
    // The longest paragraph has 30 characters, 300 pixels, so at a width of 500 each stays on one
    // line and gives one box at most.
    MarkdownRenderer r ("first paragraph\n\nsecond paragraph with the word\n\nthird word\n", tenPixelsACharacter());
    r.parse();
    r.getHeightForWidth (500.0f);

    const auto hits = r.searchInContent ("word");
    ASSERT_EQ (hits.getNumRectangles(), 2);

    // Collects where each element begins below its top margin, and finally the total. A hit in the
    // second paragraph must then lie between bands[1] and bands[2]; a box left in its element's
    // own coordinates would start too high.
    float top = 0.0f;
    juce::Array<float> bands;

    for (auto* e : r.getElements())
    {
        top += e->getTopMargin();
        bands.add (top);
        top += e->getLastHeight();
    }

    bands.add (top);

    EXPECT_GE (hits.getRectangle (0).getY(), bands[1]);
    EXPECT_LE (hits.getRectangle (0).getBottom(), bands[2]);
    EXPECT_GE (hits.getRectangle (1).getY(), bands[2]);
    EXPECT_LE (hits.getRectangle (1).getBottom(), bands[3] + 1.0f);
}

/** A page of one paragraph, a headline, a list and a quote, each holding a "needle" that is
    a link; text and links in colours of their own, on no background.
*/
struct InkPage
{
    // The order counts: the style is set before the text is measured, and the total must be known
    // before paint() can size its image.
    InkPage()
    {
        auto style = r.getStyleData();
        style.textColour = juce::Colours::red;
        style.headlineColour = juce::Colours::blue;
        style.linkColour = juce::Colours::lime;
        // Backgrounds behind links and code are made invisible, because a filled box would count
        // as ink and make the words look larger than they are.
        style.linkBgColour = juce::Colours::transparentBlack;
        style.codeBgColour = juce::Colours::transparentBlack;
        style.bgColour = juce::Colours::black;
        r.setStyleData (style);
        r.setNewText ("# Top\n\nthe [needle](/a) here\n\n## The needle\n\n- an item\n- the [needle](/b) item\n\n> the [needle](/c) quote\n");
        total = r.getHeightForWidth (width);
    }

    juce::Image paint()
    {
        // Drawing starts at row 0, so a row of the picture is also a height in the document. The
        // 20 extra rows show ink that runs out at the bottom.
        juce::Image image (juce::Image::ARGB, (int) width, (int) total + 20, true);
        juce::Graphics g (image);
        r.draw (g, { 0.0f, 0.0f, width, total });
        return image;
    }

    /** The bounds of the pixels the test accepts, within a window of the picture. */
    template <typename Wanted>
    static juce::Rectangle<int> inkIn (const juce::Image& image, juce::Rectangle<int> window, Wanted isWanted)
    {
        // Stays empty until the first accepted pixel and then grows with each one: pixels at (3,
        // 5) and (7, 6) give x 3, y 5, width 5, height 2. Callers check for empty before they use
        // the position.
        juce::Rectangle<int> found;
        // Callers widen their windows past the picture's edges; clipping keeps the loops on real
        // pixels.
        window = window.getIntersection (image.getBounds());

        for (int y = window.getY(); y < window.getBottom(); ++y)
            for (int x = window.getX(); x < window.getRight(); ++x)
                if (isWanted (image.getPixelAt (x, y)))
                    found = found.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : found.getUnion ({ x, y, 1, 1 });

        return found;
    }

    // Passes the lime of the links and rejects the red of the text and the blue of the headlines.
    // Faint edge pixels fail on alpha.
    static bool isLinkInk (juce::Colour p)    { return p.getAlpha() > 150 && p.getGreen() > 150 && p.getRed() < 100 && p.getBlue() < 100; }
    static bool isAnyInk (juce::Colour p)     { return p.getAlpha() > 150 && (p.getRed() > 150 || p.getGreen() > 150 || p.getBlue() > 150); }

    static constexpr float width = 400.0f;
    // No width function is given, so text is measured with the font that draws it. With ten pixels
    // a character, boxes and link areas would not fit the ink.
    MarkdownRenderer r { "", {} };
    float total = 0.0f;
};

TEST (MarkdownRenderer, SearchBoxesLieOverTheWordsThePageDraws)
{
    InkPage page;
    const auto image = page.paint();
    const auto hits = page.r.searchInContent ("needle");
    ASSERT_EQ (hits.getNumRectangles(), 4) << "paragraph, headline, list item and quote";

    for (const auto& box : hits)
    {
        // The ink in the box's columns near its line: none may stick out of the box.
        const auto b = box.getSmallestIntegerContainer();
        // Looks 8 rows beyond the box above and below, so a box over rows 40 to 60 is checked from
        // 32 to 68 and ink sticking out is seen. Two columns are dropped on each side to keep
        // neighbouring letters out.
        const auto ink = InkPage::inkIn (image, b.expanded (0, 8).reduced (2, 0), InkPage::isAnyInk);

        ASSERT_FALSE (ink.isEmpty()) << box.toString();
        // One row of tolerance on either side allows for soft letter edges and rounding.
        EXPECT_GE (ink.getY(), b.getY() - 1) << box.toString();
        EXPECT_LE (ink.getBottom(), b.getBottom() + 1) << box.toString();
    }
}

TEST (MarkdownRenderer, ALinkIsHitWhereverItsWordIsDrawn)
{
    InkPage page;
    const auto image = page.paint();
    const juce::Rectangle<float> area (0.0f, 0.0f, InkPage::width, page.total);

    // The links' words, one per element, from the top down.
    juce::Array<juce::Rectangle<int>> words;

    // Finds one word per round: the first search gives the top row of the remaining green ink, the
    // second takes only the 30 rows from there. The next round starts 4 rows below the word, and
    // the loop ends when no green is left.
    for (int y = 0; y < image.getHeight();)
    {
        const auto ink = InkPage::inkIn (image, { 0, y, image.getWidth(), image.getHeight() - y }, InkPage::isLinkInk);

        if (ink.isEmpty())
            break;

        // The word's own rows: the green ink joined up from its first row.
        auto word = InkPage::inkIn (image, { 0, ink.getY(), image.getWidth(), 30 }, InkPage::isLinkInk);
        words.add (word);
        y = word.getBottom() + 4;
    }

    // Three and not four, because the needle in the headline is plain text and drawn in blue.
    ASSERT_EQ (words.size(), 3);
    const char* targets[] = { "/a", "/b", "/c" };

    for (int i = 0; i < words.size(); ++i)
    {
        const auto word = words[i];

        // Every row of the word's ink, at its middle column, hits its link.
        for (int y = word.getY(); y < word.getBottom(); ++y)
        {
            const auto link = page.r.getHyperLinkForPosition ({ word.getCentreX(), y }, area);
            EXPECT_EQ (link.url.toString (MarkdownLink::Format::UrlWithAnchor), juce::String (targets[i])) << "row " << y << " of " << word.toString();
        }

        // Ten rows above or below the word the link must be gone, so an area that is simply too
        // tall fails as well.
        EXPECT_FALSE (page.r.getHyperLinkForPosition ({ word.getCentreX(), word.getBottom() + 10 }, area).valid) << word.toString();
        EXPECT_FALSE (page.r.getHyperLinkForPosition ({ word.getCentreX(), word.getY() - 10 }, area).valid) << word.toString();
    }
}

TEST (MarkdownRenderer, TheSelectionShadesTheTextOfTheElementsItTakes)
{
    InkPage page;
    const auto plain = page.paint();

    for (int index = 1; index < page.r.getElements().size(); ++index)
    {
        // A selection of one pixel row in the element's band takes it alone.
        float top = 0.0f;

        // Sums the elements before this one, margins included; the element's own margin is added
        // separately, so bandTop is where its content starts.
        for (int i = 0; i < index; ++i)
            top += page.r.getElements()[i]->getTopMargin() + page.r.getElements()[i]->getLastHeight();

        auto* e = page.r.getElements()[index];
        const auto bandTop = top + e->getTopMargin();
        page.r.updateSelection ({ 0.0f, bandTop + 2.0f, 10.0f, 1.0f });
        // The text to copy ends with one line break per selected element, so a neighbour selected
        // by mistake would show up here.
        EXPECT_EQ (page.r.getSelectionContent(), e->getTextToCopy() + "\n") << index;

        // The shade (white at 5 % over nothing) reaches over every row of the element's ink.
        const auto shaded = page.paint();
        // The rows to check come from the picture without a selection, so they are the rows of the
        // text itself.
        const auto ink = InkPage::inkIn (plain, { 0, (int) bandTop, (int) InkPage::width, (int) e->getLastHeight() }, InkPage::isAnyInk);
        ASSERT_FALSE (ink.isEmpty()) << index;

        // Looks near the right edge, at column 397, so the shade has to span the width of the page
        // and not just the words.
        for (int y = ink.getY(); y < ink.getBottom(); ++y)
            EXPECT_GT (shaded.getPixelAt ((int) InkPage::width - 3, y).getAlpha(), 0) << index << ": row " << y;
    }
}

TEST (MarkdownRenderer, AJumpToAnAnchorShowsItsHeadlineRightBelowTheTop)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    InkPage page;
    RecordingListener listener;
    page.r.addListener (&listener);
    const auto image = page.paint();

    page.r.gotoLink (MarkdownLink ({}, "#the-needle"));
    // The jump only posts its scroll; without this the list would still be empty.
    pumpMessages();
    ASSERT_FALSE (listener.scrolls.isEmpty());
    const auto y = (int) listener.scrolls.getLast();

    // The first ink below the new top is the headline's, whole, within its margin and band.
    auto* headline = page.r.getElements()[2];
    // The page's elements begin with a headline and a paragraph, so "The needle" is the third.
    ASSERT_NE (dynamic_cast<MarkdownParser::Headline*> (headline), nullptr);
    const auto band = (int) std::ceil (headline->getTopMargin() + headline->getLastHeight());
    const auto first = InkPage::inkIn (image, { 0, y, image.getWidth(), band }, InkPage::isAnyInk);
    const auto blue = InkPage::inkIn (image, { 0, y, image.getWidth(), band },
                                      [] (juce::Colour p) { return p.getAlpha() > 150 && p.getBlue() > 150 && p.getRed() < 100; });

    ASSERT_FALSE (blue.isEmpty());
    // Red or green ink of the paragraph above would start higher than the blue, which would mean
    // the jump stopped too early.
    EXPECT_EQ (first.getY(), blue.getY()) << "nothing is drawn between the top and the headline";
    EXPECT_GT (blue.getY(), y + 2) << "the headline is not cut at the top";
    EXPECT_LT (blue.getBottom(), y + band);
}

TEST (MarkdownRenderer, TheSelectionTakesTheElementsItsBandMeetsAndCopiesTheirText)
{
    MarkdownRenderer r ("one\n\ntwo\n\nthree\n", tenPixelsACharacter());
    r.parse();
    r.getHeightForWidth (300.0f);

    const auto* second = r.getElements()[1];
    // The second element begins where the first one's height ends, so its top margin already
    // belongs to it.
    const auto secondTop = r.getElements()[0]->getTopMargin() + r.getElements()[0]->getLastHeight();
    const auto secondBottom = secondTop + second->getTopMargin() + second->getLastHeight();

    struct Case { float y, h; const char* copied; };
    // One element, two that the band just touches, all three, a band of no height, and one far
    // below the text. The fourth shows that a height of 0 still takes the element it falls in, the
    // last that a miss clears the earlier selection.
    const Case cases[] = {
        { secondTop + 1.0f, 2.0f, "two\n" },
        { 0.0f, secondTop + 1.0f, "one\ntwo\n" },
        { 0.0f, 10000.0f, "one\ntwo\nthree\n" },
        { secondBottom + 1.0f, 0.0f, "three\n" },
        { 100000.0f, 5.0f, "" },
    };

    for (const auto& c : cases)
    {
        r.updateSelection ({ 0.0f, c.y, 10.0f, c.h });
        EXPECT_EQ (r.getSelectionContent(), c.copied) << c.y << " " << c.h;
    }
}

//==============================================================================
TEST (MarkdownRenderer, GoingBackAndThenToANewPageLeavesNothingToGoForwardTo)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    MarkdownRenderer r ("start", tenPixelsACharacter());
    r.parse();
    r.setLinkResolver (new PageResolver());
    r.getHeightForWidth (300.0f);

    // The text given at the start is where the history begins, so there is nothing to go back to
    // yet.
    EXPECT_FALSE (r.canNavigate (true));

    for (auto page : { "/page1", "/page2", "/page3" })
        EXPECT_TRUE (r.gotoLink (MarkdownLink ({}, page)));

    EXPECT_EQ (firstHeadline (r), "Page 3");
    // True goes back and false goes forward: from page 3 two steps back reach page 1, and one
    // forward reaches page 2.
    EXPECT_TRUE (r.navigate (true));
    EXPECT_TRUE (r.navigate (true));
    EXPECT_EQ (firstHeadline (r), "Page 1");
    EXPECT_TRUE (r.canNavigate (false));

    EXPECT_TRUE (r.navigate (false));
    EXPECT_EQ (firstHeadline (r), "Page 2");

    // A new page opened from page 2 takes the place of page 3, so nothing is left ahead, while the
    // pages before it can still be reached.
    r.gotoLink (MarkdownLink ({}, "/page4"));
    EXPECT_EQ (firstHeadline (r), "Page 4");
    EXPECT_FALSE (r.canNavigate (false));
    EXPECT_TRUE (r.canNavigate (true));

    // A link nobody resolves is still a page of the history.
    r.gotoLink (MarkdownLink ({}, "/nowhere"));
    // The message stands in for the page's content, and one step back from it leads to page 4
    // again.
    EXPECT_TRUE (r.getMarkdownCode().startsWith ("Can't resolve link "));
    r.navigate (true);
    EXPECT_EQ (firstHeadline (r), "Page 4");
    pumpMessages();
}

TEST (MarkdownRenderer, GoingBackScrollsToWhereThePageWasAndGoingForwardDoesNot)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    MarkdownRenderer r ("start", tenPixelsACharacter());
    r.parse();
    r.setLinkResolver (new PageResolver());
    RecordingListener listener;
    r.addListener (&listener);
    r.getHeightForWidth (300.0f);

    r.gotoLink (MarkdownLink ({}, "/page1"));
    // Reports the visible area as a viewer would: page 1 is left at 120 and page 2 at 40.
    r.scrolled ({ 0, 120, 300, 100 });
    r.gotoLink (MarkdownLink ({}, "/page2"));
    r.scrolled ({ 0, 40, 300, 100 });
    pumpMessages();
    // Delivers and then forgets the scrolls caused by opening the pages, so the ones found later
    // come from navigate().
    listener.scrolls.clearQuick();

    r.navigate (true);
    pumpMessages();
    ASSERT_FALSE (listener.scrolls.isEmpty());
    EXPECT_FLOAT_EQ (listener.scrolls.getLast(), 120.0f);
    EXPECT_FLOAT_EQ (r.getLastScrollY(), 120.0f);

    listener.scrolls.clearQuick();
    r.navigate (false);
    pumpMessages();

    // Going forward may scroll elsewhere or not at all, and an empty list passes; only the
    // position restored on the way back must not return.
    for (auto y : listener.scrolls)
        EXPECT_NE (y, 120.0f);
}

TEST (MarkdownRenderer, ASuspendedRendererNeitherRecordsNorPostsAScroll)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    MarkdownRenderer r ("text");
    r.parse();
    RecordingListener listener;
    r.addListener (&listener);

    r.scrollToY (50.0f);
    pumpMessages();
    // One scroll gets through first, which shows that the listener works before its silence is
    // tested.
    ASSERT_EQ (listener.scrolls.size(), 1);

    r.setSuspendScrolling (true);
    r.scrollToY (80.0f);
    pumpMessages();
    EXPECT_EQ (listener.scrolls.size(), 1);
    // The suspended call must not overwrite the stored position either, so it stays at 50 and not
    // 80.
    EXPECT_FLOAT_EQ (r.getLastScrollY(), 50.0f);

    // A scroll posted before the renderer went is dropped with it.
    {
        MarkdownRenderer gone ("text");
        gone.addListener (&listener);
        gone.scrollToY (10.0f);
    }

    pumpMessages();
    EXPECT_EQ (listener.scrolls.size(), 1);
}

TEST (MarkdownRenderer, JumpingToAnAnchorScrollsToTheHeadlineOfThatNameARepeatedOneHavingItsOwn)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    MarkdownRenderer r ("# Intro\n\ntext\n\n## Same\n\ntext\n\n## Other\n\ntext\n\n## Same\n\ntext\n", tenPixelsACharacter());
    r.parse();
    RecordingListener listener;
    r.addListener (&listener);

    // Never laid out: nothing.
    r.gotoLink (MarkdownLink ({}, "#same"));
    // The link's anchor is remembered although there are no heights to jump to yet;
    // jumpToCurrentAnchor() uses it after the layout.
    pumpMessages();
    EXPECT_TRUE (listener.scrolls.isEmpty());

    r.getHeightForWidth (300.0f);
    juce::Array<float> sameTops;

    for (auto* e : r.getElements())
        if (auto* h = dynamic_cast<MarkdownParser::Headline*> (e))
            if (h->getContent().getText() == "Same")
                sameTops.add (h->anchorY);

    ASSERT_EQ (sameTops.size(), 2);
    EXPECT_LT (sameTops[0], sameTops[1]);

    // One scroll, to the first; the repeated headline is reached by its own anchor.
    r.jumpToCurrentAnchor();
    pumpMessages();
    // Compares the whole list, so a second scroll or one to the later headline would fail.
    EXPECT_EQ (listener.scrolls, juce::Array<float> ({ sameTops[0] }));

    // The second headline named "Same" is given the anchor "#same-1", which keeps it apart from
    // the first.
    r.gotoLink (MarkdownLink ({}, "#same-1"));
    r.jumpToCurrentAnchor();
    pumpMessages();
    EXPECT_FLOAT_EQ (r.getLastScrollY(), sameTops[1]);
}

TEST (MarkdownRenderer, AJumpAfterAPaintScrollsToTheHeightAboveTheHeadlineItsMarginBelowTheTop)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    MarkdownRenderer r ("# Intro\n\ntext\n\nmore text\n\n## Target\n\ntext\n", tenPixelsACharacter());
    r.parse();
    RecordingListener listener;
    r.addListener (&listener);
    const auto total = r.getHeightForWidth (300.0f);

    float bandTop = 0.0f;
    MarkdownParser::Headline* target = nullptr;

    for (auto* e : r.getElements())
    {
        auto* h = dynamic_cast<MarkdownParser::Headline*> (e);

        if (h != nullptr && h->getAnchorURL() == "#target")
        {
            target = h;
            // For the target only the margin is added, so bandTop ends where its content starts;
            // for the elements before it the height is added as well.
            bandTop += e->getTopMargin();
            break;
        }

        bandTop += e->getTopMargin() + e->getLastHeight();
    }

    ASSERT_NE (target, nullptr);

    // A paint, drawn 40 px down, leaves the drawn place behind.
    juce::Image image (juce::Image::ARGB, 300, (int) total + 60, true);
    {
        juce::Graphics g (image);
        r.draw (g, { 0.0f, 40.0f, 300.0f, total });
    }

    // A paint writes the drawn place into anchorY, including the offset of its area. With bandTop
    // 100 and a margin of 20 this is 40 + 100 - 15 = 125.
    EXPECT_FLOAT_EQ (target->anchorY, 40.0f + bandTop - 15.0f);

    r.gotoLink (MarkdownLink ({}, "#target"));
    pumpMessages();

    ASSERT_FALSE (listener.scrolls.isEmpty());
    // The jump must work from the layout and not from that painted place: in the same example it
    // scrolls to 100 - 20 = 80 and puts anchorY back to 80 as well.
    EXPECT_FLOAT_EQ (listener.scrolls.getLast(), bandTop - target->getTopMargin());
    EXPECT_FLOAT_EQ (target->anchorY, bandTop - target->getTopMargin());
}

TEST (MarkdownRenderer, TheExtraMouseButtonsNavigateAndBothHeldGoBack)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    MarkdownRenderer r ("start", tenPixelsACharacter());
    r.parse();
    r.setLinkResolver (new PageResolver());
    r.gotoLink (MarkdownLink ({}, "/page1"));
    r.gotoLink (MarkdownLink ({}, "/page2"));

    juce::Component c;
    // Builds a mouse event that differs only in its button flags; the component is there because
    // the event needs one.
    const auto eventWith = [&] (int flags)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (source, {}, juce::ModifierKeys (flags), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, {}, now, 1, false);
    };

    // An ordinary button is reported as not handled and leaves the page as it is.
    EXPECT_FALSE (r.navigateFromXButtons (eventWith (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_EQ (firstHeadline (r), "Page 2");

    // With both flags set, going back wins: page 2 gives way to page 1. The flag 256 alone then
    // goes forward to page 2 again.
    EXPECT_TRUE (r.navigateFromXButtons (eventWith (128 | 256)));
    EXPECT_EQ (firstHeadline (r), "Page 1");

    EXPECT_TRUE (r.navigateFromXButtons (eventWith (256)));
    EXPECT_EQ (firstHeadline (r), "Page 2");
    pumpMessages();
}

TEST (MarkdownRenderer, ListenersHearEachParseOnceAndGoneOnesAreSkipped)
{
    MarkdownRenderer r ("text");
    r.parse();
    RecordingListener kept;
    auto gone = std::make_unique<RecordingListener>();

    r.addListener (&kept);
    // Added twice on purpose: the listener must still hear each parse once.
    r.addListener (&kept);
    r.addListener (gone.get());
    r.setNewText ("other");
    // There is no message loop in this test, so parse results have to arrive during setNewText()
    // itself, unlike scrolls.
    EXPECT_EQ (kept.results.size(), 1);
    EXPECT_EQ (gone->results.size(), 1);

    // Destroyed without being removed first; the next parse must pass over it and still reach the
    // other listener.
    gone.reset();
    r.setNewText ("third");
    EXPECT_EQ (kept.results.size(), 2);

    r.removeListener (&kept);
    r.setNewText ("fourth");
    EXPECT_EQ (kept.results.size(), 2);
}

TEST (MarkdownRenderer, ElementComponentsArePlacedAtTheirElementsHeightAndLeaveTheOldTarget)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    MarkdownRenderer r ("Some text first.\n\n$[Press](/page1)\n", tenPixelsACharacter());
    r.parse();

    juce::Component target;
    target.setSize (500, 400);
    r.setTargetComponent (&target);
    r.setComponentOffset (7, 3);
    r.getHeightForWidth (500.0f);
    // Components are placed by the heights of the last layout, so the call has to follow
    // getHeightForWidth().
    r.updateCreatedComponents();

    ASSERT_EQ (target.getNumChildComponents(), 1);
    const auto* button = target.getChildComponent (0);
    const auto* text = r.getElements()[0];
    const auto* buttonElement = r.getElements()[1];
    // The offset of 3, the whole of the text element and the button's own top margin add up to the
    // button's top edge.
    const auto expectedY = 3.0f + text->getTopMargin() + text->getLastHeight() + buttonElement->getTopMargin();

    EXPECT_TRUE (button->isVisible());
    EXPECT_EQ (button->getPosition(), juce::Point<int> (7, (int) expectedY));
    EXPECT_EQ (button->getWidth(), MarkdownParser::ActionButton::maximumButtonWidth);
    EXPECT_FLOAT_EQ ((float) button->getHeight(), buttonElement->getLastHeight());

    // A second update adds nothing; a new target takes the components out of the old one.
    r.updateCreatedComponents();
    EXPECT_EQ (target.getNumChildComponents(), 1);

    // It is never given a size, so its width is 0, which the last check depends on.
    juce::Component other;
    r.setTargetComponent (&other);
    EXPECT_EQ (target.getNumChildComponents(), 0);

    // A target of no width gets nothing.
    r.updateCreatedComponents();
    EXPECT_EQ (other.getNumChildComponents(), 0);
}

TEST (MarkdownRenderer, TheLayoutCacheKeepsOneLayoutPerTextAndWidth)
{
    // The renderer is given only a pointer, so the cache is declared first and outlives it.
    MarkdownRenderer::LayoutCache cache;
    MarkdownRenderer r ("text", {}, &cache);
    r.parse();
    EXPECT_EQ (r.getLayoutCache(), &cache);

    const juce::AttributedString a ("some text"), b ("other text");
    // Layouts are compared by address: the same address means the same entry was found, a
    // different one that text or width made a new entry.
    const auto* first = &cache.getLayout (a, 100.0f);
    EXPECT_EQ (&cache.getLayout (a, 100.0f), first);
    EXPECT_NE (&cache.getLayout (a, 101.0f), first);
    EXPECT_NE (&cache.getLayout (b, 100.0f), first);
    // The entries are a at 100, a at 101 and b at 100. The repeated request added none, and
    // neither did parsing the renderer's text.
    EXPECT_EQ (cache.getNumEntries(), 3);
}

TEST (MarkdownRenderer, AScrollReachesOnlyTheListenersStillThereAndNothingOnceTheRendererIsGone)
{
    RecordingListener kept;
    auto gone = std::make_unique<RecordingListener>();
    auto r = std::make_unique<MarkdownRenderer> ("text");
    r->addListener (&kept);
    r->addListener (gone.get());

    // Posted, not delivered at once.
    r->scrollToY (40.0f);
    EXPECT_TRUE (kept.scrolls.isEmpty());
    // The listener goes after the scroll was posted and before it is delivered, so the delivery
    // itself must find out who is left.
    gone.reset();
    pumpMessages();
    EXPECT_EQ (kept.scrolls, juce::Array<float> ({ 40.0f }));

    // The viewer was closed before the posted call ran.
    r->scrollToY (80.0f);
    // The scroll to 80 is still waiting when the renderer goes, so the list must stay as it was.
    r.reset();
    pumpMessages();
    EXPECT_EQ (kept.scrolls, juce::Array<float> ({ 40.0f }));
}

TEST (MarkdownRenderer, WithoutAWidthFunctionTextIsMeasuredByTheFont)
{
    const MarkdownParser parser ("text");
    const juce::Font font (17.0f);

    // The empty text is included and must measure the same as the font says.
    for (auto* text : { "", "Word", "Two words with a W" })
        EXPECT_FLOAT_EQ (parser.getStringWidth (font, text), font.getStringWidthFloat (text));

    const MarkdownTextLayout layout (juce::AttributedString ("x"), 100.0f);
    // Checked with an assert because calling an empty function on the next line would throw.
    ASSERT_TRUE (layout.stringWidthFunction != nullptr);
    EXPECT_FLOAT_EQ (layout.stringWidthFunction (font, "Layout"), font.getStringWidthFloat ("Layout"));
}

TEST (MarkdownRenderer, HostileTextsAreLaidOutAndDrawnOnASmallStack)
{
    juce::String wideTable ("|"), wideRule ("|");

    // Makes a table row of 100000 columns and a rule to match, as the rule line turns the row
    // above it into a header.
    for (int i = 0; i < 100000; ++i)
    {
        wideTable << "a|";
        wideRule << "-|";
    }

    struct Case { const char* name; juce::String text; };
    // Each text repeats or nests one construct far beyond normal use, or leaves it open to the
    // end.
    const Case cases[] = {
        { "wide table",          wideTable + "\n" + wideRule + "\n" + wideTable + "\n" },
        { "deep quotes",         juce::String::repeatedString ("> ", 50000) + "x\n" },
        { "deep lists",          juce::String::repeatedString ("- ", 50000) + "x\n" + juce::String::repeatedString ("  - y\n", 2000) },
        { "open code block",     "```javascript\n" + juce::String::repeatedString ("var x = 1;\n", 5000) },
        { "open link and image", juce::String::repeatedString ("[a](", 20000) + juce::String::repeatedString ("![b](", 20000) },
        { "link to itself",      "# Top\n[again](#top) [self](/self#top)\n" },
    };

    for (const auto& c : cases)
    {
        struct Worker  : public juce::Thread
        {
            // The stack is 512 KB. Spread over 50000 nested quotes that is about 10 bytes a level,
            // so code that calls itself once per level would overflow it.
            explicit Worker (const juce::String& t)  : juce::Thread ("markdown", 512 * 1024), text (t) {}

            void run() override
            {
                MarkdownRenderer r (text, tenPixelsACharacter());
                height = r.getHeightForWidth (300.0f);
                juce::Image image (juce::Image::ARGB, 300, 200, true);
                juce::Graphics g (image);
                // The drawn area is limited to the 200 rows of the image, however tall the layout
                // turns out.
                r.draw (g, { 0.0f, 0.0f, 300.0f, juce::jmin (height, 200.0f) }, { 0, 0, 300, 200 });
                // Set as the last step, so it shows that parsing, measuring and drawing all came
                // to an end.
                finished = true;
            }

            juce::String text;
            // Starts below zero, so a thread that never got as far as measuring fails the height
            // check.
            float height = -1.0f;
            std::atomic<bool> finished { false };
        };

        Worker worker (c.text);
        worker.startThread();
        // Waits up to 60 seconds and gives false when the time runs out, so a text that takes far
        // too long fails under its name. The height is read only after this wait.
        EXPECT_TRUE (worker.waitForThreadToExit (60000)) << c.name;
        EXPECT_TRUE (worker.finished.load()) << c.name;
        // Rejects an infinite height as well as a negative one, and NaN fails the comparison with
        // 0.
        EXPECT_TRUE (worker.height >= 0.0f && std::isfinite (worker.height)) << c.name;
    }
}

} // namespace
} // namespace orvo
