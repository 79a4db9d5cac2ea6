#pragma once

#include "lattix/core/ModulationSourceNode.h"
#include "lattix/core/OpaqueNode.h"
#include "lattix/core/OpaqueNodeDataHolder.h"

namespace lattix
{

/** An audio node that drives any node object through its `OpaqueNode`. Bypass leaves the
    audio alone but still prepares the object and passes it every event.
*/
class InterpretedNode  : public WrapperNode
{
public:
    InterpretedNode (DspNetwork* n, const juce::ValueTree& d);
    ~InterpretedNode() override;

    /** Makes a node for T and builds its parameters from T's descriptions. */
    template <typename T>
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)
    {
        auto* node = new InterpretedNode (n, d);
        node->obj.create<T>();
        node->obj.initialise (node);
        node->postInit();
        return node;
    }

    /** Builds the parameters, and the data slots when the object declares complex data. */
    void postInit()
    {
        initParameters (createInternalParameterList());
        dataHolder = obj.hasComplexData() ? std::make_unique<OpaqueNodeDataHolder> (obj, this) : nullptr;
    }

    OpaqueNodeDataHolder* getDataHolder() const noexcept    { return dataHolder.get(); }

    void prepare (NodeSpecs specs) override;
    void process (BlockData& d) override;
    void processFrame (FrameSamples& f) override;
    void processMonoFrame (float& s) override;
    void processStereoFrame (float& l, float& r) override;
    void handleOrvoEvent (orvo::OrvoEvent& e) override  { obj.handleOrvoEvent (e); }
    void reset() override;
    void setBypassed (bool shouldBeBypassed) override;

    void connectToRuntimeTargets (bool add) override;
    bool isPolyphonic() const override                  { return obj.isPolyphonic(); }
    bool isProcessingOrvoEvent() const override         { return obj.isProcessingOrvoEvent(); }
    juce::String getNodeDescription() const override    { return obj.getDescription(); }
    parameter::data::List createInternalParameterList() const override  { return obj.createParameters(); }
    void* getObjectPtr() override                       { return obj.getObjectPtr(); }

    OpaqueNode& getOpaqueNode() noexcept                { return obj; }

private:
    OpaqueNode obj;
    bool registeredWithRuntimeTargets = false;
    std::atomic<bool> wrapperBypassed { false };
    std::unique_ptr<OpaqueNodeDataHolder> dataHolder;
};

/** A node with a modulation output: after every call into the object it asks for a new
    modulation value and sends it through the output to the connected parameters.
*/
class InterpretedModNode  : public ModulationSourceNode
{
public:
    InterpretedModNode (DspNetwork* n, const juce::ValueTree& d);
    ~InterpretedModNode() override;

    template <typename T>
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)
    {
        auto* node = new InterpretedModNode (n, d);
        node->obj.create<T>();
        node->obj.initialise (node);
        node->postInit();
        return node;
    }

    void postInit()
    {
        initParameters (createInternalParameterList());
        dataHolder = obj.hasComplexData() ? std::make_unique<OpaqueNodeDataHolder> (obj, this) : nullptr;
    }

    OpaqueNodeDataHolder* getDataHolder() const noexcept    { return dataHolder.get(); }

    void prepare (NodeSpecs specs) override;
    void process (BlockData& d) override;
    void processFrame (FrameSamples& f) override;
    void processMonoFrame (float& s) override;
    void processStereoFrame (float& l, float& r) override;
    void handleOrvoEvent (orvo::OrvoEvent& e) override;
    void reset() override;
    void setBypassed (bool shouldBeBypassed) override;

    void connectToRuntimeTargets (bool add) override;
    bool isPolyphonic() const override                  { return obj.isPolyphonic(); }
    bool isProcessingOrvoEvent() const override         { return obj.isProcessingOrvoEvent(); }
    juce::String getNodeDescription() const override    { return obj.getDescription(); }
    parameter::data::List createInternalParameterList() const override  { return obj.createParameters(); }
    void* getObjectPtr() override                       { return obj.getObjectPtr(); }
    bool isUsingNormalisedRange() const override        { return obj.isNormalisedModulation(); }
    parameter::dynamic_base_holder* getParameterHolder() override  { return holder.get(); }

    OpaqueNode& getOpaqueNode() noexcept                { return obj; }

private:
    void checkModulation() noexcept;

    OpaqueNode obj;
    bool registeredWithRuntimeTargets = false;
    parameter::dynamic_base_holder::Ptr holder { new parameter::dynamic_base_holder() };
    std::atomic<bool> wrapperBypassed { false };
    std::unique_ptr<OpaqueNodeDataHolder> dataHolder;
};

} // namespace lattix
