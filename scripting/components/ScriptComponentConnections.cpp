#include "scripting/components/ScriptComponent.h"

namespace orvo
{
namespace ScriptingApi
{

// The connections of a component: module attributes, macros, custom automation, links.

bool Content::ScriptComponent::handleConnectionPropertyChange (const juce::Identifier& id, const juce::var& newValue)
{
    juce::ignoreUnused (id, newValue);
    return false;
}

void Content::ScriptComponent::addToMacroControl (int newMacroIndex)
{
    macroIndex = newMacroIndex;
}

void Content::ScriptComponent::updateValueFromProcessorConnection() {}

} // namespace ScriptingApi
} // namespace orvo
