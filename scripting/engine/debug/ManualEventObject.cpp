/*
 * Describes the mouse event to the autocomplete as an object with one child per property name. A
 * single name list supplies the child count, the children and the constants, so a change to it
 * reaches all three.
 */
#include "scripting/engine/debug/ManualDebugObject.h"
#include "scripting/engine/debug/SettableDebugInfo.h"

namespace orvo
{

DebugInformationBase::Ptr ManualDebugObject::createGraphicsHolder()
{
    return new Holder (new ManualDebugObject ("Graphics", "g"));
}

DebugInformationBase::Ptr ManualDebugObject::createEventHolder()
{
    return new Holder (new ManualDebugObject ("event", "event"));
}

const juce::StringArray& ManualDebugObject::getEventPropertyNames()
{
    static const juce::StringArray names { "mouseDownX", "mouseDownY", "x", "y", "clicked", "doubleClick", "rightClick",
                                           "mouseUp", "drag", "isDragOnly", "dragX", "dragY", "insideDrag", "hover",
                                           "result", "itemText", "shiftDown", "cmdDown", "altDown", "ctrlDown" };
    return names;
}

int ManualDebugObject::getNumChildElements() const
{
    // Only the variable name decides: "event" has the 20 listed properties, while "g" gets -1,
    // which keeps getAllConstants() from adding any.
    return variable == juce::Identifier ("event") ? getEventPropertyNames().size() : -1;
}

DebugInformationBase::Ptr ManualDebugObject::getChildElement (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumChildElements()))
        return nullptr;

    auto* info = new SettableDebugInfo();
    // Index 2 gives "%PARENT%.x", which serves as both the shown name and the inserted code.
    info->name = "%PARENT%." + getEventPropertyNames()[index];
    info->codeToInsert = info->name;
    info->watchable = false;
    return info;
}

void ManualDebugObject::getAllConstants (juce::Array<juce::Identifier>& ids) const
{
    if (getNumChildElements() > 0)
        for (auto& n : getEventPropertyNames())
            ids.add (n);
}

} // namespace orvo
