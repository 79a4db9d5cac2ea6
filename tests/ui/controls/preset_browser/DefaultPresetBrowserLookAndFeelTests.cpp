/*
 * Renders parts of the preset browser into off-screen images and checks the pixels, or reads a
 * font back, to pin down what the browser's look methods produce. paintComponent turns a component
 * into an image, and averageColour reduces an area of it to one colour whose alpha tells how much
 * was drawn there. The tests set a local look on a component, check it, then detach it before both
 * go out of scope. No window is opened.
 */
#include "ui/controls/preset_browser/PresetBrowser.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

// The image starts fully transparent, so a pixel with alpha left in it was painted by the
// component or one of its children.
juce::Image paintComponent (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

/** The summed colour of the pixels that are not transparent. */
juce::Colour averageColour (const juce::Image& image, juce::Rectangle<int> area)
{
    double r = 0, g = 0, b = 0, a = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Each channel is weighted by alpha, so the faint edge pixels of antialiased text
            // count less than its solid ones.
            r += p.getFloatRed() * p.getFloatAlpha();
            g += p.getFloatGreen() * p.getFloatAlpha();
            b += p.getFloatBlue() * p.getFloatAlpha();
            a += p.getFloatAlpha();
        }
    }

    // Nothing was painted, and the divisions by the summed alpha below would be by zero.
    if (a <= 0.0)
        return juce::Colours::transparentBlack;

    // Colour is divided by the summed alpha, coverage by the area. Five opaque green pixels in a
    // 10 x 10 area give pure green with alpha 0.05.
    return juce::Colour::fromFloatRGBA ((float) (r / a), (float) (g / a), (float) (b / a), (float) (a / area.getWidth() / area.getHeight()));
}

TEST (DefaultPresetBrowserLookAndFeel, TextButtonsAreDrawnByTheBrowsersButtonHelpers)
{
    DefaultPresetBrowserLookAndFeel laf;
    laf.highlightColour = juce::Colour (0xff00ff00);

    juce::TextButton button ("Save Preset");
    button.setLookAndFeel (&laf);
    button.setSize (120, 28);

    // Off: no fill, the text in the highlight colour.
    auto image = paintComponent (button);
    const auto off = averageColour (image, image.getBounds());
    EXPECT_GT (off.getGreen(), 200);
    EXPECT_LT (off.getRed(), 40);
    EXPECT_TRUE (image.getPixelAt (5, 3).isTransparent()) << "an off button has no background";

    // On: the soft highlight fill behind the text.
    button.setToggleState (true, juce::dontSendNotification);
    image = paintComponent (button);
    const auto corner = image.getPixelAt (8, 4);
    EXPECT_FALSE (corner.isTransparent());
    EXPECT_GT (corner.getGreen(), corner.getRed());
    // The fill is translucent: an alpha from 0.07 to 0.13 passes, so an opaque highlight fill
    // would fail.
    EXPECT_NEAR (corner.getFloatAlpha(), 0.1f, 0.03f);

    button.setLookAndFeel (nullptr);
}

TEST (DefaultPresetBrowserLookAndFeel, TheBrowserFontIsTheStoredFontAtHeight14)
{
    DefaultPresetBrowserLookAndFeel laf;
    // Bold, monospaced and 30 high: only the height may change on the way through
    // getPresetBrowserFont().
    laf.font = juce::Font (juce::Font::getDefaultMonospacedFontName(), 30.0f, juce::Font::bold);

    const auto f = laf.getPresetBrowserFont();
    EXPECT_EQ (f.getHeight(), 14.0f);
    EXPECT_TRUE (f.isBold());
    EXPECT_EQ (f.getTypefaceName(), laf.font.getTypefaceName());
}

TEST (DefaultPresetBrowserLookAndFeel, ALookAndFeelsBrowserFontReachesTheSearchText)
{
    struct LargeFont  : public DefaultPresetBrowserLookAndFeel
    {
        juce::Font getPresetBrowserFont() override    { return font.withHeight (22.0f); }
    };

    LargeFont laf;
    PresetBrowser browser (nullptr);
    browser.setLookAndFeel (&laf);

    // Read back without painting, so setting the look alone must have handed the font to the
    // labels.
    EXPECT_EQ (browser.getSearchBar().getEditor().getFont().getHeight(), 22.0f);
    EXPECT_EQ (browser.getNoteLabel().getFont().getHeight(), 22.0f);

    browser.setLookAndFeel (nullptr);
}

TEST (PresetBrowserSearchBar, ShowsItsPlaceholderOnlyWhileEmpty)
{
    PresetBrowser browser (nullptr);
    auto& bar = browser.getSearchBar();
    bar.setSize (300, 30);

    // Leaves the field's border out of the count. With the text field at (24, 0, 276, 30) this is
    // (28, 6, 268, 18).
    const auto textArea = bar.getEditor().getBounds().reduced (4, 6);

    const auto inkIn = [&] (const juce::Image& image)
    {
        auto n = 0;

        for (int y = textArea.getY(); y < textArea.getBottom(); ++y)
            for (int x = textArea.getX(); x < textArea.getRight(); ++x)
                n += image.getPixelAt (x, y).getAlpha() > 40 ? 1 : 0;

        return n;
    };

    const auto empty = paintComponent (bar);
    EXPECT_GT (inkIn (empty), 20) << "the placeholder text";

    // The icon sits left of the text, in the highlight colour.
    const auto icon = averageColour (empty, { 4, 4, 20, 22 });
    EXPECT_GT (icon.getFloatAlpha(), 0.05f);

    bar.getEditor().setText ("x", juce::dontSendNotification);
    const auto typed = paintComponent (bar);
    EXPECT_LT (inkIn (typed), inkIn (empty)) << "one letter instead of the placeholder";
}

TEST (PresetBrowserSearchBar, TextBeingTypedShowsInTheBrowsersTextColour)
{
    // The global look gives text editors dark text on a light fill; the search field's editor
    // sits on the browser's dark background and must show what is typed there.
    juce::LookAndFeel_V3 laf;
    laf.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    laf.setColour (juce::Label::textWhenEditingColourId, juce::Colours::black);
    laf.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff202020));

    PresetBrowser browser (nullptr);
    browser.setLookAndFeel (&laf);
    auto& bar = browser.getSearchBar();
    bar.setSize (300, 30);

    // The label has a text editor only while it is being edited; before this call
    // getCurrentTextEditor() returns null.
    bar.getEditor().showEditor();
    auto* ed = bar.getEditor().getCurrentTextEditor();
    ASSERT_NE (ed, nullptr);
    ed->insertTextAtCaret ("WWWW");

    juce::Image image (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true);
    {
        // The block ends the drawing context before the pixels are read.
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff161616));
        bar.paintEntireComponent (g, false);
    }

    const auto textArea = bar.getEditor().getBounds().reduced (2, 6);
    float brightest = 0.0f;

    for (int y = textArea.getY(); y < textArea.getBottom(); ++y)
        for (int x = textArea.getX(); x < textArea.getX() + 60; ++x)
            brightest = juce::jmax (brightest, image.getPixelAt (x, y).getBrightness());

    // The fill behind the bar has a brightness of about 0.09 and the editor's background about
    // 0.13, so only light text can pass 0.7; black text would stay below both.
    EXPECT_GT (brightest, 0.7f);

    bar.getEditor().hideEditor (true);
    browser.setLookAndFeel (nullptr);
}

} // namespace
} // namespace orvo
