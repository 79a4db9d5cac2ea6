#pragma once

#include "engine/processors/modulator_chain/ExtraModulatorRuntimeTargetSource.h"
#include "engine/processors/synths/VoiceResetter.h"
#include "lattix/core/NetworkHolder.h"

namespace orvo
{

/** The node-network holder of the script module types: the networks their scripts create
    (stored and restored with the script), whether the holder hosts polyphonic networks, the
    one voice resetter that its polyphonic network's envelopes report to, and the source
    through which a network reads the host's extra modulation chains.
*/
class ScriptNetworkHost  : public lattix::NetworkHolder
{
public:
    ~ScriptNetworkHost() override = default;

    /** True for the hosts whose networks render voices (envelope, polyphonic effect, synth). */
    bool isPolyphonic() const override = 0;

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

    /** Audio thread, before each chunk: sets every root parameter that the network's table
        connects to one of the extra chains to that chain's value at the sample, mapped from
        0..1 into the parameter's range. Allocates nothing and never waits.
    */
    void applyExternalModulation (lattix::DspNetwork& network, int startOffset) noexcept override;

    /** The extra chain of the slot, from the modulator source. */
    ModulatorChain* getExternalModulationChain (int slotIndex) override;

    /** What the network's modulation nodes attach to: the same source, or none. */
    virtual ModulatorChain::ExtraModulatorRuntimeTargetSource* getModulationHost()        { return getExtraModulatorSource(); }

private:
    juce::WeakReference<kurn::Types::VoiceResetter> voiceResetter;
};

} // namespace orvo
