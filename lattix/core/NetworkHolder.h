#pragma once

#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/processors/base/RuntimeTargetHolder.h"
#include "engine/processors/modulator_chain/ExtraModulatorRuntimeTargetSource.h"
#include "engine/processors/synths/VoiceResetter.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/VoiceEventStack.h"

#include <atomic>
#include <functional>

namespace lattix
{

/** The owner side of DSP networks (`DspNetwork::Holder`): a base of every script processor
    that can run a network. It owns the networks, knows the active one (the one the processor
    prepares and processes), stores and restores them in the processor's state ("Networks"),
    and owns the connection lock that keeps the audio thread out of graph edits.

    The processor deriving from it must also be the `orvo::ScriptEngineOwner` that its networks
    are created for. Everything but the lock's read side runs on the message or script thread.
*/
class NetworkHolder  : public orvo::RuntimeTargetHolder
{
public:
    NetworkHolder();
    ~NetworkHolder() override;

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
    /** Any thread: the audio thread reads it while scripts make another network active. The
        audio thread only compares it; it reaches the network through withAudioNetwork().
    */
    DspNetwork* getActiveNetwork() const noexcept   { return activeNetwork.load(); }

    /** What withAudioNetwork() found. */
    enum class AudioNetworkUse
    {
        none,       ///< there is no active network
        skipped,    ///< another thread holds the write side: the network was left alone
        used        ///< the function ran with the network
    };

    /** Audio thread: calls the function with the active network (as a DspNetwork&) under a
        read count of the connection lock, so that switching or clearing the networks on
        another thread waits until it returns and the network cannot go meanwhile. The function
        is not called when there is no active network, nor while another thread edits (the
        block or event is skipped, as the network's own processing skips it). Allocates
        nothing and never waits. The script modules reach their network from the audio thread
        only through this.
    */
    template <typename Function>
    AudioNetworkUse withAudioNetwork (Function&& f) const noexcept
    {
        // the read count is the lock's own state: the holder itself is only read
        auto& lock = const_cast<orvo::SpinReadWriteLock&> (connectionLock);
        const orvo::SpinReadWriteLock::ScopedTryReadLock readCount (lock);

        // while another thread edits, the network is only compared, never used
        if (! readCount.isHeld() && ! lock.isWriteLockedByCurrentThread())
            return activeNetwork.load() != nullptr ? AudioNetworkUse::skipped : AudioNetworkUse::none;

        auto* n = activeNetwork.load();

        if (n == nullptr)
            return AudioNetworkUse::none;

        const ReadScope use (*this, readCount.isHeld());
        f (*n);
        return AudioNetworkUse::used;
    }

    /** Audio thread: hands an event to the voices of the active network through
        withAudioNetwork(). An event that meets another thread's edit is dropped, as the
        network drops it, but a release stays owed to the voices it ends.
    */
    void handleAudioEvent (VoiceEventStack& voices, const orvo::OrvoEvent& e) const noexcept
    {
        if (withAudioNetwork ([&voices, &e] (DspNetwork& n) { voices.handleOrvoEvent (n, e); }) == AudioNetworkUse::skipped)
            voices.recordMissedEvent (e);
    }

    /** True on a thread that is inside a withAudioNetwork() or withParameterHandler() function
        of this holder. It holds a read count, so the network's own checks let it pass without
        another attempt: that attempt fails when a writer begins meanwhile (the writer then
        waits for the count), and would drop the function's events and voice starts, or, where
        it waits, wait for a writer that waits for it.
    */
    bool isReadByThisThread() const noexcept;

    DspNetwork* getActiveOrDebuggedNetwork() const;
    DspNetwork* getDebuggedNetwork() const          { return debuggedNetwork.get(); }
    void swapActiveAndDebugged();

    /** The handler a processor's attributes reach: the active network's, else the debugged
        network's, when that network forwards the interface's controls to its parameters;
        otherwise the processor's own.
    */
    orvo::ScriptParameterHandler& selectParameterHandler (orvo::ScriptParameterHandler& processorDefault) const;

    /** Any thread: calls the function with the handler selectParameterHandler() picks, under a
        read count of the connection lock, so that the network owning the handler cannot go
        while it is used (attributes are also set on the audio thread, by a learned controller
        or a note callback, while a script clears or switches the networks). A thread that may
        wait waits for an edit to end; the audio thread makes one attempt and, when another
        thread edits, leaves the function uncalled and returns false.
    */
    template <typename Function>
    bool withParameterHandler (orvo::ScriptParameterHandler& processorDefault, Function&& f) const
    {
        const ParameterReadCount readCount (*this);

        if (! readCount.isAllowed())
            return false;

        const ReadScope use (*this, readCount.held);
        f (selectParameterHandler (processorDefault));
        return true;
    }

    int getNumNetworks() const noexcept             { return networks.size(); }
    DspNetwork* getNetwork (int index) const        { return networks[index].get(); }

    //==============================================================================
    /** True for the processors that render voices (script synth, envelope, poly effect). */
    virtual bool isPolyphonic() const               { return false; }

    /** The source that offers the processor's extra modulation chains to its network (the
        effects' and the synthesiser's); none in the base and for the modulators.
    */
    virtual orvo::ModulatorChain::ExtraModulatorRuntimeTargetSource* getModulationTargetSource()   { return nullptr; }

    /** Finds a network tree that a stored reference names; none by default. */
    virtual juce::ValueTree resolveNetworkReference (const juce::String& id) const    { juce::ignoreUnused (id); return {}; }

    /** Keeps the resetter (a weak reference) that the envelopes of polyphonic networks report
        to, and hands it to the active network when that is polyphonic; polyphonic networks made
        or restored later get it too. Ignored unless isPolyphonic(). Message or loading thread,
        also while audio runs: an edit under the connection lock's write side.
    */
    void setVoiceResetter (kurn::Types::VoiceResetter* newResetter);

    /** For a resetter that goes: when it is registered, it is cleared here and in the networks
        as one edit under the connection lock's write side, so that the audio thread (which
        reaches it only under a read count) is past its last call before it is destroyed. Not
        virtual: a resetter may go while the processor that holds this is being destroyed.
        Message or loading thread.
    */
    void forgetVoiceResetter (kurn::Types::VoiceResetter* goingResetter) noexcept;

    /** The registered resetter, or null when none was accepted or it is gone. */
    kurn::Types::VoiceResetter* getVoiceResetter() const noexcept     { return voiceResetter.get(); }

    /** The number of voices the module plays, which the costly per-voice data of polyphonic
        networks allocates up to (0, the default: not told, then a node holds all the voices
        it can address). Handed to every polyphonic network held and to those made or restored
        later, as the hosts of stored networks hand theirs. Set by the module before audio runs.
    */
    void setNetworkVoiceCount (int numVoices);
    int getNetworkVoiceCount() const noexcept                          { return networkVoiceCount; }

    orvo::SpinReadWriteLock& getConnectionLock() noexcept   { return connectionLock; }

    /** Replaces the object attached to this holder and tells the listeners of
        changeBroadcaster (asynchronously). Message thread.
    */
    void setAttachedObject (juce::ReferenceCountedObject* newObject)
    {
        attachedObject = newObject;
        changeBroadcaster.sendMessage (juce::sendNotificationAsync, this);
    }

    juce::ReferenceCountedObject* getAttachedObject() const noexcept   { return attachedObject.get(); }

    /** Sends the holder whenever its attached object is replaced (the network editor listens). */
    orvo::LambdaBroadcaster<NetworkHolder*> changeBroadcaster;

    /** Audio thread, once per processed chunk: sets the root parameters that the processor's
        modulation chains drive (the network's external-modulation table) to the chains' values
        at that sample of the processor's block. Allocates nothing; nothing in the base.
    */
    virtual void applyExternalModulation (DspNetwork& network, int startOffset) noexcept   { juce::ignoreUnused (network, startOffset); }

    /** The modulation chain that drives the network's external modulation slot, or null (the
        base has none). A knob of a root parameter that such a chain drives edits the chain's
        constant value instead of the parameter. Message thread.
    */
    virtual orvo::ModulatorChain* getExternalModulationChain (int slotIndex)  { juce::ignoreUnused (slotIndex); return nullptr; }

    //==============================================================================
    /** Every node of the active network asks the processor for its runtime sources (cables,
        global modulators, neural networks, the processor's own), or gives them back.
        Message thread. The processor is the holder itself.
    */
    void connectAllRuntimeTargets (orvo::Processor* processor) override;
    void disconnectAllRuntimeTargets (orvo::Processor* processor) override;

    /** Every node of every network gives its runtime sources back, the function runs (it may
        change what the processor offers), and every node asks again. Nothing once closed.
        Message thread.

        All of it is one edit under the write side of the connection lock, which the network's
        own edits take: the function must not wait for a lock that a thread holding the
        connection lock may want, nor for such a thread.
    */
    void reconnectRuntimeTargets (const std::function<void()>& whileDisconnected);

    /** Gives back every runtime source that a node of any network holds, for good: nodes
        made or deleted afterwards no longer ask. A processor that owns runtime sources calls
        it first in its destructor, while it and its sources are still whole.
    */
    void closeRuntimeTargets();
    bool areRuntimeTargetsClosed() const noexcept   { return runtimeTargetsClosed.load(); }

private:
    DspNetwork* addNetwork (const juce::ValueTree& tree);

    /** Marks the calling thread as inside a withAudioNetwork() or withParameterHandler()
        function of the holder; the scopes of one thread form a list through the stack,
        innermost first.
    */
    struct ReadScope
    {
        ReadScope (const NetworkHolder& h, bool holdsReadCount) noexcept;
        ~ReadScope() noexcept;

        const NetworkHolder& holder;
        const ReadScope* const outer;
        const bool holdsReadCount;          // whether its function took a count of its own

        JUCE_DECLARE_NON_COPYABLE (ReadScope)
    };

    /** The read count of withParameterHandler(): none needed on the writer's own thread or
        inside another function of the holder; one attempt on a thread that must not wait;
        else taken, waiting for an edit to end.
    */
    struct ParameterReadCount
    {
        explicit ParameterReadCount (const NetworkHolder& h) noexcept;
        ~ParameterReadCount() noexcept;

        bool isAllowed() const noexcept     { return allowed; }

        orvo::SpinReadWriteLock& lock;
        bool held = false, allowed = true;

        JUCE_DECLARE_NON_COPYABLE (ParameterReadCount)
    };

    /** The read counts of the connection lock that the calling thread's functions hold. */
    int getNumReadCountsOfThisThread() const noexcept;

    /** Gives the active network the registered resetter; under the write side. */
    void handOverVoiceResetter() noexcept;

    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> attachedObject;
    orvo::SpinReadWriteLock connectionLock;
    juce::WeakReference<kurn::Types::VoiceResetter> voiceResetter;
    int networkVoiceCount = 0;
    juce::WeakReference<DspNetwork> debuggedNetwork;
    // A plain pointer the audio thread can read while another thread sets it: it is set (under
    // the connection lock) to owned networks only, and cleared before they are let go.
    std::atomic<DspNetwork*> activeNetwork { nullptr };
    // Set under the write lock; node creation reads it holding that lock, others at any time.
    std::atomic<bool> runtimeTargetsClosed { false };
    juce::ReferenceCountedArray<DspNetwork> networks;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NetworkHolder)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NetworkHolder)
};

} // namespace lattix
