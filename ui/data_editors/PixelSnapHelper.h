#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lattix
{

/** Keeps thin lines sharp at any display scale: positions are rounded to whole physical
    pixels of the component's top-level component, and lines are filled rectangles one
    physical pixel thick.
*/
class PixelSnapHelper
{
public:
    /** With the transform chain the pixel size follows the context's scale exactly; without
        it only the whole part of the scale counts.
    */
    PixelSnapHelper (juce::Graphics& g, const juce::Component& component, bool useTransformChain = true);

    /** The size of one physical pixel in the component's coordinates. */
    float getPixelSize() const noexcept                 { return pixelSize; }

    static float getPixelSizeFor (juce::Graphics& g, bool useTransformChain) noexcept;

    juce::Point<float> snap (juce::Point<float> p) const;

    void drawVerticalLine (float x, float top, float bottom) const;
    void drawHorizontalLine (float y, float left, float right) const;

private:
    juce::Graphics& g;
    const juce::Component& component;
    const juce::Component* topLevel;
    float pixelSize = 1.0f;
};

} // namespace lattix
