#include "lattix/core/routing/GlobalCableNode.h"

#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/routing/GlobalRoutingNodeBase.h"

namespace lattix::routing
{

/** The cable value's target: the output, with its calling-thread part. */
struct GlobalCableNode::CableValueTarget  : public parameter::dynamic_base
{
    explicit CableValueTarget (GlobalCableNode& n) : node (n) {}

    void call (double v) noexcept override
    {
        lastValue = v;
        node.output->call (v);
    }

    void callPart (double v, bool callingThreadPart) noexcept override
    {
        lastValue = v;
        node.output->callPart (v, callingThreadPart);
    }

    bool appliesOnCallingThread (int depth = 0) const noexcept override
    {
        return node.output->appliesOnCallingThread (depth + 1);
    }

    GlobalCableNode& node;
};

GlobalCableNode::GlobalCableNode (DspNetwork* n, const juce::ValueTree& d)
    : ModulationSourceNode (n, d)
{
    NodeTraitRegistry::addNodeToTrait (getStaticId(), "IsControlNode");
    NodeTraitRegistry::addNodeToTrait (getStaticId(), "IsFixRuntimeTarget");
    manager = getManagerForNetwork (n);
    connectionTree = GlobalRoutingNodeBase::getOrCreateNodeProperty (*this, PropertyIds::Connection, juce::String());

    // The parameters come first: their stored value is this node's last value when it attaches,
    // so the first node on a cable seeds it with that, and a node loaded onto a cable in use
    // leaves the cable's value alone.
    initParameters (createInternalParameterList());

    juce::ValueTree cableValueTree (PropertyIds::Parameter);
    cableValueTree.setProperty (PropertyIds::ID, "CableValue", nullptr);
    cableValue = new Parameter (this, cableValueTree);
    cableValue->setDynamicParameter (new CableValueTarget (*this));

    connectionListener.setCallback (connectionTree, { PropertyIds::Value }, orvo::valuetree::AsyncMode::Synchronously,
                                    [this] (const juce::Identifier&, const juce::var& v) { attach (v.toString()); });
}

GlobalCableNode::~GlobalCableNode()
{
    connectionListener.reset();

    if (cable != nullptr)
    {
        cable->removeTarget (*this);
        cable = nullptr;
        cableSlot = nullptr;

        if (manager != nullptr)
            manager->removeUnusedSlots (GlobalRoutingManager::SlotType::Cable);
    }

    // no value arrives any more: the rendering thread lets go of the waiting one
    cableValue->leaveHandOver();
    cableValue = nullptr;

    masterReference.clear();
}

void GlobalCableNode::connectToRuntimeTargets (bool add)
{
    ModulationSourceNode::connectToRuntimeTargets (add);

    if (add && areParametersHandedOver())
        cableValue->joinHandOver();
}

parameter::data::List GlobalCableNode::createInternalParameterList() const
{
    auto* self = const_cast<GlobalCableNode*> (this);
    parameter::data valueData ("Value", ParameterRange (0.0, 1.0), 1.0);
    valueData.callback = parameter::ParameterCallback::forMember<GlobalCableNode, &GlobalCableNode::setValue> (self);
    return { valueData };
}

void GlobalCableNode::attach (const juce::String& cableId)
{
    // The colour is stored beside editors that join the node's tree and read it: the tree lock
    // comes first, as when a script's connection store brings us here.
    const auto treeLock = getTreeLock();
    const orvo::SpinReadWriteLock::ScopedOptionalWriteLock tl (treeLock.get());

    {
        orvo::SpinReadWriteLock::ScopedWriteLock sl (lock);
        data.setProperty (PropertyIds::NodeColour, GlobalRoutingNodeBase::getColourForId (cableId), getUndoManager());

        if (cable != nullptr)
            cable->removeTarget (*this);

        if (cableId.isNotEmpty() && manager != nullptr)
        {
            cableSlot = manager->getSlotBase (cableId, GlobalRoutingManager::SlotType::Cable);
            cable = dynamic_cast<GlobalRoutingManager::Cable*> (cableSlot.get());

            // the first node on a new cable seeds its value
            if (cable != nullptr && ! cable->isConnected())
                cable->sendValue (nullptr, lastValue.load());

            if (cable != nullptr)
                cable->addTarget (*this);
        }
        else
        {
            cable = nullptr;
            cableSlot = nullptr;
        }
    }

    if (manager != nullptr)
        manager->removeUnusedSlots (GlobalRoutingManager::SlotType::Cable);
}

void GlobalCableNode::prepare (PrepareSpecs specs)
{
    resendingStoredValues = true;
    ModulationSourceNode::prepare (specs);
    resendingStoredValues = false;
}

void GlobalCableNode::setValue (double v) noexcept
{
    // Every preparation sends the stored value again: only a change goes into the cable, or
    // each prepare would overwrite what scripts and other networks have sent since. A value
    // set on purpose also goes in when the cable has moved away from it meanwhile.
    const bool unchanged = lastValue.exchange (v) == v;

    if (unchanged && (resendingStoredValues.load() || ! cableMovedElsewhere.load()))
        return;

    cableMovedElsewhere = false;

    orvo::SpinReadWriteLock::ScopedTryReadLock sl (lock);

    if (! sl.isHeld() && ! lock.isWriteLockedByCurrentThread())
        return;

    // Any thread, the audio thread included: a cable whose targets are being changed gets
    // the value when that change is done.
    if (cable != nullptr)
        cable->sendValueWithoutWaiting (this, v);
}

void GlobalCableNode::sendValue (double normalisedValue)
{
    if (normalisedValue != lastValue.load())
        cableMovedElsewhere = true;

    // the output's targets are node fields the audio thread reads
    cableValue->setValueAsync (normalisedValue);
}

juce::Rectangle<int> GlobalCableNode::getPositionInCanvas (juce::Point<int> topLeft) const
{
    return { topLeft.x, topLeft.y, 256, 234 };
}

juce::String GlobalCableNode::getTargetId() const
{
    juce::String networkId;

    if (auto* n = getRootNetwork())
        networkId = n->getId();

    return networkId + "." + getId() + " (Node)";
}

juce::Path GlobalCableNode::getTargetIcon() const
{
    // a plug: a round head with two pins
    juce::Path p;
    p.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
    p.addRectangle (2.5f, 10.0f, 1.5f, 4.0f);
    p.addRectangle (6.0f, 10.0f, 1.5f, 4.0f);
    return p;
}

} // namespace lattix::routing
