#pragma once

#include "ui/data_editors/GlobalOrvoLookAndFeel.h"

namespace orvo
{

/** Knobs and buttons drawn from a film strip: one image of equal frames side by side or one
    above the other, the frame chosen by the value or by the button's state. Without a strip
    it draws as the global look.
*/
class FilmstripLookAndFeel  : public GlobalOrvoLookAndFeel
{
public:
    /** Stores the strip and, for a count other than 0, the size of one frame. */
    void setFilmstripImage (const juce::Image& image, int numberOfStrips, bool stripIsVertical);

    void setScaleFactor (float newScaleFactor) noexcept     { scaleFactor = newScaleFactor; }

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& s) override;

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool isHighlighted, bool isDown) override;

    /** The source rectangle of a frame in the strip. */
    juce::Rectangle<int> getFrameArea (int frameIndex) const noexcept;

    int getStripWidth() const noexcept      { return stripWidth; }
    int getStripHeight() const noexcept     { return stripHeight; }

private:
    void drawFrame (juce::Graphics& g, juce::Component& c, int frameIndex) const;

    float scaleFactor = 1.0f;
    bool isVertical = true;
    juce::Image filmstrip;
    int numStrips = 0;
    int stripHeight = 0, stripWidth = 0;
};

} // namespace orvo
