#include "lattix/core/InterpretedNode.h"

#include "lattix/core/DspNetwork.h"

namespace lattix
{

InterpretedNode::InterpretedNode (DspNetwork* n, const juce::ValueTree& d)
    : InterpretedNodeBase (n, d)
{
}

InterpretedNode::~InterpretedNode() = default;

void InterpretedNode::prepare (NodeSpecs specs)
{
    auto* network = getRootNetwork();

    if (network != nullptr)
        network->getErrorHandler().removeError (this);

    try
    {
        obj.prepare (specs);    // resets the object too
    }
    catch (Error& e)
    {
        if (network != nullptr)
            network->getErrorHandler().addError (this, e);
    }

    NodeBase::prepare (specs);
}

void InterpretedNode::process (BlockData& d)
{
    if (! wrapperBypassed.load())
        obj.process (d);
}

void InterpretedNode::processFrame (FrameSamples& f)
{
    if (wrapperBypassed.load())
        return;

    if (f.numChannels == 1)
        obj.processMonoFrame (f.data);
    else if (f.numChannels == 2)
        obj.processStereoFrame (f.data);
}

void InterpretedNode::processMonoFrame (float& s)
{
    if (! wrapperBypassed.load())
        obj.processMonoFrame (&s);
}

void InterpretedNode::processStereoFrame (float& l, float& r)
{
    if (wrapperBypassed.load())
        return;

    float d[2] = { l, r };
    obj.processStereoFrame (d);
    l = d[0];
    r = d[1];
}

void InterpretedNode::reset()
{
    if (! wrapperBypassed.load())
        obj.reset();
}

//==============================================================================
InterpretedModNode::InterpretedModNode (DspNetwork* n, const juce::ValueTree& d)
    : InterpretedNodeBase (n, d)
{
}

InterpretedModNode::~InterpretedModNode() = default;

void InterpretedModNode::prepare (NodeSpecs specs)
{
    auto* network = getRootNetwork();

    if (network != nullptr)
        network->getErrorHandler().removeError (this);

    try
    {
        ModulationSourceNode::prepare (specs);
        obj.prepare (specs);
    }
    catch (Error& e)
    {
        if (network != nullptr)
            network->getErrorHandler().addError (this, e);
    }
}

void InterpretedModNode::checkModulation() noexcept
{
    double v = 0.0;

    if (obj.handleModulation (v) > 0)
        holder->call (v);
}

void InterpretedModNode::process (BlockData& d)
{
    if (wrapperBypassed.load())
        return;

    obj.process (d);
    checkModulation();
}

void InterpretedModNode::processFrame (FrameSamples& f)
{
    if (wrapperBypassed.load())
        return;

    if (f.numChannels == 1)
        obj.processMonoFrame (f.data);
    else if (f.numChannels == 2)
        obj.processStereoFrame (f.data);
    else
        return;

    checkModulation();
}

void InterpretedModNode::processMonoFrame (float& s)
{
    if (wrapperBypassed.load())
        return;

    obj.processMonoFrame (&s);
    checkModulation();
}

void InterpretedModNode::processStereoFrame (float& l, float& r)
{
    if (wrapperBypassed.load())
        return;

    float d[2] = { l, r };
    obj.processStereoFrame (d);
    l = d[0];
    r = d[1];
    checkModulation();
}

void InterpretedModNode::handleOrvoEvent (orvo::OrvoEvent& e)
{
    obj.handleOrvoEvent (e);
    checkModulation();
}

void InterpretedModNode::reset()
{
    if (wrapperBypassed.load())
        return;

    obj.reset();
    checkModulation();
}

} // namespace lattix
