#include "lattix/core/routing/GlobalSendNode.h"

#include "engine/foundation/runtime_target/NodeTraitRegistry.h"

#include "lattix/core/DspNetwork.h"
#include "lattix/core/NetworkHolder.h"
#include "lattix/core/ParameterRange.h"

#include <cmath>
#include <limits>

namespace lattix::routing
{

void addValueParameter (NodeBase& node, parameter::ParameterCallback callback)
{
    auto parameterTree = node.getParameterTree();
    auto pt = parameterTree.getChildWithProperty (PropertyIds::ID, "Value");

    if (! pt.isValid())
    {
        pt = juce::ValueTree (PropertyIds::Parameter);
        pt.setProperty (PropertyIds::ID, "Value", nullptr);
        ParameterRange (0.0, 1.0).storeToTree (pt, nullptr);
        pt.setProperty (PropertyIds::Value, 1.0, nullptr);
        pt.setProperty (PropertyIds::DefaultValue, 1.0, nullptr);
        parameterTree.addChild (pt, -1, nullptr);
    }

    auto* p = new Parameter (&node, pt);
    node.addParameter (p);
    p->setDynamicParameter (parameter::dynamic_base::createForTree (pt, callback));
}

namespace
{
GlobalRoutingManager::AudioData toAudioData (BlockData& d) noexcept
{
    return { d.channels, d.numChannels, d.numSamples };
}
} // namespace

//==============================================================================
NodeBase* GlobalSendNode::createNode (DspNetwork* n, juce::ValueTree d)
{
    NodeTraitRegistry::addNodeToTrait (getStaticId(), "UncompileableNode");
    return new GlobalSendNode (n, d);
}

GlobalSendNode::GlobalSendNode (DspNetwork* n, const juce::ValueTree& d)
    : GlobalRoutingNodeBase (n, d)
{
    initConnectionProperty();
    addValueParameter (*this, parameter::ParameterCallback::forMember<GlobalSendNode, &GlobalSendNode::setGain> (this));

    parentListener.setCallback (data, orvo::valuetree::AsyncMode::Synchronously,
                                [this] (juce::ValueTree&) { clearSlotWhenOutOfTheNetwork(); });
}

void GlobalSendNode::clearSlotWhenOutOfTheNetwork()
{
    if (isActive (true))
        return;

    // The container drops the node from its processing list before the tree's parent change
    // arrives here, so no later block of this node refills the slot.
    orvo::SpinReadWriteLock::ScopedReadLock sl (lock);

    if (slot != nullptr && registeredAsSender.load())
    {
        orvo::SpinReadWriteLock::ScopedWriteLock slotWrite (slot->lock);
        slot->clear();
    }
}

void GlobalSendNode::process (BlockData& d)
{
    orvo::SpinReadWriteLock::ScopedTryReadLock sl (lock);

    if (! sl.isHeld() && ! lock.isWriteLockedByCurrentThread())
        return;

    if (slot == nullptr || ! registeredAsSender.load())
        return;

    // A bypassed sender writes silence: left alone, its last block would loop in every receiver.
    if (isBypassed())
        slot->clear();
    else
        slot->push (toAudioData (d), gain.load());
}

void GlobalSendNode::reset()
{
    orvo::SpinReadWriteLock::ScopedTryReadLock sl (lock);

    if (! sl.isHeld() && ! lock.isWriteLockedByCurrentThread())
        return;

    if (slot == nullptr || ! registeredAsSender.load())
        return;

    // The first preparation of a network runs its reset on the loading thread without the
    // holder's write lock, while receivers elsewhere may read the slot. Registering in prepare
    // has cleared the slot as its writer already, and this node has written nothing yet.
    if (auto* n = getRootNetwork(); n != nullptr && ! n->isPrepared())
        return;

    // Prepare and the network's reset run on another thread under the holder's write lock,
    // while receivers elsewhere may read the slot: that clear waits for them.
    if (isResetByTheNetworksWriter())
    {
        orvo::SpinReadWriteLock::ScopedWriteLock slotWrite (slot->lock);
        slot->clear();
    }
    else
    {
        slot->clear();
    }
}

bool GlobalSendNode::isResetByTheNetworksWriter() const
{
    if (auto* n = getRootNetwork())
        if (auto* h = n->getParentHolder())
            return h->getConnectionLock().isWriteLockedByCurrentThread();

    return false;
}

//==============================================================================
template <int NV>
GlobalReceiveNode<NV>::GlobalReceiveNode (DspNetwork* n, const juce::ValueTree& d)
    : GlobalRoutingNodeBase (n, d)
{
    for (auto& g : gains)
        g.store (1.0f);

    initConnectionProperty();
    addValueParameter (*this, parameter::ParameterCallback::forMember<GlobalReceiveNode, &GlobalReceiveNode::setGain> (this));
}

template <int NV>
NodeBase* GlobalReceiveNode<NV>::createNode (DspNetwork* n, juce::ValueTree d)
{
    NodeTraitRegistry::addNodeToTrait (getStaticId(), "UncompileableNode");
    return new GlobalReceiveNode (n, d);
}

template <int NV>
void GlobalReceiveNode<NV>::setGain (double newGain) noexcept
{
    forEachVoice ([this, newGain] (int v) { gains[(size_t) v].store ((float) newGain); });
}

template <int NV>
void GlobalReceiveNode<NV>::prepare (PrepareSpecs specs)
{
    GlobalRoutingNodeBase::prepare (specs);
    voiceIndexHandler = specs.voiceIndex;
    reset();
}

template <int NV>
void GlobalReceiveNode<NV>::reset()
{
    forEachVoice ([this] (int v) { readPositions[(size_t) v] = 0; });
}

template <int NV>
void GlobalReceiveNode<NV>::handleOrvoEvent (orvo::OrvoEvent& e)
{
    if constexpr (NV > 1)
    {
        if (! e.isNoteOn())
            return;

        // the event's time stamp counts samples of the network's owner; this node may run at
        // another rate (inside a resampling container)
        const auto* network = getRootNetwork();
        const auto ownerRate = network != nullptr ? network->getSampleRate() : 0.0;
        const auto nodeRate = getSlotSpecs().sampleRate;
        const auto ratio = ownerRate > 0.0 && nodeRate > 0.0 ? nodeRate / ownerRate : 1.0;

        // Kept in double until it fits: a huge stamp, or one scaled up by oversampling, would
        // overflow the int. Past the slot's block an offset only means "nothing of this block"
        // and where it wraps, which process() keeps.
        const auto position = std::nearbyint ((double) e.getTimeStamp() * ratio);
        const auto limit = (double) std::numeric_limits<int>::max();

        readPositions[(size_t) juce::jmax (0, getVoiceIndex())] = position >= limit ? std::numeric_limits<int>::max()
                                                                : (position > 0.0 ? (int) position : 0);
    }
    else
    {
        juce::ignoreUnused (e);
    }
}

template <int NV>
void GlobalReceiveNode<NV>::process (BlockData& d)
{
    orvo::SpinReadWriteLock::ScopedTryReadLock sl (lock);

    if (! sl.isHeld() && ! lock.isWriteLockedByCurrentThread())
        return;

    if (slot == nullptr || isBypassed())
        return;

    // the slot's specs change under its write lock when its sender is prepared elsewhere
    orvo::SpinReadWriteLock::ScopedTryReadLock slotRead (slot->lock);

    if (! slotRead.isHeld() && ! slot->lock.isWriteLockedByCurrentThread())
        return;

    if (slot->checkSpecs (getSlotSpecs()).code != GlobalRoutingManager::SpecError::OK)
        return;

    const auto v = (size_t) juce::jmax (0, getVoiceIndex());

    // An offset past the slot's block reads nothing and wraps to where it would have; brought
    // within two blocks it does the same without overflowing the slot's offset arithmetic.
    if (const auto slotBlock = slot->getSpecs().blockSize; slotBlock > 0 && readPositions[v] >= slotBlock)
        readPositions[v] = slotBlock + readPositions[v] % slotBlock;

    auto audio = toAudioData (d);
    readPositions[v] = slot->pull (audio, gains[v].load(), readPositions[v]);
}

template class GlobalReceiveNode<1>;
template class GlobalReceiveNode<256>;

} // namespace lattix::routing
