#pragma once

#include "engine/modules/ModuleTypes.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/ScriptProcessorTypes.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

namespace orvo::testing
{

/** A control of the script interface without a component type of its own: enough for the
    processor's routing of values.
*/
struct TestComponent  : public ScriptingApi::Content::ScriptComponent
{
    TestComponent (ScriptingApi::Content* c, const juce::Identifier& componentName, bool button = false, int group = 0)
        : ScriptComponent (c != nullptr ? c->getContentOwner() : nullptr, componentName), buttonFlag (button)
    {
        if (group != 0)
            propertyTree.setProperty (ScriptingApi::Content::radioGroupId, group, nullptr);
    }

    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptComponentWrapperFactory&, int) override  { return nullptr; }

    bool isButton() const override          { return buttonFlag; }
    int getMacroIndex() const override      { return macroIndex; }

    bool buttonFlag = false;
    int macroIndex = -1;
};

/** An instrument with one sine generator whose MIDI chain runs a script MIDI processor. */
struct ScriptProcessorInstrument
{
    static constexpr int blockSize = 512;
    static constexpr double sampleRate = 44100.0;

    ScriptProcessorInstrument()
    {
        // Windows are answered, not shown: the titles are kept for the tests.
        MessageWithIcon::setAnswerProvider ([this] (MessageWithIcon::WindowKind, const juce::String& title, const juce::String&)
        {
            windowTitles.add (title);
            return juce::var (false);
        });

        registerModuleTypes();
        installScriptProcessors (instrument);

        sine = new SineSynth (&instrument, "Sine", 8);
        sine->ensureDefaultEnvelope();
        instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);

        script = new JavascriptMidiProcessor (&instrument, "Script");
        script->setOwnerSynth (sine);
        sine->getMidiProcessorChain()->getHandler()->add (script, nullptr);
    }

    ~ScriptProcessorInstrument()    { MessageWithIcon::setAnswerProvider ({}); }

    /** Splits the merged script into the snippets and compiles it at once (the audio does
        not run yet).
    */
    JavascriptProcessor::SnippetResult compile (const juce::String& code)
    {
        EXPECT_TRUE (script->parseSnippetsFromString (code));
        return compileSnippets();
    }

    JavascriptProcessor::SnippetResult compileSnippets()
    {
        JavascriptProcessor::SnippetResult result (juce::Result::fail ("not compiled"), -1);
        script->compileScript ([&result] (const JavascriptProcessor::SnippetResult& r) { result = r; });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        return result;
    }

    void prepare()  { instrument.prepareToPlay (sampleRate, blockSize); }

    juce::var evaluate (const juce::String& expression)
    {
        return script->getScriptEngine()->evaluate (expression);
    }

    /** evaluate() under the script lock, for while the script thread may run callbacks. */
    juce::var evaluateLocked (const juce::String& expression)
    {
        const juce::ScopedLock sl (instrument.getLockForType (LockHelpers::ScriptLock));
        return evaluate (expression);
    }

    /** A script with all six callbacks, the bodies given. */
    static juce::String makeScript (const juce::String& onInit, const juce::String& onNoteOn = {},
                                    const juce::String& onNoteOff = {}, const juce::String& onController = {},
                                    const juce::String& onTimer = {}, const juce::String& onControl = {})
    {
        juce::String s;
        s << onInit << "\n"
          << "function onNoteOn()\n{\n" << onNoteOn << "\n}\n"
          << "function onNoteOff()\n{\n" << onNoteOff << "\n}\n"
          << "function onController()\n{\n" << onController << "\n}\n"
          << "function onTimer()\n{\n" << onTimer << "\n}\n"
          << "function onControl(number, value)\n{\n" << onControl << "\n}\n";
        return s;
    }

    juce::StringArray windowTitles;
    TestInstrumentProcessor instrument;
    SineSynth* sine = nullptr;
    JavascriptMidiProcessor* script = nullptr;
};

} // namespace orvo::testing
