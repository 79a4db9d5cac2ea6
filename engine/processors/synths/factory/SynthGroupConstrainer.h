#pragma once

#include "engine/processors/synths/factory/ForbiddenTypesConstrainer.h"

namespace orvo
{

//==============================================================================
/** Keeps containers out of a synth group: a group plays its children per voice, so a child
    that holds generators of its own (or a global source) cannot sit there. Installed on the
    factory of a synth group's children.
*/
class SynthGroupConstrainer  : public ForbiddenTypesConstrainer
{
public:
    SynthGroupConstrainer();
    ~SynthGroupConstrainer() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthGroupConstrainer)
};

} // namespace orvo
