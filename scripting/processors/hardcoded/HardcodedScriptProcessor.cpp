/*
 * Runs compiled callbacks in the place of a script: events reach them through processEvent(),
 * control changes through controlCallback(). Both catch a thrown juce::String, so an error ends
 * one callback and not the caller. Saving adds the control values to the base state, and restoring
 * rebuilds the controls before it fills them and reports them to onControl().
 */
#include "scripting/processors/hardcoded/HardcodedScriptProcessor.h"

#include "engine/main_controller/MainController.h"

namespace orvo
{

// The content and the control list are member initialisers and so exist before this body runs. The
// Message object comes first because the Synth object is given a pointer to it. onInit() is not
// called here, as a base constructor cannot reach an override; derived constructors call it
// themselves.
HardcodedScriptProcessor::HardcodedScriptProcessor (MainController* mc, const juce::String& id, ModulatorSynth* synthToUse)
    : ScriptBaseMidiProcessor (mc, id),
      ProcessorWithDynamicExternalData (mc)
{
    messageObject = new ScriptingApi::Message (this, nullptr);
    synthObject = new ScriptingApi::Synth (this, messageObject.get(), synthToUse);
    samplerObject = new ScriptingApi::Sampler (this, synthToUse);
}

HardcodedScriptProcessor::~HardcodedScriptProcessor() = default;

//==============================================================================
void HardcodedScriptProcessor::applyAttribute (int index, float newValue)
{
    auto value = (double) newValue;

    // The limit is applied in double to the local value, and the result goes on to the base class
    // as float.
    if (auto* c = controls.getControl (index); c != nullptr && c->limitValue (value))
        ScriptBaseMidiProcessor::applyAttribute (index, (float) value);
}

int HardcodedScriptProcessor::getParameterIndex (const juce::Identifier& id) const
{
    return controls.indexOf (id);
}

// Appends without looking for duplicates, so it belongs in the derived constructor after the
// controls are made, not in onInit(), which runs again on a restore.
void HardcodedScriptProcessor::registerControlParameters()
{
    for (int i = 0; i < controls.getNumControls(); ++i)
        parameterNames.add (controls.getControl (i)->getName());
}

double HardcodedScriptProcessor::getUptime() const noexcept
{
    auto* mc = getMainController();
    return mc != nullptr ? mc->getUptime() : 0.0;
}

//==============================================================================
juce::ValueTree HardcodedScriptProcessor::exportState() const
{
    auto v = ScriptBaseMidiProcessor::exportState();
    saveDataObjectCounts (v);

    // A ValueTree is a handle to shared data: what is added to the child shows up in the returned
    // tree.
    auto contentTree = v.getChildWithName (ProcessorWithScriptingContent::contentTypeId);
    controls.addDataToState (contentTree);
    return v;
}

// The order matters: the data object counts come before onInit(), which may fetch a table, and
// onInit() makes the controls that the values go into. The callbacks run last, so that one reading
// another control finds its restored value.
void HardcodedScriptProcessor::restoreState (const juce::ValueTree& v)
{
    MidiProcessor::restoreState (v);
    restoreDataObjectCounts (v);

    onInit();

    controls.restoreFromValueTree (v.getChildWithName (ProcessorWithScriptingContent::contentTypeId));

    for (int i = 0; i < controls.getNumControls(); ++i)
    {
        auto* c = controls.getControl (i);
        controlCallback (c, c->getNumber());
    }
}

//==============================================================================
void HardcodedScriptProcessor::controlCallback (ScriptingApi::Content::ScriptComponent* component, const juce::var& value)
{
    try
    {
        onControl (static_cast<Control*> (component), value);
    }
    catch (const juce::String&)
    {
        // An error ends the callback; the compiled callers have nobody to report it to.
    }
}

void HardcodedScriptProcessor::processEvent (OrvoEvent& e)
{
    currentEvent = &e;
    messageObject->setMessage (e);
    messageObject->ignoreEvent (false);
    synthObject->updateKeyState (e);

    try
    {
        if (e.isNoteOn())                   onNoteOn();
        else if (e.isNoteOff())             onNoteOff();
        else if (e.isController() || e.isPitchBend() || e.isAftertouch())
                                            onController();
        else if (e.isAllNotesOff())         onAllNotesOff();
        else if (e.isTimerEvent() && e.getChannel() == getTimerSlotIndex())
        {
            onTimer (e.getTimeStamp());
            e.ignoreEvent (true);
        }
    }
    catch (const juce::String&)
    {
        // The event goes on as the callback left it.
    }

    // Also reached after a caught error, so neither pointer outlives the event.
    messageObject->clearMessage();
    currentEvent = nullptr;
}

} // namespace orvo
