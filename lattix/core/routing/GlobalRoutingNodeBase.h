#pragma once

#include "engine/modules/routing/GlobalRoutingManager.h"
#include "lattix/core/NodeBase.h"

namespace lattix::routing
{

/** The common base of the nodes that attach to a signal slot of the global routing manager:
    the send node writes its audio into the slot, receive nodes mix the slot's audio in.

    The slot is named by the node property "Connection" (empty: no slot). Attaching runs when
    the property callback is installed and on every change; it takes the node's write lock,
    which the audio thread only ever tries for.
*/
class GlobalRoutingNodeBase  : public NodeBase,
                               public GlobalRoutingManager::SelectableTargetBase
{
public:
    GlobalRoutingNodeBase (DspNetwork* n, const juce::ValueTree& d);
    ~GlobalRoutingNodeBase() override;

    /** Raises the frame-context error for block size 1, else stores the specs and registers
        again with the attached slot.
    */
    void prepare (PrepareSpecs specs) override;

    juce::String getNodeDescription() const override    { return "Send the signal anywhere in ORVO!"; }
    juce::Rectangle<int> getPositionInCanvas (juce::Point<int> topLeft) const override;

    /** The gain the node applies: the receive's "Value", 1 for the send. */
    virtual float getDisplayGain() const                { return 1.0f; }
    virtual bool isSender() const = 0;

    /** The network's "ID", ".", the node's "ID" and " (Node)". */
    juce::String getTargetId() const override;

    /** Empty, "Unconnected", "Slot already has a send node" or a spec-mismatch text. */
    juce::String getStatus() const;

    /** The attached slot; another thread may change it (a script setting "Connection"), so
        readers off that thread hold getConnectionLock() for reading while they use it.
    */
    GlobalRoutingManager::Signal* getSlot() const noexcept  { return slot.get(); }

    /** The lock that attaching to a slot writes under. */
    orvo::SpinReadWriteLock& getConnectionLock() const noexcept     { return lock; }

    /** The "NodeColour" every node on this id gets: derived from the id's hash, 0 when empty. */
    static juce::int64 getColourForId (const juce::String& slotId);

    /** Finds or creates a node property (a "Property" child with "ID" and "Value"). */
    static juce::ValueTree getOrCreateNodeProperty (NodeBase& n, const juce::Identifier& id, const juce::var& defaultValue);

    /** The node's prepared specs in the form the slots use. */
    GlobalRoutingManager::ProcessingSpecs getSlotSpecs() const noexcept;

    /** The same, read under the node's lock: for the editors, which read them while the
        network may be prepared on another thread. Not while this thread holds the lock.
    */
    GlobalRoutingManager::ProcessingSpecs getSlotSpecsLocked() const;

protected:
    /** Derived constructors call this once they are complete: the attach runs at once. */
    void initConnectionProperty();

    juce::String registerWithSlot();

    /** True while the slot's sender is this node: only then does it write audio, and only then
        may it withdraw the slot's sender (a refused second sender must leave the first alone).
    */
    std::atomic<bool> registeredAsSender { false };

    mutable orvo::SpinReadWriteLock lock;
    juce::ReferenceCountedObjectPtr<GlobalRoutingManager::Signal> slot;
    GlobalRoutingManager::Ptr manager;
    PrepareSpecs storedSpecs;

private:
    void attach (const juce::String& slotId);
    void onRegistered (const juce::String& result);
    void leaveSlot();

    juce::ValueTree connectionTree;
    orvo::valuetree::PropertyListener connectionListener;
    mutable juce::CriticalSection statusLock;
    juce::String status;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GlobalRoutingNodeBase)
    JUCE_DECLARE_NON_COPYABLE (GlobalRoutingNodeBase)
};

/** The manager of the network's main controller, made on first use; none without one. */
GlobalRoutingManager::Ptr getManagerForNetwork (DspNetwork* n);

} // namespace lattix::routing
