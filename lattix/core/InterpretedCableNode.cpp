/*
 * Runs a control node's object and connects its output, through the base class or through a
 * builder chosen at creation.
 */
#include "lattix/core/InterpretedCableNode.h"

#include "lattix/core/DspNetwork.h"

namespace lattix
{

InterpretedCableNode::InterpretedCableNode (DspNetwork* n, const juce::ValueTree& d)
    : InterpretedNodeBase (n, d)
{
}

InterpretedCableNode::~InterpretedCableNode() = default;

void InterpretedCableNode::rebuildCallback()
{
    // Only createNodeWithTargetBuilder sets a builder; other nodes leave the connections to the
    // base class.
    if (buildTargets == nullptr)
    {
        ModulationSourceNode::rebuildCallback();
        return;
    }

    // the connected nodes all exist once the network has been prepared
    if (isPrepared())
        buildTargets (obj.getObjectPtr(), *this);
}

void InterpretedCableNode::prepare (PrepareSpecs specs)
{
    prepareRecordingErrors ([&]
    {
        obj.prepare (specs);
        ModulationSourceNode::prepare (specs);
    });
}

} // namespace lattix
