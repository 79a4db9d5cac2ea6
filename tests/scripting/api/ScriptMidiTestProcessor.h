#pragma once

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/midi/MidiProcessor.h"
#include "scripting/api/MidiScriptApiObjects.h"
#include "tests/scripting/api/HolderFactory.h"

#include <gtest/gtest.h>

namespace orvo::testing
{

/** A MIDI processor that runs a script's "onNoteOn", "onNoteOff", "onController" and "onTimer"
    callbacks as the script processors will: the Message object points at the event for the
    callback, the Synth object follows the keys, the all-notes-off callback replaces the note
    callbacks. It is the script engine's owner.
*/
class ScriptMidiTestProcessor  : public MidiProcessor,
                                 public ScriptEngineOwner
{
public:
    enum Callback { onNoteOn = 0, onNoteOff, onController, onTimer, numCallbacks };

    ScriptMidiTestProcessor (MainController* mc, const juce::String& id)
        : MidiProcessor (mc, id), controller (mc), engine (this)
    {
        engine.registerCallbackName ("onNoteOn", 0, 0.0);
        engine.registerCallbackName ("onNoteOff", 0, 0.0);
        engine.registerCallbackName ("onController", 0, 0.0);
        engine.registerCallbackName ("onTimer", 0, 0.0);
    }

    /** Registers the objects for the owner synth and runs the script as onInit. */
    juce::Result compile (const juce::String& code)
    {
        {
            // A test may compile again while the audio renders: the callbacks read the objects.
            const LockHelpers::ScopedTypeLock audioLock (controller, LockHelpers::AudioLock);
            objects = ScriptingApi::registerMidiScriptApiObjects (engine, this, getOwnerSynth());
            engine.registerApiClass (new HolderFactory (this));
        }

        inOnInit = true;
        auto r = engine.execute (code);
        inOnInit = false;
        return r;
    }

    //==============================================================================
    juce::Identifier getType() const override           { static const juce::Identifier id ("ScriptMidiTestProcessor"); return id; }
    juce::String getName() const override               { return "Script MIDI test processor"; }
    juce::String getDescription() const override        { return {}; }
    float getAttribute (int) const override             { return 0.0f; }
    void applyAttribute (int, float) override           {}

    void processEvent (OrvoEvent& e) override
    {
        objects.synth->updateKeyState (e);
        objects.message->setMessage (e);

        if (e.isAllNotesOff())
            objects.message->callAllNotesOffCallback();
        else if (e.isNoteOn())
            run (onNoteOn);
        else if (e.isNoteOff())
            run (onNoteOff);
        else if (e.isController() || e.isPitchBend() || e.isAftertouch())
            run (onController);
        else if (e.isTimerEvent() && e.getChannel() == getTimerSlotIndex())
            run (onTimer);

        objects.message->clearMessage();
    }

    //==============================================================================
    MainController* getMainControllerForScripts() override  { return controller; }
    MidiProcessor* getScriptMidiProcessor() override        { return this; }
    bool isInOnInit() const override                        { return inOnInit; }

    OrvoJavascriptEngine& getEngine() noexcept              { return engine; }
    const ScriptingApi::MidiScriptApiObjects& getObjects() const noexcept  { return objects; }

    /** The first error a callback raised, for the test to show. */
    juce::String firstError;
    int numCallbackRuns = 0;

private:
    void run (Callback c)
    {
        juce::Result r = juce::Result::ok();
        engine.executeCallback ((int) c, &r);
        ++numCallbackRuns;

        if (r.failed() && firstError.isEmpty())
            firstError = r.getErrorMessage();
    }

    MainController* controller;
    OrvoJavascriptEngine engine;
    ScriptingApi::MidiScriptApiObjects objects;
    bool inOnInit = false;
};

} // namespace orvo::testing
