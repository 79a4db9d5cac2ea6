/*
 * Works out the strip each side of a border covers and fills the strips as trapezia. The strips
 * from getSideArea() overlap at the corners, so draw() slants their ends, and equally wide
 * neighbours meet on the corner's diagonal.
 */
#include "ui/css/BorderData.h"

namespace orvo::simple_css
{

juce::Rectangle<float> BorderData::getSideArea (juce::Rectangle<float> a, int side, float b)
{
    auto x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();

    switch (side)
    {
        // No strip gets thicker than the box: a width of 16 in a box 10 high gives 10.
        case top:    return { x, y, w, juce::jmin (h, b) };
        case left:   return { x, y, juce::jmin (w, b), h };
        case bottom: return { x, y + h - juce::jmin (h, b), w, juce::jmin (h, b) };
        case right:  return { x + w - juce::jmin (w, b), y, juce::jmin (w, b), h };
        default:     break;
    }

    return {};
}

int BorderData::getSideIndex (const juce::String& name)
{
    if (! name.startsWith ("border-"))
        return -1;

    auto rest = name.substring (7);

    // Only the beginning is compared, so "border-top-color" gives top, while "border-width" names
    // no side and gives -1.
    if (rest.startsWith ("top"))     return top;
    if (rest.startsWith ("left"))    return left;
    if (rest.startsWith ("bottom"))  return bottom;
    if (rest.startsWith ("right"))   return right;
    return -1;
}

void BorderData::draw (juce::Graphics& g) const
{
    for (int i = 0; i < numSides; ++i)
    {
        auto& s = sides[i];

        // A gradient is drawn even when the plain colour beside it is transparent.
        if (s.colour.colour.getAlpha() == 0 && ! s.colour.isGradient())
            continue;

        auto x = s.area.getX(), y = s.area.getY(), w = s.area.getWidth(), h = s.area.getHeight();
        juce::Path p;

        switch (i)
        {
            // Each inner edge is shortened by the strip's thickness t at both ends: a top strip
            // 100 by 4 at the origin runs (0, 0), (100, 0), (96, 4), (4, 4).
            case top:    { auto t = h; p.startNewSubPath (x, y); p.lineTo (x + w, y); p.lineTo (x + w - t, y + t); p.lineTo (x + t, y + t); break; }
            case left:   { auto t = w; p.startNewSubPath (x, y); p.lineTo (x + t, y + t); p.lineTo (x + t, y + h - t); p.lineTo (x, y + h); break; }
            case bottom: { auto t = h; p.startNewSubPath (x, y + h); p.lineTo (x + t, y); p.lineTo (x + w - t, y); p.lineTo (x + w, y + h); break; }
            // Only the right side is left for this case.
            default:     { auto t = w; p.startNewSubPath (x + w, y); p.lineTo (x + w, y + h); p.lineTo (x, y + h - t); p.lineTo (x, y + t); break; }
        }

        p.closeSubPath();

        if (s.colour.isGradient())
            g.setGradientFill (s.colour.gradient);
        else
            g.setColour (s.colour.colour);

        g.fillPath (p);
    }
}

} // namespace orvo::simple_css
