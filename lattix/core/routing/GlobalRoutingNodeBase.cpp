/*
 * Keeps a routing node tied to the signal slot that its connection property names. A change of
 * that property runs attach(), which leaves the old slot, fetches the new one from the manager and
 * registers there; prepare() stores new specs and registers again with the slot it has. Both pass
 * the returned text to onRegistered() and keep it as the status. The slot pointer and the stored
 * specs change under the node's lock, the status under a lock of its own.
 */
#include "lattix/core/routing/GlobalRoutingNodeBase.h"

#include "lattix/core/DspNetwork.h"

namespace lattix::routing
{

GlobalRoutingManager::Ptr getManagerForNetwork (DspNetwork* n)
{
    if (n != nullptr)
        if (auto* owner = n->getScriptProcessor())
            return GlobalRoutingManager::getOrCreate (owner->getMainControllerForScripts());

    // The node then keeps a null manager, which attach() treats like an empty slot id.
    return nullptr;
}

GlobalRoutingNodeBase::GlobalRoutingNodeBase (DspNetwork* n, const juce::ValueTree& d)
    : NodeBase (n, d)
{
    connectionTree = getOrCreateNodeProperty (*this, PropertyIds::Connection, juce::String());
    manager = getManagerForNetwork (n);
}

GlobalRoutingNodeBase::~GlobalRoutingNodeBase()
{
    // Goes first, so that no property change can call attach() during the teardown.
    connectionListener.reset();

    if (slot != nullptr)
    {
        {
            orvo::SpinReadWriteLock::ScopedWriteLock sl (lock);
            leaveSlot();
            slot = nullptr;
        }

        if (manager != nullptr)
            manager->removeUnusedSlots (GlobalRoutingManager::SlotType::Signal);
    }

    masterReference.clear();
}

juce::ValueTree GlobalRoutingNodeBase::getOrCreateNodeProperty (NodeBase& n, const juce::Identifier& pid, const juce::var& defaultValue)
{
    auto properties = n.getPropertyTree();
    auto p = properties.getChildWithProperty (PropertyIds::ID, pid.toString());

    // The default only fills a property that is missing; a stored value is left as it is. The null
    // undo manager keeps this setup out of the undo history.
    if (! p.isValid())
    {
        p = juce::ValueTree (PropertyIds::Property);
        p.setProperty (PropertyIds::ID, pid.toString(), nullptr);
        p.setProperty (PropertyIds::Value, defaultValue, nullptr);
        properties.addChild (p, -1, nullptr);
    }

    return p;
}

juce::int64 GlobalRoutingNodeBase::getColourForId (const juce::String& slotId)
{
    if (slotId.isEmpty())
        return 0;

    // The hash supplies the hue while saturation, brightness and alpha are fixed, so equal ids
    // give equal colours.
    const auto c = juce::Colour ((juce::uint32) slotId.hashCode())
                       .withSaturation (0.6f)
                       .withAlpha (1.0f)
                       .withBrightness (0.7f);

    return (juce::int64) c.getARGB();
}

// Not for this class's own constructor: attach() reaches the pure virtual isSender(), which has no
// override until the derived part is under construction.
void GlobalRoutingNodeBase::initConnectionProperty()
{
    connectionListener.setCallback (connectionTree, { PropertyIds::Value }, orvo::valuetree::AsyncMode::Synchronously,
                                    [this] (const juce::Identifier&, const juce::var& v) { attach (v.toString()); });
}

GlobalRoutingManager::ProcessingSpecs GlobalRoutingNodeBase::getSlotSpecs() const noexcept
{
    // Takes no lock itself, because registerWithSlot() calls it with the node's lock already held.
    return { storedSpecs.sampleRate, storedSpecs.blockSize, storedSpecs.numChannels };
}

GlobalRoutingManager::ProcessingSpecs GlobalRoutingNodeBase::getSlotSpecsLocked() const
{
    orvo::SpinReadWriteLock::ScopedReadLock sl (lock);
    return getSlotSpecs();
}

juce::String GlobalRoutingNodeBase::registerWithSlot()
{
    if (slot == nullptr)
        return "Unconnected";

    return isSender() ? slot->registerSender (this, getSlotSpecs())
                      : slot->addReceiver (this, getSlotSpecs());
}

void GlobalRoutingNodeBase::onRegistered (const juce::String& result)
{
    // An empty text means the slot accepted the node. A receiver, or a sender that got an error
    // text, ends up with false.
    registeredAsSender = isSender() && result.isEmpty();
}

void GlobalRoutingNodeBase::leaveSlot()
{
    // The exchange reads and clears the flag in one step, so one registration is withdrawn at most
    // once.
    if (registeredAsSender.exchange (false))
        slot->registerSender (nullptr, {});
    else
        slot->removeReceiver (this);
}

void GlobalRoutingNodeBase::attach (const juce::String& slotId)
{
    // The colour is stored beside editors that join the node's tree and read it: the tree lock
    // comes first, as when a script's connection store brings us here.
    const auto treeLock = getTreeLock();
    const orvo::SpinReadWriteLock::ScopedOptionalWriteLock tl (treeLock.get());

    {
        orvo::SpinReadWriteLock::ScopedWriteLock sl (lock);

        data.setProperty (PropertyIds::NodeColour, getColourForId (slotId), getUndoManager());

        // Must come before the pointer is overwritten, since leaveSlot() works on the old slot.
        if (slot != nullptr)
            leaveSlot();

        juce::String newStatus;

        if (slotId.isNotEmpty() && manager != nullptr)
        {
            // If the cast yields null, registerWithSlot() answers "Unconnected" and the sender
            // flag stays false.
            slot = dynamic_cast<GlobalRoutingManager::Signal*> (manager->getSlotBase (slotId, GlobalRoutingManager::SlotType::Signal).get());
            newStatus = registerWithSlot();
            onRegistered (newStatus);
        }
        else
        {
            slot = nullptr;
            newStatus = "Unconnected";
        }

        // A separate lock lets getStatus() read the text without waiting for the node's lock.
        const juce::ScopedLock stl (statusLock);
        status = newStatus;
    }

    if (manager != nullptr)
        manager->removeUnusedSlots (GlobalRoutingManager::SlotType::Signal);
}

void GlobalRoutingNodeBase::prepare (PrepareSpecs specs)
{
    checkNotFrameContext (specs);
    NodeBase::prepare (specs);

    {
        // a rename on the message thread registers with the stored specs
        orvo::SpinReadWriteLock::ScopedWriteLock sl (lock);
        storedSpecs = specs;
    }

    // The slot pointer is only read from here on, so a read lock will do. If attach() runs between
    // the two locks, it already uses the new specs and this registers once more.
    orvo::SpinReadWriteLock::ScopedReadLock sl (lock);

    if (slot != nullptr)
    {
        const auto newStatus = registerWithSlot();
        onRegistered (newStatus);

        const juce::ScopedLock stl (statusLock);
        status = newStatus;
    }
}

juce::String GlobalRoutingNodeBase::getStatus() const
{
    const juce::ScopedLock sl (statusLock);
    return status;
}

juce::Rectangle<int> GlobalRoutingNodeBase::getPositionInCanvas (juce::Point<int> topLeft) const
{
    return { topLeft.x, topLeft.y, 256, 250 };
}

juce::String GlobalRoutingNodeBase::getTargetId() const
{
    juce::String networkId;

    if (auto* n = getRootNetwork())
        networkId = n->getId();

    // Network "fx" and node "send1" give "fx.send1 (Node)"; without a network the text starts with
    // the dot.
    return networkId + "." + getId() + " (Node)";
}

} // namespace lattix::routing
