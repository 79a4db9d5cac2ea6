/*
 * Turns a list of descriptions into live parameters of a node: each entry is matched to its tree
 * by name, the tree is made if missing, and a Parameter on it is connected to the entry's
 * callback.
 */
#include "lattix/core/containers/FixedParameterList.h"

#include "engine/foundation/runtime_target/NodeTraitRegistry.h"

namespace lattix
{

void createFixedParameters (NodeBase& node, const juce::Array<FixedParameterInfo>& list)
{
    // the editor and the code export tell these types from macro containers by the trait
    const auto typeId = node.getValueTree()[PropertyIds::FactoryPath].toString().fromFirstOccurrenceOf (".", false, false);

    // A path without a dot leaves the id empty, and no trait is registered.
    if (typeId.isNotEmpty())
        NodeTraitRegistry::addNodeToTrait (typeId, "HasFixedParameters");

    auto parameterTree = node.getParameterTree();

    for (auto& info : list)
    {
        // An existing tree is used as it is, so a stored value wins over the default.
        auto pt = parameterTree.getChildWithProperty (PropertyIds::ID, info.name);

        if (! pt.isValid())
        {
            pt = juce::ValueTree (PropertyIds::Parameter);
            pt.setProperty (PropertyIds::ID, info.name, nullptr);
            info.range.storeToTree (pt, nullptr);
            pt.setProperty (PropertyIds::Value, info.defaultValue, nullptr);
            pt.setProperty (PropertyIds::DefaultValue, info.defaultValue, nullptr);
            // Added only once filled in, so the undo manager sees one step, the added child.
            parameterTree.addChild (pt, -1, node.getUndoManager());
        }

        auto* p = new Parameter (&node, pt);
        node.addParameter (p);
        p->setDynamicParameter (parameter::dynamic_base::createForTree (pt, info.callback));
    }
}

} // namespace lattix
