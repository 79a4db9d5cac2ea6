#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvo
{
namespace ComponentHelpers
{

/** Calls the function on every component of type ComponentType in the tree below (and
    including) the component, depth-first in child order, until it returns true; returns true
    when it did. With callAsync the walk runs later on the message thread, only when the
    component still exists, and this returns false.
*/
template <typename ComponentType>
bool callRecursive (juce::Component* c, const std::function<bool (ComponentType*)>& f, bool callAsync = false)
{
    if (callAsync)
    {
        juce::Component::SafePointer<juce::Component> safeComponent (c);

        juce::MessageManager::callAsync ([safeComponent, f]
        {
            if (auto* component = safeComponent.getComponent())
                callRecursive<ComponentType> (component, f, false);
        });

        return false;
    }

    if (c == nullptr)
        return false;

    if (auto* typed = dynamic_cast<ComponentType*> (c))
        if (f (typed))
            return true;

    for (auto* child : c->getChildren())
        if (callRecursive<ComponentType> (child, f, false))
            return true;

    return false;
}

} // namespace ComponentHelpers
} // namespace orvo
