#include "lattix/core/InterpretedCableNode.h"

#include "lattix/core/DspNetwork.h"

namespace lattix
{

InterpretedCableNode::InterpretedCableNode (DspNetwork* n, const juce::ValueTree& d)
    : ModulationSourceNode (n, d)
{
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
