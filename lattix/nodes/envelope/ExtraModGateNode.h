#pragma once

#include "lattix/nodes/envelope/ModVoiceCheckerBase.h"

namespace lattix::envelope
{

/** Sends 1.0 while the voice of an extra modulator runs and 0.0 once it has finished. */
template <int NV, typename Indexer = orvo::runtime_target::indexers::fix_hash<5000>>
struct extra_mod_gate  : public mod_voice_checker_base<NV, Indexer, 5>
{
    static juce::Identifier getStaticId()       { return "extra_mod_gate"; }
    static juce::String getDescription()        { return "Sends a On-Off modulation signal while the extra modulator is active."; }

    extra_mod_gate() : mod_voice_checker_base<NV, Indexer, 5> (getStaticId()) {}
};

} // namespace lattix::envelope
