#include "lattix/core/InterpretedCableNode.h"

#include "lattix/core/DspNetwork.h"

namespace lattix
{

InterpretedCableNode::InterpretedCableNode (DspNetwork* n, const juce::ValueTree& d)
    : InterpretedNodeBase (n, d)
{
}

InterpretedCableNode::~InterpretedCableNode() = default;

void InterpretedCableNode::prepare (NodeSpecs specs)
{
    prepareRecordingErrors ([&]
    {
        obj.prepare (specs);
        ModulationSourceNode::prepare (specs);
    });
}

} // namespace lattix
