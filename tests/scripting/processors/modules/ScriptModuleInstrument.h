#pragma once

#include "engine/modules/ModuleTypes.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ScriptProcessorTypes.h"
#include "scripting/processors/modules/ScriptModuleTypes.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

namespace orvo::testing
{

/** An instrument with one sine generator, to which tests add the script module types by
    their type ids (as a saved module tree creates them), write their callbacks and compile.
*/
struct ScriptModuleInstrument
{
    static constexpr double sampleRate = 44100.0;
    static constexpr int blockSize = 512;

    enum class Place { gainChain, pitchChain, effectChain, synthChain };

    /** The generator plays one voice fewer than it has at once: the last is kept for a
        voice it kills to fade out in.
    */
    explicit ScriptModuleInstrument (int numSineVoices = 8)
    {
        MessageWithIcon::setAnswerProvider ([] (MessageWithIcon::WindowKind, const juce::String&, const juce::String&)
        {
            return juce::var (false);
        });

        registerModuleTypes();
        installScriptProcessors (instrument);
        registerScriptModuleTypes();

        sine = new SineSynth (&instrument, "Sine", numSineVoices);
        sine->ensureDefaultEnvelope();
        instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);
    }

    ~ScriptModuleInstrument()   { MessageWithIcon::setAnswerProvider ({}); }

    Chain* getChain (Place place)
    {
        switch (place)
        {
            case Place::gainChain:      return sine->getGainChain();
            case Place::pitchChain:     return sine->getPitchChain();
            case Place::effectChain:    return sine->getEffectChain();
            case Place::synthChain:     return const_cast<ModulatorSynthChain*> (instrument.getMainSynthChain());
        }

        return nullptr;
    }

    /** Creates the type through the chain's factory and appends it to the chain. */
    template <typename Type = Processor>
    Type* add (Place place, const char* typeId, const juce::String& id = "Script")
    {
        auto* chain = getChain (place);
        auto p = chain->getFactoryType()->createFromType (juce::Identifier (typeId), id);

        if (p == nullptr)
        {
            ADD_FAILURE() << typeId << " is not created by its type id";
            return nullptr;
        }

        auto* raw = p.release();
        chain->getHandler()->add (raw, nullptr);
        return dynamic_cast<Type*> (raw);
    }

    /** Writes a callback's body (onInit: its whole text) into its snippet. */
    static void setCallback (JavascriptProcessor& jp, int index, const juce::String& body)
    {
        auto* s = jp.getSnippet (index);
        ASSERT_NE (s, nullptr);

        if (s->getCallbackName().toString() == "onInit")
        {
            s->replaceContent (body);
            return;
        }

        s->replaceContent ("function " + s->getCallbackName().toString() + "(" + s->getParameterNames().joinIntoString (", ")
                           + ")\n{\n" + body + "\n}\n");
    }

    /** Compiles, at once or, once the instrument was prepared, on the script thread, and
        waits for the result.
    */
    static juce::Result compile (JavascriptProcessor& jp)
    {
        bool done = false;
        juce::Result result = juce::Result::fail ("not compiled");
        jp.compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { result = r.r; done = true; });

        for (int i = 0; i < 200 && ! done; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        return result;
    }

    juce::AudioSampleBuffer render (const juce::MidiBuffer& midi, int length, int samplesPerBlock = blockSize)
    {
        instrument.prepareToPlay (sampleRate, samplesPerBlock);
        return instrument.renderInBlocks (midi, length, samplesPerBlock);
    }

    TestInstrumentProcessor instrument;
    SineSynth* sine = nullptr;
};

/** One held note, loud enough to compare levels. */
inline juce::MidiBuffer heldNote (int noteNumber = 64)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, noteNumber, 1.0f), 0);
    return midi;
}

} // namespace orvo::testing
