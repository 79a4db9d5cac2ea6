/*
 * Turns a script value into a line of text and, on a click, into a JSON viewer. The text is made
 * at construction, while the viewer is built from the value as it stands at the click. The viewer
 * gets a copy made by a recursive walk that cuts cycles and limits the depth, so the walk ends
 * even for data that contains itself.
 */
#include "scripting/components/debug_views/SimpleVarBody.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "language/interpreter/debug/DebugableObjectBase.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/JSONEditor.h"

namespace orvo
{

SimpleVarBody::SimpleVarBody (const juce::var& v)
    : value (v),
      text (getDisplayText (v))
{}

juce::String SimpleVarBody::getDisplayText (const juce::var& v)
{
    // getObject() is null for a value that is no object, and the cast then gives null too, so
    // plain values fall through to toString().
    if (auto* d = dynamic_cast<DebugableObjectBase*> (v.getObject()))
        return d->getDebugName();

    return v.toString();
}

namespace
{
    // A deep copy that leaves out (as void) a value found again inside itself, and whatever
    // lies deeper than the viewer could show: script values can hold themselves, and a plain
    // copy of one would never end.
    juce::var copyWithoutRepeats (const juce::var& v, juce::Array<const void*>& path)
    {
        constexpr int maxDepth = 64;

        auto* list = v.getArray();
        auto* object = v.getDynamicObject();

        // Objects of their own kind write themselves; only plain objects are taken apart.
        if (object != nullptr && typeid (*object) != typeid (juce::DynamicObject))
            object = nullptr;

        // Numbers, strings and objects of other kinds end the walk here; such an object stays
        // shared with its owner.
        if (list == nullptr && object == nullptr)
            return v;

        const void* identity = list != nullptr ? static_cast<const void*> (list) : static_cast<const void*> (object);

        // The path holds only the containers around this one, as each is removed again on the way
        // out. An array held twice side by side is therefore copied both times, while an array a =
        // [1, a] becomes [1, void].
        if (path.contains (identity) || path.size() >= maxDepth)
            return {};

        path.add (identity);
        juce::var copy;

        if (list != nullptr)
        {
            juce::Array<juce::var> elements;

            for (const auto& e : *list)
                elements.add (copyWithoutRepeats (e, path));

            copy = elements;
        }
        else
        {
            auto* o = new juce::DynamicObject();

            for (const auto& p : object->getProperties())
                o->setProperty (p.name, copyWithoutRepeats (p.value, path));

            copy = juce::var (o);
        }

        path.removeLast();
        return copy;
    }
}

std::unique_ptr<juce::Component> SimpleVarBody::createJsonViewer (const juce::var& v)
{
    if (v.getDynamicObject() == nullptr && ! v.isArray())
        return {};

    juce::Array<const void*> path;
    auto viewer = std::make_unique<JSONEditor> (copyWithoutRepeats (v, path));
    viewer->setSize (600, 400);
    viewer->setName ("JSON Viewer");
    return viewer;
}

void SimpleVarBody::paint (juce::Graphics& g)
{
    g.setFont (LatoFonts::getBold (14.0f));
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

void SimpleVarBody::mouseDown (const juce::MouseEvent&)
{
    // Outside a floating tile there is no popup to use, and the click does nothing.
    auto* tile = findParentComponentOfClass<FloatingTile>();

    if (tile == nullptr)
        return;

    // The point is the middle of the row's lower edge, 64, 32 for a row of 128 x 32.
    if (auto viewer = createJsonViewer (value))
        tile->showComponentInPopup (viewer.release(), this, { getWidth() / 2, getHeight() });
}

} // namespace orvo
