/*
 * Lets a script lay out and draw the modulation popup of a slider. The layout method sends a
 * default layout plus the slider's surroundings to the script, brings the returned areas into one
 * array form and loads them into the layout it returns. The two drawing methods then describe one
 * popup item at a time, the background with its label or the bar, and use the built-in drawing
 * when the script does not take over. Names and colours come from the slider, while the popup is
 * the component passed along with the draw call.
 */
#include "scripting/components/ScriptedLookAndFeel.h"
#include "scripting/api/ScriptValueConversion.h"

namespace orvo::ScriptingObjects
{

// The scripted layout and drawing of a slider's modulation popup.

namespace
{
    template <typename RectangleType>
    juce::var toDragArea (RectangleType r)
    {
        return juce::Array<juce::var> { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
    }

    // Any value other than Horizontal and Vertical is reported as "Diagonal", so a direction added
    // later would also get that name until it has its own case.
    juce::String getDragDirectionName (int direction)
    {
        switch (direction)
        {
            case ModulatorDragData::Horizontal: return "Horizontal";
            case ModulatorDragData::Vertical:   return "Vertical";
            default:                            return "Diagonal";
        }
    }

    /** The layout as the script reads it: the label and drag areas are rectangle objects. */
    juce::var toDragLayoutVar (const ModulatorDragData& d)
    {
        auto* obj = new juce::DynamicObject();
        // The returned var keeps the object alive. The layout method relies on this to fetch the
        // object back and add more properties before the call.
        juce::var v (obj);
        obj->setProperty ("margin", d.margin);
        obj->setProperty ("labelArea", ScriptValueConversion::fromRectangle (d.labelArea.toDouble(), true));
        obj->setProperty ("mouseSensitivity", (double) d.mouseSensitivity);
        obj->setProperty ("dragDirection", getDragDirectionName (d.dragDirection));

        juce::Array<juce::var> areas;

        for (const auto& a : d.dragAreas)
            areas.add (ScriptValueConversion::fromRectangle (a.toDouble(), true));

        obj->setProperty ("dragAreas", areas);
        return v;
    }

    /** The script's result with its label and drag areas as arrays [x, y, w, h], whether the
        script gave arrays or rectangle objects; anything else becomes the empty rectangle. The
        script's own object is left as it is.
    */
    juce::var toLayoutArrays (const juce::var& result)
    {
        // A result without an object, such as the undefined value of a function that returns
        // nothing, passes through unchanged and is left for fromJSON to handle.
        auto* r = result.getDynamicObject();

        if (r == nullptr)
            return result;

        // The copy is shallow: its properties are its own, but a nested array is still shared with
        // the script's object. The steps below therefore replace whole properties on the copy and
        // never edit a nested value in place.
        auto* copy = new juce::DynamicObject (*r);
        juce::var v (copy);
        auto toArray = [] (const juce::var& area) { return toDragArea (ScriptValueConversion::toIntRectangle (area)); };

        // Without this test a missing label area would be written as an empty rectangle. Skipping
        // it keeps the key absent, so fromJSON can tell "not given" from "empty".
        if (copy->hasProperty ("labelArea"))
            copy->setProperty ("labelArea", toArray (copy->getProperty ("labelArea")));

        if (auto* areas = copy->getProperty ("dragAreas").getArray())
        {
            // Collected in a new array because the one being read is shared with the script's
            // object. Order and count are kept, so the entry at index 2 stays at index 2. If
            // dragAreas is missing or not an array, this block is skipped and the property stays
            // as it was.
            juce::Array<juce::var> converted;

            for (const auto& a : *areas)
                converted.add (toArray (a));

            copy->setProperty ("dragAreas", converted);
        }

        return v;
    }

    // Used by both drawing methods, so the background and the bar offer a script the same colour
    // keys.
    void setDragSliderColours (juce::DynamicObject* obj, OvSlider& s)
    {
        using Laf = ScriptedLookAndFeel::Laf;
        Laf::setColourOrBlack (obj, "bgColour", s, (int) 0xff123535);
        Laf::setColourOrBlack (obj, "itemColour", s, (int) 0xff123533);
        Laf::setColourOrBlack (obj, "itemColour2", s, (int) 0xff123534);
        Laf::setColourOrBlack (obj, "textColour", s, (int) 0xff123536);
    }
}

ModulatorDragData ScriptedLookAndFeel::Laf::getHoverPopupItemLayout (OvSlider& s, const juce::StringArray& sourceNames)
{
    static const juce::Identifier name ("getModulatorDragData");

    if (! functionDefined (name))
        return HoverPopupLookandFeel::getHoverPopupItemLayout (s, sourceNames);

    // Once the function exists the built-in rows are not used: the script lays the popup out.
    ModulatorDragData layout;
    // The script sees the values of a default-constructed layout as its starting point. The raw
    // pointer below stays valid only as long as arg does.
    auto arg = toDragLayoutVar (layout);
    auto* obj = arg.getDynamicObject();

    auto sliderBounds = s.getBounds().toFloat();

    // getBounds leaves the component's transform out, so it is applied here to get the place where
    // the slider really appears in its parent. A slider at 10, 20 sized 100 by 50 with a plain
    // scale of 2 becomes [20, 40, 200, 100]. Float bounds keep the fractions a transform can
    // produce.
    if (s.isTransformed())
        sliderBounds = sliderBounds.transformedBy (s.getTransform());

    obj->setProperty ("sliderBounds", toDragArea (sliderBounds));
    // The parent's local bounds share a coordinate space with sliderBounds, so a script can
    // compare the two directly. A slider without a parent gives [0, 0, 0, 0].
    obj->setProperty ("parentBounds", toDragArea (s.getParentComponent() != nullptr ? s.getParentComponent()->getLocalBounds()
                                                                                 : juce::Rectangle<int>()));

    juce::Array<juce::var> connections;

    // The names keep the order of sourceNames, so a script can match a position in this list to
    // the source at the same position.
    for (const auto& n : sourceNames)
        connections.add (n);

    obj->setProperty ("connections", connections);

    // If there is nothing to call, the layout keeps its default values and is returned that way;
    // the built-in rows are used only when the function is not defined at all.
    if (auto o = getForCall())
        layout.fromJSON (toLayoutArrays (o->callWithoutGraphics (name, &arg, 1)));

    return layout;
}

void ScriptedLookAndFeel::Laf::drawHoverPopupBackground (juce::Graphics& g, OvSlider& s, const HoverPopupItemData& item,
                                                         juce::Rectangle<int> labelArea)
{
    static const juce::Identifier name ("drawModulationDragBackground");

    if (functionDefined (name))
    {
        auto* obj = new juce::DynamicObject();
        juce::var props (obj);
        setIdProperty (obj, s);
        obj->setProperty ("area", toDragArea (item.area));
        obj->setProperty ("labelArea", toDragArea (labelArea));
        setDragSliderColours (obj, s);
        obj->setProperty ("min", item.minimum);
        obj->setProperty ("max", item.maximum);
        obj->setProperty ("clicked", item.pressed);
        obj->setProperty ("hover", item.hovered);
        obj->setProperty ("targetName", item.targetId);

        // These keys exist only while the item is hovered. A script has to test "hover" before
        // reading them, because otherwise they are undefined.
        if (item.hovered)
        {
            obj->setProperty ("hoverSourceName", item.sourceName);
            obj->setProperty ("hoverSourceIndex", item.sourceIndex);
            obj->setProperty ("hoverMode", item.mode);
            obj->setProperty ("hoverValugetIntere", (double) item.value);    // the key scripts know
            obj->setProperty ("hoverText", item.valueText);
        }

        // The popup is what is being painted, so it goes in as the component, although the id and
        // colours above were taken from the slider.
        if (callScripted (g, name, props, s.getHoverPopup()))
            return;
    }

    HoverPopupLookandFeel::drawHoverPopupBackground (g, s, item, labelArea);
}

// Unlike the background, the bar always carries its source name, index, mode and value, hovered or
// not, because a script needs the value to draw the bar at all.
void ScriptedLookAndFeel::Laf::drawHoverPopupBar (juce::Graphics& g, OvSlider& s, const HoverPopupItemData& item)
{
    static const juce::Identifier name ("drawModulationDragger");

    if (functionDefined (name))
    {
        auto* obj = new juce::DynamicObject();
        juce::var props (obj);
        setIdProperty (obj, s);
        obj->setProperty ("area", toDragArea (item.area));
        setDragSliderColours (obj, s);
        obj->setProperty ("min", item.minimum);
        obj->setProperty ("max", item.maximum);
        obj->setProperty ("value", (double) item.value);
        obj->setProperty ("clicked", item.pressed);
        obj->setProperty ("hover", item.hovered);
        obj->setProperty ("targetName", item.targetId);
        obj->setProperty ("sourceName", item.sourceName);
        obj->setProperty ("sourceIndex", item.sourceIndex);
        obj->setProperty ("mode", item.mode);

        if (callScripted (g, name, props, s.getHoverPopup()))
            return;
    }

    HoverPopupLookandFeel::drawHoverPopupBar (g, s, item);
}

} // namespace orvo::ScriptingObjects
