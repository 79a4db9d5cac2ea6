#include "engine/project/presets/ModuleDataPaths.h"

namespace orvo
{

namespace
{
    const juce::Identifier valueProperty ("value");

    /** With two names left the tree must be of the first one's type; with more, the first
        name is dropped and the rest applies to every child.
    */
    void applyRemainingPath (juce::ValueTree tree, const juce::StringArray& path, int start,
                             const juce::var& value, bool shouldSet)
    {
        const auto numLeft = path.size() - start;

        if (numLeft < 2)
            return;

        if (numLeft == 2)
        {
            // A key read from stored data may lack the property name; a nameless property
            // would make the tree unreadable once it is saved.
            if (tree.getType().toString() != path[start] || path[start + 1].isEmpty())
                return;

            const juce::Identifier id (path[start + 1]);

            if (shouldSet)
                tree.setProperty (id, value, nullptr);
            else
                tree.removeProperty (id, nullptr);

            return;
        }

        for (auto child : tree)
            applyRemainingPath (child, path, start + 1, value, shouldSet);
    }
}

void ModuleDataPaths::collect (const juce::String& prefix, juce::ValueTree tree, const juce::Identifier& propertyId,
                               juce::NamedValueSet& values)
{
    if (! tree.isValid())
        return;

    const auto path = prefix + (prefix.isNotEmpty() ? separator : "") + tree.getType().toString();

    if (tree.hasProperty (propertyId))
    {
        values.set (juce::Identifier (path + separator + propertyId.toString()), tree.getProperty (propertyId));
        tree.removeProperty (propertyId, nullptr);
    }

    for (auto child : tree)
        collect (path, child, propertyId, values);
}

void ModuleDataPaths::applyAlongPath (juce::ValueTree tree, juce::StringArray& path, const juce::var& value, bool shouldSet)
{
    applyRemainingPath (tree, path, 0, value, shouldSet);
    path.clear();
}

void ModuleDataPaths::setDefaultWhenMissing (juce::ValueTree tree, const juce::CachedValue<juce::String>& cachedValue)
{
    const auto& id = cachedValue.getPropertyID();

    if (tree.isValid() && ! tree.hasProperty (id))
        tree.setProperty (id, cachedValue.getDefault(), nullptr);
}

juce::ValueTree ModuleDataPaths::addChildWithValue (juce::ValueTree tree, const juce::Identifier& childType, const juce::var& value)
{
    juce::ValueTree child (childType);
    child.setProperty (valueProperty, value, nullptr);
    tree.addChild (child, -1, nullptr);
    return child;
}

} // namespace orvo
