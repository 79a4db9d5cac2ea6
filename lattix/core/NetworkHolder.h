#pragma once

#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "lattix/core/DspNetwork.h"

namespace lattix
{

/** The owner side of DSP networks (`DspNetwork::Holder`): a base of every script processor
    that can run a network. It owns the networks, knows the active one (the one the processor
    prepares and processes), stores and restores them in the processor's state ("Networks"),
    and owns the connection lock that keeps the audio thread out of graph edits.

    The processor deriving from it must also be the `orvo::ScriptEngineOwner` that its networks
    are created for. Everything but the lock's read side runs on the message or script thread.
*/
class NetworkHolder
{
public:
    NetworkHolder();
    virtual ~NetworkHolder();

    //==============================================================================
    /** The owned network of that id (made active), or a new one with a "container.chain" root. */
    DspNetwork* getOrCreate (const juce::String& id);

    /** The owned network with the tree's id (not made active), or a new one on that tree. */
    DspNetwork* getOrCreate (const juce::ValueTree& networkTree);

    juce::StringArray getNetworkIds() const;

    /** Appends a "Networks" tree with a copy of each network's tree; nothing without networks. */
    void saveNetworks (juce::ValueTree& processorState) const;

    /** Replaces the networks by those of the state's "Networks" child (when there is one);
        the last one restored becomes active.
    */
    void restoreNetworks (const juce::ValueTree& processorState);

    void clearAllNetworks();

    void setActiveNetwork (DspNetwork* n);
    DspNetwork* getActiveNetwork() const            { return activeNetwork.get(); }
    DspNetwork* getActiveOrDebuggedNetwork() const;
    DspNetwork* getDebuggedNetwork() const          { return debuggedNetwork.get(); }
    void swapActiveAndDebugged();

    int getNumNetworks() const noexcept             { return networks.size(); }
    DspNetwork* getNetwork (int index) const        { return networks[index].get(); }

    //==============================================================================
    /** True for the processors that render voices (script synth, envelope, poly effect). */
    virtual bool isPolyphonic() const               { return false; }

    /** Finds a network tree that a stored reference names; none by default. */
    virtual juce::ValueTree resolveNetworkReference (const juce::String& id) const    { juce::ignoreUnused (id); return {}; }

    orvo::SpinReadWriteLock& getConnectionLock() noexcept   { return connectionLock; }

private:
    DspNetwork* addNetwork (const juce::ValueTree& tree);

    orvo::SpinReadWriteLock connectionLock;
    juce::WeakReference<DspNetwork> debuggedNetwork;
    juce::WeakReference<DspNetwork> activeNetwork;
    juce::ReferenceCountedArray<DspNetwork> networks;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NetworkHolder)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NetworkHolder)
};

} // namespace lattix
