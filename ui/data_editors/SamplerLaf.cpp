/*
 * Draws sample thumbnails and the ranges marked on them. Waveform paths and rectangle lists share
 * one colour rule based on the display gain. A range is drawn according to its area index: the
 * play area is only an outline snapped to physical pixels, while the others go on to a common step
 * that puts an icon in the upper right corner. Range coordinates may be huge or not finite, so the
 * code checks them or limits itself to the clip before drawing.
 */
#include "ui/data_editors/SamplerLaf.h"

#include <cmath>

namespace orvo
{

// Keeps references to the graphics and the component, so an instance must not outlive the paint
// call it is made in. The lower limit on the scale keeps the division in the snapping away from
// zero.
PixelSnappedDrawing::PixelSnappedDrawing (juce::Graphics& graphics, juce::Component& drawingComponent, float lineThickness)
    : g (graphics),
      component (drawingComponent),
      topLevel (drawingComponent.getTopLevelComponent()),
      thickness (lineThickness),
      scale (juce::jmax (0.001f, g.getInternalContext().getPhysicalPixelScaleFactor()))
{
}

void PixelSnappedDrawing::drawPixelSnappedRect (juce::Rectangle<float> area)
{
    auto isFinite = [] (juce::Rectangle<float> r)
    {
        return std::isfinite (r.getX()) && std::isfinite (r.getY()) && std::isfinite (r.getRight()) && std::isfinite (r.getBottom());
    };

    // An area that is no number has no outline to draw; the graphics would take it as garbage.
    if (! isFinite (area))
        return;

    // Rounds in the top-level component's coordinates, where the pixel grid applies, and converts
    // back. At a scale of 1.5, x = 10.3 becomes 15.45, rounds to 15 and returns as 10.0. Without a
    // separate top-level component the point is rounded as it is.
    auto snap = [this] (juce::Point<float> p)
    {
        auto onTop = topLevel != nullptr && topLevel != &component ? topLevel->getLocalPoint (&component, p) : p;
        onTop = { (float) juce::roundToInt (onTop.x * scale) / scale, (float) juce::roundToInt (onTop.y * scale) / scale };
        return topLevel != nullptr && topLevel != &component ? component.getLocalPoint (topLevel, onTop) : onTop;
    };

    // Both corners are snapped, not a corner and a size, so that the right and bottom edges also
    // land on the grid.
    const juce::Rectangle<float> snapped (snap (area.getTopLeft()), snap (area.getBottomRight()));

    // If the conversion yields something that is not finite, the unsnapped area, already checked
    // above, is outlined one unit thick.
    if (isFinite (snapped))
        g.drawRect (snapped, thickness);
    else
        g.drawRect (area, 1.0f);
}

//==============================================================================
juce::Colour SamplerLaf::getWaveColour (const OrvoAudioThumbnail& th, bool areaIsEnabled)
{
    // The gain counts squared: 0.5 gives an alpha of 0.25, or 0.15 in a disabled area. A gain of 2
    // would give 4 and is limited to 1.
    const auto gain = th.getRenderOptions().displayGain;
    return juce::Colour (0xffaaaaaa).withAlpha (juce::jlimit (0.0f, 1.0f, gain * gain * (areaIsEnabled ? 1.0f : 0.6f)));
}

void SamplerLaf::drawThumbnailBackground (juce::Graphics& g, OrvoAudioThumbnail&, bool areaIsEnabled, juce::Rectangle<int> area)
{
    g.setColour (juce::Colours::white.withAlpha (areaIsEnabled ? 0.4f : 0.1f));
    g.drawHorizontalLine (area.getCentreY(), (float) area.getX(), (float) area.getRight());
}

// Uses the same colour as drawThumbnailRectList(), so a waveform looks alike whichever form the
// thumbnail is drawn in.
void SamplerLaf::drawThumbnailPath (juce::Graphics& g, OrvoAudioThumbnail& th, bool areaIsEnabled, const juce::Path& path)
{
    g.setColour (getWaveColour (th, areaIsEnabled));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

void SamplerLaf::drawThumbnailRectList (juce::Graphics& g, OrvoAudioThumbnail& th, bool areaIsEnabled, const juce::RectangleList<float>& rects)
{
    g.setColour (getWaveColour (th, areaIsEnabled));
    g.fillRectList (rects);
}

void SamplerLaf::drawThumbnailRange (juce::Graphics& g, OrvoAudioThumbnail& th, juce::Rectangle<float> area, int areaIndex,
                                     juce::Colour c, bool areaEnabled)
{
    // The play area has neither fill nor icon, so it returns before the shared part below.
    if (areaIndex == playArea)
    {
        g.setColour (c.withAlpha (areaEnabled ? 0.4f : 0.2f));
        PixelSnappedDrawing (g, th, 1.0f).drawPixelSnappedRect (area);
        return;
    }

    const auto mainAlpha = areaEnabled ? 1.0f : 0.8f;
    const auto fillAlpha = areaEnabled ? 0.1f : 0.04f;
    // Each branch cuts its edges and strips off this rectangle; what is left positions the icon at
    // the end.
    auto rest = area;
    juce::String iconName;

    if (areaIndex == sampleStartArea)
    {
        g.setColour (c.withAlpha (mainAlpha));
        // The edge line and then the dash strip are removed before the fill, so the faint fill
        // does not lie over them.
        g.fillRect (rest.removeFromRight (1.0f));

        auto dashes = rest.removeFromTop (juce::jmin (3.0f, rest.getHeight()));

        // Only the dashes inside the clip: a range can be far wider than the screen (or
        // infinite), and a float step of 7 stalls once the positions are large enough.
        const auto clip = g.getClipBounds().toFloat();
        const auto visibleLeft = juce::jmax (dashes.getX(), clip.getX());
        const auto visibleRight = juce::jmin (dashes.getRight(), clip.getRight());

        // Also false when the range lies outside the clip or has no finite bounds there, so the
        // loop below always has finite limits.
        if (std::isfinite (visibleLeft) && std::isfinite (visibleRight) && visibleLeft < visibleRight)
        {
            // The first dash is found from the clip's edge, back by the pattern's phase there:
            // counted from a start far off screen, the rounding can exceed the whole clip.
            const auto phase = std::fmod ((double) visibleLeft - (double) dashes.getX(), 7.0);
            // With dashes starting at 0 and a clip starting at 100, the phase is 2 and the first
            // dash starts at 98, a multiple of 7. A start at minus infinity has no finite phase,
            // and the pattern then begins at the clip's edge.
            const auto firstX = (double) visibleLeft - (std::isfinite (phase) ? phase : 0.0);

            // Each dash is 6 wide with a gap of 1, and the last is cut at the range's right end.
            // Positions stay in double until the rectangle is made.
            for (auto x = firstX; x < (double) visibleRight; x += 7.0)
                g.fillRect (juce::Rectangle<float> ((float) x, dashes.getY(),
                                                    (float) juce::jmin (6.0, (double) dashes.getRight() - x), dashes.getHeight()));
        }

        g.setColour (c.withAlpha (fillAlpha));
        g.fillRect (rest);
        iconName = "samplestart";
    }
    else if (areaIndex == loopArea)
    {
        g.setColour (c.withAlpha (fillAlpha));
        // Here the fill covers the whole range first, and the edges and bars are painted over it.
        g.fillRect (rest);

        g.setColour (c.withAlpha (mainAlpha));
        g.fillRect (rest.removeFromLeft (1.0f));
        g.fillRect (rest.removeFromRight (1.0f));

        auto bars = rest.removeFromTop (juce::jmin (8.0f, rest.getHeight()));
        // A bar of up to 50 pixels runs inwards from each edge. In a range 200 wide they cover the
        // first and last 50; below 50 each fills the full width.
        g.fillRect (bars.withWidth (juce::jmin (50.0f, bars.getWidth())));
        g.fillRect (bars.withLeft (juce::jmax (bars.getX(), bars.getRight() - 50.0f)));
        iconName = "loop";
    }
    else if (areaIndex == crossfadeArea)
    {
        // A crossfade gets no fill or edges, just the icon.
        iconName = "xfade";
    }
    else
    {
        return;
    }

    // Narrower remainders show no icon. The box is at most 24 a side less a margin of 4 all round:
    // with rest ending at 200 and starting at y 3, the icon is 16 by 16 at (180, 7).
    if (rest.getWidth() > 30.0f)
    {
        const auto boxW = juce::jmin (area.getWidth(), 24.0f);
        const auto boxH = juce::jmin (area.getHeight(), 24.0f);
        const juce::Rectangle<float> box (rest.getRight() - boxW + 4.0f, rest.getY() + 4.0f,
                                          juce::jmax (0.0f, boxW - 8.0f), juce::jmax (0.0f, boxH - 8.0f));

        // A range far off the visible area has its icon there too: nothing to draw.
        if (! g.getClipBounds().toFloat().intersects (box))
            return;

        auto icon = createPath (iconName);
        scalePath (icon, box);
        g.setColour (c);
        g.fillPath (icon);
    }
}

// Shapes are laid out on a scale of about 0 to 100 and fitted to their box by the caller. An
// unknown name gives an empty path.
juce::Path SamplerLaf::createPath (const juce::String& name)
{
    // Runs on each call, so the check for existing names keeps the list from growing.
    for (const auto* id : { "loop", "samplestart", "xfade" })
        ids.addIfNotAlreadyThere (id);

    juce::Path p;

    if (name == "loop")
    {
        // Two arrows chasing each other round a ring.
        juce::Path ring;
        // Angles run clockwise from the top, so starting and ending 0.3 radians short leaves a gap
        // there, where the triangle sits as the arrowhead.
        ring.addCentredArc (50.0f, 50.0f, 40.0f, 40.0f, 0.0f, 0.3f, juce::MathConstants<float>::twoPi - 0.3f, true);
        juce::PathStrokeType (12.0f).createStrokedPath (p, ring);
        p.addTriangle (50.0f, 0.0f, 70.0f, 10.0f, 50.0f, 22.0f);
    }
    else if (name == "samplestart")
    {
        // A bar with an arrow leaving it to the right.
        p.addRectangle (0.0f, 0.0f, 12.0f, 100.0f);
        p.addTriangle (24.0f, 20.0f, 100.0f, 50.0f, 24.0f, 80.0f);
    }
    else if (name == "xfade")
    {
        // One ramp falling while another rises.
        juce::Path lines;
        lines.startNewSubPath (0.0f, 0.0f);
        lines.lineTo (100.0f, 100.0f);
        lines.startNewSubPath (0.0f, 100.0f);
        lines.lineTo (100.0f, 0.0f);
        // The caller fills the path, so the open lines are turned into a solid outline 12 units
        // thick.
        juce::PathStrokeType (12.0f).createStrokedPath (p, lines);
    }

    return p;
}

} // namespace orvo
