#include "scripting/components/ScriptComponent.h"

#include "scripting/components/ContentOwner.h"

namespace orvo
{
namespace ScriptingApi
{

// The control callback, keys, focus, z-order, fades and repaints of a component. Until the
// senders and listeners of the wrappers exist, changed() runs the control path at once and the
// requests that only the wrappers answer do nothing.

void Content::ScriptComponent::changed()
{
    auto* content = parent.get();
    auto* o = getContentOwner();

    if (content == nullptr || o == nullptr || ! content->isInitialised())
        return;

    o->controlCallback (this, getValue());
}

void Content::ScriptComponent::setControlCallback (const juce::var& controlFunction)
{
    juce::ignoreUnused (controlFunction);
}

void Content::ScriptComponent::setKeyPressCallback (const juce::var& keyboardFunction)
{
    juce::ignoreUnused (keyboardFunction);
}

void Content::ScriptComponent::setConsumedKeyPresses (const juce::var& keys)
{
    juce::ignoreUnused (keys);
}

void Content::ScriptComponent::grabFocus() {}
void Content::ScriptComponent::loseFocus() {}

void Content::ScriptComponent::setZLevel (const juce::String& zLevel)
{
    juce::ignoreUnused (zLevel);
}

void Content::ScriptComponent::fadeComponent (bool shouldBeVisible, int milliseconds)
{
    juce::ignoreUnused (shouldBeVisible, milliseconds);
}

void Content::ScriptComponent::sendRepaintMessage() {}
void Content::ScriptComponent::sendValueListenerMessage() {}

} // namespace ScriptingApi
} // namespace orvo
