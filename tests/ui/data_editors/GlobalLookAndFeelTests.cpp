/*
 * Renders controls and single drawing calls into off-screen images and checks pixels, sizes, fonts
 * and colours of the three look-and-feel classes. Pixel tests mostly compare brightness or alpha
 * at points chosen from the geometry, so slight changes of shade do not break them. The helpers
 * start from a transparent image, which makes any alpha above zero proof that something was
 * painted. Components do not own the look-and-feel they are given, so tests that attach one take
 * it off again while both still exist.
 */
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"
#include "ui/data_editors/LatoFonts.h"

#include <gtest/gtest.h>

using namespace orvo;

namespace
{
    // The image takes the component's size, so the size has to be set before this is called.
    // Passing true to paintEntireComponent ignores the component's own alpha level.
    juce::Image paintWith (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, true);
        return image;
    }

    // Runs a drawing function without any component around it. juce::Image is a handle to shared
    // pixels, so the returned image holds what f painted.
    juce::Image paintInto (int w, int h, const std::function<void (juce::Graphics&)>& f)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        f (g);
        return image;
    }

    // An exact comparison without tolerance. The loops run over the size of a, so both images are
    // expected to have the same dimensions.
    bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    // Even the faintest pixel counts, so a result of 0 means that nothing at all was drawn.
    int countPainted (const juce::Image& image)
    {
        int n = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;

        return n;
    }
}

TEST (LatoFonts, TheCompiledInTypefacesAreLatoRegularAndBold)
{
    EXPECT_EQ (LatoFonts::getRegular (13.0f).getTypefaceName(), "Lato");
    EXPECT_EQ (LatoFonts::getBold (14.0f).getTypefaceName(), "Lato");
    EXPECT_EQ (LatoFonts::getBold (14.0f).getTypefaceStyle(), "Bold");
    EXPECT_EQ (LatoFonts::getRegular (13.0f).getHeight(), 13.0f);
    // The bound is loose, as the two weights have different metrics, but it still fails if the
    // bold face measures as empty or far too narrow.
    EXPECT_GT (LatoFonts::getBold (14.0f).getStringWidthFloat ("Lato"), LatoFonts::getRegular (14.0f).getStringWidthFloat ("Lato") * 0.9f);
}

TEST (GlobalOrvoLookAndFeel, PropertyContentTakesTheRightOfAThirdOfTheWidthUpTo200)
{
    GlobalOrvoLookAndFeel laf;

    struct Case { int width, height; juce::Rectangle<int> expected; };
    // For 300 px the left edge is 300 / 3 = 100 and the width 300 - 100 - 22 = 178. For 900 px a
    // third would be 300, so the limit of 200 applies and the width is 900 - 200 - 22 = 678. The
    // height is 3 px less than the component's.
    const Case cases[] = { { 300, 20, { 100, 1, 178, 17 } }, { 900, 20, { 200, 1, 678, 17 } } };

    for (const auto& c : cases)
    {
        juce::BooleanPropertyComponent pc (juce::Value(), "name", "on");
        pc.setSize (c.width, c.height);
        EXPECT_EQ (laf.getPropertyComponentContentPosition (pc), c.expected) << c.width;
    }
}

TEST (GlobalOrvoLookAndFeel, PopupItemSizesKeepTheirMinimumsOnTheDesktop)
{
    GlobalOrvoLookAndFeel laf;

    struct Case { bool separator; int standardHeight; int expectedHeight; int expectedWidth; };
    // A separator takes half the standard height, 30 / 2 = 15, or 10 if none is given. An item
    // takes the standard height but at least 18. An expected width of -1 marks rows whose width
    // depends on the text, where it just has to exceed twice the height.
    const Case cases[] = { { true, 0, 10, 50 }, { true, 30, 15, 50 }, { false, 10, 18, -1 }, { false, 0, 18, -1 }, { false, 40, 40, -1 } };

    for (const auto& c : cases)
    {
        int w = 0, h = 0;
        laf.getIdealPopupMenuItemSize ("Item", c.separator, c.standardHeight, w, h);
        EXPECT_EQ (h, c.expectedHeight) << c.standardHeight;

        if (c.expectedWidth >= 0)
            EXPECT_EQ (w, c.expectedWidth);
        else
            EXPECT_GT (w, 2 * h);
    }
}

TEST (GlobalOrvoLookAndFeel, FontsAndColoursOfTheThreeLooksFollowTheirChain)
{
    PopupLookAndFeel popup;
    AlertWindowLookAndFeel alert;
    GlobalOrvoLookAndFeel global;
    juce::ComboBox box;

    EXPECT_EQ (popup.getComboBoxFont().getHeight(), 14.0f);
    EXPECT_EQ (popup.getComboBoxFont().getTypefaceStyle(), "Bold");
    EXPECT_EQ (global.getComboBoxFont().getHeight(), 13.0f);
    EXPECT_EQ (global.getComboBoxFont().getTypefaceStyle(), "Regular");
    EXPECT_EQ (alert.getPopupMenuFont().getHeight(), 14.0f);
    EXPECT_EQ (alert.getAlertWindowTitleFont().getHeight(), 17.0f);

    EXPECT_EQ (popup.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff333333));
    EXPECT_EQ (alert.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff252525));
    EXPECT_EQ (global.findColour (juce::PopupMenu::textColourId), juce::Colour (0xff999999));
    EXPECT_EQ (global.findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0xff90ffb1));
}

TEST (GlobalOrvoLookAndFeel, AComboBoxAlignedOnTopOpensOneBoxHeightHigher)
{
    GlobalOrvoLookAndFeel laf;
    juce::Component parent;
    parent.setBounds (0, 0, 400, 400);
    juce::ComboBox box;
    box.setBounds (50, 100, 120, 30);
    parent.addAndMakeVisible (box);
    juce::Label label;

    // Taken before the property is set, so the cases compare offsets and do not depend on where
    // the parent sits on the screen.
    const auto defaults = laf.getOptionsForComboBoxPopupMenu (box, label).getTargetScreenArea();

    struct Case { const char* alignment; juce::Point<int> offset; };
    // The box is 120 by 30, so "top" moves the target up by 30 and the right-hand variants move it
    // 120 to the right. An unknown word behaves like no alignment.
    const Case cases[] = { { "", { 0, 0 } }, { "top", { 0, -30 } }, { "topRight", { 120, -30 } },
                           { "bottomRight", { 120, 0 } }, { "sideways", { 0, 0 } } };

    for (const auto& c : cases)
    {
        box.getProperties().set ("popupAlignment", c.alignment);
        EXPECT_EQ (laf.getOptionsForComboBoxPopupMenu (box, label).getTargetScreenArea(), defaults + c.offset) << c.alignment;
    }
}

TEST (GlobalOrvoLookAndFeel, AControlBackgroundWithoutAnAreaDrawsNoOutline)
{
    auto withOutline = paintInto (40, 40, [] (juce::Graphics& g) { PopupLookAndFeel::drawControlBackground (g, 5, 5, 20, 20, nullptr, false); });
    EXPECT_GT (withOutline.getPixelAt (5, 15).getAlpha(), withOutline.getPixelAt (15, 15).getAlpha()) << "the outline is painted over the box";

    // One empty dimension is enough: with a width of 0 and a height of 20, not even an edge line
    // may appear.
    auto empty = paintInto (40, 40, [] (juce::Graphics& g) { PopupLookAndFeel::drawControlBackground (g, 5, 5, 0, 20, nullptr, false); });
    EXPECT_EQ (countPainted (empty), 0);

    // A component's own item colours are used.
    juce::Component c;
    // Both item colours are red, so the centre reads red whichever of them, or whatever blend of
    // the two, lands there.
    c.setColour (GlobalOrvoLookAndFeel::itemColour1, juce::Colours::red);
    c.setColour (GlobalOrvoLookAndFeel::itemColour2, juce::Colours::red);
    c.setColour (GlobalOrvoLookAndFeel::bgColour, juce::Colours::transparentBlack);
    auto red = paintInto (40, 40, [&] (juce::Graphics& g) { PopupLookAndFeel::drawControlBackground (g, 0, 0, 40, 40, &c, false); });
    EXPECT_GT (red.getPixelAt (20, 20).getRed(), 200);
    EXPECT_LT (red.getPixelAt (20, 20).getGreen(), 60);
}

TEST (GlobalOrvoLookAndFeel, ADisabledKnobShowsNoPointer)
{
    GlobalOrvoLookAndFeel laf;
    GlobalOrvoLookAndFeel::KnobState state;
    state.valueNormalized = 0.5;

    // Everything except the enabled flag is held constant, so any difference between the two
    // images comes from that flag.
    const auto knob = [&] (bool enabled)
    {
        return paintInto (64, 64, [&] (juce::Graphics& g)
        {
            GlobalOrvoLookAndFeel::drawVectorRotaryKnob (g, laf, { 0.0f, 0.0f, 64.0f, 64.0f }, false, false, false, enabled, state);
        });
    };

    // The centre of the 64 px knob is (32, 32), so the sample at (32, 16) lies halfway between it
    // and the top edge, on the path of the pointer.
    const auto on = knob (true);
    const auto off = knob (false);

    // At 0.5 the pointer points straight up: its top lies on the vertical centre line.
    EXPECT_GT (on.getPixelAt (32, 16).getBrightness(), 0.5f);
    EXPECT_LT (off.getPixelAt (32, 16).getBrightness(), 0.5f);
    EXPECT_FALSE (sameImage (on, off));
}

TEST (GlobalOrvoLookAndFeel, AKnobsValueArcGrowsWithItsValue)
{
    GlobalOrvoLookAndFeel laf;

    // The arc starts at the left end for a unipolar knob and at the top for a bipolar one, so the
    // same value can light different parts of the ring.
    const auto knob = [&] (double value, bool bipolar)
    {
        GlobalOrvoLookAndFeel::KnobState state;
        state.valueNormalized = value;

        return paintInto (64, 64, [&] (juce::Graphics& g)
        {
            GlobalOrvoLookAndFeel::drawVectorRotaryKnob (g, laf, { 0.0f, 0.0f, 64.0f, 64.0f }, bipolar, false, false, true, state);
        });
    };

    // A point of the ring at the right, three quarters along the arc.
    const auto atRight = [] (const juce::Image& i)   { return i.getPixelAt (60, 32).getBrightness(); };

    // At 0.25 the arc stops well before the sampled point, at 1.0 it runs past it. The margin of
    // 0.1 asks for a visible difference, not a trace of antialiasing.
    EXPECT_GT (atRight (knob (1.0, false)), atRight (knob (0.25, false)) + 0.1f);
    EXPECT_GT (atRight (knob (1.0, true)), atRight (knob (0.5, true)) + 0.1f) << "bipolar at the centre: only a short arc at the top";
}

TEST (GlobalOrvoLookAndFeel, ACableDrawsTheSameWithItsEndsSwapped)
{
    // One end lies at the lower left and the other at the upper right, so swapping them reverses
    // both directions at once.
    const juce::Rectangle<float> a (10.0f, 80.0f, 12.0f, 12.0f), b (100.0f, 10.0f, 12.0f, 12.0f);

    const auto cable = [] (juce::Rectangle<float> s, juce::Rectangle<float> e)
    {
        return paintInto (140, 120, [&] (juce::Graphics& g)
        {
            GlobalOrvoLookAndFeel::drawCable (g, s, e, juce::Colours::orange, 1.0f, juce::Colours::grey, false, false, {});
        });
    };

    // Every pixel has to match, so the shape must follow from the positions of the two ends and
    // not from the order of the arguments.
    EXPECT_TRUE (sameImage (cable (a, b), cable (b, a)));

    auto mid = paintInto (140, 120, [&] (juce::Graphics& g)
    {
        const auto p = GlobalOrvoLookAndFeel::drawCable (g, a, b, juce::Colours::orange, 1.0f, juce::Colours::grey, true, false, {});
        // The centres of the ends are (16, 86) and (106, 16), so halfway between them is (61, 51).
        // The tolerance of 3 px leaves room for the way the curve is built.
        EXPECT_NEAR (p.x, 61.0f, 3.0f);
        EXPECT_NEAR (p.y, 51.0f, 3.0f);
    });
}

TEST (GlobalOrvoLookAndFeel, AHighlightedPathWithoutAnAreaDrawsNothing)
{
    juce::Path flat;
    flat.startNewSubPath (0.0f, 10.0f);
    flat.lineTo (50.0f, 10.0f);

    // A horizontal line has bounds of zero height, which is the case without an area.
    EXPECT_EQ (countPainted (paintInto (60, 30, [&] (juce::Graphics& g) { GlobalOrvoLookAndFeel::drawHighlightedPath (g, flat); })), 0);

    juce::Path curve;
    curve.addTriangle (5.0f, 25.0f, 30.0f, 5.0f, 55.0f, 25.0f);
    // The triangle covers 50 * 20 / 2 = 500 pixels. Asking for more than 200 proves a filled area
    // rather than a thin outline, and still allows for parts that fade out.
    EXPECT_GT (countPainted (paintInto (60, 30, [&] (juce::Graphics& g) { GlobalOrvoLookAndFeel::drawHighlightedPath (g, curve); })), 200);
}

TEST (GlobalOrvoLookAndFeel, AToggleButtonsIndicatorLightsWhenOn)
{
    GlobalOrvoLookAndFeel laf;
    juce::ToggleButton b ("Switch");
    b.setLookAndFeel (&laf);
    b.setSize (120, 26);

    // The inner dot of the indicator: px = (26 - 16) / 2 + 1 = 6, py = 6, dot centre (13, 13).
    const auto offBrightness = paintWith (b).getPixelAt (13, 13).getBrightness();
    b.setToggleState (true, juce::dontSendNotification);
    const auto onBrightness = paintWith (b).getPixelAt (13, 13).getBrightness();
    EXPECT_GT (onBrightness, offBrightness + 0.3f);

    b.setLookAndFeel (nullptr);
}

TEST (GlobalOrvoLookAndFeel, ABarSliderFillsUpToItsValue)
{
    GlobalOrvoLookAndFeel laf;
    // Without a text box the bar uses the full 100 px, so a value of 0.5 ends at x = 50. The
    // samples at 25 and 75 lie in the middle of the filled and the empty half.
    juce::Slider s (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    s.setLookAndFeel (&laf);
    s.setColour (juce::Slider::backgroundColourId, juce::Colours::black);
    s.setColour (juce::Slider::thumbColourId, juce::Colours::white);
    s.setRange (0.0, 1.0);
    s.setValue (0.5, juce::dontSendNotification);
    s.setSize (100, 20);

    const auto image = paintWith (s);
    EXPECT_GT (image.getPixelAt (25, 10).getBrightness(), 0.9f);
    EXPECT_LT (image.getPixelAt (75, 10).getBrightness(), 0.1f);

    s.setLookAndFeel (nullptr);
}

TEST (GlobalOrvoLookAndFeel, TextEditorsGetTheDefaultColours)
{
    juce::TextEditor ed;
    // The colours are set on the editor itself, which is why they can be read back without
    // attaching a look-and-feel.
    GlobalOrvoLookAndFeel::setTextEditorColours (ed);
    EXPECT_EQ (ed.findColour (juce::TextEditor::textColourId), juce::Colours::black);
    EXPECT_EQ (ed.findColour (juce::TextEditor::highlightColourId), juce::Colour (0xff90ffb1));
    EXPECT_EQ (ed.getFont().getHeight(), 14.0f);
    EXPECT_EQ (ed.getFont().getTypefaceStyle(), "Bold");
}

TEST (GlobalOrvoLookAndFeel, KnobStatesLimitTheirModulationRange)
{
    juce::NamedValueSet props;
    // The maximum lies below the minimum here. It is raised to the minimum, which gives an empty
    // range at 0.7 instead of a reversed one.
    props.set ("modMinValue", 0.7);
    props.set ("modMaxValue", 0.2);
    props.set ("valueNormalized", 0.3);

    auto s = GlobalOrvoLookAndFeel::KnobState::fromProperties (props);
    EXPECT_EQ (s.scaledValue, 1.0) << "the default when absent";
    EXPECT_EQ (s.modMinValue, 0.7);
    EXPECT_EQ (s.modMaxValue, 0.7);

    // Values outside 0 to 1 are limited to the ends of that range, -3 to 0 and 5 to 1.
    props.set ("modMinValue", -3.0);
    props.set ("modMaxValue", 5.0);
    s = GlobalOrvoLookAndFeel::KnobState::fromProperties (props);
    EXPECT_EQ (s.modMinValue, 0.0);
    EXPECT_EQ (s.modMaxValue, 1.0);
}

namespace orvo
{
TEST (GlobalOrvoLookAndFeel, AComboBoxWithoutTheFrameworkTextColourShowsLightText)
{
    // The path box of JUCE's file chooser is such a box: nothing above it sets the colour.
    GlobalOrvoLookAndFeel laf;
    juce::ComboBox box;
    box.setLookAndFeel (&laf);
    box.setSize (300, 28);
    box.addItem ("/home/user/Music/Varno Audio Presets", 1);
    box.setSelectedId (1, juce::dontSendNotification);

    juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
    {
        juce::Graphics g (image);
        // On black, any brightness found later has to come from the box's own painting.
        g.fillAll (juce::Colours::black);
        box.paintEntireComponent (g, false);
    }

    // The maximum is used, not an average, because glyphs cover few pixels and one bright pixel is
    // enough to show light text.
    float brightest = 0.0f;

    // The scan stays 6 px inside the 28 px height and stops at x = 200 of 300. That keeps the
    // frame and the right-hand end of the box out, so what it finds is the text.
    for (int y = 6; y < 22; ++y)
        for (int x = 6; x < 200; ++x)
            brightest = juce::jmax (brightest, image.getPixelAt (x, y).getBrightness());

    EXPECT_GT (brightest, 0.7f);
    box.setLookAndFeel (nullptr);

    // A colour set above the box still wins.
    juce::Component parent;
    parent.setColour (GlobalOrvoLookAndFeel::textColour, juce::Colours::red);
    parent.addAndMakeVisible (box);
    // Attaching the look again after the box has its parent sends the box a look-and-feel change
    // while the parent's colour is within reach.
    box.setLookAndFeel (&laf);
    juce::Image red (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
    {
        juce::Graphics g (red);
        box.paintEntireComponent (g, false);
    }
    // The colour is read after painting, so a colour put on the box while it is drawn would show
    // up here as well.
    EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), juce::Colours::red);
    box.setLookAndFeel (nullptr);
}
} // namespace orvo
