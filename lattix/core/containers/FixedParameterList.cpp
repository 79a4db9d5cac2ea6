#include "lattix/core/containers/FixedParameterList.h"

namespace lattix
{

void createFixedParameters (NodeBase& node, const juce::Array<FixedParameterInfo>& list)
{
    auto parameterTree = node.getParameterTree();

    for (auto& info : list)
    {
        auto pt = parameterTree.getChildWithProperty (PropertyIds::ID, info.name);

        if (! pt.isValid())
        {
            pt = juce::ValueTree (PropertyIds::Parameter);
            pt.setProperty (PropertyIds::ID, info.name, nullptr);
            info.range.storeToTree (pt, nullptr);
            pt.setProperty (PropertyIds::Value, info.defaultValue, nullptr);
            pt.setProperty (PropertyIds::DefaultValue, info.defaultValue, nullptr);
            parameterTree.addChild (pt, -1, node.getUndoManager());
        }

        auto* p = new Parameter (&node, pt);
        node.addParameter (p);
        p->setDynamicParameter (parameter::dynamic_base::createForTree (pt, info.callback));
    }
}

} // namespace lattix
