#pragma once

#include "lattix/core/InterpretedNodeBase.h"
#include "lattix/core/ModulationSourceNode.h"

namespace lattix
{

/** An audio node that drives any node object through its `OpaqueNode`. Bypass leaves the
    audio alone but still prepares the object and passes it every event.
*/
class InterpretedNode  : public InterpretedNodeBase<WrapperNode>
{
public:
    InterpretedNode (DspNetwork* n, const juce::ValueTree& d);
    ~InterpretedNode() override;

    /** Makes a node for T and builds its parameters from T's descriptions; an editor the
        shared overrides hold for its factory path replaces the type's own.
    */
    template <typename T>
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)
    {
        auto* node = createFor<InterpretedNode, T> (n, d);
        static_cast<InterpretedNode*> (node)->takeEditorOverride();
        return node;
    }

    /** Replaces the editor factory by the one the shared overrides hold for the node's
        "FactoryPath", when they hold one.
    */
    void takeEditorOverride();

    void prepare (PrepareSpecs specs) override;
    void process (BlockData& d) override;
    void processFrame (FrameSamples& f) override;
    void processMonoFrame (float& s) override;
    void processStereoFrame (float& l, float& r) override;
    void handleOrvoEvent (orvo::OrvoEvent& e) override  { obj.handleOrvoEvent (e); }
    void reset() override;

    /** The object's own mono or stereo frame function (a derived node type gives none). */
    DirectFrame getDirectFrame (int numFrameChannels) noexcept override;
};

/** A node with a modulation output: after every call into the object it asks for a new
    modulation value and sends it through the output to the connected parameters.
*/
class InterpretedModNode  : public InterpretedNodeBase<ModulationSourceNode>
{
public:
    InterpretedModNode (DspNetwork* n, const juce::ValueTree& d);
    ~InterpretedModNode() override;

    template <typename T>
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)  { return createFor<InterpretedModNode, T> (n, d); }

    void prepare (PrepareSpecs specs) override;
    void process (BlockData& d) override;
    void processFrame (FrameSamples& f) override;
    void processMonoFrame (float& s) override;
    void processStereoFrame (float& l, float& r) override;
    void handleOrvoEvent (orvo::OrvoEvent& e) override;
    void reset() override;

    bool isUsingNormalisedRange() const override        { return obj.isNormalisedModulation(); }
    parameter::dynamic_base_holder* getParameterHolder() override  { return holder.get(); }

private:
    void checkModulation() noexcept;

    parameter::dynamic_base_holder::Ptr holder { new parameter::dynamic_base_holder() };
};

} // namespace lattix
