/*
 * Supplies one small creator function per module type and enters each into the engine factory that
 * builds that family: modulators, effects or synthesisers. Each creator has the parameters its
 * factory hands over, so an argument that a module's constructor does not take is left unnamed and
 * dropped there. Creators only construct and return the module, and the caller owns the result.
 * Registration passes through one guarded function, so each entry is made once however many
 * callers there are.
 */
#include "scripting/processors/modules/ScriptModuleTypes.h"

#include "engine/processors/effects/EffectProcessorChainFactoryType.h"
#include "engine/processors/modulators/ModulatorFactoryType.h"
#include "engine/processors/synths/factory/ModulatorSynthChainFactoryType.h"
#include "scripting/processors/modules/JavascriptEnvelopeModulator.h"
#include "scripting/processors/modules/JavascriptMasterEffect.h"
#include "scripting/processors/modules/JavascriptPolyphonicEffect.h"
#include "scripting/processors/modules/JavascriptSynthesiser.h"
#include "scripting/processors/modules/JavascriptTimeVariantModulator.h"
#include "scripting/processors/modules/JavascriptVoiceStartModulator.h"
#include "scripting/processors/modules/LattixVoiceKiller.h"

#include <mutex>

namespace orvo
{

namespace
{
// The trailing unnamed argument is the mode that the three scripted modulator creators pass on;
// this module's constructor has no parameter for it.
std::unique_ptr<Processor> createVoiceKiller (MainController* mc, const juce::String& id, int numVoices, int)
{
    return std::make_unique<LattixVoiceKiller> (mc, id, numVoices);
}

std::unique_ptr<Processor> createVoiceStartModulator (MainController* mc, const juce::String& id, int numVoices, int mode)
{
    return std::make_unique<JavascriptVoiceStartModulator> (mc, id, numVoices, mode);
}

/** Time-variant modulators are monophonic: they take no voice count. */
std::unique_ptr<Processor> createTimeVariantModulator (MainController* mc, const juce::String& id, int, int mode)
{
    return std::make_unique<JavascriptTimeVariantModulator> (mc, id, mode);
}

std::unique_ptr<Processor> createEnvelopeModulator (MainController* mc, const juce::String& id, int numVoices, int mode)
{
    return std::make_unique<JavascriptEnvelopeModulator> (mc, id, numVoices, mode);
}

/** Master effects take no voice count. */
std::unique_ptr<Processor> createMasterEffect (MainController* mc, const juce::String& id, int)
{
    return std::make_unique<JavascriptMasterEffect> (mc, id);
}

std::unique_ptr<Processor> createPolyphonicEffect (MainController* mc, const juce::String& id, int numVoices)
{
    return std::make_unique<JavascriptPolyphonicEffect> (mc, id, numVoices);
}

std::unique_ptr<Processor> createSynthesiser (MainController* mc, const juce::String& id, int numVoices)
{
    return std::make_unique<JavascriptSynthesiser> (mc, id, numVoices);
}
}

void registerScriptModuleTypes()
{
    // Static, so that all calls share the one flag. A second thread waits in call_once until the
    // first has finished, so it never returns to half-filled tables; if a registration throws, the
    // flag stays unset and the next call runs the whole block again.
    static std::once_flag once;

    std::call_once (once, []
    {
        // Modulators are keyed by the class's own type, effects and synthesisers below by a
        // constant of their factory.
        ModulatorFactoryType::registerCreator (LattixVoiceKiller::getClassType(), createVoiceKiller);
        ModulatorFactoryType::registerCreator (JavascriptVoiceStartModulator::getClassType(), createVoiceStartModulator);
        ModulatorFactoryType::registerCreator (JavascriptTimeVariantModulator::getClassType(), createTimeVariantModulator);
        ModulatorFactoryType::registerCreator (JavascriptEnvelopeModulator::getClassType(), createEnvelopeModulator);

        using Effects = EffectProcessorChainFactoryType;
        Effects::registerCreator (Effects::ScriptFX, createMasterEffect);
        Effects::registerCreator (Effects::PolyScriptFX, createPolyphonicEffect);

        using Synths = ModulatorSynthChainFactoryType;
        Synths::registerCreator (Synths::ScriptSynth, createSynthesiser);
    });
}

} // namespace orvo
