#pragma once

#include "ui/css/ColourInfo.h"

namespace orvo::simple_css
{

/** The border of one box: a strip and a colour per side (top, left, bottom, right), the general
    width and colour, and whether any side differs so that the sides are drawn one by one.
*/
struct BorderData
{
    struct Side
    {
        juce::Rectangle<float> area;
        ColourInfo colour;
    };

    enum SideIndex { top = 0, left, bottom, right, numSides };

    /** The strip of a side for a total area and a width; strips overlap at the corners. */
    static juce::Rectangle<float> getSideArea (juce::Rectangle<float> total, int side, float width);

    /** The side named by a "border-top..." style name, or -1. */
    static int getSideIndex (const juce::String& propertyName);

    /** Fills the visible sides, mitred at the corners. */
    void draw (juce::Graphics& g) const;

    Side sides[numSides];
    juce::Rectangle<float> totalArea;
    float width = 0.0f;
    ColourInfo colour;
    bool changed = false;
};

} // namespace orvo::simple_css
