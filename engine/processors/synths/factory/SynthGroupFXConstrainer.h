#pragma once

#include "engine/processors/chains/FactoryType.h"

namespace orvo
{

//==============================================================================
/** Keeps the effect chains of a synth group's children polyphonic: the group renders its
    children voice by voice, so only effects that work per voice may sit there. A fresh one
    is installed on a child's effect chain each time a generator joins a group.
*/
class SynthGroupFXConstrainer  : public FactoryType::Constrainer
{
public:
    SynthGroupFXConstrainer();
    ~SynthGroupFXConstrainer() override;

    /** True when the lower-case id contains "poly", and for "StereoFX"; false otherwise. */
    bool isTypePermitted (const juce::Identifier& typeId) const override;

    /** "Only Polyphonic FX". */
    juce::String getDescription() const override;

private:
    const juce::Identifier stereoFxType;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthGroupFXConstrainer)
};

} // namespace orvo
