#include "scripting/components/ScriptComponent.h"

namespace orvo
{
namespace ScriptingApi
{

// Position, visibility and the parent hierarchy of a component.

void Content::ScriptComponent::setPosition (int newX, int newY, int w, int h)
{
    propertyTree.setProperty (getIdFor (Properties::x), newX, nullptr);
    propertyTree.setProperty (getIdFor (Properties::y), newY, nullptr);
    propertyTree.setProperty (getIdFor (Properties::width), w, nullptr);
    propertyTree.setProperty (getIdFor (Properties::height), h, nullptr);
}

void Content::ScriptComponent::showControl (bool shouldBeVisible)
{
    setScriptObjectPropertyWithChangeMessage (getIdFor (Properties::visible), shouldBeVisible, true);
}

int Content::ScriptComponent::getGlobalPositionX() const
{
    return (int) getScriptObjectPropertyByIndex (Properties::x);
}

int Content::ScriptComponent::getGlobalPositionY() const
{
    return (int) getScriptObjectPropertyByIndex (Properties::y);
}

bool Content::ScriptComponent::isShowing (bool checkParents) const
{
    juce::ignoreUnused (checkParents);
    return (bool) getScriptObjectPropertyByIndex (Properties::visible);
}

bool Content::ScriptComponent::handleHierarchyPropertyChange (const juce::Identifier& id, const juce::var& newValue, bool notify)
{
    juce::ignoreUnused (id, newValue, notify);
    return true;
}

} // namespace ScriptingApi
} // namespace orvo
