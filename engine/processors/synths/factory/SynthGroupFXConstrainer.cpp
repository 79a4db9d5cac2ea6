/*
 * Decides which effects a group child's chain may hold, by a text match on the type id plus one
 * exception looked up once in the effect factory's table.
 */
#include "engine/processors/synths/factory/SynthGroupFXConstrainer.h"

#include "engine/processors/effects/EffectProcessorChainFactoryType.h"

namespace orvo
{

namespace
{
    const juce::String description ("Only Polyphonic FX");
}

SynthGroupFXConstrainer::SynthGroupFXConstrainer()
    : stereoFxType (EffectProcessorChainFactoryType (1, nullptr)
                        .listTypes().getReference (EffectProcessorChainFactoryType::StereoFX).type)
{
}

SynthGroupFXConstrainer::~SynthGroupFXConstrainer() = default;

// The match ignores case and position: "PolyshapeFX" passes because its lower-case form contains
// "poly".
bool SynthGroupFXConstrainer::isTypePermitted (const juce::Identifier& typeId) const
{
    // The stereo effect works per voice although its id doesn't say so.
    return typeId.toString().toLowerCase().contains ("poly") || typeId == stereoFxType;
}

juce::String SynthGroupFXConstrainer::getDescription() const
{
    return description;
}

} // namespace orvo
