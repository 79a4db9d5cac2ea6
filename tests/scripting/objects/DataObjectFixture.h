#pragma once

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/complex_data/Table.h"
#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/synths/AudioLooper.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/api/CoreApiObjects.h"
#include "scripting/api/Engine.h"
#include "scripting/api/Synth.h"
#include "language/interpreter/debug/ApiProviderBase.h"
#include "tests/scripting/api/ScriptMidiTestProcessor.h"
#include "tests/support/TestInstrumentProcessor.h"

namespace orvo::testing
{

/** A script processor with data slots of its own, as the scripted modules have them: what the
    Engine's "createAndRegister..." objects register in.
*/
class SlotScriptProcessor  : public ScriptMidiTestProcessor,
                             public ProcessorWithDynamicExternalData,
                             public ApiProviderBase::Holder
{
public:
    SlotScriptProcessor (MainController* mc, const juce::String& id)
        : ScriptMidiTestProcessor (mc, id), ProcessorWithDynamicExternalData (mc) {}

    // The objects that call script functions back find the engine here, as in the real
    // script processors.
    ApiProviderBase* getProviderBase() override      { return &getEngine(); }
};

/** An instrument whose main chain holds a sine generator and an audio loop player, with a script
    processor in the main chain's MIDI chain: the script's lookups reach both generators and
    the modulators and effects the script adds to the main chain.
*/
struct DataObjectInstrument
{
    static constexpr int blockSize = 512;
    static constexpr double sampleRate = 44100.0;

    DataObjectInstrument()
    {
        registerModuleTypes();
        auto* chain = instrument.getMainSynthChain();

        sine = new SineSynth (&instrument, "Sine", 8);
        sine->ensureDefaultEnvelope();
        chain->getHandler()->add (sine, nullptr);

        looper = new AudioLooper (&instrument, "Looper", 8);
        chain->getHandler()->add (looper, nullptr);

        script = new SlotScriptProcessor (&instrument, "Script");
        script->setOwnerSynth (chain);
        chain->getMidiProcessorChain()->getHandler()->add (script, nullptr);

        engineObject = new ScriptingApi::Engine (script, &script->getEngine());
        script->getEngine().registerApiClass (engineObject);
        script->getEngine().registerNativeObject ("Buffer", new juce::VariantBuffer::Factory (16));
    }

    juce::Result compile (const juce::String& code)
    {
        auto r = script->compile (code);
        instrument.prepareToPlay (sampleRate, blockSize);
        return r;
    }

    juce::var eval (const juce::String& e)      { return script->getEngine().evaluate (e); }

    /** Runs more code as part of onInit (where module lookups work), keeping the variables. */
    void runInOnInit (const juce::String& code)
    {
        const auto r = script->compile (code);
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    }

    /** A stereo buffer of numSamples whose sample i is i / numSamples in both channels. */
    void loadRamp (int numSamples, double rate)
    {
        juce::AudioSampleBuffer b (2, numSamples);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                b.setSample (c, i, (float) i / (float) numSamples);

        looper->getBuffer().loadBuffer (b, rate, {});
    }

    ScriptingApi::Synth& synth()                { return *script->getObjects().synth; }

    template <typename T>
    static T* as (const juce::var& v)           { return dynamic_cast<T*> (v.getObject()); }

    TestInstrumentProcessor instrument;
    SineSynth* sine = nullptr;
    AudioLooper* looper = nullptr;
    SlotScriptProcessor* script = nullptr;
    ScriptingApi::Engine* engineObject = nullptr;
};

} // namespace orvo::testing
