#pragma once

#include "lattix/core/ModulationSourceNode.h"
#include "lattix/core/parameter/dynamic_list.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

namespace nettest
{

using namespace lattix;

/** A modulation source whose "Value" (0..1) is sent through its output on every block and
    frame; its "Depth" only stores what reaches it.
*/
class TestModSourceNode  : public ModulationSourceNode
{
public:
    TestModSourceNode (DspNetwork* n, const juce::ValueTree& d)
        : ModulationSourceNode (n, d)
    {
        initParameters (createInternalParameterList());
    }

    parameter::data::List createInternalParameterList() const override
    {
        auto* self = const_cast<TestModSourceNode*> (this);
        parameter::data valueData ("Value", ParameterRange (0.0, 1.0), 0.0);
        valueData.callback = parameter::ParameterCallback::forMember<TestModSourceNode, &TestModSourceNode::setValue> (self);
        parameter::data depthData ("Depth", ParameterRange (0.0, 2.0, 1.0), 1.0);
        depthData.callback = parameter::ParameterCallback::forMember<TestModSourceNode, &TestModSourceNode::setDepth> (self);
        depthData.valueNames = { "Off", "Half", "Full" };
        return { valueData, depthData };
    }

    void setValue (double v) noexcept                   { value = v; }
    void setDepth (double v) noexcept                   { depth = v; }

    parameter::dynamic_base_holder* getParameterHolder() override  { return holder.get(); }

    void process (BlockData& d) override                { juce::ignoreUnused (d); holder->call (value); }
    void processFrame (FrameSamples& f) override        { juce::ignoreUnused (f); holder->call (value); }

    std::atomic<double> value { 0.0 };
    std::atomic<double> depth { 0.0 };
    parameter::dynamic_base_holder::Ptr holder { new parameter::dynamic_base_holder() };
};

/** A node with an output list: output i sends "Value" * (i + 1) on every block and frame. */
class TestMultiOutputNode  : public WrapperNode
{
public:
    TestMultiOutputNode (DspNetwork* n, const juce::ValueTree& d)
        : WrapperNode (n, d)
    {
        outputs.initialise (this);
    }

    void sendAll() noexcept
    {
        for (int i = 0; i < outputs.getNumOutputs(); ++i)
            outputs.call (i, value * (i + 1));
    }

    void process (BlockData& d) override                { juce::ignoreUnused (d); sendAll(); }
    void processFrame (FrameSamples& f) override        { juce::ignoreUnused (f); sendAll(); }

    double value = 0.25;
    parameter::dynamic_list outputs;
};

/** Makes a node of type T for a tree and puts it under a container, as addRecorder does. */
template <typename T>
T* addNode (DspNetwork& network, NodeContainer& parent, juce::ValueTree tree)
{
    auto* node = new T (&network, tree);
    network.nodes.add (node);
    parent.getNodeTree().addChild (tree, -1, nullptr);
    return node;
}

} // namespace nettest
