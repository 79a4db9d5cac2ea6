#pragma once

#include "engine/processors/modulators/VoiceStartModulator.h"
#include "scripting/processors/modules/ScriptModule.h"

namespace orvo
{

/** A voice-start modulator whose value for each new voice is what its script's "onVoiceStart"
    returns. It sees the events of its chain's sound generator: note-offs run "onVoiceStop",
    controllers "onController". It has no network branch.
*/
class JavascriptVoiceStartModulator  : public ScriptModule,
                                       public VoiceStartModulator
{
public:
    enum Callback { onInit = 0, onVoiceStart, onVoiceStop, onController, onControl, numCallbacks };

    JavascriptVoiceStartModulator (MainController* mc, const juce::String& id, int numVoices, int modulationMode);
    ~JavascriptVoiceStartModulator() override;

    static juce::Identifier getClassType()                     { return "ScriptVoiceStartModulator"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "Script Voice Start Modulator"; }
    juce::String getDescription() const override               { return "Creates a scriptable modulation value at the start of the voice."; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Path getIcon() const override                        { return createScriptIcon(); }

    //==============================================================================
    void registerApiClasses() override;
    int getControlCallbackIndex() const override               { return onControl; }
    bool isPolyphonic() const override                         { return false; }

    //==============================================================================
    float getAttribute (int index) const override              { return getScriptAttribute (index); }
    float getDefaultValue (int) const override                 { return 1.0f; }
    juce::Identifier getParameterId (int index) const override { return getIdentifierForParameterIndex (index); }
    int getParameterIndex (const juce::Identifier& id) const override  { return getScriptParameterIndex (id); }
    int getNumParameters() const override;
    int getNumAttributes() const override                      { return getNumScriptAttributes(); }

    //==============================================================================
    /** Shows the event to the script's Message and Synth objects; a note-off runs
        "onVoiceStop" (voice index 0), a controller "onController". Audio thread.
    */
    void handleEvent (const OrvoEvent& e) override;

    /** Never reached: start values come from "onVoiceStart". */
    float computeStartValue (const OrvoEvent&) override        { return 0.0f; }

    /** Runs "onVoiceStart" for the voice; its return value becomes the voice's start value.
        Audio thread.
    */
    float startVoice (int voiceIndex) override;

    //==============================================================================
    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

protected:
    void applyAttribute (int index, float newValue) override   { setScriptAttribute (index, newValue); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JavascriptVoiceStartModulator)
};

} // namespace orvo
