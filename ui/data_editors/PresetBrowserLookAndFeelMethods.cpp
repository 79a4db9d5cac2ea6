/*
 * Draws the parts of the preset browser from a handful of shared members: three colours for
 * background, highlight and text, one for the dimming behind dialogs, and a font. The draw methods
 * read these members at paint time and derive their shades by changing alpha or brightness, so
 * changing a member restyles whatever is painted next. Icon paths come out in small arbitrary
 * coordinates with no final size, and the drawing code scales them into place before filling.
 * Calls to the virtual icon and tag font methods go through the object, so an override also takes
 * effect inside the default drawing of the search bar and the tags.
 */
#include "ui/data_editors/PresetBrowserLookAndFeelMethods.h"

namespace orvo
{

namespace
{
    // Both variants are closed shapes meant to be filled: the hollow star is the stroke around the
    // edge turned into a path, so a caller need not know which one it has.
    juce::Path createStar (bool filled)
    {
        juce::Path star;
        star.addStar ({ 0.5f, 0.5f }, 5, 0.2f, 0.5f);

        if (filled)
            return star;

        // The outline of the star only.
        juce::Path outline;
        juce::PathStrokeType (0.08f).createStrokedPath (outline, star);
        return outline;
    }

    // A ring with a handle, roughly in a unit box. The handle is turned 45 degrees about the
    // middle of its left end, which lies about 0.37 from the ring's centre, just beyond the outer
    // radius of 0.35.
    juce::Path createMagnifier()
    {
        juce::Path p;
        p.addEllipse (0.0f, 0.0f, 0.7f, 0.7f);
        p.addEllipse (0.1f, 0.1f, 0.5f, 0.5f);
        // With even-odd filling the inner ellipse cuts a hole in the outer one, leaving a ring 0.1
        // thick. Because the handle does not overlap the ring, it stays solid.
        p.setUsingNonZeroWinding (false);

        juce::Path handle;
        handle.addRectangle (0.6f, 0.56f, 0.45f, 0.12f);
        handle.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi * 0.25f, 0.6f, 0.62f));
        p.addPath (handle);
        return p;
    }
}

PresetBrowserLookAndFeelMethods::PresetBrowserLookAndFeelMethods()
    : textColour (juce::Colours::white.withAlpha (0.9f)),
      modalBackgroundColour (juce::Colours::black.withAlpha (0.7f))
{
}

juce::Path PresetBrowserLookAndFeelMethods::createPresetBrowserIcons (const juce::String& id)
{
    if (id == "searchIcon")
    {
        auto p = createMagnifier();
        // Half a turn about the origin moves the handle to the upper left and puts the whole shape
        // at negative coordinates, so it must be scaled into a target area before it is drawn.
        p.applyTransform (juce::AffineTransform::rotation (3.1415927f));
        return p;
    }

    if (id == "favorite_on")
        return createStar (true);

    if (id == "favorite_off")
        return createStar (false);

    return {};
}

// The strokes are thin quadrilaterals, not lines, so the path is filled. The default non-zero
// winding keeps the centre solid where they cross.
juce::Path PresetBrowserLookAndFeelMethods::createCloseCross()
{
    juce::Path p;
    p.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.15f);
    p.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, 0.15f);
    return p;
}

// The row is taken by value, so cutting the square off leaves the caller's rectangle alone. A 200
// by 30 row at the origin gives the square from x 170 to 200, and after shrinking an icon area of
// 24 by 24 at (173, 3).
juce::Rectangle<float> PresetBrowserLookAndFeelMethods::getCloseIconArea (juce::Rectangle<int> rowArea)
{
    const auto s = juce::jmin (rowArea.getWidth(), rowArea.getHeight());
    return rowArea.removeFromRight (s).reduced (3).toFloat();
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserBackground (juce::Graphics& g, juce::Component& p)
{
    // The default background colour has zero alpha, so nothing is painted until a colour is set.
    if (backgroundColour.isTransparent())
        return;

    g.setGradientFill (juce::ColourGradient (backgroundColour.withMultipliedBrightness (1.2f), 0.0f, 0.0f,
                                             backgroundColour, 0.0f, (float) p.getHeight(), false));
    g.fillAll();
}

// The width and height arguments are ignored: the outline follows listArea, and the hint appears
// only when emptyText has characters.
void PresetBrowserLookAndFeelMethods::drawPresetBrowserColumnBackground (juce::Graphics& g, juce::Component&, int, int,
                                                                         juce::Rectangle<int> listArea, const juce::String& emptyText)
{
    g.setColour (highlightColour.withAlpha (0.1f));
    g.drawRoundedRectangle (listArea.toFloat(), 2.0f, 2.0f);

    if (emptyText.isNotEmpty())
    {
        g.setFont (font);
        g.setColour (textColour.withAlpha (0.3f));
        g.drawText (emptyText, 0, 0, listArea.getWidth(), listArea.getHeight(), juce::Justification::centred, true);
    }
}

juce::Font PresetBrowserLookAndFeelMethods::getPresetBrowserFont()
{
    return font.withHeight (14.0f);
}

// Separate from getPresetBrowserFont() although the result is the same, so that an override of one
// leaves the other as it is.
juce::Font PresetBrowserLookAndFeelMethods::getTagFont (juce::Component&)
{
    return font.withHeight (14.0f);
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserTag (juce::Graphics& g, juce::Component& tag, bool, bool blinking, bool value,
                                                            bool selected, const juce::String& name, juce::Rectangle<int> area)
{
    // The two states add up: an off tag is 0.1 and 0.3 while blinking, an on tag 0.4 and 0.6 while
    // blinking.
    const auto a = (value ? 0.4f : 0.1f) + (blinking ? 0.2f : 0.0f);
    const auto r = area.reduced (1).toFloat();

    g.setColour (highlightColour.withAlpha (a));
    g.fillRoundedRectangle (r, 2.0f);
    g.drawRoundedRectangle (r, 2.0f, 1.0f);

    const auto white = juce::Colours::white.withAlpha (selected ? 0.9f : 0.6f);
    g.setFont (getTagFont (tag));
    g.setColour (white);

    // The spelling of older presets' tag.
    g.drawText (name == "Agressive" ? juce::String ("Aggressive") : name, r, juce::Justification::centred, true);

    // The graphics still hold the white of the text, so a selected tag gets a thicker white
    // outline over the thin highlight one.
    if (selected)
        g.drawRoundedRectangle (r, 2.0f, 2.0f);
}

// Dims the whole component first, then draws the panel 40 pixels larger than area on each side, so
// the order of the fills matters.
void PresetBrowserLookAndFeelMethods::drawPresetBrowserDialog (juce::Graphics& g, juce::Component&, juce::Rectangle<int> area,
                                                               juce::Rectangle<int> labelArea, const juce::String& title,
                                                               const juce::String& text)
{
    g.fillAll (modalBackgroundColour);

    g.setColour (juce::Colour (0xfa212121));
    g.fillRoundedRectangle (area.expanded (40).toFloat(), 2.0f);

    // An empty label area means no input box. Its y still places the title below, so it needs a
    // position even without a size: y 200 puts the title at 120 to 150.
    if (! labelArea.isEmpty())
    {
        g.setColour (juce::Colour (0x228e8e8e));
        g.fillRect (labelArea);
    }

    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.setFont (font.withHeight (18.0f));
    g.drawText (title, area.getX(), labelArea.getY() - 80, area.getWidth(), 30, juce::Justification::centredTop, true);

    g.setFont (font);
    g.drawText (text, area, juce::Justification::centredTop, true);
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserListItem (juce::Graphics& g, juce::Component&, int columnIndex, int,
                                                                 const juce::String& text, juce::Rectangle<int> area, bool selected,
                                                                 bool showCloseIcon, bool hover)
{
    // Hover only strengthens the fill of a selected row, from 0.3 fading to 0.2 up to 0.4 fading
    // to 0.3.
    const auto h = hover ? 0.1f : 0.0f;

    if (selected)
    {
        g.setGradientFill (juce::ColourGradient (highlightColour.withAlpha (h + 0.3f), 0.0f, 0.0f,
                                                 highlightColour.withAlpha (h + 0.2f), 0.0f, (float) area.getHeight(), false));
        g.fillRect (area);
    }

    g.setColour (juce::Colours::white.withAlpha (0.9f));

    auto remaining = area;

    if (showCloseIcon)
    {
        const auto iconArea = getCloseIconArea (area);
        // Takes off the same square that getCloseIconArea() starts from, before its shrinking, so
        // the text cannot run under the cross.
        remaining.removeFromRight (juce::jmin (area.getWidth(), area.getHeight()));

        auto cross = createCloseCross();
        cross.scaleToFit (iconArea.getX(), iconArea.getY(), iconArea.getWidth(), iconArea.getHeight(), true);
        g.fillPath (cross);
    }

    g.setColour (textColour);
    g.setFont (font.withHeight (16.0f));

    // The text ends 10 pixels inside the row, so that a long name ends in an ellipsis rather
    // than being clipped at the row's edge.
    const auto x = columnIndex == 2 ? 36 : 10;
    // With a close icon in a 200 by 30 row, remaining ends at 170, so column 2 has 170 - 10 - 36 =
    // 124 pixels for its text. The lower limit of 0 covers rows narrower than the margins.
    g.drawText (text, x, 0, juce::jmax (0, remaining.getRight() - 10 - x), area.getHeight(),
                juce::Justification::centredLeft, true);
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserSearchBar (juce::Graphics& g, juce::Component&, juce::Rectangle<int> area)
{
    g.setColour (highlightColour);
    g.drawRoundedRectangle (area.reduced (1).toFloat(), 2.0f, 1.0f);

    auto icon = createPresetBrowserIcons ("searchIcon");
    // Fitting by the path's own bounds brings the rotated icon back from its negative coordinates
    // into an 18 by 18 box at (6, 5).
    icon.scaleToFit (6.0f, 5.0f, 18.0f, 18.0f, true);
    g.fillPath (icon);
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserButtonBackground (juce::Graphics& g, juce::Button& b)
{
    if (! b.getToggleState())
        return;

    const auto r = b.getLocalBounds();
    g.setColour (highlightColour.withAlpha (0.1f));
    g.fillRoundedRectangle ((float) r.getX() + 3.0f, (float) r.getY() + 1.0f, (float) r.getWidth() - 6.0f, (float) r.getHeight() - 2.0f, 2.0f);
}

// Text is at full strength when hovered or on and at 0.7 otherwise, and moves down one pixel while
// pressed. The hover fill has the shape of the background's "on" fill, so a hovered button that is
// on shows both layers.
void PresetBrowserLookAndFeelMethods::drawPresetBrowserButtonText (juce::Graphics& g, juce::TextButton& b, bool isHovered, bool isDown)
{
    const auto alpha = isHovered ? 1.0f : (b.getToggleState() ? 1.0f : 0.7f);
    g.setColour (highlightColour.withAlpha (alpha));
    g.setFont (font);
    g.drawText (b.getButtonText(), 0, isDown ? 1 : 0, b.getWidth(), b.getHeight(), juce::Justification::centred, true);

    if (isHovered)
    {
        const auto r = b.getLocalBounds();
        g.setColour (highlightColour.withAlpha (0.1f));
        g.fillRoundedRectangle ((float) r.getX() + 3.0f, (float) r.getY() + 1.0f, (float) r.getWidth() - 6.0f, (float) r.getHeight() - 2.0f, 2.0f);
    }
}

} // namespace orvo
