/*
 * Hands the chain's prepare, block, frame and event calls to the inherited obj, which runs the
 * children in order.
 */
#include "lattix/core/containers/ChainNode.h"

namespace lattix
{

NodeBase* ChainNode::createNode (DspNetwork* n, juce::ValueTree d)
{
    return createWithListeners<ChainNode> (n, d);
}

void ChainNode::prepare (PrepareSpecs specs)
{
    NodeBase::prepare (specs);
    prepareContainer (specs);
}

void ChainNode::process (BlockData& d)
{
    // Children work on the block in place, so skipping them while bypassed leaves its samples as
    // they came in.
    if (! isBypassed())
        obj.process (d);
}

void ChainNode::processFrame (FrameSamples& f)
{
    if (! isBypassed())
        obj.processMonoOrStereoFrame (f);
}

void ChainNode::processMonoFrame (float& s)
{
    obj.processMonoFrame (&s);
}

void ChainNode::processStereoFrame (float& l, float& r)
{
    obj.processStereoSamples (l, r);
}

void ChainNode::handleOrvoEvent (orvo::OrvoEvent& e)
{
    if (! isBypassed())
        obj.handleOrvoEvent (e);
}

} // namespace lattix
