#pragma once

#include "engine/processors/modulator_chain/ExtraModulatorRuntimeTargetSource.h"
#include "engine/processors/synths/VoiceResetter.h"

namespace orvo
{

/** The part of a node-network holder that the script module types share before networks
    exist: whether the holder hosts polyphonic networks, the one voice resetter that its
    polyphonic network's envelopes report to, and the source through which a network reads
    the host's extra modulation chains.

    No network is ever active here, so every "with a network" branch of the script modules is
    the "no network" one; the registered resetter is kept for the network that will use it.
*/
class ScriptNetworkHost
{
public:
    virtual ~ScriptNetworkHost() = default;

    /** True for the hosts whose networks render voices (envelope, polyphonic effect, synth). */
    virtual bool isPolyphonic() const = 0;

    /** Keeps the resetter as a weak reference; ignored unless isPolyphonic(). The last call
        before a voice starts decides. Message or loading thread.
    */
    void setVoiceResetter (kurn::Types::VoiceResetter* newResetter)
    {
        if (isPolyphonic())
            voiceResetter = newResetter;
    }

    /** The registered resetter, or null when none was accepted or it is gone. */
    kurn::Types::VoiceResetter* getVoiceResetter() const noexcept     { return voiceResetter.get(); }

    /** The source that offers the host's modulation chains to its network: the effects' and
        the synthesiser's; none for the modulators.
    */
    virtual ModulatorChain::ExtraModulatorRuntimeTargetSource* getExtraModulatorSource()  { return nullptr; }

    /** What the network's modulation nodes attach to: the same source, or none. */
    virtual ModulatorChain::ExtraModulatorRuntimeTargetSource* getModulationHost()        { return getExtraModulatorSource(); }

private:
    juce::WeakReference<kurn::Types::VoiceResetter> voiceResetter;
};

} // namespace orvo
