/*
 * Stores one or two levels and paints them as a gradient bar or as rows of thin segments.
 * setPeak() turns incoming gains into stored values: mono types keep the gain itself, stereo types
 * a value on a scale where 0 is full level. paint() turns these into a proportion of the meter's
 * length and hands it to the drawing methods. What a stored level means therefore depends on the
 * type.
 */
#include "ui/data_editors/VuMeter.h"

#include <cmath>

namespace orvo
{

namespace
{
    void fillBackground (juce::Graphics& g, VuMeter& m)
    {
        g.fillAll (m.getColour (VuMeter::backgroundColour));
        g.setColour (m.getColour (VuMeter::outlineColour));
        g.drawRect (m.getLocalBounds(), 1);
    }
}

void VuMeter::LookAndFeelMethods::drawMonoMeter (juce::Graphics& g, VuMeter& m, int type, float value)
{
    fillBackground (g, m);

    const auto w = (float) m.getWidth(), h = (float) m.getHeight();
    const auto led = m.getColour (ledColour);

    if (type == MonoHorizontal)
    {
        g.setGradientFill (juce::ColourGradient (led.withMultipliedAlpha (0.5f), 0.0f, 0.0f, led.withMultipliedAlpha (0.2f), 0.0f, h, false));
        const auto barWidth = (w - 4.0f) * value;
        // The bar keeps a margin of two pixels: at width 104 and value 0.5 it is 50 wide and
        // starts at 2, or at 52 when drawn from the right.
        g.fillRect (m.isDrawnFromRight() ? w - barWidth - 2.0f : 2.0f, 2.0f, barWidth, h - 4.0f);
        return;
    }

    g.setGradientFill (juce::ColourGradient (led, 0.0f, 0.0f, led.withMultipliedAlpha (0.5f), 0.0f, h, false));
    // The bar grows from the bottom: at height 100 a value of 0.25 gives y 75 and height 25.
    const juce::Rectangle<int> bar (2, (int) ((1.0f - value) * h), (int) w - 4, (int) (value * h));

    if (w >= 16.0f)
    {
        // The shadow sets its own colour: the bar's gradient is set again after it.
        juce::DropShadow (juce::Colours::white.withAlpha (0.2f), 5, {}).drawForRectangle (g, bar);
        g.setGradientFill (juce::ColourGradient (led, 0.0f, 0.0f, led.withMultipliedAlpha (0.5f), 0.0f, h, false));
    }

    g.fillRect (bar);
}

void VuMeter::LookAndFeelMethods::drawStereoMeter (juce::Graphics& g, VuMeter& m, int type, float l, float r)
{
    fillBackground (g, m);

    const auto w = (float) m.getWidth(), h = (float) m.getHeight();
    const auto led = m.getColour (ledColour);

    // The faint full-length track comes first, under the lit segments. withAlpha() replaces the
    // colour's own alpha, so the track shows even with the default LED colour, whose alpha is
    // zero.
    g.setGradientFill (juce::ColourGradient (led.withAlpha (0.2f), 0.0f, 0.0f, led.withAlpha (0.05f), 0.0f, h, false));

    if (type == StereoHorizontal)
    {
        g.fillRect (2.0f, 2.0f, w - 4.0f, h / 2.0f - 3.0f);
        g.fillRect (2.0f, h / 2.0f + 1.0f, w - 4.0f, h / 2.0f - 3.0f);
    }
    else
    {
        g.fillRect (2.0f, 2.0f, w / 2.0f - 3.0f, h - 4.0f);
        g.fillRect (w / 2.0f + 1.0f, 2.0f, w / 2.0f - 3.0f, h - 4.0f);
    }

    g.setGradientFill (juce::ColourGradient (led.withAlpha (1.0f).withMultipliedBrightness (1.4f), 0.0f, 0.0f,
                                             led.withMultipliedBrightness (0.7f), 0.0f, h, false));

    if (type == StereoHorizontal)
    {
        // One line every three pixels: at width 100 and level 0.5 they stand at 3, 6 and so on up
        // to 48. A level of zero or below draws none.
        for (float x = 3.0f; x < juce::jmin (w * l, w); x += 3.0f)
            g.drawLine (x, 2.0f, x, h / 2.0f - 1.0f, 1.0f);

        for (float x = 3.0f; x < juce::jmin (w * r, w); x += 3.0f)
            g.drawLine (x, h / 2.0f + 1.0f, x, h - 2.0f, 1.0f);
    }
    else
    {
        // Here the segments climb from the bottom: at height 100 and level 0.5 from y 96 up to y
        // 51.
        for (float y = h - 4.0f; y > juce::jmin (h - h * l, h); y -= 3.0f)
            g.drawLine (2.0f, y, w / 2.0f - 1.0f, y, 1.0f);

        for (float y = h - 4.0f; y > juce::jmin (h - h * r, h); y -= 3.0f)
            g.drawLine (w / 2.0f + 1.0f, y, w - 2.0f, y, 1.0f);
    }
}

//==============================================================================
VuMeter::VuMeter (float leftValue, float rightValue, int meterType)
    : left (leftValue), right (rightValue), type (meterType)
{
    // JUCE doesn't paint the parent behind an opaque component, so the drawing has to cover the
    // whole area.
    setOpaque (true);
}

void VuMeter::setColour (int colourIndex, juce::Colour c)
{
    if (juce::isPositiveAndBelow (colourIndex, 3))
        colours[colourIndex] = c;
}

juce::Colour VuMeter::getColour (int colourIndex) const
{
    return juce::isPositiveAndBelow (colourIndex, 3) ? colours[colourIndex] : juce::Colour();
}

void VuMeter::setType (int newType)
{
    type = newType;

    // A mono level of 0 is silent but the same 0 on the stereo scale is full level, so old values
    // can't be kept.
    if (type == StereoHorizontal || type == StereoVertical)
        left = right = silence;
}

void VuMeter::setPeak (float newLeft, float newRight)
{
    if (type == MonoHorizontal || type == MonoVertical)
    {
        if (newLeft != left)
        {
            left = juce::jmax (newLeft, 0.0f);
            repaint();
        }

        return;
    }

    const auto toScale = [this] (float level)
    {
        // Linear mode shifts the gain so that paint() gets it back as the proportion: 0.25 becomes
        // -75 and then 0.25 again.
        if (linearMode)
            return level * 100.0f - 100.0f;

        // The logarithm has no finite value at zero, so such gains go straight to silence. A gain
        // of 0.1 gives -20, which paint() shows as 0.8.
        return level > 0.0f ? juce::jmax (silence, 20.0f * std::log10 (level)) : silence;
    };

    // A rise shows at once while a fall is spread over calls: from -6 a silent input leads to -9,
    // then -12. The speed of the fall thus depends on how often this is called.
    left = juce::jmax (toScale (newLeft), left - 3.0f);
    right = juce::jmax (toScale (newRight), right - 3.0f);
    repaint();
}

void VuMeter::paint (juce::Graphics& g)
{
    auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel());

    if (methods == nullptr)
        methods = &defaultMethods;

    if (type == MonoHorizontal || type == MonoVertical)
        methods->drawMonoMeter (g, *this, type, juce::jlimit (0.0f, 1.0f, left));
    else if (type == StereoHorizontal || type == StereoVertical)
        methods->drawStereoMeter (g, *this, type, juce::jmin ((100.0f + left) / 100.0f, 1.0f), juce::jmin ((100.0f + right) / 100.0f, 1.0f));
}

} // namespace orvo
