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
    id = baseId;
    um = node->getUndoManager();

    auto props = node->getValueTree().getOrCreateChildWithName (PropertyIds::Properties, um);
    propertyTree = props.getChildWithProperty (PropertyIds::ID, id.toString());

    if (! propertyTree.isValid())
    {
        propertyTree = juce::ValueTree (PropertyIds::Property);
        propertyTree.setProperty (PropertyIds::ID, id.toString(), nullptr);
        propertyTree.setProperty (PropertyIds::Value, defaultValue, nullptr);
        props.addChild (propertyTree, -1, um);
    }

    postInit();
    return true;
}

juce::Value NodeProperty::asJuceValue()
{
    return propertyTree.getPropertyAsValue (PropertyIds::Value, um, false);
}

} // namespace lattix
