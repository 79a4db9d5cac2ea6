/*
 * Records and answers static facts about node types through static functions, so callers need no
 * registry instance. Each function takes its own pointer to the one shared object and holds its
 * lock until it returns. Node ids are stored as text and compared as text.
 */
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"

namespace lattix
{

void NodeTraitRegistry::addNodeToTrait (const juce::Identifier& nodeId, const juce::Identifier& traitKey)
{
    juce::SharedResourcePointer<NodeTraitRegistry> registry;
    const juce::ScopedLock sl (registry->lock);

    // The key gets an empty array first, so getVarPointer() below cannot return null.
    if (! registry->traits.contains (traitKey))
        registry->traits.set (traitKey, juce::Array<juce::var>());

    // A value of any other kind under the key is left as it is.
    if (auto* list = registry->traits.getVarPointer (traitKey)->getArray())
        if (! list->contains (juce::var (nodeId.toString())))
            list->add (nodeId.toString());
}

bool NodeTraitRegistry::hasTrait (const juce::Identifier& nodeId, const juce::Identifier& traitKey)
{
    juce::SharedResourcePointer<NodeTraitRegistry> registry;
    const juce::ScopedLock sl (registry->lock);

    if (auto* list = registry->traits[traitKey].getArray())
        return list->contains (juce::var (nodeId.toString()));

    return false;
}

void NodeTraitRegistry::setNodeOutputs (const juce::Identifier& nodeId, const juce::StringArray& names)
{
    juce::SharedResourcePointer<NodeTraitRegistry> registry;
    const juce::ScopedLock sl (registry->lock);
    // The fresh list overwrites the stored one, so a second call for the same id replaces the
    // names instead of appending.
    juce::Array<juce::var> list;

    for (const auto& n : names)
        list.add (n);

    registry->nodeOutputs.set (nodeId, list);
}

juce::String NodeTraitRegistry::getNodeOutputName (const juce::Identifier& nodeId, int index)
{
    juce::SharedResourcePointer<NodeTraitRegistry> registry;
    const juce::ScopedLock sl (registry->lock);

    // An unknown id yields a void value, whose getArray() is null. With two names stored, index 1
    // gives the second; 2 and -1 give an empty string.
    if (auto* list = registry->nodeOutputs[nodeId].getArray())
        if (juce::isPositiveAndBelow (index, list->size()))
            return list->getReference (index).toString();

    return {};
}

juce::StringArray NodeTraitRegistry::getNodeIds (const juce::Identifier& traitKey)
{
    juce::SharedResourcePointer<NodeTraitRegistry> registry;
    const juce::ScopedLock sl (registry->lock);
    juce::StringArray ids;

    if (auto* list = registry->traits[traitKey].getArray())
        for (const auto& v : *list)
            ids.add (v.toString());

    return ids;
}

} // namespace lattix
