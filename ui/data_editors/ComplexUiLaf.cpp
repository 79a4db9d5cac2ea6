/*
 * Paints tables, slider packs, waveforms, filter graphs, analysers, envelopes, buttons and
 * vertical bar sliders in one common style. The callbacks take their colour from getNodeColour and
 * lean on shared helpers for line widths, clipping and grids. Where getLevelOfDetail is asked, a
 * result of 0 brings the finer parts such as grids, dashes and rounded corners, and other values a
 * plainer drawing. The AHDSR callbacks pass their background and inactive path on to the analyser
 * ones, so a change there shows in both.
 */
#include "ui/data_editors/ComplexUiLaf.h"

#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "ui/data_editors/LatoFonts.h"
#include "ui/data_editors/PixelSnapHelper.h"

namespace lattix
{

namespace
{
    const juce::Colour gridColour (0xff060609);

    // Dashes and gaps have the same length. createDashedStroke yields the outline of the finished
    // dashes, which is why the result is filled and not stroked.
    void strokeDashed (juce::Graphics& g, const juce::Path& p, float dash, float width)
    {
        juce::Path dashed;
        const float lengths[] = { dash, dash };
        juce::PathStrokeType (width).createDashedStroke (dashed, p, lengths, 2);
        g.fillPath (dashed);
    }
}

// Picks the colour in three steps: the nodeColour member unless it is fully transparent, then the
// colour set on the nearest component up the parent chain, then a light grey. A null component
// goes straight from the first step to the last.
juce::Colour complex_ui_laf::getNodeColour (const juce::Component* c) const
{
    if (! nodeColour.isTransparent())
        return nodeColour;

    // only a colour set on the component or a parent counts, not a look-and-feel default
    for (; c != nullptr; c = c->getParentComponent())
    {
        if (c->isColourSpecified (nodeColourId))
        {
            const auto found = c->findColour (nodeColourId);

            if (! found.isTransparent())
                return found;

            // The nearest component with the colour set ends the search even when that colour is
            // transparent, so a parent further up is not asked and the grey applies.
            break;
        }
    }

    return juce::Colour (0xffdadada);
}

float complex_ui_laf::getPixelSize (juce::Graphics& g) noexcept
{
    return PixelSnapHelper::getPixelSizeFor (g, true);
}

// Multiplies the mean x and y scale of the transforms from the component up to its topmost parent:
// a component scaled by 2 in a parent scaled by 0.5 gives 1. Null gives 1 as well.
float complex_ui_laf::getZoomScale (const juce::Component* c) noexcept
{
    auto zoom = 1.0f;

    for (; c != nullptr; c = c->getParentComponent())
    {
        const auto t = c->getTransform();
        zoom *= (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5f;
    }

    // Callers divide by the result, so it must not be 0, which a quarter-turn rotation would give
    // because its diagonal terms vanish.
    return zoom > 0.0f ? zoom : 1.0f;
}

// Narrows the clip region of the context and does not restore it; callers hold a ScopedSaveState
// around it so that later drawing is not cut. With a null component the clip stays as it is.
void complex_ui_laf::clipToInnerFrame (juce::Graphics& g, const juce::Component* c) const
{
    if (c == nullptr)
        return;

    // a frame of 2 pixels stays clear of the curve
    const auto b = c->getLocalBounds();
    g.excludeClipRegion (b.withWidth (2));
    g.excludeClipRegion (b.withLeft (b.getRight() - 2));
    g.excludeClipRegion (b.withHeight (2));
    g.excludeClipRegion (b.withTop (b.getBottom() - 2));
}

void complex_ui_laf::drawGrid (juce::Graphics& g, const juce::Component* c, const juce::Path& grid) const
{
    if (getLevelOfDetail (c) != 0)
        return;

    g.setColour (juce::Colours::white.withAlpha (0.05f));
    // Dividing by the zoom keeps the lines about one pixel wide on screen: at zoom 2 the stroke is
    // 0.5 and is scaled back to 1.
    g.strokePath (grid, juce::PathStrokeType (1.0f / getZoomScale (c)));
}

//==============================================================================
void complex_ui_laf::drawTableBackground (juce::Graphics& g, orvo::TableEditor&, juce::Rectangle<float> area, double)
{
    drawDarkBackground (g, area, false);
}

void complex_ui_laf::drawTablePath (juce::Graphics& g, orvo::TableEditor& te, juce::Path& p, juce::Rectangle<float> area, float)
{
    const PixelSnapHelper snapper (g, te);
    const auto px = snapper.getPixelSize();
    const auto w = (float) te.getWidth();
    const auto h = (float) te.getHeight();

    g.setColour (gridColour);

    // Quarter lines that include the far edges: a width of 400 gives 100, 200, 300 and 400, with
    // none at 0.
    for (int i = 1; i <= 4; ++i)
    {
        snapper.drawVerticalLine (w * (float) i / 4.0f, 0.0f, h);
        snapper.drawHorizontalLine (h * (float) i / 4.0f, 0.0f, w);
    }

    // Gives 0.8 at rest, 0.9 under the mouse and 1.0 while pressed. Passing true counts the child
    // components too, so the curve stays bright while the mouse is over one of them.
    auto alpha = te.isMouseOver (true) || te.isMouseButtonDown (true) ? 0.9f : 0.8f;

    if (te.isMouseButtonDown (true))
        alpha += 0.1f;

    const auto c = getNodeColour (&te).withBrightness (1.0f);
    g.setColour (c.withAlpha (alpha));

    if (getLevelOfDetail (&te) == 0)
        strokeDashed (g, p, 4.0f * px, 2.0f * px);
    else
        g.strokePath (p, juce::PathStrokeType (2.0f * px));

    // The cast serves as a type test: the highlighted part up to the ruler is drawn just for
    // tables of this type.
    if (auto* table = dynamic_cast<orvo::SampleLookupTable*> (te.getEditedTable()))
    {
        juce::ignoreUnused (table);
        // The clamp keeps the highlight within the area. With an area from 0 to 200 and a ruler at
        // 0.25, everything right of 50 is clipped away and the first quarter of the curve is
        // stroked again, thicker.
        const auto ruler = juce::jlimit (0.0f, 1.0f, te.getRulerPosition()) * area.getWidth();

        // Restores the clip at the end of the block.
        juce::Graphics::ScopedSaveState s (g);
        g.excludeClipRegion (area.withLeft (area.getX() + ruler).toNearestIntEdges());
        g.setColour (c.withAlpha (0.9f));
        g.strokePath (p, juce::PathStrokeType (3.0f * px));
    }
}

void complex_ui_laf::drawTablePoint (juce::Graphics& g, orvo::TableEditor& te, juce::Rectangle<float> pointArea, bool isEdge, bool isHover, bool isDragged)
{
    const auto px = getPixelSize (g);
    auto brightness = te.isMouseOver (true) ? 1.0f : 0.9f;

    // Together with the line above this gives 1.0 when hovered and pressed, 0.9 for one of the two
    // and 0.81 for neither.
    if (! te.isMouseButtonDown (true))
        brightness *= 0.9f;

    const auto c = getNodeColour (&te).withBrightness (brightness);
    // The area's width is the upper limit: in an area 12 wide an edge point shrinks from 15 to 12,
    // while an inner point keeps its 10.
    const auto side = juce::jmin (isEdge ? 15.0f : 10.0f, pointArea.getWidth());
    const auto r = pointArea.withSizeKeepingCentre (side, side);

    g.setColour (c);
    g.drawRoundedRectangle (r, 3.0f * px, px);

    if (isHover || isDragged)
    {
        g.setColour (c.withAlpha (0.7f));
        g.fillRoundedRectangle (r, 3.0f * px);
    }
}

void complex_ui_laf::drawTableMidPoint (juce::Graphics& g, orvo::TableEditor& te, juce::Rectangle<float> area, bool isHover, bool isClicked)
{
    auto brightness = te.isMouseOver (true) ? 1.0f : 0.9f;

    if (! te.isMouseButtonDown (true))
        brightness *= 0.9f;

    const auto c = getNodeColour (&te).withBrightness (brightness);
    // Round, at most 10 across, which sets the handle between two points apart from the rounded
    // squares of drawTablePoint.
    const auto d = juce::jmin (10.0f, area.getWidth());
    const auto r = area.withSizeKeepingCentre (d, d);

    g.setColour (c);
    g.drawEllipse (r, getPixelSize (g));

    if (isHover || isClicked)
    {
        g.setColour (c.withAlpha (0.7f));
        g.fillEllipse (r);
    }
}

void complex_ui_laf::drawTableRuler (juce::Graphics& g, orvo::TableEditor& te, juce::Rectangle<float>, float, double rulerPosition)
{
    // The position is a fraction of the editor's width: 0.5 in 300 pixels puts the line at 150 and
    // the faint glow from 140 to 160.
    const auto x = (float) te.getWidth() * (float) rulerPosition;
    const auto h = (float) te.getHeight();

    g.setColour (juce::Colours::white.withAlpha (0.02f));
    g.fillRect (x - 10.0f, 0.0f, 20.0f, h);
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    PixelSnapHelper (g, te).drawVerticalLine (x, 0.0f, h);
}

void complex_ui_laf::drawTableValueLabel (juce::Graphics& g, orvo::TableEditor& te, juce::Font f, const juce::String& text, juce::Rectangle<int> textBox)
{
    const auto b = textBox.toFloat();
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    // Half the height as corner radius makes the box a pill.
    g.fillRoundedRectangle (b, b.getHeight() * 0.5f);
    g.setColour (getNodeColour (&te));
    g.setFont (f);
    g.drawText (text, b, juce::Justification::centred, true);
}

//==============================================================================
void complex_ui_laf::drawSliderPackBackground (juce::Graphics& g, orvo::SliderPack& s)
{
    drawDarkBackground (g, s.getLocalBounds().toFloat(), false);

    const auto n = s.getNumSliders();

    // Guards the division below; an empty pack still has its background.
    if (n <= 0)
        return;

    const auto w = (float) s.getWidth();
    const auto step = w / (float) n;
    const PixelSnapHelper snapper (g, s);

    // Lines sit one pixel before each slider boundary. Four sliders in 200 pixels give 49, 99 and
    // 149; the next, 199, fails the test against 198, so none is drawn at the right border.
    for (auto x = -1.0f + step; x < w - 2.0f; x += step)
        snapper.drawVerticalLine (x, 0.0f, (float) s.getHeight());
}

void complex_ui_laf::drawSliderPackFlashOverlay (juce::Graphics& g, orvo::SliderPack& s, int, juce::Rectangle<int> sliderBounds, float intensity)
{
    g.setColour (juce::Colours::white.withAlpha (0.1f * intensity));
    // Keeps the slider's x and width but stretches over the full height, so the whole column
    // flashes whatever the slider's value.
    g.fillRect (sliderBounds.withY (0).withHeight (s.getHeight()));
}

//==============================================================================
void complex_ui_laf::drawThumbnailBackground (juce::Graphics& g, orvo::OrvoAudioThumbnail&, bool, juce::Rectangle<int> area)
{
    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.fillRect (area);
    // Drawn in the same translucent black on top of the fill, so the 2 pixel border comes out
    // darker than the inside.
    g.drawRect (area, 2);
}

void complex_ui_laf::drawThumbnailPath (juce::Graphics& g, orvo::OrvoAudioThumbnail& th, bool areaIsEnabled, const juce::Path& path)
{
    const auto c = getNodeColour (&th).withBrightness (1.0f);
    const auto px = getPixelSize (g);

    g.setColour (c.withAlpha (areaIsEnabled ? 0.3f : 0.1f));
    g.fillPath (path);

    if (areaIsEnabled)
    {
        g.setColour (c.withAlpha (1.0f));
        g.strokePath (path, juce::PathStrokeType (px));
    }
    else
    {
        g.setColour (c.withAlpha (0.4f));
        // A disabled area keeps its shape but loses its solid outline, and its fill above is a
        // third as strong.
        strokeDashed (g, path, 4.0f * px, 2.0f * px);
    }
}

void complex_ui_laf::drawThumbnailText (juce::Graphics& g, orvo::OrvoAudioThumbnail& th, const juce::String& text, juce::Rectangle<float> area)
{
    // Cancels a zoom above 1, so the label keeps its size on screen: at zoom 2 the font is set at
    // 7 and shows as 14. The lower limit of 1 stops the text from growing when zoomed out.
    const auto z = juce::jmax (1.0f, getZoomScale (&th));
    const auto w = area.getWidth() / z;
    const auto h = (area.getHeight() + 5.0f) / z;

    // The exact text "Drop" selects the centred box; other texts sit 10 pixels from the
    // thumbnail's right edge, at the top of the area.
    auto box = text == "Drop" ? area.withSizeKeepingCentre (w, h)
                              : juce::Rectangle<float> ((float) th.getWidth() - 10.0f - w, area.getY(), w, h);

    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.fillRoundedRectangle (box, box.getHeight() * 0.5f);
    g.setColour (getNodeColour (&th).withBrightness (1.0f));
    g.setFont (orvo::LatoFonts::getBold (14.0f / z));
    g.drawText (text, box, juce::Justification::centred, true);
}

//==============================================================================
void complex_ui_laf::drawFilterBackground (juce::Graphics& g, orvo::FilterGraph& fg)
{
    drawDarkBackground (g, fg.getLocalBounds().toFloat(), false);
}

void complex_ui_laf::drawFilterPath (juce::Graphics& g, orvo::FilterGraph& fg, const juce::Path& p)
{
    juce::Graphics::ScopedSaveState s (g);
    clipToInnerFrame (g, &fg);
    // Drops the transparency of the node colour, so that the outline is opaque and the fill has
    // exactly 0.1.
    const auto c = getNodeColour (&fg).withAlpha (1.0f);
    g.setColour (c.withAlpha (0.1f));
    g.fillPath (p);
    g.setColour (c);
    g.strokePath (p, juce::PathStrokeType (1.5f));
}

void complex_ui_laf::drawFilterGridLines (juce::Graphics& g, orvo::FilterGraph& fg, const juce::Path& gridPath)
{
    drawGrid (g, &fg, gridPath);
}

//==============================================================================
void complex_ui_laf::drawAnalyserBackground (juce::Graphics& g, orvo::RingBufferComponentBase&, juce::Rectangle<float> area)
{
    drawDarkBackground (g, area, false);
}

void complex_ui_laf::drawAnalyserPath (juce::Graphics& g, orvo::RingBufferComponentBase& display, const juce::Path& p)
{
    // The base is not handled as a component here, hence the cast. Should it give null, the
    // clipping is skipped and the colour comes from nodeColour or the default grey.
    auto* c = dynamic_cast<juce::Component*> (&display);
    juce::Graphics::ScopedSaveState s (g);
    clipToInnerFrame (g, c);
    const auto colour = getNodeColour (c);

    if (getLevelOfDetail (c) == 0)
    {
        g.setColour (colour.withAlpha (0.1f));
        g.fillPath (p);
    }

    g.setColour (colour);
    g.strokePath (p, juce::PathStrokeType (1.0f));
}

void complex_ui_laf::drawGonioMeterDots (juce::Graphics& g, orvo::RingBufferComponentBase& display, const juce::RectangleList<float>& dots, int trailIndex)
{
    static constexpr float alphas[] = { 1.0f, 0.5f, 0.25f, 0.125f, 0.075f, 0.03f };

    // Must precede the array access. The 6 has to match the length of the alpha table, in which
    // index 0 is the brightest and 5 the faintest.
    if (! juce::isPositiveAndBelow (trailIndex, 6))
        return;

    g.setColour (getNodeColour (dynamic_cast<juce::Component*> (&display)).withAlpha (alphas[trailIndex]));
    g.fillRectList (dots);
}

void complex_ui_laf::drawAnalyserGrid (juce::Graphics& g, orvo::RingBufferComponentBase& display, const juce::Path& grid)
{
    drawGrid (g, dynamic_cast<juce::Component*> (&display), grid);
}

//==============================================================================
void complex_ui_laf::drawAhdsrBackground (juce::Graphics& g, orvo::AhdsrGraph& graph)
{
    drawAnalyserBackground (g, graph, graph.getLocalBounds().toFloat());
}

void complex_ui_laf::drawAhdsrPath (juce::Graphics& g, orvo::AhdsrGraph& graph, const juce::Path& p, bool isActive)
{
    // The inactive path gets the full curve drawing; an active one just lays a faint tint over it.
    if (! isActive)
    {
        drawAnalyserPath (g, graph, p);
        return;
    }

    g.setColour (getNodeColour (&graph).withAlpha (0.05f));
    g.fillPath (p);
}

void complex_ui_laf::drawAhdsrBall (juce::Graphics& g, orvo::AhdsrGraph& graph, juce::Point<float> p)
{
    // The ball belongs to the finest level and is left out at the others.
    if (getLevelOfDetail (&graph) != 0)
        return;

    g.setColour (getNodeColour (&graph).withAlpha (1.0f));
    g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (p));
}

//==============================================================================
void complex_ui_laf::drawFlexAhdsrBackground (juce::Graphics& g, FlexGraph& graph)
{
    // The background carries the whole envelope line, so the segment callback merely tints the
    // active segment and the position callback thickens a part of it.
    drawDarkBackground (g, graph.getLocalBounds().toFloat(), false);
    g.setColour (getNodeColour (&graph));
    g.strokePath (graph.fullPath, juce::PathStrokeType (1.0f));
}

void complex_ui_laf::drawFlexAhdsrSegment (juce::Graphics& g, FlexGraph& graph, int, const juce::Path& p, bool, bool active)
{
    if (! active)
        return;

    g.setColour (getNodeColour (&graph).withAlpha (0.1f));
    g.fillPath (p);
}

void complex_ui_laf::drawFlexAhdsrFullPath (juce::Graphics& g, FlexGraph& graph)
{
    // guides only: the envelope itself is part of the background
    const auto inner = graph.getLocalBounds().toFloat().reduced (10.0f);
    const auto width = 1.0f / getZoomScale (&graph);
    const auto& areas = graph.areas;

    // The guides are gathered in one path and filled once, so crossing or coinciding lines do not
    // add up to a stronger white.
    juce::Path guides;

    // A guide outside the inner rectangle is dropped, not moved to its border.
    auto vertical = [&] (float x)
    {
        if (x >= inner.getX() && x <= inner.getRight())
            guides.addLineSegment ({ x, inner.getY(), x, inner.getBottom() }, width);
    };

    auto horizontal = [&] (float y)
    {
        if (y >= inner.getY() && y <= inner.getBottom())
            guides.addLineSegment ({ inner.getX(), y, inner.getRight(), y }, width);
    };

    // The right edge and, below, the top of segment 1 are marked even when its area is empty; from
    // segment 2 on, empty areas are skipped, as they have no extent to mark.
    vertical (areas[1].getRight());

    for (int i = 2; i < FlexGraph::numSegments; ++i)
        if (! areas[(size_t) i].isEmpty())
            vertical (areas[(size_t) i].getRight());

    horizontal (areas[1].getY());

    // Segment 4 also gets its left edge and its top, besides the right edge added in the loop.
    if (! areas[4].isEmpty())
    {
        vertical (areas[4].getX());
        horizontal (areas[4].getY());
    }

    juce::Graphics::ScopedSaveState s (g);
    // Cuts the half line width by which a guide on the very border would stick out.
    g.reduceClipRegion (inner.getSmallestIntegerContainer());
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.fillPath (guides);
}

void complex_ui_laf::drawFlexAhdsrCurvePoint (juce::Graphics& g, FlexGraph& graph, int, juce::Point<float> p, bool hover, bool down)
{
    // Gives 7 at rest, 10 under the mouse, 9 when pressed there and 6 when pressed without hover,
    // so a press shows as a slight shrink.
    const auto d = (hover ? 10.0f : 7.0f) - (down ? 1.0f : 0.0f);
    g.setColour (getNodeColour (&graph));
    g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (p));
}

void complex_ui_laf::drawFlexAhdsrPosition (juce::Graphics& g, FlexGraph& graph, int, juce::Point<float> p)
{
    juce::Graphics::ScopedSaveState s (g);
    // Clips away everything right of the position, so the thick stroke covers the part already
    // passed: at x = 120 in a graph 300 wide, pixels 0 to 119. The point's y is not used.
    g.excludeClipRegion (graph.getLocalBounds().withLeft (juce::roundToInt (p.x)));
    g.setColour (getNodeColour (&graph));
    g.strokePath (graph.fullPath, juce::PathStrokeType (3.0f));
}

//==============================================================================
void complex_ui_laf::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool isDown)
{
    const auto c = getNodeColour (&b).withBrightness (isDown ? 1.0f : 0.6f);
    const auto area = b.getLocalBounds().toFloat().reduced (3.0f);
    auto textColour = c;

    g.setFont (orvo::LatoFonts::getBold (14.0f));

    if (b.getToggleState())
    {
        g.setColour (c);
        g.fillRoundedRectangle (area, area.getHeight() * 0.5f);
        // The label lies on the filled pill here, so it needs a colour that stands out from the
        // fill.
        textColour = c.contrasting (1.0f);
    }
    else
    {
        g.setColour (c);
        g.drawRoundedRectangle (area, area.getHeight() * 0.5f, 2.0f);
    }

    g.setColour (textColour);
    // Shows the component's name, not its button text, so setButtonText alone does not change the
    // label.
    g.drawText (b.getName(), area, juce::Justification::centred, true);
}

void complex_ui_laf::drawLinearSlider (juce::Graphics& g, int, int, int width, int height, float, float, float,
                                       juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Other slider styles get no drawing at all from this look.
    if (style != juce::Slider::LinearBarVertical)
        return;

    const auto range = slider.getMaximum() - slider.getMinimum();
    // Applies the skew as the slider does: value 0.25 in 0 to 1 with skew 0.5 gives 0.5. An empty
    // range counts as 0 and avoids dividing by zero.
    const auto proportion = range > 0.0 ? std::pow ((slider.getValue() - slider.getMinimum()) / range, slider.getSkewFactor()) : 0.0;
    const auto thumb = 6.0f * getPixelSize (g);
    const auto h = (float) height;
    // The limit keeps the bar fully visible at the bottom. With height 100 and a thumb of 6,
    // proportion 0 gives y = 94, 0.5 gives 53 and 1 gives 6.
    const auto y = juce::jmin (h - thumb, h - (h - thumb) * (float) proportion);
    const auto area = juce::Rectangle<float> (3.0f, y, (float) width + 1.0f - 6.0f, thumb);
    const auto c = getNodeColour (&slider).withBrightness (1.0f);

    g.setColour (c.withAlpha (1.0f));

    if (getLevelOfDetail (&slider) == 0)
        g.fillRoundedRectangle (area, thumb * 0.5f);
    else
        g.fillRect (area);

    // Fills from below the bar to one thumb height above the bottom: for y = 53 in the same
    // example, 59 to 94. Near the minimum the height would turn negative (y = 94 gives -6), so it
    // is held at 0.
    const auto rest = juce::Rectangle<float> (area.getX(), y + thumb, area.getWidth(), juce::jmax (0.0f, h - y - 2.0f * thumb));
    g.setColour (c.withAlpha (0.05f));
    g.fillRect (rest);
}

} // namespace lattix
