/*
 * Connects the network host classes to the three module factories through small creator functions.
 * Each creator gives its factory the signature it expects and passes on only the arguments its
 * host's constructor takes. registerNetworkHostTypes() hands them over in a single guarded step,
 * and from then on the factories can build the hosts by type id.
 */
#include "lattix/core/hosts/NetworkHostTypes.h"

#include "engine/processors/effects/EffectProcessorChainFactoryType.h"
#include "engine/processors/modulators/ModulatorFactoryType.h"
#include "engine/processors/synths/factory/ModulatorSynthChainFactoryType.h"
#include "lattix/core/hosts/HardcodedEnvelopeModulator.h"
#include "lattix/core/hosts/HardcodedMasterFX.h"
#include "lattix/core/hosts/HardcodedPolyphonicFX.h"
#include "lattix/core/hosts/HardcodedSynthesiser.h"
#include "lattix/core/hosts/HardcodedTimeVariantModulator.h"

#include <mutex>

namespace orvo
{

namespace
{
/** Master effects take no voice count. */
std::unique_ptr<Processor> createMasterFX (MainController* mc, const juce::String& id, int)
{
    return std::make_unique<HardcodedMasterFX> (mc, id);
}

// The voice count goes to the constructor, unlike in createMasterFX(), which drops it.
std::unique_ptr<Processor> createPolyphonicFX (MainController* mc, const juce::String& id, int numVoices)
{
    return std::make_unique<HardcodedPolyphonicFX> (mc, id, numVoices);
}

/** Time-variant modulators are monophonic: they take no voice count. */
std::unique_ptr<Processor> createTimeVariantModulator (MainController* mc, const juce::String& id, int, int mode)
{
    return std::make_unique<HardcodedTimeVariantModulator> (mc, id, mode);
}

std::unique_ptr<Processor> createSynthesiser (MainController* mc, const juce::String& id, int numVoices)
{
    return std::make_unique<HardcodedSynthesiser> (mc, id, numVoices);
}

// Envelopes need both values: the voice count and the modulation mode.
std::unique_ptr<Processor> createEnvelopeModulator (MainController* mc, const juce::String& id, int numVoices, int mode)
{
    return std::make_unique<HardcodedEnvelopeModulator> (mc, id, numVoices, mode);
}
}

void registerNetworkHostTypes()
{
    // One flag serves the whole process. A second caller returns without registering, and one that
    // arrives during the first call waits until that call is done.
    static std::once_flag once;

    std::call_once (once, []
    {
        using Effects = EffectProcessorChainFactoryType;
        // Effects are keyed by the factory's own constants, so a new effect host needs a constant
        // there before it can be registered here.
        Effects::registerCreator (Effects::HardcodedMasterFX, createMasterFX);
        Effects::registerCreator (Effects::HardcodedPolyphonicFX, createPolyphonicFX);

        // Modulators are keyed by the identifier from getClassType(), so changing that string also
        // changes the id under which the factory finds the class.
        ModulatorFactoryType::registerCreator (HardcodedTimeVariantModulator::getClassType(), createTimeVariantModulator);
        ModulatorFactoryType::registerCreator (HardcodedEnvelopeModulator::getClassType(), createEnvelopeModulator);

        using Synths = ModulatorSynthChainFactoryType;
        Synths::registerCreator (Synths::HardcodedSynth, createSynthesiser);
    });
}

} // namespace orvo
