/*
 * Fills the engine's module factories with creators for the sound generators, modulators and
 * effects listed below, and hooks two audio-file services and the cable connection into
 * lower-level classes. Each creator is a plain function made from one of the small templates,
 * which adapt a factory's fixed argument list to what a class's constructor takes. The factories
 * store these functions under a type id and so can build a module without knowing its class.
 * Everything happens inside one registration function whose body runs once per process, so that
 * function has to be called before anything asks a factory for one of these types.
 */
#include "engine/modules/ModuleTypes.h"

#include "engine/modules/filters/PolyFilterEffect.h"
#include "engine/modules/routing/CustomAutomationCableConnection.h"
#include "engine/modules/effects/ChorusEffect.h"
#include "engine/modules/effects/DelayEffect.h"
#include "engine/modules/effects/NoiseGrainPlayer.h"
#include "engine/modules/effects/PolyshapeFX.h"
#include "engine/modules/effects/SaturatorEffect.h"
#include "engine/modules/effects/ShapeFX.h"
#include "engine/modules/effects/SlotFX.h"
#include "engine/modules/effects/PhaseFX.h"
#include "engine/modules/effects/RouteEffect.h"
#include "engine/modules/filters/CurveEq.h"
#include "engine/modules/filters/HarmonicFilter.h"
#include "engine/modules/filters/HarmonicMonophonicFilter.h"
#include "engine/modules/modulators/GlobalEnvelopeModulator.h"
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/modules/modulators/GlobalStaticTimeVariantModulator.h"
#include "engine/modules/modulators/GlobalTimeVariantModulator.h"
#include "engine/modules/modulators/GlobalVoiceStartModulator.h"
#include "engine/modules/modulators/MacroModulationSource.h"
#include "engine/modules/modulators/MacroModulator.h"
#include "engine/modules/modulators/MatrixModulator.h"
#include "engine/modules/modulators/MPEModulator.h"
#include "engine/modules/modulators/AhdsrEnvelope.h"
#include "engine/modules/modulators/ArrayModulator.h"
#include "engine/modules/modulators/ControlModulator.h"
#include "engine/modules/modulators/EventDataEnvelope.h"
#include "engine/modules/modulators/EventDataModulator.h"
#include "engine/modules/modulators/FlexAhdsrEnvelope.h"
#include "engine/modules/modulators/KeyModulator.h"
#include "engine/modules/modulators/LfoModulator.h"
#include "engine/modules/modulators/PitchwheelModulator.h"
#include "engine/modules/modulators/RandomModulator.h"
#include "engine/modules/modulators/SimpleEnvelope.h"
#include "engine/modules/modulators/TableEnvelope.h"
#include "engine/modules/modulators/VelocityModulator.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/modules/sampler/SampleMap.h"
#include "engine/modules/sampler/XYZSFZProvider.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/modules/synths/NoiseSynth.h"
#include "engine/modules/synths/SilentSynth.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/modules/synths/AudioLooper.h"
#include "engine/modules/effects/ConvolutionEffect.h"
#include "engine/processors/effects/EffectProcessorChainFactoryType.h"
#include "engine/processors/modulators/ModulatorFactoryType.h"
#include "engine/modules/effects/DynamicsEffect.h"
#include "engine/modules/effects/GainEffect.h"
#include "engine/modules/effects/StereoEffect.h"
#include "engine/processors/effects/EmptyFX.h"
#include "engine/processors/effects/MidiMetronome.h"
#include "engine/processors/effects/AnalyserEffect.h"
#include "engine/processors/effects/SendEffect.h"
#include "engine/processors/effects/SimpleReverbEffect.h"
#include "engine/processors/synths/factory/ModulatorSynthChainFactoryType.h"
#include "engine/modules/synths/wavetable/WavetableSynth.h"
#include "engine/modules/synths/WaveSynth.h"

#include <mutex>

namespace orvo
{

namespace
{
// Instantiated with a class, this becomes an ordinary function whose address fits the sound
// generator factory. SynthClass must derive from Processor and take the controller, the id and the
// voice count in that order. The caller owns the result, and deletes it through the Processor
// base.
template <typename SynthClass>
std::unique_ptr<Processor> createSynth (MainController* mc, const juce::String& id, int numVoices)
{
    return std::make_unique<SynthClass> (mc, id, numVoices);
}

// Same idea with a fourth argument: the mode goes last, after the voice count. Both are plain
// ints, so the compiler does not notice a constructor that expects them the other way round.
template <typename ModulatorClass>
std::unique_ptr<Processor> createModulator (MainController* mc, const juce::String& id, int numVoices, int mode)
{
    return std::make_unique<ModulatorClass> (mc, id, numVoices, mode);
}

/** Time-variant modulators are monophonic: they take no voice count. */
template <typename ModulatorClass>
std::unique_ptr<Processor> createTimeVariantModulator (MainController* mc, const juce::String& id, int, int mode)
{
    // The voice count is left unnamed and dropped, but it stays in the parameter list so that this
    // function has the same type as createModulator and both fit one factory. Called with 16
    // voices and mode 1, it passes on only the 1.
    return std::make_unique<ModulatorClass> (mc, id, mode);
}

/** Master effects take no voice count. */
template <typename EffectClass>
std::unique_ptr<Processor> createMasterEffect (MainController* mc, const juce::String& id, int)
{
    return std::make_unique<EffectClass> (mc, id);
}

// For effects whose constructor wants the voice count. It shares its signature with
// createMasterEffect, so the choice between the two is made in each registration line and follows
// the constructor of the class.
template <typename EffectClass>
std::unique_ptr<Processor> createVoiceEffect (MainController* mc, const juce::String& id, int numVoices)
{
    return std::make_unique<EffectClass> (mc, id, numVoices);
}

std::unique_ptr<Processor> createGlobalEnvelope (MainController* mc, const juce::String& id, int numVoices, int mode)
{
    // This constructor takes the mode before the voice count, which is why the general template is
    // not used. With 16 voices and mode 1, createModulator would compile and hand over 16 as the
    // mode and 1 as the voice count.
    return std::make_unique<GlobalEnvelopeModulator> (mc, id, mode, numVoices);
}
}

// May be called repeatedly and from several threads; only the first completed call has an effect.
// A new module type needs its include above and a line here that pairs its id with the creator
// matching its constructor.
void registerModuleTypes()
{
    // Static, so that all calls share one flag; an ordinary local would be fresh each time and the
    // registration would run again.
    static std::once_flag once;

    // A second thread arriving during the first run waits until it is finished, so on return the
    // creators are in place for every caller. If the body throws, the flag stays unset and the
    // next call starts again from the top. The body must not call registerModuleTypes itself.
    std::call_once (once, []
    {
        using Factory = ModulatorSynthChainFactoryType;

        // Custom automation slots reach global cables through this area's routing manager.
        MainController::UserPresetHandler::CustomAutomationData::CableConnection::registerFactory();

        // Audio-file slots offer the sample-map and SFZ sample sets of this area.
        ProcessorWithExternalData::setAudioFileSlotInitialiser (registerSampleSetProviders);

        Factory::registerCreator (Factory::SineSynth, createSynth<SineSynth>);
        Factory::registerCreator (Factory::Noise, createSynth<NoiseSynth>);
        Factory::registerCreator (Factory::SilentSynth, createSynth<SilentSynth>);
        // The id and the class differ in name here: the StreamingSampler id builds a
        // ModulatorSampler.
        Factory::registerCreator (Factory::StreamingSampler, createSynth<ModulatorSampler>);
        Factory::registerCreator (Factory::AudioLooper, createSynth<AudioLooper>);

        // Modulators are keyed by the static getClassType of the class rather than by a factory
        // constant. The class is named twice per line, and a mismatch between the two would still
        // compile and build the wrong module for that id.
        ModulatorFactoryType::registerCreator (SimpleEnvelope::getClassType(), createModulator<SimpleEnvelope>);

        Factory::registerCreator (Factory::GlobalModulatorContainer, createSynth<GlobalModulatorContainer>);
        // Registered with the sound generators although its header sits among the modulators;
        // MacroModulator below goes to the modulator factory.
        Factory::registerCreator (Factory::MacroModulationSource, createSynth<MacroModulationSource>);
        ModulatorFactoryType::registerCreator (GlobalVoiceStartModulator::getClassType(), createModulator<GlobalVoiceStartModulator>);
        // Despite its name this one is built with the voice count, unlike
        // GlobalTimeVariantModulator on the next line.
        ModulatorFactoryType::registerCreator (GlobalStaticTimeVariantModulator::getClassType(), createModulator<GlobalStaticTimeVariantModulator>);
        ModulatorFactoryType::registerCreator (GlobalTimeVariantModulator::getClassType(), createTimeVariantModulator<GlobalTimeVariantModulator>);
        ModulatorFactoryType::registerCreator (GlobalEnvelopeModulator::getClassType(), createGlobalEnvelope);
        ModulatorFactoryType::registerCreator (MatrixModulator::getClassType(), createModulator<MatrixModulator>);
        ModulatorFactoryType::registerCreator (MPEModulator::getClassType(), createModulator<MPEModulator>);
        ModulatorFactoryType::registerCreator (MacroModulator::getClassType(), createTimeVariantModulator<MacroModulator>);
        ModulatorFactoryType::registerCreator (AhdsrEnvelope::getClassType(), createModulator<AhdsrEnvelope>);
        ModulatorFactoryType::registerCreator (LfoModulator::getClassType(), createTimeVariantModulator<LfoModulator>);
        ModulatorFactoryType::registerCreator (FlexAhdsrEnvelope::getClassType(), createModulator<FlexAhdsrEnvelope>);
        ModulatorFactoryType::registerCreator (TableEnvelope::getClassType(), createModulator<TableEnvelope>);
        ModulatorFactoryType::registerCreator (VelocityModulator::getClassType(), createModulator<VelocityModulator>);
        ModulatorFactoryType::registerCreator (KeyModulator::getClassType(), createModulator<KeyModulator>);
        ModulatorFactoryType::registerCreator (RandomModulator::getClassType(), createModulator<RandomModulator>);
        ModulatorFactoryType::registerCreator (EventDataModulator::getClassType(), createModulator<EventDataModulator>);
        ModulatorFactoryType::registerCreator (ArrayModulator::getClassType(), createModulator<ArrayModulator>);
        ModulatorFactoryType::registerCreator (EventDataEnvelope::getClassType(), createModulator<EventDataEnvelope>);
        ModulatorFactoryType::registerCreator (ControlModulator::getClassType(), createTimeVariantModulator<ControlModulator>);
        ModulatorFactoryType::registerCreator (PitchwheelModulator::getClassType(), createTimeVariantModulator<PitchwheelModulator>);

        using Effects = EffectProcessorChainFactoryType;
        // Effects are keyed by constants of their own factory, and their creators receive no mode.
        Effects::registerCreator (Effects::Dynamics, createMasterEffect<DynamicsEffect>);
        Effects::registerCreator (Effects::SimpleReverb, createMasterEffect<SimpleReverbEffect>);
        Effects::registerCreator (Effects::EmptyFX, createMasterEffect<EmptyFX>);
        Effects::registerCreator (Effects::SimpleGain, createMasterEffect<GainEffect>);
        Effects::registerCreator (Effects::StereoFX, createVoiceEffect<StereoEffect>);
        Effects::registerCreator (Effects::SendFX, createMasterEffect<SendEffect>);
        Effects::registerCreator (Effects::Delay, createMasterEffect<DelayEffect>);
        Effects::registerCreator (Effects::Chorus, createMasterEffect<ChorusEffect>);
        Effects::registerCreator (Effects::PhaseFX, createMasterEffect<PhaseFX>);
        Effects::registerCreator (Effects::PolyphonicFilter, createVoiceEffect<PolyFilterEffect>);
        Effects::registerCreator (Effects::Convolution, createMasterEffect<ConvolutionEffect>);
        Effects::registerCreator (Effects::HarmonicFilter, createVoiceEffect<HarmonicFilter>);
        // The monophonic variant has its own id and class and is built without a voice count,
        // while HarmonicFilter receives one.
        Effects::registerCreator (Effects::HarmonicFilterMono, createMasterEffect<HarmonicMonophonicFilter>);
        Effects::registerCreator (Effects::CurveEq, createMasterEffect<CurveEq>);
        Effects::registerCreator (Effects::RouteFX, createMasterEffect<RouteEffect>);
        Effects::registerCreator (Effects::ShapeFX, createMasterEffect<ShapeFX>);
        Effects::registerCreator (Effects::PolyshapeFX, createVoiceEffect<PolyshapeFX>);
        Effects::registerCreator (Effects::SlotFX, createMasterEffect<SlotFX>);
        Effects::registerCreator (Effects::Saturator, createMasterEffect<SaturatorEffect>);
        Effects::registerCreator (Effects::Analyser, createMasterEffect<AnalyserEffect>);
        Effects::registerCreator (Effects::NoiseGrainPlayer, createVoiceEffect<NoiseGrainPlayer>);
        Effects::registerCreator (Effects::MidiMetronome, createMasterEffect<MidiMetronome>);

        Factory::registerCreator (Factory::WaveSynth, createSynth<WaveSynth>);

        // The lambda captures nothing, so it can be kept after this function returns without
        // referring to anything that is gone.
        FileHandlerBase::setMissingSampleFinder ([] (const juce::ValueTree& map, const juce::File& folder, const juce::Array<juce::File>& files)
        {
            // The finder's signature carries nothing for the first parameter, so null is passed
            // there and the search works from the map, the folder and the file list alone.
            return SampleMap::findFirstMissingSample (nullptr, map, folder, files);
        });

        Factory::registerCreator (Factory::WavetableSynth, createSynth<WavetableSynth>);
    });
}

} // namespace orvo
