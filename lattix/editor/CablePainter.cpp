/*
 * Builds one path per cable and strokes it twice, 3 wide in black and 2 wide in colour, which
 * leaves a thin dark rim. The ends are sorted by height first, so the curve code can rely on the
 * end rectangle being the lower one.
 */
#include "lattix/editor/CablePainter.h"

namespace lattix
{

namespace
{
const juce::Path& getPlugIcon()
{
    // A round plug with a hole: drawn as an even-odd ring.
    static const juce::Path plug = []
    {
        juce::Path p;
        p.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
        p.addEllipse (3.0f, 3.0f, 4.0f, 4.0f);
        p.setUsingNonZeroWinding (false);
        return p;
    }();

    return plug;
}
} // namespace

juce::Point<float> paintCable (juce::Graphics& g, juce::Rectangle<float> start, juce::Rectangle<float> end,
                               juce::Colour colour, float alpha, juce::Colour holeColour,
                               bool returnMidPoint, bool hanging, juce::Point<float> swing)
{
    if (start.getY() > end.getY())
        std::swap (start, end);

    for (auto r : { start, end })
    {
        g.setColour (juce::Colours::black.withAlpha (alpha));
        g.fillEllipse (r);

        // A copy, so that scaling leaves the shared path alone.
        auto icon = getPlugIcon();
        icon.applyTransform (icon.getTransformToScaleToFit (r.expanded (1.5f), true));
        g.setColour (alpha != 1.0f ? colour.withAlpha (alpha) : holeColour);
        g.fillPath (icon);
    }

    const auto a = start.getCentre(), b = end.getCentre();
    juce::Path p;
    p.startNewSubPath (a);

    if (hanging)
    {
        // The more swing, the flatter the cable: a swing of length 10 leaves 100 - 40 = 60, and
        // from 25 on the sag is 0.
        const auto sag = 100.0f - juce::jmin (4.0f * swing.getDistanceFromOrigin(), 100.0f);
        p.quadraticTo (start.getX() + (end.getX() - start.getX()) * 0.5f, end.getY() + sag, b.x, b.y);
    }
    else
    {
        const auto mid = (a + b) * 0.5f;
        const auto dx = b.x - a.x;
        // From (0, 0) to (100, 50) without swing, the control points are (20, 0) and (80, 50). The
        // middle (50, 25) lies on the line between them, so the halves join without a kink.
        p.quadraticTo (juce::Point<float> (a.x + dx * 0.2f, a.y) + swing, mid);
        p.quadraticTo (juce::Point<float> (a.x + dx * 0.8f, b.y) + swing, b);
    }

    g.setColour (juce::Colours::black.withAlpha (alpha));
    g.strokePath (p, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (colour.withAlpha (alpha));
    g.strokePath (p, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    if (returnMidPoint)
        return p.getPointAlongPath (p.getLength() * 0.5f);

    return {};
}

} // namespace lattix
