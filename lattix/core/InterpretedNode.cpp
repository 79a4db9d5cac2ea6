/*
 * Passes the network's calls on to the wrapped node object, holding back audio and resets while
 * the node is bypassed. The audio node can also hand out its object's block function for direct
 * use. The modulation node follows audio, events and resets with checkModulation, which sends a
 * new value on through its holder.
 */
#include "lattix/core/InterpretedNode.h"

#include "lattix/core/DspNetwork.h"
#include "lattix/core/NodeEditorOverrides.h"

#include <typeinfo>

namespace lattix
{

InterpretedNode::InterpretedNode (DspNetwork* n, const juce::ValueTree& d)
    : InterpretedNodeBase (n, d)
{
}

InterpretedNode::~InterpretedNode() = default;

void InterpretedNode::takeEditorOverride()
{
    // held only while it is asked: the registry lives as long as someone asks
    juce::SharedResourcePointer<NodeEditorOverrides> overrides;

    // An empty factory leaves the type's own editor in place.
    if (auto factory = overrides->getEditorFactory (getValueTree()))
        extraComponentFactory = std::move (factory);
}

void InterpretedNode::prepare (PrepareSpecs specs)
{
    // Not tied to the bypass, so the object is already prepared when a bypassed node is switched
    // on.
    prepareRecordingErrors ([&] { obj.prepare (specs); });    // resets the object too
    NodeBase::prepare (specs);
}

void InterpretedNode::process (BlockData& d)
{
    if (! isWrapperBypassed())
        obj.process (d);
}

void InterpretedNode::processFrame (FrameSamples& f)
{
    if (! isWrapperBypassed())
        processFrameOfObject (f);
}

// Hands out the address of the bypass flag, not its value, so later changes remain visible to the
// caller. The block function is null for objects that read other nodes' frames, because createNode
// leaves it unset.
InterpretedNode::DirectFrame InterpretedNode::getDirectFrame (int numFrameChannels) noexcept
{
    // a derived type may do more per frame than its object
    if (typeid (*this) != typeid (InterpretedNode))
        return {};

    // the node's flag, set with its wrapper's
    if (auto* f = obj.getFrameFunction (numFrameChannels))
        return { f, obj.getObjectPtr(), &bypassed, numFrameChannels == 1 ? monoFrames : stereoFrames };

    return {};
}

void InterpretedNode::processMonoFrame (float& s)
{
    if (! isWrapperBypassed())
        obj.processMonoFrame (&s);
}

void InterpretedNode::processStereoFrame (float& l, float& r)
{
    if (! isWrapperBypassed())
        processStereoFrameOfObject (l, r);
}

// A bypassed object keeps its state, since the reset doesn't reach it.
void InterpretedNode::reset()
{
    if (! isWrapperBypassed())
        obj.reset();
}

//==============================================================================
InterpretedModNode::InterpretedModNode (DspNetwork* n, const juce::ValueTree& d)
    : InterpretedNodeBase (n, d)
{
}

InterpretedModNode::~InterpretedModNode() = default;

void InterpretedModNode::prepare (PrepareSpecs specs)
{
    prepareRecordingErrors ([&]
    {
        ModulationSourceNode::prepare (specs);
        obj.prepare (specs);
    });
}

void InterpretedModNode::checkModulation() noexcept
{
    double v = 0.0;

    // Zero or less means there is no new value: the holder isn't called and v is dropped.
    if (obj.handleModulation (v) > 0)
        holder->call (v);
}

void InterpretedModNode::process (BlockData& d)
{
    if (isWrapperBypassed())
        return;

    obj.process (d);
    checkModulation();
}

void InterpretedModNode::processFrame (FrameSamples& f)
{
    // Asks for a value only when processFrameOfObject returns true.
    if (! isWrapperBypassed() && processFrameOfObject (f))
        checkModulation();
}

void InterpretedModNode::processMonoFrame (float& s)
{
    if (isWrapperBypassed())
        return;

    obj.processMonoFrame (&s);
    checkModulation();
}

void InterpretedModNode::processStereoFrame (float& l, float& r)
{
    if (isWrapperBypassed())
        return;

    processStereoFrameOfObject (l, r);
    checkModulation();
}

// Bypass isn't checked here, so an event can send a modulation value even from a bypassed node.
void InterpretedModNode::handleOrvoEvent (orvo::OrvoEvent& e)
{
    obj.handleOrvoEvent (e);
    checkModulation();
}

void InterpretedModNode::reset()
{
    if (isWrapperBypassed())
        return;

    obj.reset();
    checkModulation();
}

} // namespace lattix
