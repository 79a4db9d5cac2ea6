/*
 * Keeps the controls of a script interface in the order they were added, finds them by name and
 * moves their values to and from a preset tree. addComponent() fills the list and hangs the
 * control's property tree below the content's own. Values live apart from the properties, under a
 * spin lock per component; the list itself takes no lock here. Export and restore match by name,
 * so a renamed control does not get its old value back.
 */
#include "scripting/processors/ScriptingContent.h"

namespace orvo
{
namespace ScriptingApi
{

//==============================================================================
Content::ScriptComponent::ScriptComponent (Content* parentContent, const juce::Identifier& componentName)
    : parent (parentContent), name (componentName), propertyTree (componentId), value (0.0)
{
    // Weak references to the component are taken on the audio thread: JUCE makes their shared
    // pointer on first use, which allocates, so it is made here.
    masterReference.getSharedPointer (this);
    propertyTree.setProperty (idProperty, name.toString(), nullptr);
    defaultProperties.set (saveInPresetId, true);
    defaultProperties.set (defaultValueId, 0.0);
}

Content::ScriptComponent::~ScriptComponent()
{
    masterReference.clear();
}

juce::var Content::ScriptComponent::getValue() const
{
    // The returned copy is made before the lock is released, so a concurrent setValue() cannot
    // change it halfway.
    const juce::SpinLock::ScopedLockType sl (valueLock);
    return value;
}

void Content::ScriptComponent::setValue (const juce::var& newValue)
{
    // Numbers are copied without allocating, so host automation may set them on the audio
    // thread; the lock only orders the copy.
    const juce::SpinLock::ScopedLockType sl (valueLock);
    value = newValue;
}

juce::var Content::ScriptComponent::getScriptObjectProperty (const juce::Identifier& id) const
{
    // Presence decides, not the value: a stored false for "saveInPreset" beats the default true,
    // so isSavedInPreset() gives false.
    if (propertyTree.hasProperty (id))
        return propertyTree.getProperty (id);

    if (auto* v = defaultProperties.getVarPointer (id))
        return *v;

    return {};
}

bool Content::ScriptComponent::isSavedInPreset() const
{
    return (bool) getScriptObjectProperty (saveInPresetId);
}

void Content::ScriptComponent::setCustomControlCallback (std::unique_ptr<WeakCallbackHolder> newCallback)
{
    customControlCallback = std::move (newCallback);
}

void Content::ScriptComponent::cleanScriptChangedPropertyIds() {}

void Content::ScriptComponent::clearCallbacks()
{
    customControlCallback.reset();
    cleanScriptChangedPropertyIds();
}

//==============================================================================
Content::Content (ScriptEngineOwner* owner)
    : ConstScriptingObject (owner, 0)
{
}

Content::~Content()
{
    cleanJavascriptObjects();
    masterReference.clear();
}

Content::ScriptComponent* Content::getComponentWithName (const juce::Identifier& componentName) const
{
    for (auto* c : components)
        if (c->getName() == componentName)
            return c;

    return nullptr;
}

int Content::getComponentIndex (const juce::Identifier& componentName) const
{
    for (int i = 0; i < components.size(); ++i)
        if (components.getUnchecked (i)->getName() == componentName)
            return i;

    return -1;
}

Content::ScriptComponent* Content::addComponent (ScriptComponent::Ptr newComponent)
{
    if (newComponent == nullptr)
        return nullptr;

    // Names stay unique in the list. On a duplicate the new component is not adopted, so the
    // caller must go on with the returned pointer.
    if (auto* existing = getComponentWithName (newComponent->getName()))
        return existing;

    components.add (newComponent);

    // A tree node has one parent at a time, so one that already sits in a tree stays where it is.
    if (! newComponent->getPropertyValueTree().getParent().isValid())
        contentPropertyData.appendChild (newComponent->getPropertyValueTree(), nullptr);

    return newComponent.get();
}

void Content::cleanJavascriptObjects()
{
    // Reference counting can keep a component alive after the list lets go of it, so its callback
    // is dropped explicitly first.
    for (auto* c : components)
        c->clearCallbacks();

    components.clear();
}

void Content::setContentProperties (const juce::ValueTree& newData)
{
    // An invalid tree cannot take children, so an empty one replaces it and addComponent() can
    // still append. A valid one is shared with the caller, not copied.
    contentPropertyData = newData.isValid() ? newData : juce::ValueTree (contentPropertiesId);
}

void Content::createComponentsFromValueTree (const juce::ValueTree& v)
{
    // The component types build themselves from their "Component" nodes; without them the
    // tree is kept so that it is saved again unchanged.
    juce::ignoreUnused (v);
}

juce::ValueTree Content::exportAsValueTree() const
{
    juce::ValueTree v (contentId);

    for (auto* c : components)
    {
        if (! c->isSavedInPreset())
            continue;

        juce::ValueTree child (c->getName());
        child.setProperty (valueId, c->getValue(), nullptr);
        v.appendChild (child, nullptr);
    }

    return v;
}

void Content::restoreFromValueTree (const juce::ValueTree& v)
{
    // A child "Knob1" with value 0.5 sets only that component; unknown names and children without
    // a value are skipped, and components missing from the tree keep their value.
    for (const auto& child : v)
        if (auto* c = getComponentWithName (child.getType()))
            if (child.hasProperty (valueId))
                c->setValue (child.getProperty (valueId));
}

} // namespace ScriptingApi
} // namespace orvo
