#include "engine/processors/synths/factory/NoMidiInputConstrainer.h"

#include "engine/processors/effects/EffectProcessorChainFactoryType.h"
#include "engine/processors/modulators/EnvelopeModulatorFactoryType.h"
#include "engine/processors/modulators/VoiceStartModulatorFactoryType.h"

namespace orvo
{

namespace
{
    const juce::String description ("No voice modulators");
}

NoMidiInputConstrainer::NoMidiInputConstrainer()
{
    // Without an owner the factories only list their types; voice count and mode don't
    // change the lists. Ids and names are taken from them so they are spelled once.
    const EffectProcessorChainFactoryType effectTypes (1, nullptr);

    for (auto row : { EffectProcessorChainFactoryType::HarmonicFilter,
                      EffectProcessorChainFactoryType::StereoFX,
                      EffectProcessorChainFactoryType::PolyshapeFX })
        forbiddenTypes.add (effectTypes.listTypes().getReference (row));

    const EnvelopeModulatorFactoryType envelopeTypes (1, 0, nullptr);
    const VoiceStartModulatorFactoryType voiceStartTypes (1, 0, nullptr);

    forbiddenTypes.addArray (envelopeTypes.listTypes());
    forbiddenTypes.addArray (voiceStartTypes.listTypes());
}

NoMidiInputConstrainer::~NoMidiInputConstrainer() = default;

bool NoMidiInputConstrainer::isTypePermitted (const juce::Identifier& typeId) const
{
    for (const auto& entry : forbiddenTypes)
        if (entry.type == typeId)
            return false;

    return true;
}

juce::String NoMidiInputConstrainer::getDescription() const
{
    return description;
}

} // namespace orvo
