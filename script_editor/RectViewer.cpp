/*
 * Collects the rectangles of a nested script value once, in the constructor, and draws them scaled
 * to the component. Painting, hovering and label placement all go through getTransform(), which is
 * worked out afresh from the current size, so they agree after a resize. The mouse handlers only
 * change the hovered indices and the drag area and then repaint; paint() converts the drag area
 * back with the inverse transform to show its measures.
 */
#include "script_editor/RectViewer.h"

#include "language/interpreter/builtins/RectangleDynamicObject.h"

namespace orvo
{

namespace
{
    const juce::Colour measureColour (0xff90ffb1);

    juce::Font labelFont()
    {
        return juce::Font ("Consolas", 14.0f, juce::Font::plain);
    }

    // Derives the hue from the path's hash, so a path has the same colour in every viewer.
    // Saturation and brightness are fixed to keep the colours alike in strength, and alpha is set
    // because the hash's top byte would otherwise decide it.
    juce::Colour colourForPath (const juce::String& path)
    {
        return juce::Colour ((juce::uint32) path.hashCode()).withSaturation (0.5f).withBrightness (0.7f).withAlpha (1.0f);
    }
}

//==============================================================================
bool RectViewer::getRectangle (const juce::var& value, juce::Rectangle<double>& result)
{
    // The cast gives null for values without an object and for other objects; the result is then
    // left untouched.
    if (auto* r = dynamic_cast<RectangleDynamicObject*> (value.getDynamicObject()))
    {
        result = r->getArea();
        return true;
    }

    return false;
}

// Goes depth first, parent before children. A true from the predicate passes up through all levels
// of the recursion, so no further value is visited.
bool RectViewer::forEachNestedValue (const juce::var& value, const juce::String& path, const ValuePredicate& predicate)
{
    if (predicate (path, value))
        return true;

    if (auto* a = value.getArray())
    {
        for (int i = 0; i < a->size(); ++i)
            if (forEachNestedValue (a->getReference (i), path + "[" + juce::String (i) + "]", predicate))
                return true;
    }
    else if (auto* o = value.getDynamicObject())
    {
        // A rectangle's own properties are its coordinates, not nested values.
        if (dynamic_cast<RectangleDynamicObject*> (o) != nullptr)
            return false;

        // This is a copy, so the loop's indices stay valid even if the predicate changes the
        // object's properties.
        const auto properties = o->getProperties();

        for (int i = 0; i < properties.size(); ++i)
            if (forEachNestedValue (properties.getValueAt (i), path + "." + properties.getName (i).toString(), predicate))
                return true;
    }

    return false;
}

bool RectViewer::containsRectangles (const juce::var& value)
{
    // The first rectangle found ends the walk; its coordinates are not needed here.
    return forEachNestedValue (value, {}, [] (const juce::String&, const juce::var& v)
    {
        juce::Rectangle<double> r;
        return getRectangle (v, r);
    });
}

//==============================================================================
RectViewer::RectViewer (const juce::String& name, const juce::var& value)
{
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
    addAndMakeVisible (resizer);

    forEachNestedValue (value, name, [this] (const juce::String& path, const juce::var& v)
    {
        juce::Rectangle<double> r;

        if (getRectangle (v, r))
            items.add ({ path, r, colourForPath (path) });

        // Returning false keeps the walk going, so that it collects all the rectangles.
        return false;
    });

    // Empty rectangles stay in the items but do not stretch the bounds.
    for (const auto& item : items)
        if (! item.rectangle.isEmpty())
            bounds = bounds.getUnion (item.rectangle);

    const auto w = juce::jmax (0.0, -bounds.getX()) + bounds.getWidth();
    const auto h = juce::jmax (0.0, -bounds.getY()) + bounds.getHeight();

    // With bounds from x -50 and a width of 300, w is 350 and is kept; a w of 1200 is cut to 800
    // and one of 40 raised to 200. getTransform() scales to whatever size results.
    setSize (juce::jlimit (minSize, maxSize, (int) w), juce::jlimit (minSize, maxSize, (int) h));
}

RectViewer::~RectViewer() = default;

juce::AffineTransform RectViewer::getTransform() const
{
    const auto sx = juce::jmax (0.0, bounds.getX()) + bounds.getWidth();
    const auto sy = juce::jmax (0.0, bounds.getY()) + bounds.getHeight();

    // Moves first, then scales each axis on its own, so proportions can change. Bounds at x 100
    // with a width of 300 give an sx of 400; in a component 300 wide the scale is 0.75 and the
    // right edge lands on 300. Without any extent the scale stays 1 instead of dividing by zero.
    return juce::AffineTransform::translation ((float) juce::jmax (0.0, -bounds.getX()), (float) juce::jmax (0.0, -bounds.getY()))
               .scaled (sx > 0.0 ? (float) ((double) getWidth() / sx) : 1.0f,
                        sy > 0.0 ? (float) ((double) getHeight() / sy) : 1.0f);
}

juce::Rectangle<float> RectViewer::getItemArea (int index) const
{
    return items.getReference (index).rectangle.toFloat().transformedBy (getTransform());
}

juce::Rectangle<int> RectViewer::placeLabel (const juce::String& text, juce::Rectangle<float> target,
                                             const juce::Array<juce::Rectangle<int>>& placed) const
{
    const auto w = juce::jmin (juce::roundToInt (labelFont().getStringWidthFloat (text)) + 10, getWidth());
    const auto h = juce::jmin (labelHeight, getHeight());

    // The inner jmax keeps the upper limit from falling below 0, the lower one, as jlimit
    // requires.
    auto keepInside = [this] (juce::Rectangle<int> b)
    {
        return b.withPosition (juce::jlimit (0, juce::jmax (0, getWidth() - b.getWidth()), b.getX()),
                               juce::jlimit (0, juce::jmax (0, getHeight() - b.getHeight()), b.getY()));
    };

    auto box = keepInside (juce::Rectangle<int> (w, h).withCentre (target.getCentre().roundToInt()));

    // Each earlier box that is hit pushes this one down by a label height. Three labels with the
    // same centre, the first at y 90, end up at 90, 110 and 130 if the component is tall enough.
    for (const auto& other : placed)
        if (other.intersects (box))
            box = keepInside (box.translated (0, labelHeight));

    return box;
}

juce::Array<juce::Rectangle<int>> RectViewer::getLabelBoxes() const
{
    juce::Array<juce::Rectangle<int>> boxes;

    // Earlier items keep their place and later ones give way, so the result depends on the order.
    // Box i belongs to item i, which paint() relies on.
    for (int i = 0; i < items.size(); ++i)
        boxes.add (placeLabel (items.getReference (i).name, getItemArea (i), boxes));

    return boxes;
}

//==============================================================================
void RectViewer::paint (juce::Graphics& g)
{
    // The same font that placeLabel() measures with, so the texts fit their boxes.
    g.setFont (labelFont());

    const auto boxes = getLabelBoxes();

    for (int i = 0; i < items.size(); ++i)
    {
        const auto& item = items.getReference (i);
        const bool isHovered = hovered.contains (i);
        const auto r = getItemArea (i);

        g.setColour (item.colour.withAlpha (isHovered ? 1.0f : 0.7f));
        g.drawText (item.name, boxes[i], juce::Justification::centred);

        g.setColour (item.colour.withAlpha (isHovered ? 0.1f : 0.05f));
        g.fillRect (r);
        g.setColour (item.colour.withAlpha (0.3f));
        g.drawRect (r, 1.0f);
    }

    // A plain click or a drag along one axis has no area and shows no measurement.
    if (dragArea.getWidth() > 0 && dragArea.getHeight() > 0)
    {
        // At a scale of 0.5, a drag 50 pixels wide reads as 100.
        const auto measured = dragArea.toFloat().transformedBy (getTransform().inverted());
        const auto text = juce::String (measured.getX()) + " " + juce::String (measured.getY()) + " "
                        + juce::String (measured.getWidth()) + " " + juce::String (measured.getHeight());
        // Passing the item boxes makes the measurement give way to the labels.
        const auto box = placeLabel (text, dragArea.toFloat(), boxes);

        g.setColour (measureColour.withAlpha (0.1f));
        g.fillRect (dragArea);
        g.setColour (measureColour);
        g.drawRect (dragArea, 1);
        g.drawText (text, box, juce::Justification::centred);
    }
}

void RectViewer::resized()
{
    resizer.setBounds (getLocalBounds().removeFromRight (20).removeFromBottom (20));
}

void RectViewer::mouseMove (const juce::MouseEvent& e)
{
    hovered.clearQuick();

    // Overlapping rectangles under the pointer are all marked, not just the topmost.
    for (int i = 0; i < items.size(); ++i)
        if (getItemArea (i).contains (e.position))
            hovered.add (i);

    repaint();
}

void RectViewer::mouseDown (const juce::MouseEvent&)
{
    dragArea = {};
    repaint();
}

void RectViewer::mouseDrag (const juce::MouseEvent& e)
{
    // Built from two corners in any order, so dragging up or to the left also gives a positive
    // size.
    dragArea = juce::Rectangle<int> (e.getMouseDownPosition(), e.getPosition());
    repaint();
}

void RectViewer::mouseUp (const juce::MouseEvent&)
{
    dragArea = {};
    repaint();
}

// No mouseMove() follows once the pointer has left, so the highlight has to be cleared here.
void RectViewer::mouseExit (const juce::MouseEvent&)
{
    dragArea = {};
    hovered.clearQuick();
    repaint();
}

} // namespace orvo
