#pragma once

#include "lattix/core/NetworkHolder.h"

namespace orvo
{

/** The node-network holder of the script module types: the networks their scripts create
    (stored and restored with the script), whether the holder hosts polyphonic networks, and
    how the host's extra modulation chains drive the network's external modulation slots.
*/
class ScriptNetworkHost  : public lattix::NetworkHolder
{
public:
    ~ScriptNetworkHost() override = default;

    /** True for the hosts whose networks render voices (envelope, polyphonic effect, synth). */
    bool isPolyphonic() const override = 0;

    /** Audio thread, before each chunk: sets every root parameter that the network's table
        connects to one of the extra chains to that chain's value at the sample, mapped from
        0..1 into the parameter's range. Allocates nothing and never waits.
    */
    void applyExternalModulation (lattix::DspNetwork& network, int startOffset) noexcept override;

    /** The extra chain of the slot, from the modulator source. */
    ModulatorChain* getExternalModulationChain (int slotIndex) override;

protected:
    /** What a knob bound to a root parameter of the active network shows as its modulation:
        the extra chain that the network's modulation table gives the parameter, null without
        an active network, for a parameter with no slot or a slot beyond the extra chains.
    */
    ModulationDisplayValue::QueryFunction::Ptr getNetworkModulationQueryFunction (const ModulatorChain::ExtraModulatorRuntimeTargetSource& source,
                                                                                  int parameterIndex) const;
};

} // namespace orvo
