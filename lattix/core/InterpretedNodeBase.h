#pragma once

#include "lattix/core/NodeBase.h"
#include "lattix/core/OpaqueNode.h"
#include "lattix/core/OpaqueNodeDataHolder.h"

#include <atomic>

namespace lattix
{

/** What the nodes that drive a node object through its `OpaqueNode` share, on top of the
    node class they extend (a plain wrapper or a modulation source): the object, its data
    slots, its runtime-target registration and the bypass flag the audio calls read.
*/
template <typename BaseNodeType>
class InterpretedNodeBase  : public BaseNodeType
{
public:
    InterpretedNodeBase (DspNetwork* n, const juce::ValueTree& d) : BaseNodeType (n, d) {}

    ~InterpretedNodeBase() override
    {
        // the sources hold on to the object until they are told
        if (registeredWithRuntimeTargets)
            this->registerObjectWithRuntimeTargets (obj, false);
    }

    /** Builds the parameters, and the data slots when the object declares complex data. */
    void postInit()
    {
        this->initParameters (createInternalParameterList());
        dataHolder = obj.hasComplexData() ? std::make_unique<OpaqueNodeDataHolder> (obj, this) : nullptr;
    }

    OpaqueNodeDataHolder* getDataHolder() const noexcept    { return dataHolder.get(); }

    void setBypassed (bool shouldBeBypassed) override
    {
        NodeBase::setBypassed (shouldBeBypassed);
        wrapperBypassed = shouldBeBypassed;
    }

    void connectToRuntimeTargets (bool add) override
    {
        if (this->registerObjectWithRuntimeTargets (obj, add))
            registeredWithRuntimeTargets = add;
    }

    bool isPolyphonic() const override                  { return obj.isPolyphonic(); }
    bool isProcessingOrvoEvent() const override         { return obj.isProcessingOrvoEvent(); }
    juce::String getNodeDescription() const override    { return obj.getDescription(); }
    parameter::data::List createInternalParameterList() const override  { return obj.createParameters(); }
    void* getObjectPtr() override                       { return obj.getObjectPtr(); }

    OpaqueNode& getOpaqueNode() noexcept                { return obj; }

protected:
    /** Makes a node of NodeType for the node object T and builds its parameters from T's
        descriptions.
    */
    template <typename NodeType, typename T>
    static NodeBase* createFor (DspNetwork* n, juce::ValueTree d)
    {
        auto* node = new NodeType (n, d);
        node->obj.template create<T>();
        node->obj.initialise (node);
        node->postInit();
        return node;
    }

    OpaqueNode obj;
    std::atomic<bool> wrapperBypassed { false };

private:
    bool registeredWithRuntimeTargets = false;
    std::unique_ptr<OpaqueNodeDataHolder> dataHolder;
};

} // namespace lattix
