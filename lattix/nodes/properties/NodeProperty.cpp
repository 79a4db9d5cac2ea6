/*
 * Binds a property to its entry in a node's value tree, matched by the ID text. The public
 * overloads feed one private initialise(), which must run before asJuceValue() has an entry to
 * refer to.
 */
#include "lattix/nodes/properties/NodeProperty.h"

#include "lattix/core/PropertyIds.h"

namespace lattix
{

NodeProperty::NodeProperty (const juce::Identifier& baseIdToUse, const juce::var& defaultValueToUse)
    : baseId (baseIdToUse), defaultValue (defaultValueToUse)
{
}

NodeProperty::~NodeProperty() = default;

bool NodeProperty::initialise (NodeBase* node)
{
    return initialise (node->getValueTree(), node->getUndoManager());
}

bool NodeProperty::initialise (const ObjectWithValueTree* node)
{
    return initialise (node->getValueTree(), node->getUndoManager());
}

bool NodeProperty::initialise (juce::ValueTree nodeTree, juce::UndoManager* undoManager)
{
    id = baseId;
    um = undoManager;

    auto props = nodeTree.getOrCreateChildWithName (PropertyIds::Properties, um);
    propertyTree = props.getChildWithProperty (PropertyIds::ID, id.toString());

    if (! propertyTree.isValid())
    {
        propertyTree = juce::ValueTree (PropertyIds::Property);
        // The entry is still detached, so it is filled without undo; adding it below is the one
        // undoable step, ID and value included.
        propertyTree.setProperty (PropertyIds::ID, id.toString(), nullptr);
        propertyTree.setProperty (PropertyIds::Value, defaultValue, nullptr);
        props.addChild (propertyTree, -1, um);
    }

    // Comes last because NodePropertyT attaches its listener to propertyTree here.
    postInit();
    return true;
}

juce::Value NodeProperty::asJuceValue()
{
    return propertyTree.getPropertyAsValue (PropertyIds::Value, um, false);
}

} // namespace lattix
