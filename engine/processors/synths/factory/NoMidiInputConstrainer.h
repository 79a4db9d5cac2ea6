#pragma once

#include "engine/processors/synths/factory/ForbiddenTypesConstrainer.h"

namespace orvo
{

//==============================================================================
/** Keeps voice-dependent modules out of places that never see notes: the send container's
    effect chain and the synth chain's gain and effect chains. It refuses the voice effects
    that depend on note events, and every envelope and voice-start modulator type.
*/
class NoMidiInputConstrainer  : public ForbiddenTypesConstrainer
{
public:
    /** Builds the list: the voice-dependent effects, then every type the envelope and the
        voice-start modulator factories list at this moment.
    */
    NoMidiInputConstrainer();
    ~NoMidiInputConstrainer() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoMidiInputConstrainer)
};

} // namespace orvo
