#pragma once

#include "lattix/core/InterpretedNodeBase.h"
#include "lattix/core/ModulationSourceNode.h"

namespace lattix
{

/** A control node whose outputs are parameter connections: the object runs on every call,
    without a bypass, and its output holder (found through the creator's accessor) is the
    node's modulation output.
*/
class InterpretedCableNode  : public InterpretedNodeBase<ModulationSourceNode, OpaqueNode>
{
public:
    using HolderAccessor = parameter::dynamic_base_holder* (*) (void* object);

    /** For an output that is no single holder (the clone nodes'): builds it from the node's
        "ModulationTargets" in place of the single holder's target. Message thread.
    */
    using TargetBuilder = void (*) (void* object, InterpretedCableNode& node);

    InterpretedCableNode (DspNetwork* n, const juce::ValueTree& d);
    ~InterpretedCableNode() override;

    /** Makes a node for T; the accessor, when given, finds T's output holder. */
    template <typename T>
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d, HolderAccessor accessor = nullptr)
    {
        auto* node = new InterpretedCableNode (n, d);
        node->getHolder = accessor;
        node->template init<T>();
        node->installEditor();
        return node;
    }

    /** Makes a node for T whose output T's builder fills from the connections. */
    template <typename T>
    static NodeBase* createNodeWithTargetBuilder (DspNetwork* n, juce::ValueTree d, TargetBuilder builder)
    {
        auto* node = new InterpretedCableNode (n, d);
        node->buildTargets = builder;
        node->template init<T>();
        node->installEditor();
        return node;
    }

    void rebuildCallback() override;

    void prepare (PrepareSpecs specs) override;
    void process (BlockData& d) override                { obj.process (d); }

    /** The mono entry point with the frame's first sample, whatever the channel count. */
    void processFrame (FrameSamples& f) override        { if (f.numChannels > 0) obj.processMonoFrame (f.data); }
    void handleOrvoEvent (orvo::OrvoEvent& e) override  { obj.handleOrvoEvent (e); }
    void reset() override                               {}

    bool isUsingNormalisedRange() const override        { return obj.isNormalisedModulation(); }

    parameter::dynamic_base_holder* getParameterHolder() override
    {
        return getHolder != nullptr ? getHolder (obj.getObjectPtr()) : nullptr;
    }

private:
    HolderAccessor getHolder = nullptr;
    TargetBuilder buildTargets = nullptr;
};

} // namespace lattix
