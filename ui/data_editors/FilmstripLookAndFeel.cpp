/*
 * Draws knobs and toggle buttons by copying one frame out of a strip image. Setting the strip
 * fixes the frame size, each draw method turns its control's state into a frame index, and a
 * shared helper paints that frame at the scale factor. Without a usable strip the drawing goes to
 * the base class.
 */
#include "ui/data_editors/FilmstripLookAndFeel.h"

#include <cmath>

namespace orvo
{

void FilmstripLookAndFeel::setFilmstripImage (const juce::Image& image, int numberOfStrips, bool stripIsVertical)
{
    filmstrip = image;
    numStrips = numberOfStrips;
    isVertical = stripIsVertical;

    if (numStrips != 0)
    {
        // Integer division drops any remainder: 1000 pixels in 3 frames gives 333 each, and the
        // last pixel row is never shown.
        stripHeight = isVertical ? image.getHeight() / numStrips : image.getHeight();
        stripWidth = isVertical ? image.getWidth() : image.getWidth() / numStrips;
    }
}

juce::Rectangle<int> FilmstripLookAndFeel::getFrameArea (int frameIndex) const noexcept
{
    return isVertical ? juce::Rectangle<int> (0, frameIndex * stripHeight, stripWidth, stripHeight)
                      : juce::Rectangle<int> (frameIndex * stripWidth, 0, stripWidth, stripHeight);
}

void FilmstripLookAndFeel::drawFrame (juce::Graphics& g, juce::Component& c, int frameIndex) const
{
    const auto frame = filmstrip.getClippedImage (getFrameArea (frameIndex));

    // drawImage takes its opacity from the current colour, so a disabled control appears at half
    // strength.
    g.setColour (juce::Colours::black.withAlpha (c.isEnabled() ? 1.0f : 0.5f));
    g.drawImage (frame, 0, 0, juce::roundToInt ((float) stripWidth * scaleFactor), juce::roundToInt ((float) stripHeight * scaleFactor),
                 0, 0, stripWidth, stripHeight, false);
}

void FilmstripLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                             juce::Slider& s)
{
    if (! filmstrip.isValid() || numStrips == 0)
    {
        GlobalOrvoLookAndFeel::drawRotarySlider (g, x, y, width, height, sliderPosProportional, rotaryStartAngle, rotaryEndAngle, s);
        return;
    }

    const auto range = s.getMaximum() - s.getMinimum();
    // The skew is applied to the value's linear proportion: 2.5 in 0 to 10 with skew 0.5 gives
    // 0.5, which is frame 50 of 101. The index is truncated, so the last frame needs a proportion
    // of 1. An empty range gives frame 0.
    const auto p = std::pow (juce::jlimit (0.0, 1.0, range != 0.0 ? (s.getValue() - s.getMinimum()) / range : 0.0), s.getSkewFactor());
    drawFrame (g, s, (int) ((double) (numStrips - 1) * p));
}

void FilmstripLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool isHighlighted, bool isDown)
{
    if (! filmstrip.isValid() || (numStrips != 2 && numStrips != 6))
    {
        GlobalOrvoLookAndFeel::drawToggleButton (g, b, isHighlighted, isDown);
        return;
    }

    const auto on = b.getToggleState() ? 1 : 0;
    // Six frames are off/on pairs for normal, pressed and hovered, in that order. Pressed wins
    // over hovered: a pressed button that is on uses frame 3, a hovered one that is off frame 4.
    const auto index = numStrips == 2 ? on : (isDown ? 2 : isHighlighted ? 4 : 0) + on;
    drawFrame (g, b, index);
}

} // namespace orvo
