#pragma once

#include "engine/processors/base/ProcessorWithExternalData.h"
#include "scripting/api/Message.h"
#include "scripting/api/Sampler.h"
#include "scripting/api/Synth.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/hardcoded/HardcodedControlList.h"

namespace orvo
{

/** The base of the MIDI processors whose callbacks are compiled code: they look like script
    MIDI processors (interface controls that are their attributes and are saved with them, the
    callbacks "onInit", "onNoteOn", "onNoteOff", "onController", "onTimer", "onControl") but run
    no script.

    processEvent() dispatches each event to the callback of its type with the Message object
    pointed at it; the callbacks act on the event through the Message, Synth and Sampler
    objects, as a script would. A control change calls onControl() where it happens. A restore
    runs onInit() again, restores the control values and calls onControl() once per control in
    order. The hardcoded script factory creates them.
*/
class HardcodedScriptProcessor  : public ScriptBaseMidiProcessor,
                                  public ProcessorWithDynamicExternalData
{
public:
    using Control = HardcodedControlList::Control;

    HardcodedScriptProcessor (MainController* mc, const juce::String& id, ModulatorSynth* ownerSynth);
    ~HardcodedScriptProcessor() override;

    //==============================================================================
    /** Limits the value (HardcodedControlList::Control::limitValue), sets the i-th control
        and calls the control callback; a value that is no number changes nothing.
    */
    void applyAttribute (int index, float newValue) override;

    int getNumAttributes() const override                   { return controls.getNumControls(); }
    int getParameterIndex (const juce::Identifier& id) const override;

    /** The "Processor" tree with the control values (and the packs' and tables' data) in its
        "Content" child.
    */
    juce::ValueTree exportState() const override;

    /** Restores bypass and children, runs onInit() again, restores the control values and
        calls the control callback for every control in order.
    */
    void restoreState (const juce::ValueTree& v) override;

    //==============================================================================
    /** The dispatcher of every hardcoded processor. Audio thread. */
    void processEvent (OrvoEvent& e) override;

    /** Calls onControl(); a thrown text ends it and is dropped. Where the control changes. */
    void controlCallback (ScriptingApi::Content::ScriptComponent* component, const juce::var& value) override;

    /** There is no "onControl" snippet: the callback is compiled code. */
    int getControlCallbackIndex() const override            { return -1; }

    HardcodedControlList& getContent() noexcept             { return controls; }
    const HardcodedControlList& getContent() const noexcept { return controls; }

    ScriptingApi::Message& getMessageObject() noexcept      { return *messageObject; }
    ScriptingApi::Synth& getSynthObject() noexcept          { return *synthObject; }
    ScriptingApi::Sampler& getSamplerObject() noexcept      { return *samplerObject; }

    //==============================================================================
    /** The callbacks, called by the dispatcher and the restore; all empty here. */
    virtual void onInit() {}
    virtual void onNoteOn() {}
    virtual void onNoteOff() {}
    virtual void onController() {}
    virtual void onTimer (int offset)                       { juce::ignoreUnused (offset); }
    virtual void onControl (Control* c, const juce::var& value)   { juce::ignoreUnused (c, value); }
    virtual void onAllNotesOff() {}

protected:
    /** Appends the names of the controls, in order, to the parameter ids. */
    void registerControlParameters();

    /** The seconds since the engine started (the Engine object's uptime). */
    double getUptime() const noexcept;

    // Made before the controls: the list is a view of the content.
    struct ContentInitialiser
    {
        explicit ContentInitialiser (ProcessorWithScriptingContent& p)   { p.initContent(); }
    };

    ContentInitialiser contentInitialiser { *this };
    HardcodedControlList controls { content.get() };

    juce::ReferenceCountedObjectPtr<ScriptingApi::Message> messageObject;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Synth> synthObject;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Sampler> samplerObject;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HardcodedScriptProcessor)
};

} // namespace orvo
