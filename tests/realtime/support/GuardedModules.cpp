#include "tests/realtime/support/GuardedModules.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/modules/ScriptModuleTypes.h"

#include "engine/modules/effects/ChorusEffect.h"
#include "engine/modules/effects/DelayEffect.h"
#include "engine/modules/effects/DynamicsEffect.h"
#include "engine/modules/effects/GainEffect.h"
#include "engine/modules/effects/StereoEffect.h"
#include "engine/processors/effects/SendEffect.h"
#include "engine/processors/effects/SimpleReverbEffect.h"
#include "engine/processors/synths/SendContainer.h"
#include "engine/modules/effects/PhaseFX.h"
#include "engine/modules/effects/RouteEffect.h"
#include "engine/modules/filters/CurveEq.h"
#include "engine/modules/filters/HarmonicFilter.h"
#include "engine/modules/filters/HarmonicMonophonicFilter.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/modules/effects/NoiseGrainPlayer.h"
#include "engine/modules/effects/PolyshapeFX.h"
#include "engine/modules/effects/SaturatorEffect.h"
#include "engine/modules/effects/ShapeFX.h"
#include "engine/modules/effects/SlotFX.h"
#include "engine/processors/effects/AnalyserEffect.h"
#include "engine/modules/modulators/GlobalEnvelopeModulator.h"
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/modules/modulators/GlobalStaticTimeVariantModulator.h"
#include "engine/modules/modulators/GlobalTimeVariantModulator.h"
#include "engine/modules/modulators/GlobalVoiceStartModulator.h"
#include "engine/modules/modulators/MacroModulationSource.h"
#include "engine/modules/modulators/MacroModulator.h"
#include "engine/modules/modulators/MatrixModulator.h"
#include "engine/modules/modulators/MPEModulator.h"
#include "engine/main_controller/automation/MacroSection.h"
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
#include "engine/modules/synths/NoiseSynth.h"
#include "engine/modules/synths/SilentSynth.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/modules/effects/ConvolutionEffect.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/midi/player/MidiPlayer.h"
#include "engine/processors/midi/ChokeGroupProcessor.h"
#include "engine/processors/midi/Transposer.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "engine/processors/effects/MidiMetronome.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/modulators/ConstantModulator.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/processors/synths/group/ModulatorSynthGroup.h"
#include "tests/realtime/support/StreamingTestSynth.h"
#include "tests/realtime/support/GuardedSampler.h"
#include "engine/modules/filters/PolyFilterEffect.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/modules/synths/AudioLooper.h"
#include "engine/modules/synths/wavetable/WavetableSynth.h"
#include "engine/modules/synths/WaveSynth.h"
#include "scripting/processors/hardcoded/HardcodedScriptProcessor.h"

#include <gtest/gtest.h>

#include <tuple>

namespace orvo::testing
{

namespace
{
    constexpr int numVoices = FrontendProcessor::numMainChainVoices;

    /** A stereo WAV file of two sines for the loop players, deleted with the object. */
    struct LoopFile
    {
        explicit LoopFile (double rate)
        {
            juce::AudioBuffer<float> signal (2, length);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    signal.setSample (c, i, 0.3f * std::sin (0.043f * (float) i * (float) (c + 1)));

            juce::WavAudioFormat wav;
            auto stream = file.createOutputStream();
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
            stream.release();
            writer->writeFromAudioSampleBuffer (signal, 0, length);
        }

        ~LoopFile()     { file.deleteFile(); }

        const int length = 6000;
        juce::File file { juce::File::createTempFile ("wav") };
    };

    /** Adds the generator to the container; with an envelope it can play on its own. */
    template <typename Generator>
    Generator* addGenerator (Chain& container, MainController* mc, const juce::String& id, bool withEnvelope = true)
    {
        auto* g = new Generator (mc, id, numVoices);

        if (withEnvelope)
            g->ensureDefaultEnvelope();

        container.getHandler()->add (g, nullptr);
        return g;
    }

    template <typename Modulator>
    Modulator* addModulator (ModulatorChain* chain, MainController* mc, const juce::String& id, int mode)
    {
        auto* m = new Modulator (mc, id, numVoices, mode);
        chain->getHandler()->add (m, nullptr);
        return m;
    }

    template <typename Modulator>
    Modulator* addTimeVariantModulator (ModulatorChain* chain, MainController* mc, const juce::String& id, int mode)
    {
        auto* m = new Modulator (mc, id, mode);
        chain->getHandler()->add (m, nullptr);
        return m;
    }

    /** Numbers for the slot of the first notes' event ids, so that some voices read them. */
    void writeEventData (MainController& mc, int slot)
    {
        for (int eventId = 1; eventId < 64; eventId += 2)
            mc.getEventDataStore().setValue ((std::uint16_t) eventId, slot, 0.25 + 0.01 * eventId);
    }

    /** A global modulator container with a polyphonic and a monophonic envelope, a
        voice-start source and an LFO, and a sine after it whose global modulators read all
        of them.
    */
    void buildGlobalModulators (FrontendProcessor& p)
    {
        auto* container = new GlobalModulatorContainer (&p, "Container", numVoices);
        p.getMainSynthChain()->getHandler()->add (container, nullptr);

        auto* sources = container->getGainChain();
        addModulator<SimpleEnvelope> (sources, &p, "Env", Modulation::CopyMode);
        addModulator<ConstantModulator> (sources, &p, "Const", Modulation::CopyMode);

        // A fast saw moves by more than 0.001 per control step: the expansion to audio rate
        // treats smaller changes as constant, which is not exact across block sizes.
        auto* lfo = new LfoModulator (&p, "LFO", Modulation::CopyMode);
        lfo->setAttribute (LfoModulator::WaveFormType, (float) LfoModulator::Saw, dispatch::DispatchType::ignore);
        lfo->setAttribute (LfoModulator::Frequency, 10.0f, dispatch::DispatchType::ignore);
        sources->getHandler()->add (lfo, nullptr);

        auto* mono = new SimpleEnvelope (&p, "Mono Env", numVoices, Modulation::CopyMode);
        mono->setAttribute (EnvelopeModulator::Monophonic, 1.0f, dispatch::DispatchType::ignore);
        sources->getHandler()->add (mono, nullptr);

        auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine", false);
        auto* gain = sine->getGainChain();

        const auto connect = [] (Processor* m, const char* source)
        {
            dynamic_cast<GlobalModulator*> (m)->connectToGlobalModulator (juce::String ("Container:") + source);
        };

        const auto add = [] (ModulatorChain* chain, Processor* m) { chain->getHandler()->add (m, nullptr); return m; };

        // The monophonic source never ends, so its reader sits where it cannot hold voices.
        connect (add (gain, new GlobalEnvelopeModulator (&p, "Global Env", Modulation::GainMode, numVoices)), "Env");
        connect (add (sine->getPitchChain(), new GlobalEnvelopeModulator (&p, "Global Mono Env", Modulation::PitchMode, numVoices)), "Mono Env");
        connect (add (gain, new GlobalVoiceStartModulator (&p, "Global Const", numVoices, Modulation::GainMode)), "Const");
        connect (add (gain, new GlobalStaticTimeVariantModulator (&p, "Global Static", numVoices, Modulation::GainMode)), "LFO");
        connect (add (gain, new GlobalTimeVariantModulator (&p, "Global TV", Modulation::GainMode)), "LFO");
    }

    /** A sine whose notes release over 20 seconds, so no voice ends while the guard renders. */
    SineSynth* addSustainedSine (FrontendProcessor& p)
    {
        auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine", false);
        auto* envelope = addModulator<AhdsrEnvelope> (sine->getGainChain(), &p, "Long Release", Modulation::GainMode);
        envelope->setAttribute (AhdsrEnvelope::Release, 20000.0f, dispatch::DispatchType::ignore);
        return sine;
    }

    /** Hands out one decaying noise impulse for any reference, as the pool would load it. */
    class GuardedImpulseProvider  : public MultiChannelAudioBuffer::DataProvider
    {
    public:
        MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& reference) override
        {
            MultiChannelAudioBuffer::SampleReference::Ptr s (new MultiChannelAudioBuffer::SampleReference (true, reference));
            s->buffer.setSize (2, 1500);
            s->sampleRate = 44100.0;
            juce::Random r (3);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 1500; ++i)
                    s->buffer.setSample (c, i, (2.0f * r.nextFloat() - 1.0f) * std::exp (-0.003f * (float) i));

            return s;
        }

        juce::File parseFileReference (const juce::String&) override     { return {}; }
    };

    /** A sine with a convolution reverb on it, predelayed and high-cut. The impulse is short
        enough for one-sample blocks, so all of it lies in the head partitions.
    */
    void buildConvolution (FrontendProcessor& p)
    {
        auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
        auto* fx = new ConvolutionEffect (&p, "Reverb");
        fx->getImpulseBufferBase().setProvider (new GuardedImpulseProvider());
        fx->getImpulseBufferBase().fromBase64String ("Room");
        fx->setAttribute (ConvolutionEffect::DryGain, -6.0f, dispatch::DispatchType::ignore);
        fx->setAttribute (ConvolutionEffect::Predelay, 5.0f, dispatch::DispatchType::ignore);
        fx->setAttribute (ConvolutionEffect::HiCut, 8000.0f, dispatch::DispatchType::ignore);
        sine->getEffectChain()->getHandler()->add (fx, nullptr);
    }

    /** A loop of one bar: a chord, a melody with notes that overlap the bar line, and notes on a
        second channel.
    */
    OrvoMidiSequence::Ptr makePlayerSequence()
    {
        constexpr int ticksPerQuarter = 960;
        juce::MidiMessageSequence track;

        const auto addNote = [&track] (int channel, int note, double on, double off)
        {
            track.addEvent (juce::MidiMessage::noteOn (channel, note, 0.8f), on * ticksPerQuarter);
            track.addEvent (juce::MidiMessage::noteOff (channel, note), off * ticksPerQuarter);
        };

        for (int note : { 48, 52, 55 })
            addNote (1, note, 0.0, 2.0);

        for (int i = 0; i < 8; ++i)
            addNote (1, 60 + i, i * 0.5, i * 0.5 + 0.75);

        addNote (2, 72, 1.0, 3.9);
        track.updateMatchedPairs();

        juce::MidiFile file;
        file.setTicksPerQuarterNote (ticksPerQuarter);
        file.addTrack (track);

        OrvoMidiSequence::Ptr s (new OrvoMidiSequence());
        s->loadFrom (file);
        s->setLengthInQuarters (4.0);
        return s;
    }

    /** Creates a script module type by its id in the chain, writes its callbacks (index and
        body; onInit takes its whole text) and compiles them at once: the audio does not run
        yet.
    */
    Processor* addScriptModule (Chain* chain, const char* type, std::initializer_list<std::pair<int, const char*>> callbacks)
    {
        registerScriptModuleTypes();

        auto created = chain->getFactoryType()->createFromType (type, juce::String ("Script ") + type);
        jassert (created != nullptr);
        auto* raw = created.release();
        chain->getHandler()->add (raw, nullptr);

        auto* jp = dynamic_cast<JavascriptProcessor*> (raw);

        for (const auto& [index, body] : callbacks)
        {
            auto* snippet = jp->getSnippet (index);
            const auto name = snippet->getCallbackName().toString();

            snippet->replaceContent (name == "onInit" ? juce::String (body)
                                                      : "function " + name + "(" + snippet->getParameterNames().joinIntoString (", ")
                                                            + ")\n{\n" + body + "\n}\n");
        }

        jp->compileScript();
        jassert (jp->getLastErrorMessage().wasOk());
        return raw;
    }

    /** A sine generator with the effect, created by its type id, in its effect chain. */
    Processor* addEffectOnSine (FrontendProcessor& p, const char* effectType)
    {
        auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
        auto* chain = sine->getEffectChain();
        auto fx = chain->getFactoryType()->createFromType (effectType, juce::String (effectType) + " 1");
        jassert (fx != nullptr);
        auto* raw = fx.release();
        chain->getHandler()->add (raw, nullptr);
        return raw;
    }

    /** Creates an effect by its type id and appends it to the chain. */
    Processor* addToChain (EffectProcessorChain* chain, const char* effectType)
    {
        auto fx = chain->getFactoryType()->createFromType (effectType, juce::String ("Bus ") + effectType);
        jassert (fx != nullptr);
        auto* raw = fx.release();
        chain->getHandler()->add (raw, nullptr);
        return raw;
    }

    /** A sine that sends into a send container after it; returns the container's effects. */
    EffectProcessorChain* addSendBus (FrontendProcessor& p)
    {
        auto* send = addEffectOnSine (p, "SendFX");
        send->setAttribute (SendEffect::Gain, -6.0f, dispatch::DispatchType::ignore);
        send->setAttribute (SendEffect::SendIndex, 1.0f, dispatch::DispatchType::ignore);

        auto* chain = p.getMainSynthChain();
        auto* sends = dynamic_cast<SendContainer*> (chain->getFactoryType()->createFromType ("SendContainer", "Bus").release());
        chain->getHandler()->add (sends, nullptr);
        return sends->getEffectChain();
    }

    /** Adds a MIDI processor, created by its type id, to the generator's MIDI chain. */
    Processor* addMidiProcessor (ModulatorSynth* synth, const char* type)
    {
        auto* chain = synth->getMidiProcessorChain();
        auto created = chain->getFactoryType()->createFromType (type, juce::String (type) + " 1");
        jassert (created != nullptr);
        auto* raw = created.release();
        chain->getHandler()->add (raw, nullptr);
        return raw;
    }

    /** Eight bands that boost and cut the harmonics, turned halfway between both packs. */
    void setUpHarmonicFilter (Processor* fx)
    {
        const auto ignore = dispatch::DispatchType::ignore;
        fx->setAttribute (BaseHarmonicFilter::NumFilterBands, 4.0f, ignore);
        fx->setAttribute (BaseHarmonicFilter::QFactor, 6.0f, ignore);

        auto* h = dynamic_cast<BaseHarmonicFilter*> (fx);

        for (int i = 0; i < 8; ++i)
        {
            h->getPack (BaseHarmonicFilter::LeftGains)->setValue (i, i % 2 == 0 ? 9.0f : -9.0f, juce::dontSendNotification);
            h->getPack (BaseHarmonicFilter::RightGains)->setValue (i, (float) i - 4.0f, juce::dontSendNotification);
        }

        fx->setAttribute (BaseHarmonicFilter::Crossfade, 0.4f, ignore);
    }

    std::vector<GuardedModule> createRows()
    {
        using FP = FrontendProcessor;

        return {
            { "SineSynth", true, true, [] (FP& p)
            {
                addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
            }, {} },

            { "Noise", true, false, [] (FP& p)
            {
                addGenerator<NoiseSynth> (*p.getMainSynthChain(), &p, "Noise");
            }, {} },

            { "SilentSynth", false, true, [] (FP& p)
            {
                addGenerator<SilentSynth> (*p.getMainSynthChain(), &p, "Silent");
            }, {} },

            { "SynthChain", true, true, [] (FP& p)
            {
                auto* container = new ModulatorSynthChain (&p, "Container", numVoices);
                p.getMainSynthChain()->getHandler()->add (container, nullptr);
                addGenerator<SineSynth> (*container, &p, "Inner Sine");
            }, {} },

            { "SynthGroup", true, true, [] (FP& p)
            {
                auto* group = addGenerator<ModulatorSynthGroup> (*p.getMainSynthChain(), &p, "Group");
                addGenerator<SineSynth> (*group, &p, "Group Sine", false);
                addGenerator<SineSynth> (*group, &p, "Group Sine 2", false);
            }, {} },

            { "SimpleEnvelope", true, true, [] (FP& p)
            {
                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
                addModulator<SimpleEnvelope> (sine->getGainChain(), &p, "Second Envelope", Modulation::GainMode);
                addModulator<SimpleEnvelope> (sine->getPitchChain(), &p, "Pitch Envelope", Modulation::PitchMode);
            }, {} },

            { "Constant", true, true, [] (FP& p)
            {
                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");

                // At full intensity a constant silences a gain chain.
                addModulator<ConstantModulator> (sine->getGainChain(), &p, "Constant", Modulation::GainMode)->setIntensity (0.5f);
                addModulator<ConstantModulator> (sine->getPitchChain(), &p, "Pitch Constant", Modulation::PitchMode);
            }, {} },

            { "GlobalModulatorContainer", true, true, buildGlobalModulators, {} },
            { "GlobalEnvelopeModulator", true, true, buildGlobalModulators, {} },
            { "GlobalVoiceStartModulator", true, true, buildGlobalModulators, {} },
            { "GlobalStaticTimeVariantModulator", true, true, buildGlobalModulators, {} },
            { "GlobalTimeVariantModulator", true, true, buildGlobalModulators, {} },

            { "MacroModulationSource", false, true, [] (FP& p)
            {
                auto* source = new MacroModulationSource (&p, "Macros", numVoices);
                p.getMainSynthChain()->getHandler()->add (source, nullptr);
                addModulator<SimpleEnvelope> (source->getMacroChain (0), &p, "Macro Env", Modulation::GainMode);
                addModulator<ConstantModulator> (source->getMacroChain (1), &p, "Macro Constant", Modulation::GainMode);
            }, {} },

            { "MacroModulator", true, true, [] (FP& p)
            {
                // A fixed macro value: a moving one reaches the macro once per rendered range,
                // which differs between block sizes.
                p.getMainSynthChain()->setMacroControl (0, 80.0f, juce::dontSendNotification);

                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
                sine->getGainChain()->getHandler()->add (new MacroModulator (&p, "Macro Gain", Modulation::GainMode), nullptr);
                sine->getPitchChain()->getHandler()->add (new MacroModulator (&p, "Macro Pitch", Modulation::PitchMode), nullptr);
            }, {} },

            { "MatrixModulator", true, true, [] (FP& p)
            {
                buildGlobalModulators (p);

                // Connections from the constant, the LFO scaled by the envelope and the
                // monophonic envelope scaled by the LFO.
                auto* container = dynamic_cast<GlobalModulatorContainer*> (p.getMainSynthChain()->getHandler()->getProcessor (0));
                auto connections = container->getMatrixModulatorConnectionTree();

                const auto connect = [&connections] (int source, int mode, double intensity, int aux)
                {
                    juce::ValueTree c (MatrixIds::Connection);
                    c.setProperty (MatrixIds::TargetId, "Matrix", nullptr);
                    c.setProperty (MatrixIds::Mode, mode, nullptr);
                    c.setProperty (MatrixIds::SourceIndex, source, nullptr);
                    c.setProperty (MatrixIds::Intensity, intensity, nullptr);
                    c.setProperty (MatrixIds::AuxIndex, aux, nullptr);
                    c.setProperty (MatrixIds::AuxIntensity, 0.5, nullptr);
                    connections.appendChild (c, nullptr);
                };

                connect (1, 0, 0.5, -1);
                connect (2, 1, 0.25, 0);
                connect (3, 2, 0.1, 2);

                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Matrix Sine");
                addModulator<MatrixModulator> (sine->getGainChain(), &p, "Matrix", Modulation::GainMode);
            }, {} },

            { "MPEModulator", true, true, [] (FP& p)
            {
                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
                addModulator<MPEModulator> (sine->getGainChain(), &p, "Press", Modulation::GainMode);
                addModulator<MPEModulator> (sine->getPitchChain(), &p, "Glide", Modulation::PitchMode);
                sine->getPitchChain()->getHandler()->getProcessor (0)->setAttribute (MPEModulator::GestureCC, (float) MPEModulator::Glide,
                                                                                     dispatch::DispatchType::ignore);

                // Full gain until a pressure arrives.
                sine->getGainChain()->getHandler()->getProcessor (1)->setAttribute (MPEModulator::DefaultValue, 1.0f,
                                                                                    dispatch::DispatchType::ignore);
                p.getMacroManager().getMidiControlAutomationHandler()->getMPEData().setMpeMode (true);
            }, {} },

            { "AHDSR", true, true, [] (FP& p)
            {
                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
                addModulator<AhdsrEnvelope> (sine->getGainChain(), &p, "AHDSR", Modulation::GainMode);
                addModulator<AhdsrEnvelope> (sine->getPitchChain(), &p, "Pitch AHDSR", Modulation::PitchMode);
            }, {} },

            { "LFO", true, true, [] (FP& p)
            {
                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
                sine->getGainChain()->getHandler()->add (new LfoModulator (&p, "Gain LFO", Modulation::GainMode), nullptr);
                sine->getPitchChain()->getHandler()->add (new LfoModulator (&p, "Pitch LFO", Modulation::PitchMode), nullptr);

                // A slow, shallow one moves by far less than 0.001 over a long block, which
                // must not sound different when the host splits that block.
                auto* slowSine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Slow Sine");
                auto* slow = new LfoModulator (&p, "Slow Gain LFO", Modulation::GainMode);
                slow->setAttribute (LfoModulator::Frequency, 0.5f, dispatch::DispatchType::ignore);
                slow->setIntensity (0.005f);
                slowSine->getGainChain()->getHandler()->add (slow, nullptr);
            }, {} },

            { "FlexAHDSR", true, true, [] (FP& p)
            {
                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
                addModulator<FlexAhdsrEnvelope> (sine->getGainChain(), &p, "Flex AHDSR", Modulation::GainMode);
                addModulator<FlexAhdsrEnvelope> (sine->getPitchChain(), &p, "Pitch Flex AHDSR", Modulation::PitchMode);
            }, {} },

            { "FlexAHDSRCurved", true, true, [] (FP& p)
            {
                // Bent stages: the curves must not make the values depend on where a block ends.
                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
                auto* gain = addModulator<FlexAhdsrEnvelope> (sine->getGainChain(), &p, "Flex AHDSR", Modulation::GainMode);
                gain->setAttribute (FlexAhdsrEnvelope::AttackCurve, 0.8f, dispatch::DispatchType::ignore);
                gain->setAttribute (FlexAhdsrEnvelope::DecayCurve, 0.2f, dispatch::DispatchType::ignore);
                gain->setAttribute (FlexAhdsrEnvelope::ReleaseCurve, 0.7f, dispatch::DispatchType::ignore);
            }, {} },

            { "TableEnvelope", true, true, [] (FP& p)
            {
                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
                addModulator<TableEnvelope> (sine->getGainChain(), &p, "Table Envelope", Modulation::GainMode);
                addModulator<TableEnvelope> (sine->getPitchChain(), &p, "Pitch Table Envelope", Modulation::PitchMode);
            }, {} },

            { "Velocity", true, true, [] (FP& p)
            {
                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
                auto* gain = addModulator<VelocityModulator> (sine->getGainChain(), &p, "Velocity", Modulation::GainMode);
                gain->setAttribute (VelocityModulator::UseTable, 1.0f, dispatch::DispatchType::ignore);
                addModulator<VelocityModulator> (sine->getPitchChain(), &p, "Pitch Velocity", Modulation::PitchMode)
                    ->setAttribute (VelocityModulator::DecibelMode, 1.0f, dispatch::DispatchType::ignore);
            }, {} },

            { "KeyNumber", true, true, [] (FP& p)
            {
                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
                addModulator<KeyModulator> (sine->getGainChain(), &p, "Key", Modulation::GainMode)->setIntensity (0.5f);
                addModulator<KeyModulator> (sine->getPitchChain(), &p, "Pitch Key", Modulation::PitchMode);
            }, {} },

            { "Random", true, false, [] (FP& p)
            {
                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
                addModulator<RandomModulator> (sine->getGainChain(), &p, "Random", Modulation::GainMode)->setIntensity (0.5f);
                addModulator<RandomModulator> (sine->getPitchChain(), &p, "Pitch Random", Modulation::PitchMode);
            }, {} },

            { "ArrayModulator", true, true, [] (FP& p)
            {
                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
                auto* gain = addModulator<ArrayModulator> (sine->getGainChain(), &p, "Array", Modulation::GainMode);

                for (int note = 0; note < ArrayModulator::numSliders; note += 3)
                    gain->setAttribute (note, 0.5f, dispatch::DispatchType::ignore);

                addModulator<ArrayModulator> (sine->getPitchChain(), &p, "Pitch Array", Modulation::PitchMode)
                    ->setAttribute (60, 0.25f, dispatch::DispatchType::ignore);
            }, {} },

            { "EventDataModulator", true, true, [] (FP& p)
            {
                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
                auto* m = addModulator<EventDataModulator> (sine->getGainChain(), &p, "Event Data", Modulation::GainMode);
                m->setAttribute (EventDataModulator::SlotIndex, 16.0f, dispatch::DispatchType::ignore);
                m->setAttribute (EventDataModulator::DefaultValue, 0.8f, dispatch::DispatchType::ignore);
                writeEventData (p, EventDataModulator::maxSlotIndex);
                addModulator<EventDataModulator> (sine->getPitchChain(), &p, "Pitch Event Data", Modulation::PitchMode);
            }, {} },

            { "EventDataEnvelope", true, true, [] (FP& p)
            {
                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
                auto* e = addModulator<EventDataEnvelope> (sine->getGainChain(), &p, "Event Data Envelope", Modulation::GainMode);
                e->setAttribute (EventDataEnvelope::SlotIndex, 3.0f, dispatch::DispatchType::ignore);
                e->setAttribute (EventDataEnvelope::DefaultValue, 0.8f, dispatch::DispatchType::ignore);
                writeEventData (p, 3);
                addModulator<EventDataEnvelope> (sine->getPitchChain(), &p, "Pitch Event Data Envelope", Modulation::PitchMode);
            }, {} },

            { "MidiController", true, true, [] (FP& p)
            {
                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");

                // The sustain pedal of the guard's notes moves it.
                auto* cc = addTimeVariantModulator<ControlModulator> (sine->getPitchChain(), &p, "Controller", Modulation::PitchMode);
                cc->setAttribute (ControlModulator::ControllerNumber, 64.0f, dispatch::DispatchType::ignore);
                cc->setAttribute (ControlModulator::DefaultValue, 0.5f, dispatch::DispatchType::ignore);
                cc->setAttribute (ControlModulator::UseTable, 1.0f, dispatch::DispatchType::ignore);
            }, {} },

            { "PitchWheel", true, true, [] (FP& p)
            {
                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
                auto* wheel = addTimeVariantModulator<PitchwheelModulator> (sine->getPitchChain(), &p, "Pitch Wheel", Modulation::PitchMode);
                wheel->setAttribute (PitchwheelModulator::UseTable, 1.0f, dispatch::DispatchType::ignore);
            }, {} },

            { "MidiPlayer", true, true, [] (FP& p)
            {
                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
                auto* player = new MidiPlayer (&p, "Player");
                player->setOwnerSynth (sine);
                sine->getMidiProcessorChain()->getHandler()->add (player, nullptr);
                player->addSequence (makePlayerSequence(), true);
            },
            [] (FP& p)
            {
                ProcessorIterator<MidiPlayer> players (p.getMainSynthChain());

                while (auto* player = players.next())
                    player->play (0);
            } },

            { "StreamingTestSynth", true, true, [] (FP& p)
            {
                addGenerator<StreamingTestSynth> (*p.getMainSynthChain(), &p, "Streamer");
            },
            {},
            [] (FP& p)
            {
                ProcessorIterator<StreamingTestSynth> streamers (p.getMainSynthChain());

                while (auto* s = streamers.next())
                    s->waitForTheDisk();
            } },

            { "StreamingSampler", true, true, [] (FP& p)
            {
                addGuardedSampler (p);
            },
            {},
            [] (FP& p)
            {
                waitForGuardedSamplers (p);
            } },

            // Not compared across block sizes: a voice effect has no tail, so the ringing of the
            // bands ends with the voice, at the end of the block in which its envelope ends.
            // HarmonicFilter.AVoiceRendersTheSameAtEveryBlockSizeUntilItsEnvelopeEnds bounds it.
            { "HarmonicFilter", true, false, [] (FP& p)
            {
                setUpHarmonicFilter (addEffectOnSine (p, "HarmonicFilter"));
            }, {} },

            { "HarmonicFilterMono", true, true, [] (FP& p)
            {
                setUpHarmonicFilter (addEffectOnSine (p, "HarmonicFilterMono"));
            }, {} },

            { "CurveEq", true, true, [] (FP& p)
            {
                auto* eq = dynamic_cast<CurveEq*> (addEffectOnSine (p, "CurveEq"));
                eq->addFilterBand (400.0, 2.0);
                eq->addFilterBand (3000.0, 0.5);
                eq->addFilterBand (8000.0, 1.0);
                eq->setAttribute (2 * CurveEq::BandOffset + CurveEq::Type, (float) CurveEq::LowPass, dispatch::DispatchType::ignore);
                eq->getFFTBuffer()->setActive (true);
            }, {} },

            { "RouteFX", true, true, [] (FP& p)
            {
                auto* route = dynamic_cast<RouteEffect*> (addEffectOnSine (p, "RouteFX"));
                route->getMatrix().addSendConnection (0, 1);
                route->getMatrix().setEditorShown ({ 0, 1 }, true);
            }, {} },

            // The same sampler collecting its sounds through the lists sorted by group.
            { "StreamingSamplerSortedByGroup", true, true, [] (FP& p)
            {
                addGuardedSampler (p);
                sortGuardedSamplersByGroup (p);
            },
            {},
            [] (FP& p)
            {
                waitForGuardedSamplers (p);
            } },

            { "Delay", true, true, [] (FP& p)
            {
                auto* fx = dynamic_cast<DelayEffect*> (addEffectOnSine (p, "Delay"));
                fx->setAttribute (DelayEffect::TempoSync, 0.0f, dispatch::DispatchType::ignore);
                fx->setAttribute (DelayEffect::DelayTimeLeft, 20.0f, dispatch::DispatchType::ignore);
                fx->setAttribute (DelayEffect::DelayTimeRight, 35.0f, dispatch::DispatchType::ignore);
                fx->setAttribute (DelayEffect::LowPassFreq, 5000.0f, dispatch::DispatchType::ignore);
            },
            [] (FP& p)
            {
                // The delay leaves the first block after its creation dry, whatever its length;
                // that block is used up here so that renders compare at every host block size.
                ProcessorIterator<DelayEffect> delays (p.getMainSynthChain());
                juce::AudioSampleBuffer silence (2, 8);
                silence.clear();

                while (auto* d = delays.next())
                    d->applyEffect (silence, 0, 8);
            } },

            { "Dynamics", true, true, [] (FP& p)
            {
                auto* fx = addEffectOnSine (p, "Dynamics");

                const std::pair<int, float> settings[] = {
                    { DynamicsEffect::GateEnabled, 1.0f }, { DynamicsEffect::GateThreshold, -60.0f },
                    { DynamicsEffect::CompressorEnabled, 1.0f }, { DynamicsEffect::CompressorThreshold, -24.0f },
                    { DynamicsEffect::CompressorRatio, 3.0f }, { DynamicsEffect::CompressorMakeup, 1.0f },
                    { DynamicsEffect::LimiterEnabled, 1.0f }, { DynamicsEffect::LimiterThreshold, -6.0f },
                    { DynamicsEffect::LimiterMakeup, 1.0f } };

                for (const auto& [index, value] : settings)
                    fx->setAttribute (index, value, dispatch::DispatchType::ignore);
            },
            [] (FP& p)
            {
                // Switching the limiter on crossfades it over one block, whatever its length;
                // that block is used up here so that renders compare at every host block size.
                ProcessorIterator<DynamicsEffect> effects (p.getMainSynthChain());
                juce::AudioSampleBuffer silence (2, 8);
                silence.clear();

                while (auto* d = effects.next())
                    d->applyEffect (silence, 0, 8);
            } },

            { "SimpleGain", true, true, [] (FP& p)
            {
                auto* fx = addEffectOnSine (p, "SimpleGain");
                fx->setAttribute (GainEffect::Gain, -3.0f, dispatch::DispatchType::ignore);
                fx->setAttribute (GainEffect::Width, 150.0f, dispatch::DispatchType::ignore);
                fx->setAttribute (GainEffect::Balance, -30.0f, dispatch::DispatchType::ignore);
                fx->setAttribute (GainEffect::InvertPolarity, 1.0f, dispatch::DispatchType::ignore);
            }, {} },

            { "SimpleGainWithDelay", true, true, [] (FP& p)
            {
                auto* fx = addEffectOnSine (p, "SimpleGain");
                fx->setAttribute (GainEffect::Delay, 12.0f, dispatch::DispatchType::ignore);
            }, {} },

            { "StereoFX", true, true, [] (FP& p)
            {
                auto* fx = addEffectOnSine (p, "StereoFX");
                fx->setAttribute (StereoEffect::Pan, 80.0f, dispatch::DispatchType::ignore);
                fx->setAttribute (StereoEffect::Width, 60.0f, dispatch::DispatchType::ignore);

                // Each voice is panned by its velocity.
                auto* panChain = dynamic_cast<ModulatorChain*> (fx->getChildProcessor (StereoEffect::BalanceChain));
                addModulator<VelocityModulator> (panChain, &p, "Pan Velocity", Modulation::PanMode);
            }, {} },

            { "SimpleReverb", true, true, [] (FP& p)
            {
                addEffectOnSine (p, "SimpleReverb");
            }, {} },

            { "EmptyFX", true, true, [] (FP& p)
            {
                addEffectOnSine (p, "EmptyFX");
            }, {} },

            // The script modules compute in their callbacks with reg variables and work on the
            // buffers they are handed: the effect on the routed channels, the modulator on the
            // chain's values.
            { "ScriptFX", true, true, [] (FP& p)
            {
                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
                addScriptModule (sine->getEffectChain(), "ScriptFX", {
                    { 0, "reg gain = 0.5; reg blocks = 0;" },
                    { 1, "gain = 0.5 + sampleRate * 0.0;" },
                    { 2, "blocks = blocks + 1; for (c in channels) c *= gain;" } });
            }, {} },

            { "ScriptTimeVariantModulator", true, true, [] (FP& p)
            {
                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
                addScriptModule (sine->getGainChain(), "ScriptTimeVariantModulator", {
                    { 0, "reg level = 0.6; reg notes = 0; reg blocks = 0;" },
                    { 2, "blocks = blocks + 1; buffer << level;" },
                    { 3, "notes = notes + 1; level = 0.6 + (notes % 2) * 0.0;" } });
            }, {} },

            { "ScriptVoiceStartModulator", true, true, [] (FP& p)
            {
                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
                addScriptModule (sine->getGainChain(), "ScriptVoiceStartModulator", {
                    { 0, "reg stops = 0;" },
                    { 1, "return 0.5 + (voiceIndex % 4) * 0.1;" },
                    { 2, "stops = stops + 1;" } });
            }, {} },

            // Without node networks the envelope's blocks are 0: the generator is silent.
            { "ScriptEnvelopeModulator", false, true, [] (FP& p)
            {
                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
                addScriptModule (sine->getGainChain(), "ScriptEnvelopeModulator", { { 0, "reg x = 1;" } });
            }, {} },

            { "PolyScriptFX", true, true, [] (FP& p)
            {
                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
                addScriptModule (sine->getEffectChain(), "PolyScriptFX", { { 0, "reg x = 1;" } });
            }, {} },

            // Without node networks its voices stay silent.
            { "ScriptSynth", false, true, [] (FP& p)
            {
                addScriptModule (p.getMainSynthChain(), "ScriptSynth", { { 0, "reg x = 1;" } });
            }, {} },

            { "LattixVoiceKiller", true, true, [] (FP& p)
            {
                registerScriptModuleTypes();
                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
                auto killer = sine->getGainChain()->getFactoryType()->createFromType ("LattixVoiceKiller", "Killer");
                sine->getGainChain()->getHandler()->add (killer.release(), nullptr);
            }, {} },

            // The send feeds a container after its generator, which runs a reverb over it.
            { "SendFX", true, true, [] (FP& p)
            {
                auto* send = addEffectOnSine (p, "SendFX");
                send->setAttribute (SendEffect::Gain, -6.0f, dispatch::DispatchType::ignore);
                send->setAttribute (SendEffect::SendIndex, 1.0f, dispatch::DispatchType::ignore);

                auto* chain = p.getMainSynthChain();
                auto container = chain->getFactoryType()->createFromType ("SendContainer", "Sends");
                auto* sends = dynamic_cast<SendContainer*> (container.release());
                chain->getHandler()->add (sends, nullptr);

                auto reverb = sends->getEffectChain()->getFactoryType()->createFromType ("SimpleReverb", "Send Reverb");
                sends->getEffectChain()->getHandler()->add (reverb.release(), nullptr);
            }, {} },

            // The bus computes its effects' chains and runs its monophonic effects itself: a
            // polyphonic filter computed as one voice and a monophonic filter.
            { "SendContainerEffects", true, true, [] (FP& p)
            {
                auto* effects = addSendBus (p);
                addToChain (effects, "PolyphonicFilter");
                setUpHarmonicFilter (addToChain (effects, "HarmonicFilterMono"));
            }, {} },

            // An LFO on a gain in the bus. The gain effect takes one value of its chain per
            // block, on a bus as on any generator, so the sound follows the host's blocks.
            { "SendContainerLfo", true, false, [] (FP& p)
            {
                auto* gain = addToChain (addSendBus (p), "SimpleGain");
                auto* chain = dynamic_cast<ModulatorChain*> (gain->getChildProcessor (0));
                auto* lfo = addTimeVariantModulator<LfoModulator> (chain, &p, "Bus LFO", Modulation::GainMode);
                lfo->setAttribute (LfoModulator::Frequency, 7.0f, dispatch::DispatchType::ignore);
            }, {} },

            { "Chorus", true, true, [] (FP& p)
            {
                auto* fx = addEffectOnSine (p, "Chorus");
                fx->setAttribute (ChorusEffect::Rate, 0.6f, dispatch::DispatchType::ignore);
            }, {} },

            // The phaser suspends on silence, and the silence is counted in blocks: its decayed
            // state (below -90 dB) stops at a point that depends on the host block. Its render is
            // compared across block sizes in its own tests, where it never suspends.
            { "PhaseFX", true, false, [] (FP& p)
            {
                auto* fx = addEffectOnSine (p, "PhaseFX");
                fx->setAttribute (PhaseFX::Mix, 0.5f, dispatch::DispatchType::ignore);
                fx->setAttribute (PhaseFX::Frequency2, 3000.0f, dispatch::DispatchType::ignore);
            }, {} },

            // The sweep under an LFO: the phaser sets its coefficients from the chain's values,
            // which follow the host's chunks of the block.
            { "PhaseFXModulated", true, false, [] (FP& p)
            {
                auto* fx = dynamic_cast<PhaseFX*> (addEffectOnSine (p, "PhaseFX"));
                fx->setAttribute (PhaseFX::Mix, 0.5f, dispatch::DispatchType::ignore);

                // A sweeping LFO gives the chain per-sample values.
                auto* chain = fx->getPhaseModulationChain();
                auto lfo = chain->getFactoryType()->createFromType ("LFO", "Phase LFO");
                jassert (lfo != nullptr);
                chain->getHandler()->add (lfo.release(), nullptr);
            }, {} },

            // The filter on the summed output, its cutoff moved by an LFO. The voices outlast
            // the render: the summed road stops 32 blocks after the last voice, and so cuts
            // the filter's tail at a point that depends on the host's blocks.
            { "PolyphonicFilter", true, true, [] (FP& p)
            {
                auto* sine = addSustainedSine (p);
                auto* filter = new PolyFilterEffect (&p, "Filter", numVoices);
                filter->setAttribute (PolyFilterEffect::Frequency, 1500.0f, dispatch::DispatchType::ignore);
                filter->setAttribute (PolyFilterEffect::Q, 2.0f, dispatch::DispatchType::ignore);
                sine->getEffectChain()->getHandler()->add (filter, nullptr);

                auto* lfo = new LfoModulator (&p, "Filter LFO", Modulation::GainMode);
                lfo->setAttribute (LfoModulator::Frequency, 5.0f, dispatch::DispatchType::ignore);
                filter->getChainSlot (PolyFilterEffect::FrequencyChain)->getChain()->getHandler()->add (lfo, nullptr);
            }, {} },

            // An envelope in the frequency chain gives every voice a filter of its own. The
            // voices outlast the render: a voice that ends cuts its filter's tail at the end of
            // a block. A draggable display is open on it, so every setting tells the displays.
            { "PolyphonicFilterPerVoice", true, true, [] (FP& p)
            {
                auto* sine = addSustainedSine (p);
                auto* filter = new PolyFilterEffect (&p, "Filter", numVoices);
                filter->createFilterStatistics();
                filter->setAttribute (PolyFilterEffect::Mode, (float) FilterBank::MoogLP, dispatch::DispatchType::ignore);
                filter->setAttribute (PolyFilterEffect::Frequency, 2000.0f, dispatch::DispatchType::ignore);
                sine->getEffectChain()->getHandler()->add (filter, nullptr);
                addModulator<SimpleEnvelope> (filter->getChainSlot (PolyFilterEffect::FrequencyChain)->getChain(), &p,
                                              "Filter Envelope", Modulation::GainMode);
            }, {} },

            { "ShapeFX", true, true, [] (FP& p)
            {
                auto* fx = addEffectOnSine (p, "ShapeFX");
                fx->setAttribute (ShapeFX::Mode, (float) ShapeFX::AtanMode, dispatch::DispatchType::ignore);
                fx->setAttribute (ShapeFX::Gain, 12.0f, dispatch::DispatchType::ignore);
                fx->setAttribute (ShapeFX::Reduce, 6.0f, dispatch::DispatchType::ignore);
                fx->setAttribute (ShapeFX::Mix, 0.7f, dispatch::DispatchType::ignore);
                fx->setAttribute (ShapeFX::BiasLeft, 0.1f, dispatch::DispatchType::ignore);
            }, {} },

            // The oversampling filters flush their tiny state values to zero at the end of every
            // block, so the render follows the host's blocks below audibility; the bound is
            // tested with the effect.
            { "ShapeFXOversampled", true, false, [] (FP& p)
            {
                auto* fx = addEffectOnSine (p, "ShapeFX");
                fx->setAttribute (ShapeFX::Mode, (float) ShapeFX::TanhMode, dispatch::DispatchType::ignore);
                fx->setAttribute (ShapeFX::Gain, 6.0f, dispatch::DispatchType::ignore);
                fx->setAttribute (ShapeFX::Oversampling, 16.0f, dispatch::DispatchType::ignore);
                fx->setAttribute (ShapeFX::Reduce, 4.0f, dispatch::DispatchType::ignore);
            }, {} },

            // Every voice shaped at four times the rate, its drive under its velocity, with a
            // bias that runs the voice's DC filter. The voices outlast the render: a voice that
            // ends cuts the tails of its filters at the end of a block.
            { "PolyshapeFX", true, true, [] (FP& p)
            {
                auto* sine = addSustainedSine (p);
                auto created = sine->getEffectChain()->getFactoryType()->createFromType ("PolyshapeFX", "Polyshape");
                auto* fx = created.release();
                sine->getEffectChain()->getHandler()->add (fx, nullptr);
                fx->setAttribute (PolyshapeFX::Drive, 12.0f, dispatch::DispatchType::ignore);
                fx->setAttribute (PolyshapeFX::Mode, (float) PolyshapeFX::AtanMode, dispatch::DispatchType::ignore);
                fx->setAttribute (PolyshapeFX::Oversampling, 1.0f, dispatch::DispatchType::ignore);
                fx->setAttribute (PolyshapeFX::Bias, 0.2f, dispatch::DispatchType::ignore);

                auto* driveChain = dynamic_cast<ModulatorChain*> (fx->getChildProcessor (PolyshapeFX::DriveModulation));
                addModulator<VelocityModulator> (driveChain, &p, "Drive Velocity", Modulation::GainMode);
            }, {} },

            { "SlotFX", true, true, [] (FP& p)
            {
                auto* slot = dynamic_cast<SlotFX*> (addEffectOnSine (p, "SlotFX"));
                slot->setEffect ("ShapeFX", false);
                slot->getCurrentEffect()->setAttribute (ShapeFX::Mode, (float) ShapeFX::TanhMode, dispatch::DispatchType::ignore);
            }, {} },

            { "Saturator", true, true, [] (FP& p)
            {
                auto* fx = addEffectOnSine (p, "Saturator");
                fx->setAttribute (SaturatorEffect::Saturation, 0.7f, dispatch::DispatchType::ignore);
                fx->setAttribute (SaturatorEffect::WetAmount, 0.8f, dispatch::DispatchType::ignore);
                fx->setAttribute (SaturatorEffect::PreGain, 6.0f, dispatch::DispatchType::ignore);
            }, {} },

            // Grains from slices of noise handed in once the instrument is prepared, in place
            // of those a file analysis would cut on the loading thread. A voice starts its
            // next grain at the start of the sub-block in which the grain index changes, so
            // the grain onsets follow the host's blocks.
            { "NoiseGrainPlayer", true, false, [] (FP& p)
            {
                auto* sine = addSustainedSine (p);
                auto created = sine->getEffectChain()->getFactoryType()->createFromType ("NoiseGrainPlayer", "Grains");
                auto* fx = created.release();
                sine->getEffectChain()->getHandler()->add (fx, nullptr);
                fx->setAttribute (NoiseGrainPlayer::Position, 0.5f, dispatch::DispatchType::ignore);
                fx->setAttribute (NoiseGrainPlayer::Mix, 0.6f, dispatch::DispatchType::ignore);
                fx->setAttribute (NoiseGrainPlayer::WhiteNoise, 3.0f, dispatch::DispatchType::ignore);
            },
            [] (FP& p)
            {
                ProcessorIterator<NoiseGrainPlayer> players (p.getMainSynthChain());
                juce::Random random (3);

                while (auto* player = players.next())
                {
                    NoiseGrainPlayer::SliceList slices;

                    for (int i = 0; i < 12; ++i)
                    {
                        slices.emplace_back (1, 400 + 37 * i);

                        for (int j = 0; j < slices.back().getNumSamples(); ++j)
                            slices.back().setSample (0, j, random.nextFloat() * 0.2f - 0.1f);
                    }

                    player->setSlices (std::move (slices));
                }
            } },

            { "Analyser", true, true, [] (FP& p)
            {
                auto* fx = addEffectOnSine (p, "Analyser");
                fx->setAttribute (AnalyserEffect::PreviewType, 3.0f, dispatch::DispatchType::ignore);
            }, {} },

            // Not sample-identical across block sizes: the reverb's head partition follows the
            // block size, so its sums differ by round-off (bounded in the engine's tests).
            { "Convolution", true, false, buildConvolution, {} },

            { "Transposer", true, true, [] (FP& p)
            {
                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
                addMidiProcessor (sine, "Transposer")->setAttribute (Transposer::TransposeAmount, 7.0f, dispatch::DispatchType::ignore);
            }, {} },

            // A script that reads every message, computes with reg variables, adds a note a
            // fifth up, moves the played note an octave up and restarts its timer: the MIDI
            // callbacks run on the audio thread.
            { "ScriptProcessor", true, true, [] (FP& p)
            {
                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
                auto* script = dynamic_cast<JavascriptMidiProcessor*> (addMidiProcessor (sine, "ScriptProcessor"));
                jassert (script != nullptr);

                const bool split = script->parseSnippetsFromString (R"(
                    reg sum = 0;
                    reg count = 0;
                    reg ticks = 0;

                    function onNoteOn()
                    {
                        sum = (sum + Message.getNoteNumber() * 3 + Message.getVelocity()) % 1000;
                        count = count + 1;
                        Synth.addNoteOn (Message.getChannel(), (Message.getNoteNumber() + 7) % 128, 40, 0);
                        Message.setNoteNumber ((Message.getNoteNumber() + 12) % 128);
                        Synth.startTimer (0.5);
                    }
                    function onNoteOff()
                    {
                        sum = (sum + Message.getNoteNumber()) % 1000;
                        Synth.addNoteOff (Message.getChannel(), (Message.getNoteNumber() + 7) % 128, 0);
                        Message.setNoteNumber ((Message.getNoteNumber() + 12) % 128);
                    }
                    function onController()
                    {
                        sum = (sum + Message.getControllerNumber() + Message.getControllerValue()) % 1000;
                    }
                    function onTimer()
                    {
                        ticks = ticks + 1;
                    }
                    function onControl(number, value)
                    {
                    }
                )");

                jassert (split);
                juce::ignoreUnused (split);
                script->compileScript();
            }, {} },

            // The two members split the keyboard and kill each other's notes. The block-size
            // comparison plays only keys of the first member, so it compares the key range;
            // a choke itself acts in the block in which the other member's note arrives.
            { "ChokeGroupProcessor", true, true, [] (FP& p)
            {
                for (auto [id, loKey, hiKey] : { std::tuple ("Low", 0, 64), std::tuple ("High", 64, 127) })
                {
                    auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, id);
                    auto* choke = addMidiProcessor (sine, "ChokeGroupProcessor");
                    choke->setAttribute (ChokeGroupProcessor::ChokeGroup, 1.0f, dispatch::DispatchType::ignore);
                    choke->setAttribute (ChokeGroupProcessor::LoKey, (float) loKey, dispatch::DispatchType::ignore);
                    choke->setAttribute (ChokeGroupProcessor::HiKey, (float) hiKey, dispatch::DispatchType::ignore);
                }
            }, {} },

            // The hardcoded script processors, each in a sine's MIDI chain, set up so that the
            // guard's chord runs through their callbacks (the front end registers their factory).
            { "LegatoWithRetrigger", true, true, [] (FP& p)
            {
                addMidiProcessor (addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine"), "LegatoWithRetrigger");
            }, {} },

            // The sustain pedal leaves as controller 1: the chord is not held past its releases.
            { "CCSwapper", true, true, [] (FP& p)
            {
                auto* swapper = dynamic_cast<HardcodedScriptProcessor*> (addMidiProcessor (addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine"), "CCSwapper"));
                swapper->setAttribute (swapper->getParameterIndex ("FirstCC"), 64.0f, dispatch::DispatchType::ignore);
                swapper->setAttribute (swapper->getParameterIndex ("SecondCC"), 1.0f, dispatch::DispatchType::ignore);
            }, {} },

            // Every release plays its key again, attenuated by the time curve.
            { "ReleaseTrigger", true, true, [] (FP& p)
            {
                auto* trigger = dynamic_cast<HardcodedScriptProcessor*> (addMidiProcessor (addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine"), "ReleaseTrigger"));
                trigger->setAttribute (trigger->getParameterIndex ("TimeAttenuate"), 1.0f, dispatch::DispatchType::ignore);
                trigger->setAttribute (trigger->getParameterIndex ("Time"), 1.0f, dispatch::DispatchType::ignore);
            }, {} },

            // It swallows the keys and plays only from its controller, the sustain pedal here,
            // whose first press may come before the first key: silence is allowed.
            { "CC2Note", false, true, [] (FP& p)
            {
                auto* ccToNote = dynamic_cast<HardcodedScriptProcessor*> (addMidiProcessor (addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine"), "CC2Note"));
                ccToNote->setAttribute (ccToNote->getParameterIndex ("ccSelector"), 64.0f, dispatch::DispatchType::ignore);
            }, {} },

            { "ChannelFilter", true, true, [] (FP& p)
            {
                auto* filter = dynamic_cast<HardcodedScriptProcessor*> (addMidiProcessor (addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine"), "ChannelFilter"));
                filter->setAttribute (filter->getParameterIndex ("channelNumber"), 1.0f, dispatch::DispatchType::ignore);
            }, {} },

            { "ChannelSetter", true, true, [] (FP& p)
            {
                auto* setter = dynamic_cast<HardcodedScriptProcessor*> (addMidiProcessor (addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine"), "ChannelSetter"));
                setter->setAttribute (setter->getParameterIndex ("channelNumber"), 3.0f, dispatch::DispatchType::ignore);
            }, {} },

            // Muting every note-on (fixing stuck notes) is meant to be silent.
            { "MidiMuter", false, true, [] (FP& p)
            {
                auto* muter = dynamic_cast<HardcodedScriptProcessor*> (addMidiProcessor (addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine"), "MidiMuter"));
                muter->setAttribute (muter->getParameterIndex ("ignoreButton"), 1.0f, dispatch::DispatchType::ignore);
                muter->setAttribute (muter->getParameterIndex ("fixStuckNotes"), 1.0f, dispatch::DispatchType::ignore);
            }, {} },

            // Two octaves over the held chord, a step of 1/32.
            { "Arpeggiator", true, true, [] (FP& p)
            {
                auto* arp = dynamic_cast<HardcodedScriptProcessor*> (addMidiProcessor (addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine"), "Arpeggiator"));
                arp->setAttribute (arp->getParameterIndex ("SpeedKnob"), 14.0f, dispatch::DispatchType::ignore);
                arp->setAttribute (arp->getParameterIndex ("OctaveRange"), 1.0f, dispatch::DispatchType::ignore);
            }, {} },

            // Within the guard's render only the first beat clicks, in the first block of
            // every block pattern, so its noise and tone repeat sample for sample.
            { "MidiMetronome", true, true, [] (FP& p)
            {
                auto* sine = addGenerator<SineSynth> (*p.getMainSynthChain(), &p, "Sine");
                auto* player = new MidiPlayer (&p, "Player");
                player->setOwnerSynth (sine);
                sine->getMidiProcessorChain()->getHandler()->add (player, nullptr);
                player->addSequence (makePlayerSequence(), true);

                auto created = sine->getEffectChain()->getFactoryType()->createFromType ("MidiMetronome", "Metronome");
                auto* metronome = created.release();
                sine->getEffectChain()->getHandler()->add (metronome, nullptr);

                auto state = metronome->exportState();
                state.setProperty ("PlayerID", "Player", nullptr);
                state.setProperty ("Enabled", 1.0f, nullptr);
                metronome->restoreState (state);
            },
            [] (FP& p)
            {
                ProcessorIterator<MidiPlayer> players (p.getMainSynthChain());

                while (auto* player = players.next())
                    player->play (0);
            } },

            // Two unsynced players of one file written once per run, loaded here on the message
            // thread: a pitch-tracked forward loop over a part of the file, and a reversed loop
            // over all of it; and a tempo-synced player of a file at another rate than the
            // synth's, whose voices stretch.
            { "AudioLooper", true, true, [] (FP& p)
            {
                static const LoopFile source (44100.0);

                // Synced voices run a stretch engine each, which takes minutes through every block
                // pattern of this row in the debug build: they have a guard test of their own,
                // and their renders are compared across block sizes with the player's tests.
                for (const bool reversed : { false, true })
                {
                    auto* looper = addGenerator<AudioLooper> (*p.getMainSynthChain(), &p, reversed ? "Reversed Looper" : "Looper");
                    looper->setLoadedFile (source.file.getFullPathName());
                    looper->setAttribute (AudioLooper::LoopEnabled, 1.0f, dispatch::DispatchType::ignore);
                    looper->setAttribute (AudioLooper::Reversed, reversed ? 1.0f : 0.0f, dispatch::DispatchType::ignore);
                    looper->setAttribute (AudioLooper::PitchTracking, reversed ? 0.0f : 1.0f, dispatch::DispatchType::ignore);

                    if (! reversed)
                        looper->getBuffer().setLoopRange ({ 1000, 4500 }, juce::dontSendNotification);
                }
            }, {} },

            // Two mip-map sets of eight tables, morphed by an LFO and bent half way.
            { "WavetableSynth", true, true, [] (FP& p)
            {
                auto* synth = addGenerator<WavetableSynth> (*p.getMainSynthChain(), &p, "Wavetable");
                juce::ValueTree wavetable ("wavetableData");

                for (auto [root, loKey, hiKey, size] : { std::tuple (48, 0, 59, 1024), std::tuple (72, 60, 127, 256) })
                {
                    juce::MemoryOutputStream data;

                    for (int t = 0; t < 8; ++t)
                        for (int i = 0; i < size; ++i)
                            data.writeFloat ((float) std::sin (juce::MathConstants<double>::twoPi * (t + 1) * i / size) / (float) (t + 1));

                    juce::ValueTree set ("wavetable");
                    set.setProperty ("data", data.getMemoryBlock(), nullptr);
                    set.setProperty ("amount", 8, nullptr);
                    set.setProperty ("Root", root, nullptr);
                    set.setProperty ("LoKey", loKey, nullptr);
                    set.setProperty ("HiKey", hiKey, nullptr);
                    wavetable.appendChild (set, nullptr);
                }

                synth->loadWavetableFromValueTree (wavetable);
                synth->setAttribute (WavetableSynth::TableIndexValue, 0.5f, dispatch::DispatchType::ignore);
                synth->setAttribute (WavetableSynth::BendValue, 50.0f, dispatch::DispatchType::ignore);
                synth->setAttribute (WavetableSynth::RefreshMipmap, 1.0f, dispatch::DispatchType::ignore);

                // A fast saw, so that its values are not taken as constant (see the global modulators).
                auto* index = dynamic_cast<ModulatorChain*> (synth->getChildProcessor (WavetableSynth::TableIndexModulation));
                auto* lfo = addTimeVariantModulator<LfoModulator> (index, &p, "Index LFO", Modulation::GainMode);
                lfo->setAttribute (LfoModulator::WaveFormType, (float) LfoModulator::Saw, dispatch::DispatchType::ignore);
                lfo->setAttribute (LfoModulator::Frequency, 10.0f, dispatch::DispatchType::ignore);

            }, {} },
            // The same sampler picking its sounds through a complex group manager.
            { "StreamingSamplerWithGroupManager", true, true, [] (FP& p)
            {
                addGuardedSampler (p);
                addGroupManagerToGuardedSamplers (p);
            },
            {},
            [] (FP& p)
            {
                waitForGuardedSamplers (p);
            } },
            // Both oscillators with hard sync, a pulse width and pans, and LFOs on the mix and
            // the second pitch chain, so that the modulated mix, the pan, the per-sample pitch
            // and the sync paths all run.
            { "WaveSynth", true, true, [] (FP& p)
            {
                auto* wave = addGenerator<WaveSynth> (*p.getMainSynthChain(), &p, "Wave");
                wave->getMixChain()->getHandler()->add (new LfoModulator (&p, "Mix LFO", Modulation::GainMode), nullptr);
                wave->getOsc2PitchChain()->getHandler()->add (new LfoModulator (&p, "Osc2 Pitch LFO", Modulation::PitchMode), nullptr);
                wave->setAttribute (WaveSynth::WaveForm2, (float) WaveSynth::Square, dispatch::DispatchType::ignore);
                wave->setAttribute (WaveSynth::PulseWidth2, 0.3f, dispatch::DispatchType::ignore);
                wave->setAttribute (WaveSynth::SemiTones2, 7.0f, dispatch::DispatchType::ignore);
                wave->setAttribute (WaveSynth::HardSync, 1.0f, dispatch::DispatchType::ignore);
                wave->setAttribute (WaveSynth::Pan1, -40.0f, dispatch::DispatchType::ignore);
                wave->setAttribute (WaveSynth::Pan2, 60.0f, dispatch::DispatchType::ignore);
            }, {} },
            // A tempo-synced loop player of a file at another rate than the synth's, so that its
            // voices stretch and resample. A synced voice primes its stretch engine with the
            // engine's latency of input when it starts, some 75 ms in the debug build, so the
            // chords of 128 and 256 notes took minutes: two voices that hear only the three
            // lowest keys still start, steal and stretch at every pattern and chord size.
            { "AudioLooperSynced", true, true, [] (FP& p)
            {
                static const LoopFile source (48000.0);

                auto* synced = new AudioLooper (&p, "Synced Looper", 2);
                synced->ensureDefaultEnvelope();
                p.getMainSynthChain()->getHandler()->add (synced, nullptr);
                synced->setLoadedFile (source.file.getFullPathName());
                synced->setAttribute (AudioLooper::LoopEnabled, 1.0f, dispatch::DispatchType::ignore);
                synced->setAttribute (AudioLooper::SyncMode, 4.0f, dispatch::DispatchType::ignore);

                auto* lowestKeys = new ChokeGroupProcessor (&p, "Lowest Keys");
                lowestKeys->setAttribute (ChokeGroupProcessor::HiKey, 3.0f, dispatch::DispatchType::ignore);
                synced->getMidiProcessorChain()->getHandler()->add (lowestKeys, nullptr);
            }, {} },
        };
    }
}

const std::vector<GuardedModule>& getGuardedModules()
{
    static const auto rows = createRows();
    return rows;
}

const GuardedModule& getGuardedModule (const char* type)
{
    for (const auto& row : getGuardedModules())
        if (juce::String (row.type) == type)
            return row;

    ADD_FAILURE() << "no guard row for " << type;
    return getGuardedModules().front();
}

} // namespace orvo::testing
