#include "lattix/core/containers/ChainNode.h"

namespace lattix
{

NodeBase* ChainNode::createNode (DspNetwork* n, juce::ValueTree d)
{
    return createWithListeners<ChainNode> (n, d);
}

void ChainNode::prepare (NodeSpecs specs)
{
    NodeBase::prepare (specs);
    prepareContainer (specs);
}

void ChainNode::process (BlockData& d)
{
    if (! isBypassed())
        obj.process (d);
}

void ChainNode::processFrame (FrameSamples& f)
{
    if (isBypassed())
        return;

    if (f.numChannels == 1)
        obj.processMonoFrame (f.data);
    else if (f.numChannels == 2)
        obj.processStereoFrame (f.data);
}

void ChainNode::processMonoFrame (float& s)
{
    obj.processMonoFrame (&s);
}

void ChainNode::processStereoFrame (float& l, float& r)
{
    float frame[2] = { l, r };
    obj.processStereoFrame (frame);
    l = frame[0];
    r = frame[1];
}

void ChainNode::handleOrvoEvent (orvo::OrvoEvent& e)
{
    if (! isBypassed())
        obj.handleOrvoEvent (e);
}

} // namespace lattix
