/*
 * Paints image, label and border panels into off-screen images and compares pixels, so no window
 * is needed. The helper paintOnly calls paint directly, which leaves out child components; editors
 * and close buttons are therefore checked through their own state. Exact colours are expected in
 * flat areas, and isNear is used where an edge may be anti-aliased. A component needs its bounds
 * before it is painted, because they set the size of the image.
 */
#include "ui/controls/panels/BorderPanel.h"
#include "ui/controls/panels/ImageComponentWithMouseCallback.h"
#include "ui/controls/panels/MultilineLabel.h"
#include "ui/controls/ScriptedLookAndFeelHooks.h"
#include "ui/css/Selector.h"
#include "ui/css/CSSRootComponent.h"
#include "ui/css/ComponentStyleProperties.h"
#include "ui/css/Parser.h"
#include <limits>
#include "ui/css/StyleSheetLookAndFeel.h"
#include "tests/engine/main_controller/support/MiscLottieTestAnimation.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
// The image starts fully transparent, so alpha 0 means that paint did not touch a pixel. JUCE
// applies a component's own transparency outside paint, so it plays no part in the result.
juce::Image paintOnly (juce::Component& c)
{
    juce::Image img (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (img);
    c.paint (g);
    return img;
}

/** Equal within the rounding of anti-aliased edges. */
bool isNear (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
        && std::abs (a.getBlue() - b.getBlue()) <= 2 && std::abs (a.getAlpha() - b.getAlpha()) <= 2;
}

// Tells whether at least one pixel is not fully transparent, whatever its colour.
bool hasInk (const juce::Image& img)
{
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            if (img.getPixelAt (x, y).getAlpha() > 0)
                return true;

    return false;
}

/** A filmstrip of 100 x 400 whose four frames of 100 rows have their own colour. */
juce::Image createFilmstrip()
{
    juce::Image strip (juce::Image::ARGB, 100, 400, true);
    juce::Graphics g (strip);
    const juce::Colour frames[] = { juce::Colours::red, juce::Colours::green, juce::Colours::blue, juce::Colours::yellow };

    for (int i = 0; i < 4; ++i)
    {
        g.setColour (frames[i]);
        g.fillRect (0, i * 100, 100, 100);
    }

    return strip;
}

// The smallest possible draw action: it covers the whole target with one colour, so a single pixel
// shows whether it was replayed.
struct FillAll  : public DrawActions::ActionBase
{
    explicit FillAll (juce::Colour c) : colour (c) {}
    void perform (juce::Graphics& g) override                   { g.fillAll (colour); }
    dispatch::HashedCharPtr getDispatchId() const override      { return "fillAll"; }
    juce::Colour colour;
};
}

//==============================================================================
TEST (ImageComponentWithMouseCallback, AlphaIsClampedWhenDrawn)
{
    struct Case { float alpha; int minAlpha, maxAlpha; };
    // Values outside 0 to 1 are limited, and not-a-number must draw fully opaque. Half of 255 is
    // 127.5, so 126 to 129 leaves room for rounding.
    const Case cases[] = { { 1.5f, 255, 255 }, { 1.0f, 255, 255 }, { 0.5f, 126, 129 }, { -0.2f, 0, 0 },
                           { std::numeric_limits<float>::quiet_NaN(), 255, 255 } };

    for (const auto& c : cases)
    {
        ImageComponentWithMouseCallback image;
        image.setBounds (0, 0, 50, 50);
        image.setImage (createFilmstrip());
        image.setAlpha (c.alpha);
        const auto a = paintOnly (image).getPixelAt (25, 25).getAlpha();
        EXPECT_GE (a, c.minAlpha) << c.alpha;
        EXPECT_LE (a, c.maxAlpha) << c.alpha;
    }
}

TEST (ImageComponentWithMouseCallback, OffsetSelectsTheFilmstripFrame)
{
    ImageComponentWithMouseCallback image;
    image.setBounds (0, 0, 50, 50);
    image.setImage (createFilmstrip());

    struct Case { int offset; juce::Colour frame; };
    // The offset counts rows of the strip: 200 / 100 = 2 is the third frame, blue, and 300 is the
    // fourth, yellow.
    const Case cases[] = { { 0, juce::Colours::red }, { 200, juce::Colours::blue }, { 300, juce::Colours::yellow } };

    for (const auto& c : cases)
    {
        image.setOffset (c.offset);
        const auto img = paintOnly (image);

        // The points near two corners show that no neighbouring frame reaches into the drawn area.
        for (auto p : { juce::Point<int> (1, 1), juce::Point<int> (25, 25), juce::Point<int> (48, 48) })
            EXPECT_EQ (img.getPixelAt (p.x, p.y), c.frame) << c.offset << " at " << p.toString();
    }
}

TEST (ImageComponentWithMouseCallback, WithoutAnImageNothingIsDrawn)
{
    ImageComponentWithMouseCallback image;
    image.setBounds (0, 0, 20, 20);
    EXPECT_FALSE (hasInk (paintOnly (image)));
}

//==============================================================================
TEST (MultilineLabel, PasswordModePaintsOneStarPerCharacter)
{
    // Gives the three labels the same size, colours and alignment, so that their images can differ
    // only through the text drawn. The outline is made transparent to keep it out of the ink
    // check.
    const auto setUp = [] (juce::Label& l, const juce::String& text)
    {
        l.setBounds (0, 0, 120, 24);
        l.setColour (juce::Label::textColourId, juce::Colours::white);
        l.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
        l.setJustificationType (juce::Justification::centredLeft);
        l.setText (text, juce::dontSendNotification);
    };

    MultilineLabel password ("pw");
    setUp (password, "abc");
    password.setUsePasswordCharacter (true);

    // The reference is a plain juce::Label with three typed stars, one for each character of
    // "abc".
    juce::Label stars;
    setUp (stars, "***");

    juce::Label plain;
    setUp (plain, "abc");

    const auto shown = paintOnly (password);
    const auto expected = paintOnly (stars);
    const auto clearText = paintOnly (plain);

    int differencesToStars = 0, differencesToText = 0;

    for (int y = 0; y < shown.getHeight(); ++y)
    {
        for (int x = 0; x < shown.getWidth(); ++x)
        {
            differencesToStars += shown.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
            differencesToText += shown.getPixelAt (x, y) != clearText.getPixelAt (x, y) ? 1 : 0;
        }
    }

    // Two blank images would also have no differences, so it must be shown that something was
    // drawn at all.
    EXPECT_TRUE (hasInk (shown));
    EXPECT_EQ (differencesToStars, 0);
    EXPECT_GT (differencesToText, 0);
}

TEST (MultilineLabel, EditorFollowsTheMultilineAndPasswordSettings)
{
    struct Case { bool multiline, password; };
    const Case cases[] = { { false, false }, { true, false }, { false, true } };

    for (const auto& c : cases)
    {
        MultilineLabel label ("l");
        label.setBounds (0, 0, 120, 40);
        label.setText ("abc", juce::dontSendNotification);
        label.setMultiline (c.multiline);
        label.setUsePasswordCharacter (c.password);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        // The settings come first, as the editor is created here and takes them over.
        label.showEditor();

        auto* editor = label.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->isMultiLine(), c.multiline);
        EXPECT_EQ (editor->getReturnKeyStartsNewLine(), c.multiline);
        // JUCE uses 0 for an editor that shows its text as it is.
        EXPECT_EQ (editor->getPasswordCharacter(), c.password ? (juce::juce_wchar) '*' : (juce::juce_wchar) 0);

        if (c.password) // no stars behind the editor
        {
            // With the outline gone, the only ink left could come from the stars. The editor
            // itself is a child and is not painted by paintOnly.
            label.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
            EXPECT_FALSE (hasInk (paintOnly (label)));
        }
    }
}

TEST (MultilineLabel, StyleSheetsSeeItAsALabel)
{
    MultilineLabel label ("l");
    // The expected text is built from a Selector and not typed out, so it follows the format the
    // style sheets use.
    EXPECT_EQ (label.getProperties()["custom-type"].toString(), simple_css::Selector (simple_css::ElementType::Label).toString());
}

//==============================================================================
TEST (BorderPanel, DefaultsDrawAWhiteBoxWithAOnePixelBlackOutline)
{
    BorderPanel panel;
    panel.setBounds (0, 0, 20, 20);
    const auto img = paintOnly (panel);

    // The middle is a flat fill and must match exactly, while the outline pixels may be off by a
    // little.
    EXPECT_EQ (img.getPixelAt (10, 10), juce::Colours::white);
    EXPECT_TRUE (isNear (img.getPixelAt (0, 10), juce::Colours::black));
    EXPECT_TRUE (isNear (img.getPixelAt (19, 10), juce::Colours::black));
    EXPECT_TRUE (isNear (img.getPixelAt (10, 0), juce::Colours::black));
    EXPECT_FALSE (panel.getCloseButton().isVisible());
}

TEST (BorderPanel, TwoColoursGiveATopToBottomGradient)
{
    BorderPanel panel;
    panel.c1 = juce::Colours::red;
    panel.c2 = juce::Colours::blue;
    // Without this the black outline would cover the first and last rows and columns that are read
    // below.
    panel.borderSize = 0.0f;
    panel.setBounds (0, 0, 10, 100);
    const auto img = paintOnly (panel);

    // Rows 0, 50 and 99 of 100: nearly pure red, about half of each (255 / 2 = 127) and nearly
    // pure blue.
    const auto top = img.getPixelAt (5, 0), middle = img.getPixelAt (5, 50), bottom = img.getPixelAt (5, 99);
    EXPECT_GT (top.getRed(), 245);
    EXPECT_GT (bottom.getBlue(), 245);
    EXPECT_NEAR (middle.getRed(), 127, 4);
    EXPECT_NEAR (middle.getBlue(), 127, 4);
    EXPECT_EQ (img.getPixelAt (0, 50), middle); // no radius, no border: the whole component
}

TEST (BorderPanel, PopupPanelInsetsItsBoxAndShowsTheCloseButton)
{
    BorderPanel panel;
    // Set before the bounds, so that both the layout and the painting see the panel as a popup.
    panel.isPopupPanel = true;
    panel.setBounds (0, 0, 40, 40);
    const auto img = paintOnly (panel);

    EXPECT_EQ (img.getPixelAt (5, 20).getAlpha(), 0);
    EXPECT_TRUE (isNear (img.getPixelAt (12, 20), juce::Colours::black)); // outline around 12.5
    EXPECT_EQ (img.getPixelAt (20, 20), juce::Colours::white);
    EXPECT_TRUE (isNear (img.getPixelAt (27, 20), juce::Colours::black)); // 12.5 + 15 = 27.5
    EXPECT_EQ (img.getPixelAt (29, 20).getAlpha(), 0);
    EXPECT_TRUE (panel.getCloseButton().isVisible());
    // Sits in the top right corner: 40 - 24 = 16.
    EXPECT_EQ (panel.getCloseButton().getBounds(), juce::Rectangle<int> (16, 0, 24, 24));
}

TEST (BorderPanel, StyleSheetBoxReplacesTheDefaultBoxUnderACssRoot)
{
    struct SheetRoot  : public juce::Component, public simple_css::CSSRootComponent {};

    SheetRoot root;
    root.setBounds (0, 0, 40, 40);
    simple_css::Parser parser (".box { background: #ff0000; }");
    parser.parse();
    root.css = parser.getCSSValues();

    BorderPanel panel;
    panel.setBounds (0, 0, 40, 40);
    root.addAndMakeVisible (panel);
    // Gives the panel the class that the rule in the sheet asks for; the sheet itself is found
    // through the parent root.
    simple_css::ComponentStyleProperties::writeSelectorsToProperties (panel, { ".box" });

    // Without the style-sheet look-and-feel the panel keeps its own box.
    EXPECT_EQ (paintOnly (panel).getPixelAt (20, 20), juce::Colours::white);

    simple_css::StyleSheetLookAndFeel laf (root);
    panel.setLookAndFeel (&laf);
    EXPECT_TRUE (isNear (paintOnly (panel).getPixelAt (20, 20), juce::Colours::red));
    // The default box would be black in this column.
    EXPECT_TRUE (isNear (paintOnly (panel).getPixelAt (0, 20), juce::Colours::red)); // no border of its own
    // The panel has been painted twice with this look-and-feel, but it may be registered only
    // once.
    EXPECT_EQ (root.stateWatcher.getNumRegistrations(), 1);

    // A scripted look counts when it holds a style-sheet look, not otherwise.
    struct HoldingLookAndFeel  : public juce::LookAndFeel_V3,
                                 public ScriptedLookAndFeelHooks::StyleSheetHolder
    {
        simple_css::StyleSheetLookAndFeel* getStyleSheetLookAndFeel() override   { return held; }
        simple_css::StyleSheetLookAndFeel* held = nullptr;
    };

    // Still holds nothing here, so the panel must go back to its own white box until held is set.
    HoldingLookAndFeel scripted;
    panel.setLookAndFeel (&scripted);
    EXPECT_EQ (paintOnly (panel).getPixelAt (20, 20), juce::Colours::white);
    scripted.held = &laf;
    EXPECT_TRUE (isNear (paintOnly (panel).getPixelAt (20, 20), juce::Colours::red));
    // Both look-and-feel objects are declared after the panel and destroyed before it, so the
    // panel has to let go of them first.
    panel.setLookAndFeel (nullptr);
}

TEST (BorderPanel, AnimationDrawsInsteadOfTheBoxUntilItIsDeleted)
{
    // Declared before the animation, which is given a pointer to it, so that it is destroyed last.
    RLottieManager manager;
    ASSERT_TRUE (manager.init().wasOk());
    auto animation = std::make_unique<RLottieAnimation> (&manager, getMovingSquareAnimation());
    ASSERT_TRUE (animation->isValid());

    BorderPanel panel;
    panel.setBounds (0, 0, MovingSquare::size, MovingSquare::size);
    panel.setAnimation (animation.get());

    auto img = paintOnly (panel);
    EXPECT_EQ (img.getPixelAt (16, MovingSquare::y), juce::Colours::red);
    // Transparent beside the square: the default white box is not drawn behind an animation.
    EXPECT_EQ (img.getPixelAt (50, 10).getAlpha(), 0);

    // The panel is not told and got only a plain pointer, so it has to find out by itself that the
    // animation is gone. The white box then returns at the same pixel.
    animation.reset();
    img = paintOnly (panel);
    EXPECT_EQ (img.getPixelAt (50, 10), juce::Colours::white);
}

TEST (BorderPanel, PaintRoutineReplaysTheHandlersActions)
{
    DrawActions::Handler handler;
    BorderPanel panel (&handler);
    // Switches painting from the default box to the actions of the handler passed in above.
    panel.isUsingCustomImage = true;
    panel.setBounds (0, 0, 20, 20);

    // Opaque with nothing recorded: plain black.
    panel.setOpaque (true);
    EXPECT_EQ (paintOnly (panel).getPixelAt (10, 10), juce::Colours::black);

    handler.addDrawAction (new FillAll (juce::Colours::green));
    // Recorded actions have to be flushed before a paint shows them.
    handler.flush();
    EXPECT_EQ (paintOnly (panel).getPixelAt (10, 10), juce::Colours::green);

    panel.setOpaque (false);
    // Nothing was recorded since the last flush, so this one leaves an empty list and the green
    // fill is gone. As the panel is no longer opaque, no black is put in its place.
    handler.flush();
    EXPECT_FALSE (hasInk (paintOnly (panel)));
}

} // namespace orvo::testing
