#pragma once

#include "engine/processors/chains/FactoryType.h"

namespace orvo
{

//==============================================================================
/** Keeps containers out of a synth group: a group plays its children per voice, so a child
    that holds generators of its own (or a global source) cannot sit there. Installed on the
    factory of a synth group's children.
*/
class SynthGroupConstrainer  : public FactoryType::Constrainer
{
public:
    SynthGroupConstrainer();
    ~SynthGroupConstrainer() override;

    /** False for the container types, true for every other id. */
    bool isTypePermitted (const juce::Identifier& typeId) const override;

    /** "No container modules". */
    juce::String getDescription() const override;

private:
    juce::Array<FactoryType::TypeEntry> forbiddenTypes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthGroupConstrainer)
};

} // namespace orvo
