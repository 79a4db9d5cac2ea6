#include "language/interpreter/debug/ManualEventObject.h"
#include "language/interpreter/debug/SettableDebugInfo.h"

namespace orvo
{

namespace
{
    struct EventProperty
    {
        const char* name;
        const char* type;
        const char* description;
    };

    const EventProperty eventProperties[] = {
        { "mouseDownX", "int", "The x - position of the mouse click" },
        { "mouseDownY", "int", "the y - position of the mouse click" },
        { "mouseUp", "bool", "true if the mouse was released" },
        { "x", "int", "the current mouse x - position" },
        { "y", "int", "the current mouse y - position" },
        { "clicked", "bool", "true if the mouse is currently clicked" },
        { "doubleClick", "bool", "true if the mouse is currently double clicked" },
        { "rightClick", "bool", "true if the mouse is currently right clicked" },
        { "drag", "bool", "true if the mouse is currently dragged or clicked" },
        { "isDragOnly", "bool", "true if the mouse is currently dragged only (false on clicked)" },
        { "dragX", "int", "the drag x - delta from the start" },
        { "dragY", "int", "the drag y - delta from the start" },
        { "insideDrag", "bool", "true if the mouse is being dragged inside the component" },
        { "hover", "bool", "true if the mouse is hovering the component" },
        { "result", "int", "the result of the popup menue" },
        { "itemText", "String", "the text of the popup menu" },
        { "shiftDown", "bool", "true if the shift modifier is pressed" },
        { "cmdDown", "bool", "true if the cmd modifier is pressed" },
        { "altDown", "bool", "true if the alt modifier is pressed" },
        { "ctrlDown", "bool", "true if the ctrl modifier is pressed" },
    };

    constexpr float descriptionFontHeight = 14.0f;
}

const juce::StringArray& ManualEventObject::getEventPropertyNames()
{
    static const juce::StringArray names { "mouseDownX", "mouseDownY", "x", "y", "clicked", "doubleClick", "rightClick",
                                           "mouseUp", "drag", "isDragOnly", "dragX", "dragY", "insideDrag", "hover",
                                           "result", "itemText", "shiftDown", "cmdDown", "altDown", "ctrlDown" };
    return names;
}

DebugInformationBase::Ptr ManualEventObject::createPropertyDescription (const juce::String& name)
{
    for (auto& p : eventProperties)
    {
        if (name != p.name)
            continue;

        auto* info = new SettableDebugInfo();
        info->name = "event." + name;
        info->codeToInsert = info->name;
        info->dataType = p.type;
        info->typeName = "Event Callback property";
        info->description.append ("\n" + juce::String (p.description), juce::Font (descriptionFontHeight));
        info->watchable = false;
        return info;
    }

    return nullptr;
}

int ManualEventObject::getNumChildElements() const
{
    return getEventPropertyNames().size();
}

DebugInformationBase::Ptr ManualEventObject::getChildElement (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumChildElements()))
        return nullptr;

    return createPropertyDescription (getEventPropertyNames()[index]);
}

void ManualEventObject::getAllConstants (juce::Array<juce::Identifier>& ids) const
{
    for (auto& n : getEventPropertyNames())
        ids.add (n);
}

} // namespace orvo
