#include "lattix/core/InterpretedCableNode.h"

#include "lattix/core/DspNetwork.h"

namespace lattix
{

InterpretedCableNode::InterpretedCableNode (DspNetwork* n, const juce::ValueTree& d)
    : ModulationSourceNode (n, d)
{
}

InterpretedCableNode::~InterpretedCableNode()
{
    if (registeredWithRuntimeTargets)
        registerObjectWithRuntimeTargets (obj, false);
}

void InterpretedCableNode::connectToRuntimeTargets (bool add)
{
    if (registerObjectWithRuntimeTargets (obj, add))
        registeredWithRuntimeTargets = add;
}

void InterpretedCableNode::prepare (NodeSpecs specs)
{
    auto* network = getRootNetwork();

    if (network != nullptr)
        network->getErrorHandler().removeError (this);

    try
    {
        obj.prepare (specs);
        ModulationSourceNode::prepare (specs);
    }
    catch (Error& e)
    {
        if (network != nullptr)
            network->getErrorHandler().addError (this, e);
    }
}

} // namespace lattix
