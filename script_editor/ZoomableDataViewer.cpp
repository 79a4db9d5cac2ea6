/*
 * Keeps copies of float sample sets and draws them over one shared sample axis, with a legend, a
 * range text and a marker on the hovered sample. setData stores a graph, recomputes the common X
 * and Y ranges and resets the zoom. The horizontal bar then decides which samples are visible, and
 * both paintGraph and mouseMove turn that range into pixels with the same formula, so the two must
 * change together. mouseMove leaves its hit in the hover fields, which the tooltip and paint read.
 */
#include "script_editor/ZoomableDataViewer.h"

#include <cmath>

namespace orvo
{

namespace
{
    const juce::Identifier indexId ("index");
    const juce::Identifier graphId ("graph");

    juce::Font codeFont()
    {
        return juce::Font ("Consolas", 14.0f, juce::Font::plain);
    }

    // The order follows the XDomain and YDomain enums, since createMenu uses the position both as
    // the enum value and as the offset of the menu id.
    const char* const xDomainNames[] = { "Absolute", "Relative", "Time" };
    const char* const yDomainNames[] = { "Absolute", "Relative", "Decibel" };
}

//==============================================================================
juce::Colour ZoomableDataViewer::Graph::getColour() const
{
    // The colour depends on the name alone, so a graph keeps it across updates, and two graphs
    // with the same name share it. Fixed saturation, brightness and alpha leave only the hue to
    // the hash.
    return juce::Colour ((juce::uint32) name.hashCode()).withSaturation (0.5f).withBrightness (0.7f).withAlpha (1.0f);
}

//==============================================================================
ZoomableDataViewer::ZoomableDataViewer()
{
    integerValues = true;
    setOpaque (true);
    initialise (this);
}

ZoomableDataViewer::~ZoomableDataViewer()
{
    detachFromComponent();
}

void ZoomableDataViewer::setData (const juce::var& info, const float* values, size_t numValues)
{
    const int idx = info.getProperty (indexId, 0);
    const auto name = info.getProperty (graphId, "").toString();

    // Overwrites everything but index and visible, so a graph the user has hidden stays hidden
    // when new data arrives for it.
    auto fill = [&] (Graph& g)
    {
        g.name = name;
        g.data.free();
        // At least one zeroed element is allocated, so the pointer is usable for an empty graph
        // too. With a null source the graph keeps its length and reads as zeros.
        g.data.allocate (juce::jmax ((size_t) 1, numValues), true);

        if (numValues > 0 && values != nullptr)
            std::copy (values, values + numValues, g.data.get());

        g.numValues = (juce::uint64) numValues;

        auto lo = 0.0f, hi = 0.0f;

        if (numValues > 0 && values != nullptr)
        {
            const auto mm = juce::FloatVectorOperations::findMinAndMax (values, (int) numValues);
            lo = mm.getStart();
            hi = mm.getEnd();
        }

        // A range needs a width; a constant graph gets the smallest one.
        g.range = juce::NormalisableRange<float> (lo, hi > lo ? hi : lo + std::numeric_limits<float>::epsilon(), 0.0f, 1.0f);
        // The true bounds go back in after construction, so a constant graph reports its value as
        // both ends and the widening does not leak into the common Y range.
        g.range.start = lo;
        g.range.end = hi;
    };

    bool matched = false;

    for (auto* g : graphs)
    {
        if (g->index == idx)
        {
            fill (*g);
            matched = true;
        }
    }

    if (! matched)
    {
        auto* g = graphs.add (new Graph());
        g->index = idx;
        g->visible = true;
        fill (*g);
    }

    maxLength = 0;
    // Both ends start at zero, so the common range always includes it: samples from 0.2 to 0.8
    // give a Y range of 0 to 0.8.
    yRange[0] = yRange[1] = 0.0f;

    for (auto* g : graphs)
    {
        maxLength = juce::jmax (maxLength, g->numValues);
        yRange[0] = juce::jmin (yRange[0], g->range.start);
        yRange[1] = juce::jmax (yRange[1], g->range.end);
    }

    xRange[0] = 0.0f;
    xRange[1] = (float) maxLength;

    // The hover fields describe a sample of the earlier data, which may just have been freed.
    hoverGraph = nullptr;
    totalLength = getTotalLength();
    resized();
    setZoom (1.0, 0);
}

//==============================================================================
juce::String ZoomableDataViewer::getTextForValue (float value)
{
    return juce::String (juce::roundToInt (value));
}

juce::String ZoomableDataViewer::getXText (double value) const
{
    const auto length = (double) (xRange[1] - xRange[0]);

    switch (xDomain)
    {
        // With 400 samples, position 100 reads "25.0%"; an empty axis reads zero instead of
        // dividing by zero.
        case XRelative:     return juce::String (length > 0.0 ? value / length * 100.0 : 0.0, 1) + "%";
        case XTime:         return juce::String (length > 0.0 ? value * 1000.0 / length : 0.0) + "ms";
        case XAbsolute:
        default:            return juce::String (value, 1);
    }
}

juce::String ZoomableDataViewer::getYText (float value) const
{
    switch (yDomain)
    {
        case YRelative:
        {
            // In a range of -1 to 1 the value 0.5 lies at 1.5 / 2 and reads "75.0%".
            const auto span = yRange[1] - yRange[0];
            const auto pos = span > 0.0f ? juce::jlimit (0.0f, 1.0f, (value - yRange[0]) / span) : 0.0f;
            return juce::String (pos * 100.0f, 1) + "%";
        }

        case YDecibel:
        {
            // The sign is dropped and the result is held at -100 dB or above: 0.5 and -0.5 both
            // read "-6.0dB".
            const auto db = value == 0.0f ? -100.0f : juce::jmax (-100.0f, 20.0f * std::log10 (std::abs (value)));
            return juce::String (db, 1) + "dB";
        }

        case YAbsolute:
        default:
            return juce::String (value);
    }
}

juce::String ZoomableDataViewer::getTooltip()
{
    if (hoverGraph == nullptr)
        return {};

    return hoverGraph->name + "[" + juce::String (hoverIndex) + "] = " + getYText (hoverValue);
}

void ZoomableDataViewer::positionTooltip (juce::Point<int> origin, juce::Rectangle<int>& tooltipBounds)
{
    if (hoverGraph == nullptr)
        return;

    // Centres the box horizontally on the hovered point and puts its middle hoverDistance pixels
    // below. For a point at (200, 100), a box of 100 by 20 goes to (150, 120).
    const auto p = origin + hoverPosition;
    tooltipBounds.setPosition (p.x - tooltipBounds.getWidth() / 2, p.y + hoverDistance - tooltipBounds.getHeight() / 2);
}

//==============================================================================
juce::PopupMenu ZoomableDataViewer::createMenu() const
{
    juce::PopupMenu m;

    m.addSectionHeader ("Toggle graphs");

    // Graph ids have no upper bound, so they take the last id block, after 10 to 12 for X and 20
    // to 22 for Y.
    for (int i = 0; i < graphs.size(); ++i)
        m.addItem (graphOffset + i, graphs[i]->name, true, graphs[i]->visible);

    m.addSectionHeader ("Select X Domain");

    for (int i = 0; i < 3; ++i)
        m.addItem (xDomainOffset + i, xDomainNames[i], true, xDomain == i);

    m.addSectionHeader ("Select Y Domain");

    for (int i = 0; i < 3; ++i)
        m.addItem (yDomainOffset + i, yDomainNames[i], true, yDomain == i);

    return m;
}

void ZoomableDataViewer::handleMenuResult (int result)
{
    // The id blocks are told apart by their offsets: 21 selects YRelative, 12 selects XTime and 31
    // toggles the second graph. A dismissed menu gives 0, which matches no branch and only causes
    // a repaint.
    if (result >= yDomainOffset && result < graphOffset)
        yDomain = result - yDomainOffset;
    else if (result >= xDomainOffset && result < yDomainOffset)
        xDomain = result - xDomainOffset;
    else if (result >= graphOffset)
    {
        // OwnedArray returns null for an index out of range, so an id whose graph does not exist
        // is ignored.
        if (auto* g = graphs[result - graphOffset])
            g->visible = ! g->visible;
    }

    repaint();
}

//==============================================================================
juce::Rectangle<int> ZoomableDataViewer::getHeaderArea() const
{
    auto b = getLocalBounds().reduced (margin);
    return b.removeFromTop (juce::jmin (b.getHeight(), headerHeight));
}

juce::Rectangle<int> ZoomableDataViewer::getGraphArea() const
{
    auto b = getLocalBounds().reduced (margin);
    b.removeFromTop (juce::jmin (b.getHeight(), headerHeight));
    b.removeFromTop (juce::jmin (b.getHeight(), rulerHeight));
    return b;
}

juce::Range<double> ZoomableDataViewer::getVisibleSampleRange() const
{
    // The bar holds fractions of the whole length: 0.25 to 0.5 of 1000 samples means samples 250
    // to 500.
    const auto r = hBar.getCurrentRange();
    return { r.getStart() * totalLength, r.getEnd() * totalLength };
}

float ZoomableDataViewer::mapY (float value, juce::Rectangle<float> area) const
{
    const auto span = yRange[1] - yRange[0];
    // Values outside the common range are pinned to the edge of the area, and a range without
    // width maps to the bottom. For a range of -1 to 1 and an area 200 high starting at y = 50,
    // the value 0.5 gives 50 + 0.25 * 200 = 100.
    const auto pos = span > 0.0f ? juce::jlimit (0.0f, 1.0f, (value - yRange[0]) / span) : 0.0f;
    return area.getY() + (1.0f - pos) * area.getHeight();
}

//==============================================================================
void ZoomableDataViewer::paint (juce::Graphics& g)
{
    // As the range always includes zero, its ends are equal only when there are no graphs or every
    // sample is zero.
    if (yRange[0] == yRange[1])
        return;

    auto belowHeader = getLocalBounds().reduced (margin);
    auto header = belowHeader.removeFromTop (juce::jmin (belowHeader.getHeight(), headerHeight));
    // paintGraph cuts each legend entry off header, so the range text needs a copy of the full
    // strip.
    const auto fullHeader = header;
    const auto area = getGraphArea();
    const auto visible = getVisibleSampleRange();

    paintRuler (g, belowHeader);
    paintDragZoom (g, area);

    for (auto* graph : graphs)
        paintGraph (g, *graph, area, header, visible);

    // The header text takes the colour last set: the last legend's text colour.
    g.setFont (codeFont());
    const auto text = "X: [" + getXText (visible.getStart()) + " - " + getXText (visible.getEnd()) + "]"
                    + "Y: [" + getYText (yRange[0]) + " - " + getYText (yRange[1]) + "]";
    g.drawText (text, fullHeader, juce::Justification::centredRight);

    if (hoverGraph != nullptr)
    {
        g.setColour (hoverGraph->getColour());
        g.drawEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre (hoverPosition.toFloat()), 3.0f);
    }
}

void ZoomableDataViewer::paintGraph (juce::Graphics& g, const Graph& graph, juce::Rectangle<int> area,
                                     juce::Rectangle<int>& header, juce::Range<double> visible)
{
    const auto colour = graph.getColour();
    const auto font = codeFont();

    // The legend entry.
    const auto w = juce::jmin (header.getWidth(), juce::roundToInt (font.getStringWidthFloat (graph.name) + 40.0f));
    // header is passed by reference: taking the entry off its left side makes the next graph's
    // legend start where this one ends. Hidden graphs take their entry as well, before the early
    // return below.
    auto entry = header.removeFromLeft (w);

    const juce::Rectangle<float> swatch ((float) entry.getX() + 2.0f, (float) entry.getY() + 2.0f,
                                         (float) juce::jmax (0, juce::jmin (w, entry.getHeight()) - 4),
                                         (float) juce::jmax (0, entry.getHeight() - 4));
    g.setColour (colour);

    if (graph.visible)
        g.fillRoundedRectangle (swatch, 4.0f);
    else
        g.drawRoundedRectangle (swatch, 4.0f, 2.0f);

    entry.removeFromLeft (juce::jmin (w, entry.getHeight()));
    entry.removeFromLeft (juce::jmin (5, entry.getWidth()));
    g.setColour (juce::Colours::white.withAlpha (graph.visible ? 0.7f : 0.4f));
    g.setFont (font);
    g.drawText (graph.name, entry, juce::Justification::centredLeft);

    const auto s = visible.getStart();
    const auto e = visible.getEnd();

    if (! graph.visible || e <= s || graph.numValues == 0)
        return;

    const auto fa = area.toFloat();
    // n samples have n - 1 gaps, which puts the first on the left edge and the last on the right:
    // 5 samples over 400 pixels are 100 pixels apart. The other branch avoids dividing by zero for
    // a span of one sample or less.
    const auto pixelsPerSample = (e - s) > 1.0 ? (double) area.getWidth() / ((e - s) - 1.0) : (double) area.getWidth();
    const auto last = (juce::int64) graph.numValues - 1;

    // With more than four samples to a pixel, a line through each would be slow and dense, so each
    // pixel column shows the minimum and maximum of its samples. About 10000 samples over 500
    // pixels give some 20 samples per column.
    if (pixelsPerSample < 0.25)
    {
        juce::RectangleList<float> columns;
        const auto samplesPerPixel = 1.0 / pixelsPerSample;
        // One sample more than a column covers, so neighbouring columns overlap and no sample is
        // lost when pos is truncated.
        const auto count = juce::roundToInt (samplesPerPixel + 1.0);
        auto pos = s;

        for (int x = (int) fa.getX(); x < (int) fa.getRight(); ++x, pos += samplesPerPixel)
        {
            // Graphs can be shorter than the common axis. Both ends are clamped, so a column past
            // the end reads just the last sample and never beyond the data.
            const auto first = juce::jmin ((juce::int64) pos, last);
            const auto end = juce::jmin (first + count, last + 1);
            const auto mm = juce::FloatVectorOperations::findMinAndMax (graph.data.get() + first, (int) (end - first));

            const auto top = mapY (mm.getEnd(), fa);
            const auto bottom = mapY (mm.getStart(), fa);

            if (bottom - top > 0.0f)
                columns.addWithoutMerging ({ (float) x - 0.25f, top, 1.5f, bottom - top });
        }

        g.setColour (colour);
        g.fillRectList (columns);
        return;
    }

    juce::Path p;
    const auto firstIndex = (juce::int64) s;
    const auto lastIndex = juce::jmin ((juce::int64) e, last);
    const bool markPoints = (e - s) < 20.0;

    juce::Graphics::ScopedSaveState save (g);
    // The first index is rounded down, so its point can lie left of the area: with s = 10.5,
    // sample 10 is half a step outside. Clipping cuts the line at the edge.
    g.reduceClipRegion (area);
    g.setColour (colour);

    for (auto i = firstIndex; i <= lastIndex; ++i)
    {
        const auto x = (float) ((double) fa.getX() + ((double) i - s) * pixelsPerSample);
        const auto y = mapY (graph.data[(size_t) i], fa);

        if (i == firstIndex)
            p.startNewSubPath (x, y);
        else
            p.lineTo (x, y);

        // Squares mark the single samples once fewer than 20 are in view.
        if (markPoints)
            g.fillRect (juce::Rectangle<float> (6.0f, 6.0f).withCentre ({ x, y }));
    }

    g.strokePath (p, juce::PathStrokeType (1.5f));
}

void ZoomableDataViewer::resized()
{
    auto b = getLocalBounds();
    b.removeFromTop (juce::jmin (headerHeight, b.getHeight()));
    layoutScrollBar (b);
}

//==============================================================================
void ZoomableDataViewer::mouseMove (const juce::MouseEvent& e)
{
    AbstractZoomableView::updateMouseCursor (e);

    const auto area = getGraphArea();
    const auto visible = getVisibleSampleRange();

    hoverGraph = nullptr;

    if (area.contains (e.getPosition()) && ! visible.isEmpty() && area.getWidth() > 0)
    {
        // This inverts the mapping in paintGraph: the left edge stands for the first visible
        // sample and the right edge for the last, which is one before the end of the range. With
        // samples 0 to 5 visible, the middle of the area gives index 2.
        const auto m = visible.getEnd() - 1.0;
        const auto l = juce::jmin (visible.getStart(), m);
        const auto fraction = juce::jlimit (0.0, 1.0, (double) (e.x - area.getX()) / (double) area.getWidth());
        const auto index = juce::roundToInt (l + fraction * (m - l));

        const auto s = visible.getStart();
        const auto span = visible.getLength();
        const auto pixelsPerSample = span > 1.0 ? (double) area.getWidth() / (span - 1.0) : (double) area.getWidth();
        // Back from the rounded index to pixels, so the marker sits on the sample and not under
        // the mouse.
        const auto x = juce::roundToInt ((double) area.getX() + ((double) index - s) * pixelsPerSample);

        int bestDistance = std::numeric_limits<int>::max();

        for (auto* graph : graphs)
        {
            // Shorter graphs have no sample at this index.
            if (index < 0 || (juce::uint64) index >= graph->numValues)
                continue;

            const auto value = graph->data[(size_t) index];
            const juce::Point<int> candidate (x, juce::roundToInt (mapY (value, area.toFloat())));
            const auto distance = candidate.getDistanceFrom (e.getPosition());

            if (distance < bestDistance)
            {
                bestDistance = distance;

                // The nearest graph wins, but only within hoverDistance pixels; farther away
                // nothing counts as hovered. Hidden graphs take part in the search too.
                if (distance < hoverDistance)
                {
                    hoverGraph = graph;
                    hoverIndex = index;
                    hoverValue = value;
                    hoverPosition = candidate;
                }
                else
                {
                    hoverGraph = nullptr;
                }
            }
        }
    }

    // Needed without a hit as well, to remove the marker of the previous position.
    repaint();
}

void ZoomableDataViewer::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
    {
        handleMouseEvent (e, mouseDownEvent);
        return;
    }

    // The menu is shown asynchronously and uses this look and feel after mouseDown has returned,
    // so it is kept in a member until the callback releases it.
    menuLaf = std::make_unique<PopupLookAndFeel>();
    auto menu = createMenu();
    menu.setLookAndFeel (menuLaf.get());

    // The viewer may be deleted while the menu is open; the callback then finds a null pointer and
    // does nothing.
    juce::Component::SafePointer<ZoomableDataViewer> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [safeThis] (int result)
    {
        if (safeThis != nullptr)
        {
            safeThis->handleMenuResult (result);
            safeThis->menuLaf.reset();
        }
    });
}

void ZoomableDataViewer::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        handleMouseEvent (e, mouseDragEvent);
}

void ZoomableDataViewer::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        handleMouseEvent (e, mouseUpEvent);
}

void ZoomableDataViewer::mouseDoubleClick (const juce::MouseEvent& e)
{
    handleMouseEvent (e, resetZoomEvent);
}

void ZoomableDataViewer::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    handleMouseWheel (e, wheel);
}

void ZoomableDataViewer::mouseMagnify (const juce::MouseEvent& e, float scaleFactor)
{
    handleMagnify (e, scaleFactor);
}

} // namespace orvo
