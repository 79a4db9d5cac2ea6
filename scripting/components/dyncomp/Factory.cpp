/*
 * Maps type names to functions that build components. The constructor lists the known names,
 * registerType attaches a function to a name, and create calls the one matching a node's "type".
 */
#include "scripting/components/dyncomp/Factory.h"

#include "scripting/components/dyncomp/Base.h"
#include "scripting/components/dyncomp/DragContainer.h"

namespace orvo::dyncomp
{

Factory::Factory()
{
    // Types without a component class yet keep their place in the order with no function.
    for (auto* t : { "Button", "Slider", "ComboBox", "Panel", "Label", "FloatingTile", "DragContainer",
                     "Viewport", "TextBox", "Table", "SliderPack", "AudioFile" })
        items.add ({ juce::Identifier (t), {} });

    registerType ("DragContainer", [] (Data::Ptr d, const juce::ValueTree& node) -> Base*
    {
        return new DragContainer (d, node);
    });
}

Factory::~Factory() = default;

// Null means a missing type, an unknown one or one without a function. The factory keeps no hold
// on the object it returns.
Base* Factory::create (Data::Ptr data, const juce::ValueTree& node) const
{
    const auto type = Data::toText (node.getProperty ("type"));

    if (type.isEmpty())
        return nullptr;

    for (const auto& item : items)
    {
        if (item.type.toString() == type)
            return item.f ? item.f (data, node) : nullptr;
    }

    return nullptr;
}

void Factory::registerType (const juce::Identifier& type, CreateFunction f)
{
    for (auto& item : items)
    {
        if (item.type == type)
        {
            // Replacing in place keeps the type's position, and the last registration wins. The
            // return matters: f has been moved from and must not be added again below.
            item.f = std::move (f);
            return;
        }
    }

    items.add ({ type, std::move (f) });
}

bool Factory::canCreate (const juce::Identifier& type) const
{
    for (const auto& item : items)
        if (item.type == type)
            return item.f != nullptr;

    return false;
}

juce::Array<juce::Identifier> Factory::getTypes() const
{
    juce::Array<juce::Identifier> types;

    // Includes names without a function, such as "Viewport", for which canCreate returns false.
    for (const auto& item : items)
        types.add (item.type);

    return types;
}

} // namespace orvo::dyncomp
