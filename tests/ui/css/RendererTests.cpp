/*
 * Draws parsed style sheets into a 200 x 200 image in memory and checks chosen pixels.
 * PaintFixture parses the CSS, hands the values to a root component and looks up the sheet of its
 * one child; paint() then builds a Renderer for that child on the root's state watcher and passes
 * it to the test's lambda. Expected colours follow from box geometry and alpha blending, so a
 * change to sizes in a sheet usually moves the pixels to check. A few checks read state bits or
 * computed lengths without painting.
 */
#include "ui/css/CSSRootComponent.h"
#include "ui/css/ComponentStyleProperties.h"
#include "ui/css/Parser.h"
#include "ui/css/Renderer.h"

#include <gtest/gtest.h>

using namespace orvo::simple_css;

namespace
{
    // Joins a plain component with the CSS root, which brings the css, animator and stateWatcher
    // members used by the fixture.
    struct PaintRoot  : public juce::Component, public CSSRootComponent {};

    /** A sheet for "div" and a root with one child, painted into an image without a window. */
    struct PaintFixture
    {
        // The order matters: parse() fills the values before they are read, and the sheet is
        // looked up last, once the child has its parent, bounds and type.
        explicit PaintFixture (const juce::String& code)
        {
            Parser p (code);
            p.parse();
            root.css = p.getCSSValues();
            // Set after the assignment above, which replaces root.css as a whole.
            root.css.setAnimator (&root.animator);
            root.setSize (200, 200);
            root.addAndMakeVisible (child);
            child.setBounds (0, 0, 200, 200);
            // The child is a bare juce::Component, so this type is what lets "div" rules apply to
            // it.
            ComponentStyleProperties::setCustomType (child, Selector (juce::String ("div")));
            sheet = root.css.getForComponent (&child);
        }

        // The image starts fully transparent, so alpha 0 in a test means that nothing was drawn
        // there. The Renderer lives for one call, and states overridden on it end with it; the
        // state watcher belongs to the root and lasts as long as the fixture.
        template <typename F>
        juce::Image paint (F&& f)
        {
            juce::Image image (juce::Image::ARGB, 200, 200, true);
            juce::Graphics g (image);
            Renderer r (&child, root.stateWatcher);
            f (g, r);
            return image;
        }

        juce::Image paintBox (juce::Rectangle<float> area)
        {
            return paint ([&] (juce::Graphics& g, Renderer& r) { r.drawBackground (g, area, sheet); });
        }

        // Members are destroyed in reverse order, so the child goes while its parent still exists.
        PaintRoot root;
        juce::Component child;
        StyleSheet::Ptr sheet;
    };

    juce::Image makeImage (int w, int h, juce::Colour c)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        image.clear (image.getBounds(), c);
        return image;
    }
}

TEST (Renderer, ABorderBoxKeepsTheBackgroundInsideTheBorderStroke)
{
    // The border is half transparent so that whatever lies beneath it shows in the blended pixel.
    // The %s is filled in by String::replace, not by a format call.
    const char* base = "div { background-color: #ff0000; border-width: 2px; border-color: rgba(0, 0, 255, 0.5); %s }";

    PaintFixture borderBox (juce::String (base).replace ("%s", "box-sizing: border-box;"));
    auto withBorderBox = borderBox.paintBox ({ 0, 0, 20, 20 });
    EXPECT_EQ (withBorderBox.getPixelAt (10, 10), juce::Colour (0xffff0000));
    EXPECT_EQ (withBorderBox.getPixelAt (1, 10).getRed(), 0);           // only the half-transparent border
    EXPECT_GT (withBorderBox.getPixelAt (0, 10).getBlue(), 100);
    // With a 2px border, columns 0 and 1 belong to the stroke and column 2 is the first one of the
    // background.
    EXPECT_EQ (withBorderBox.getPixelAt (2, 10), juce::Colour (0xffff0000));

    PaintFixture contentBox (juce::String (base).replace ("%s", ""));
    auto under = contentBox.paintBox ({ 0, 0, 20, 20 }).getPixelAt (1, 10);
    // Half blue over full red leaves roughly 127 of each; the limit of 50 leaves room for
    // rounding.
    EXPECT_GT (under.getRed(), 50);                                        // the background runs under the border
    EXPECT_GT (under.getBlue(), 50);
}

TEST (Renderer, DisplayNoneDrawsNothingNotEvenPseudoElements)
{
    PaintFixture f ("div { background-color: red; display: none; } div::before { content: ''; width: 10px; background-color: red; }");
    auto image = f.paintBox ({ 0, 0, 100, 100 });

    // x = 5 would lie in the 10px wide ::before element and x = 50 in the box itself.
    for (auto p : { juce::Point<int> (5, 50), juce::Point<int> (50, 50) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0);
}

TEST (Renderer, ABackgroundWithoutASheetDrawsNothing)
{
    PaintFixture f ("div { background-color: red; }");
    // The null goes in place of the fixture's own sheet, which would have painted this pixel red.
    auto image = f.paint ([] (juce::Graphics& g, Renderer& r) { r.drawBackground (g, { 0, 0, 100, 100 }, nullptr); });
    EXPECT_EQ (image.getPixelAt (50, 50).getAlpha(), 0);
}

TEST (Renderer, ObjectFitPlacesAnImageAsABrowserWould)
{
    struct Case { const char* fit; juce::Rectangle<int> drawn; };

    // The picture is 100 x 50 and the area 200 x 200. "contain" scales by the smaller ratio, 2,
    // giving 200 x 100 with 50 free above; "cover" takes the larger, 4. "none" keeps the size and
    // centres it at (200 - 100) / 2 = 50 and (200 - 50) / 2 = 75. "scale-down" never enlarges, so
    // it equals "none" here.
    const Case cases[] = {
        { "fill",       { 0, 0, 200, 200 } },
        { "contain",    { 0, 50, 200, 100 } },
        { "cover",      { 0, 0, 200, 200 } },      // 400 x 200, clipped to the area
        { "none",       { 50, 75, 100, 50 } },
        { "scale-down", { 50, 75, 100, 50 } },
    };

    auto picture = makeImage (100, 50, juce::Colours::green);

    for (auto& c : cases)
    {
        PaintFixture f (juce::String ("div { object-fit: ") + c.fit + "; }");
        auto image = f.paint ([&] (juce::Graphics& g, Renderer& r) { r.drawImage (g, picture, { 0, 0, 200, 200 }, f.sheet, true); });

        // The grid of 50 x 50 points includes 50 and 150, the first row inside and the first row
        // below the "contain" box. ASSERT stops at the first wrong point instead of reporting
        // thousands.
        for (int y = 2; y < 200; y += 4)
            for (int x = 2; x < 200; x += 4)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha() > 128, c.drawn.contains (x, y)) << c.fit << " at " << x << ", " << y;
    }
}

TEST (Renderer, LiveStateReportsDisabledCheckedAndManualBits)
{
    juce::TextButton b;
    b.setClickingTogglesState (true);
    b.setToggleState (true, juce::dontSendNotification);
    b.getProperties().set ("first-child", true);
    // The property holds raw bits that are combined with the live ones, so 512 turns up unchanged
    // in the result.
    b.getProperties().set ("manualPseudoState", 512);

    EXPECT_EQ (Renderer::getPseudoClassFromComponent (&b), 256 | 1 | 512);

    // Disabling adds 64 and must leave the other bits as they were.
    b.setEnabled (false);
    EXPECT_EQ (Renderer::getPseudoClassFromComponent (&b), 256 | 1 | 512 | 64);
    EXPECT_EQ (Renderer::getPseudoClassFromComponent (nullptr), 0);
}

TEST (Renderer, AnOverriddenStateIsDrawnInsteadOfTheLiveOne)
{
    PaintFixture f ("div { background-color: red; } div:hover { background-color: #0000ff; }");
    auto image = f.paint ([&] (juce::Graphics& g, Renderer& r)
    {
        // No mouse is over the child, so a blue box can come from the override alone. It has to be
        // set before drawing.
        r.setPseudoClassState (PseudoClassState::Hover, true);
        r.setPseudoClassState (PseudoClassState::Hover);     // an override stays set
        r.drawBackground (g, { 0, 0, 100, 100 }, f.sheet);
    });

    EXPECT_EQ (image.getPixelAt (50, 50), juce::Colour (0xff0000ff));
}

TEST (Renderer, OpacityFadesTheBoxAndCountsAsOneAboveOne)
{
    struct Case { const char* opacity; int alpha, alphaOfBorderOverBackground; };
    // Background and border are faded separately, not as one group. At 0.5 the background alone
    // has alpha 128; under the border the two layers leave 0.5 * 0.5 = 0.25 uncovered, so 0.75 *
    // 255 gives about 191. The second pixel, at x = 1, lies in the 4px border.
    const Case cases[] = { { "0", 0, 0 }, { "0.5", 128, 191 }, { "2", 255, 255 } };

    for (auto& c : cases)
    {
        PaintFixture f (juce::String ("div { background: linear-gradient(red, red); border-width: 4px; border-color: blue; opacity: ")
                        + c.opacity + "; }");
        auto image = f.paintBox ({ 0, 0, 100, 100 });
        EXPECT_NEAR (image.getPixelAt (50, 50).getAlpha(), c.alpha, 2) << c.opacity;
        EXPECT_NEAR (image.getPixelAt (1, 50).getAlpha(), c.alphaOfBorderOverBackground, 2) << c.opacity;
    }
}

TEST (Renderer, ABoxShadowIsDrawnOutsideTheBoxThroughTheStateWatcher)
{
    PaintFixture f ("div { background-color: red; box-shadow: 10px 0px 0px black; }");
    auto image = f.paint ([&] (juce::Graphics& g, Renderer& r)
    {
        // Runs before the draw, on the same watcher the renderer was built with, and takes target
        // and state from that renderer so that both work on the same ones.
        f.root.stateWatcher.checkChanges (r.getTarget(), f.sheet, r.getPseudoClassState());
        r.drawBackground (g, { 50, 50, 50, 50 }, f.sheet);
    });

    // The box spans 50 to 100 and its shadow 60 to 110: at 75 the box covers the shadow, at 105
    // the shadow shows alone, and 45 lies outside both.
    EXPECT_EQ (image.getPixelAt (75, 75), juce::Colour (0xffff0000));
    EXPECT_EQ (image.getPixelAt (105, 75), juce::Colour (0xff000000));
    EXPECT_EQ (image.getPixelAt (45, 75).getAlpha(), 0);
}

TEST (Renderer, ANonAbsoluteBeforeElementTakesItsSpaceFromTheElementsAfterIt)
{
    struct Case { const char* position; juce::uint32 colourAt50; };
    // Both elements want 60 of 100 pixels. A relative ::before takes 0 to 60 and leaves 40 for
    // ::after, so x = 50 is green. An absolute one takes no space: ::after gets its full 60 pixels
    // at the right, from 40 on, and covers the green at 50.
    const Case cases[] = { { "relative", 0xff00ff00 }, { "absolute", 0xff0000ff } };

    for (auto& c : cases)
    {
        PaintFixture f (juce::String ("div::before { content: ''; width: 60px; background-color: #00ff00; position: ")
                        + c.position + "; } div::after { content: ''; width: 60px; background-color: #0000ff; }");
        auto image = f.paintBox ({ 0, 0, 100, 20 });

        EXPECT_EQ (image.getPixelAt (10, 10), juce::Colour (0xff00ff00)) << c.position;
        EXPECT_EQ (image.getPixelAt (50, 10), juce::Colour (c.colourAt50)) << c.position;
        EXPECT_EQ (image.getPixelAt (90, 10), juce::Colour (0xff0000ff)) << c.position;
    }
}

TEST (Renderer, TextIsDrawnInTheSheetsColour)
{
    PaintFixture f ("div { color: #ff0000; font-size: 40px; }");
    auto image = f.paint ([&] (juce::Graphics& g, Renderer& r) { r.renderText (g, { 0, 0, 200, 200 }, "MMMM", f.sheet); });

    // Pixels with alpha of 200 or less are skipped, which leaves out the soft edges of the glyphs;
    // the large font still gives enough solid ones.
    int red = 0, other = 0;

    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (auto p = image.getPixelAt (x, y); p.getAlpha() > 200)
                (p.getRed() > 200 && p.getGreen() < 50 ? red : other)++;

    EXPECT_GT (red, 100);
    EXPECT_EQ (other, 0);
}

TEST (Renderer, LengthsBeyondTheIntegerRangeAreClampedBeforeTheyAreDrawn)
{
    PaintFixture f ("div { width: 1e12px; margin-left: -1e30px; background-color: #ff0000; }");
    // The sheet is dereferenced next, so a failed lookup has to end the test here.
    ASSERT_NE (f.sheet, nullptr);

    // The limit is the same in both directions, and it also holds for the result of a calc(),
    // where 1e30 * 10 must not get past it.
    EXPECT_EQ (f.sheet->getPixelValue ({ 0, 0, 10, 10 }, { "width", 0 }), ExpressionParser::maxLength);
    EXPECT_EQ (f.sheet->getPixelValue ({ 0, 0, 10, 10 }, { "margin-left", 0 }), -ExpressionParser::maxLength);
    EXPECT_EQ (ExpressionParser::evaluate ("calc(1e30px * 10)", { true, { 0, 0, 10, 10 }, 16.0f }), ExpressionParser::maxLength);

    // A box scaled beyond the renderer's range is left out; a plain one still fills its area.
    PaintFixture scaled ("div { transform: scale(1e6) translate(1e6px, 1e6px); background-color: #ff0000; }");
    auto image = scaled.paintBox ({ 0, 0, 200, 200 });
    EXPECT_EQ (image.getPixelAt (100, 100).getAlpha(), 0);

    // Same area and pixel as above without the transform, which shows that the empty result came
    // from the scaling.
    PaintFixture plain ("div { background-color: #ff0000; }");
    EXPECT_EQ (plain.paintBox ({ 0, 0, 200, 200 }).getPixelAt (100, 100), juce::Colours::red);
}
