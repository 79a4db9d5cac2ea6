#pragma once

#include "engine/processors/chains/FactoryType.h"

namespace orvo
{

//==============================================================================
/** Keeps voice-dependent modules out of places that never see notes: the send container's
    effect chain and the synth chain's gain and effect chains. It refuses the voice effects
    that depend on note events, and every envelope and voice-start modulator type.
*/
class NoMidiInputConstrainer  : public FactoryType::Constrainer
{
public:
    /** Builds the list: the voice-dependent effects, then every type the envelope and the
        voice-start modulator factories list at this moment.
    */
    NoMidiInputConstrainer();
    ~NoMidiInputConstrainer() override;

    /** False for the ids of the list, true for every other id. */
    bool isTypePermitted (const juce::Identifier& typeId) const override;

    /** "No voice modulators". */
    juce::String getDescription() const override;

private:
    juce::Array<FactoryType::TypeEntry> forbiddenTypes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoMidiInputConstrainer)
};

} // namespace orvo
