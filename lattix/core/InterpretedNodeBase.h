#pragma once

#include "engine/processors/base/Processor.h"
#include "lattix/core/BypassSimple.h"
#include "lattix/core/DataWrapper.h"
#include "lattix/core/ModulationSourceNode.h"
#include "lattix/core/NodeBase.h"
#include "lattix/core/NodeWithFactoryConnection.h"
#include "lattix/core/OpaqueNode.h"
#include "lattix/core/OpaqueNodeDataHolder.h"
#include "lattix/core/WrapperNode.h"

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace lattix
{

/** What the nodes that drive a node object through its `OpaqueNode` share, on top of the
    node class they extend (a plain wrapper or a modulation source): the object inside its
    wrapper W (a bypass wrapper, or none: the `OpaqueNode` itself), its data slots (inside a
    data-wrapped object, or in a holder `postInit` builds for an object that declares data
    counts), its runtime-target registration, its preparation with errors
    recorded, and the bypass flag the audio calls read.
*/
template <typename BaseNodeType, typename W = bypass::simple<OpaqueNode>>
class InterpretedNodeBase  : public BaseNodeType,
                             public NodeWithFactoryConnection
{
public:
    InterpretedNodeBase (DspNetwork* n, const juce::ValueTree& d) : BaseNodeType (n, d) {}

    ~InterpretedNodeBase() override
    {
        // the parameters call into the object: the rendering thread must not apply a value
        // handed over to them while it goes
        this->leaveValueHandOver();

        // the holder's slots go before the object (a data wrapper clears its own)
        if (auto* m = obj.getMotherNode(); m != nullptr && dataHolder != nullptr && m->dataProvider == dataHolder.get())
            m->dataProvider = nullptr;

        // the sources hold on to the object until they are told
        if (auto* p = runtimeTargetProcessor.get())
            this->unregisterObjectFromRuntimeTargets (obj, *p);

        runtimeTargetProcessor = nullptr;
    }

    /** Builds the parameters, and the data slots when the object declares complex data; an
        object with a mothernode part reaches the slots through its dataProvider (a data
        wrapper's object has it set by the wrapper).
    */
    void postInit()
    {
        this->initParameters (createInternalParameterList());
        dataHolder = obj.hasComplexData() ? std::make_unique<OpaqueNodeDataHolder> (obj, this) : nullptr;

        if (auto* m = obj.getMotherNode(); m != nullptr && dataHolder != nullptr)
            m->dataProvider = dataHolder.get();
    }

    /** The holder of the slots of an object that declares data counts; null for a data-wrapped
        object, whose slot lives inside it (see getDataSlot()).
    */
    OpaqueNodeDataHolder* getDataHolder() const noexcept    { return dataHolder.get(); }

    /** The node's data slot at the position (the counts of all earlier data types plus the
        index), whichever form the node has: the slot of its data wrapper (position 0) or one of
        its holder's. Null where there is none.
    */
    data::pimpl::dynamic_base* getDataSlot (int position = 0) const
    {
        if (dataHolder != nullptr)
            return juce::isPositiveAndBelow (position, dataHolder->getNumSlots()) ? dataHolder->getSlot (position) : nullptr;

        return position == 0 && objectDataProvider != nullptr ? objectDataProvider->getDataSlot() : nullptr;
    }

    /** The data slot of the type and index, in whichever form the node has; null where there is none. */
    data::pimpl::dynamic_base* getDataSlot (data::DataType t, int index) const
    {
        if (dataHolder != nullptr)
            return getDataSlot (dataHolder->getSlotPosition (t, index));

        if (auto* s = getDataSlot (0); s != nullptr && index == 0 && s->getDataType() == t)
            return s;

        return nullptr;
    }

    void setBypassed (bool shouldBeBypassed) override
    {
        NodeBase::setBypassed (shouldBeBypassed);

        if constexpr (hasBypassWrapper)
            wrappedObject.setBypassed (shouldBeBypassed);
    }

    /** The object keeps what it has: nothing to do here. */
    void handleFactoryConnection() override {}

    void connectToRuntimeTargets (bool add) override
    {
        if (auto* p = this->registerObjectWithRuntimeTargets (obj, add))
            runtimeTargetProcessor = add ? p : nullptr;
    }

    /** The processor whose runtime targets the object is connected with; null while it is not. */
    orvo::Processor* getRuntimeTargetProcessor() const noexcept     { return runtimeTargetProcessor.get(); }

    bool isPolyphonic() const override                  { return obj.isPolyphonic(); }
    bool isProcessingOrvoEvent() const override         { return obj.isProcessingOrvoEvent(); }
    juce::String getNodeDescription() const override    { return obj.getDescription(); }
    parameter::data::List createInternalParameterList() const override  { return obj.createParameters(); }
    void* getObjectPtr() override                       { return obj.getObjectPtr(); }
    void* getEditedObjectPtr() override                 { return obj.getMotherNodeOrObject(); }

    void* getEditedDataSlot() override                  { return getDataSlot (0); }

    OpaqueNode& getOpaqueNode() noexcept                { return obj; }

    /** Takes the editor registered for the node's factory path. One that works on the data
        slot gets the slot's distance from the object address as the node's editor data offset
        (the slot lives inside the object or beside it, and the object stays where it is for
        the node's life); a
        type without a slot to work on shows none.
    */
    void installEditor()
    {
        constexpr bool isModulationSource = std::is_base_of_v<ModulationSourceNode, BaseNodeType>;
        auto editor = WrapperNode::findEditor (this->getValueTree()[PropertyIds::FactoryPath].toString(), isModulationSource);
        this->extraComponentFactory = std::move (editor.creator);
        this->editorDataOffset = 0;

        if (editor.target == WrapperNode::EditorTarget::dataSlot)
        {
            auto* slot = getEditedDataSlot();
            auto* object = getEditedObjectPtr();

            if (slot != nullptr && object != nullptr)
                this->editorDataOffset = (juce::int64) (reinterpret_cast<std::intptr_t> (slot) - reinterpret_cast<std::intptr_t> (object));
            else
                this->extraComponentFactory = nullptr;
        }
    }

protected:
    /** Makes a node of NodeType for the node object T and builds its parameters from T's
        descriptions.
    */
    template <typename NodeType, typename T>
    static NodeBase* createFor (DspNetwork* n, juce::ValueTree d)
    {
        auto* node = new NodeType (n, d);
        node->template init<T>();
        node->installEditor();
        return node;
    }

    /** The node initialisation sequence for the node object class T: builds T in the node's
        object (with the data slot inside a data-wrapped T), initialises it with this node
        (which binds that slot), then builds the parameters and the holder of an object that
        declares data counts. Runs once, on the creating thread, before the node joins a
        network; the creator installs the editor afterwards.
    */
    template <typename T>
    void init()
    {
        createObject<T>();
        wrappedObject.initialise (this);
        postInit();
    }

    /** Builds the object of class T and finds the data slot of a data-wrapped one. */
    template <typename T>
    void createObject()
    {
        obj.template create<T>();
        objectDataProvider = wrap::findDataProvider (*static_cast<T*> (obj.getObjectPtr()));
    }

    /** Runs the preparation, with the network's error for this node cleared first and an
        Error it throws recorded as the node's.
    */
    template <typename PrepareFunction>
    void prepareRecordingErrors (PrepareFunction&& prepareSteps)
    {
        auto* network = this->getRootNetwork();

        if (network != nullptr)
            network->getErrorHandler().removeError (this);

        try
        {
            prepareSteps();
        }
        catch (Error& e)
        {
            if (network != nullptr)
                network->getErrorHandler().addError (this, e);
        }
    }

    /** Hands a frame of one or two channels to the object; false for other channel counts,
        which pass. Audio thread.
    */
    bool processFrameOfObject (FrameSamples& f)
    {
        if (f.numChannels == 1)
            obj.processMonoFrame (f.data);
        else if (f.numChannels == 2)
            obj.processStereoFrame (f.data);
        else
            return false;

        return true;
    }

    /** Hands a stereo frame to the object. Audio thread. */
    void processStereoFrameOfObject (float& l, float& r)
    {
        float d[2] = { l, r };
        obj.processStereoFrame (d);
        l = d[0];
        r = d[1];
    }

    static constexpr bool hasBypassWrapper = ! std::is_same_v<W, OpaqueNode>;

    /** True while the bypass wrapper leaves the object out; never for a bare object. */
    bool isWrapperBypassed() const noexcept
    {
        if constexpr (hasBypassWrapper)
            return wrappedObject.isBypassed();
        else
            return false;
    }

    W wrappedObject;
    OpaqueNode& obj { innermostObject (wrappedObject) };

private:
    static OpaqueNode& innermostObject (OpaqueNode& o) noexcept     { return o; }

    template <typename X>
    static OpaqueNode& innermostObject (SingleWrapper<X>& w) noexcept  { return innermostObject (w.getWrappedObject()); }

    juce::WeakReference<orvo::Processor> runtimeTargetProcessor;
    std::unique_ptr<OpaqueNodeDataHolder> dataHolder;
    data::pimpl::provider_base* objectDataProvider = nullptr;
};

} // namespace lattix
