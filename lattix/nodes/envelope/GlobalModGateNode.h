#pragma once

#include "lattix/nodes/envelope/ModVoiceCheckerBase.h"

namespace lattix::envelope
{

/** Sends 1.0 while the voice of a global modulator runs and 0.0 once it has finished. */
template <int NV>
struct global_mod_gate  : public mod_voice_checker_base<NV, 1, 4>
{
    static juce::Identifier getStaticId()       { return "global_mod_gate"; }
    static juce::String getDescription()        { return "Sends a On-Off modulation signal while the global modulator is active."; }
};

} // namespace lattix::envelope
