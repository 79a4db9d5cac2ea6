#include "engine/processors/synths/factory/NoMidiInputConstrainer.h"

#include "engine/processors/effects/EffectProcessorChainFactoryType.h"
#include "engine/processors/modulators/EnvelopeModulatorFactoryType.h"
#include "engine/processors/modulators/VoiceStartModulatorFactoryType.h"

namespace orvo
{

NoMidiInputConstrainer::NoMidiInputConstrainer()
    : ForbiddenTypesConstrainer ("No voice modulators")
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

} // namespace orvo
