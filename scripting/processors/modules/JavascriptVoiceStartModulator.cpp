/*
 * Turns the script's callbacks into per-voice start values. Each event first updates the Message
 * and Synth objects and then may run a callback, so a script reads the state of the current event.
 * A new voice comes in through startVoice(), which leaves the script's result in pendingStartValue
 * before the base class takes over.
 */
#include "scripting/processors/modules/JavascriptVoiceStartModulator.h"

#include "engine/processors/synths/ModulatorSynth.h"
#include "scripting/api/Message.h"
#include "scripting/api/Synth.h"

namespace orvo
{

JavascriptVoiceStartModulator::JavascriptVoiceStartModulator (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode)
    : Modulation (modulationMode),
      ScriptModule (mc),
      VoiceStartModulator (mc, id, voiceAmount, modulationMode)
{
    initContent();

    // The order must match the Callback enum, since callbacks are addressed by index: "onInit" is
    // 0 and "onControl" is 4.
    addSnippet ("onInit");
    addSnippet ("onVoiceStart", "voiceIndex");
    addSnippet ("onVoiceStop", "voiceIndex");
    addSnippet ("onController");
    addSnippet ("onControl", "number value");

    appendScriptEditorStates (editorStateIdentifiers);
}

JavascriptVoiceStartModulator::~JavascriptVoiceStartModulator()
{
    // The engine goes first, then the networks, both while the derived object still exists.
    cleanupEngine();

    // the networks go while the module they may reach into is whole
    clearAllNetworks();
}

void JavascriptVoiceStartModulator::registerApiClasses()
{
    registerModuleApi (ApiSet::voiceStartModulator, *this, this);
}

int JavascriptVoiceStartModulator::getNumParameters() const
{
    // Counts interface components, or 0 without an interface; getNumAttributes() instead follows a
    // network when there is one.
    auto* c = getScriptingContent();
    return c != nullptr ? c->getNumComponents() : 0;
}

//==============================================================================
void JavascriptVoiceStartModulator::handleEvent (const OrvoEvent& e)
{
    if (messageObject != nullptr)
        messageObject->setMessageReadOnly (e);

    if (synthObject != nullptr)
        synthObject->updateKeyState (e);

    // A note-on runs nothing here, because its callback belongs to startVoice(), where the voice
    // index is known.
    if (e.isNoteOff())
    {
        if (isSnippetActive (onVoiceStop))
        {
            setCallbackArgument (onVoiceStop, 0, 0);
            runCallback (onVoiceStop);
        }
    }
    else if (e.isController())
    {
        runCallback (onController);
    }
}

float JavascriptVoiceStartModulator::startVoice (int voiceIndex)
{
    if (isSnippetActive (onVoiceStart))
    {
        if (auto* synth = synthObject != nullptr ? synthObject->getOwnerSynth() : nullptr)
        {
            // Gain and pitch return to 1 before the callback runs; done afterwards, this would
            // wipe out whatever the script sets for the voice.
            synth->setVoiceGainValue (voiceIndex, 1.0f);
            synth->setVoicePitchValue (voiceIndex, 1.0);
        }

        setCallbackArgument (onVoiceStart, 0, voiceIndex);
        // Must be stored before the base call below. A callback that returns nothing gives an
        // empty var, which converts to 0.
        pendingStartValue = (float) runCallback (onVoiceStart);
    }

    return VoiceStartModulator::startVoice (voiceIndex);
}

//==============================================================================
juce::ValueTree JavascriptVoiceStartModulator::exportState() const
{
    auto v = VoiceStartModulator::exportState();
    saveContent (v);
    saveScript (v);
    return v;
}

void JavascriptVoiceStartModulator::restoreState (const juce::ValueTree& v)
{
    VoiceStartModulator::restoreState (v);
    restoreScript (v);
    restoreContent (v);
}

} // namespace orvo
