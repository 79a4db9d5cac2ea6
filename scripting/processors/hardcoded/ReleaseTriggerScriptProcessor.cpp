/*
 * Swallows the incoming notes and plays new ones at the releases. onNoteOn() stores the event and
 * the time under its note number; onNoteOff() fetches both, works out a gain and sends the changed
 * copy through the Synth object. The time controls are shown or hidden on the message thread, at
 * once or through the async updater.
 */
#include "scripting/processors/hardcoded/ReleaseTriggerScriptProcessor.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"

namespace orvo
{

ReleaseTriggerScriptProcessor::ReleaseTriggerScriptProcessor (MainController* mc, const juce::String& id, ModulatorSynth* synthToUse)
    : HardcodedScriptProcessor (mc, id, synthToUse)
{
    onInit();
    registerControlParameters();
    // The controller must not be null here, unlike in getUptime(). The destructor undoes this, or
    // the MPE data would keep a pointer to a dead listener.
    mc->getMacroManager().getMidiControlAutomationHandler()->getMPEData().addListener (this);
}

ReleaseTriggerScriptProcessor::~ReleaseTriggerScriptProcessor()
{
    cancelPendingUpdate();
    getMainController()->getMacroManager().getMidiControlAutomationHandler()->getMPEData().removeListener (this);
}

void ReleaseTriggerScriptProcessor::onInit()
{
    messageHolder = new ScriptingObjects::ScriptingMessageHolder (this);
    // Must refer to the same object as messageHolder: onNoteOff() fills the holder through one and
    // sends it through the other.
    messageHolderVar = juce::var (messageHolder.get());

    // A restore runs this again: the note holders are made once.
    while (noteHolders.size() < numNoteHolders)
        noteHolders.add (new ScriptingObjects::ScriptingMessageHolder (this));

    controls.setHeight (100);
    controls.setColour (juce::Colour::fromRGB (140, 120, 200));
    controls.setName ("Release Trigger");

    timeAttenuate = &controls.addButton ("TimeAttenuate", 0, 0);
    timeKnob = &controls.addKnob ("Time", 0, 50).set ("min", 0).set ("max", 20).set ("stepSize", 0.1);
    timeTable = &controls.addTable ("TimeTable", 140, 0).set ("width", 480).set ("height", 100);
    timeTable->setTable (getTable (0));

    attenuationGain = 1.0f;
    lastNormalisedTime = 0.0;
    noteOnTimes.fill (0.0);
}

void ReleaseTriggerScriptProcessor::onControl (Control* c, const juce::var& value)
{
    juce::ignoreUnused (value);

    // The interface changes on the message thread: host automation and learned controllers
    // set the button on the audio thread.
    if (c == timeAttenuate)
    {
        if (isOnAudioThread())
            triggerAsyncUpdate();
        else
            updateVisibility();
    }
}

// Reads the button itself instead of taking a value, so a deferred call shows the latest state.
void ReleaseTriggerScriptProcessor::updateVisibility()
{
    const auto shown = timeAttenuate->getNumber() > 0.5;
    timeKnob->showControl (shown);
    timeTable->showControl (shown);
}

void ReleaseTriggerScriptProcessor::handleAsyncUpdate()
{
    updateVisibility();
}

void ReleaseTriggerScriptProcessor::onNoteOn()
{
    currentEvent->ignoreEvent (true);

    // Numbers above 127 share the last slot: 200 is stored under 127, and onNoteOff() maps it the
    // same way.
    const auto i = juce::jmin (numNoteHolders - 1, currentEvent->getNoteNumber());
    noteHolders.getUnchecked (i)->setMessage (*currentEvent);
    noteOnTimes[(size_t) i] = getUptime();
}

void ReleaseTriggerScriptProcessor::onNoteOff()
{
    currentEvent->ignoreEvent (true);

    const auto i = juce::jmin (numNoteHolders - 1, currentEvent->getNoteNumber());
    float gain = 1.0f;

    if ((int) timeAttenuate->getNumber() == 1)
    {
        // With a time of 2 seconds, a key held for 0.5 reads the curve at 0.25, and one held for 3
        // is limited to 1.0.
        const auto seconds = timeKnob->getNumber();
        const auto held = getUptime() - noteOnTimes[(size_t) i];

        // A time of 0 reaches the end of the curve at once.
        lastNormalisedTime = seconds > 0.0 ? juce::jlimit (0.0, 1.0, held / seconds) : 1.0;
        gain = timeTable->getTableValue ((float) lastNormalisedTime);
    }

    // Stored before the early return below, so getAttenuationGain() also reports a release that
    // stays silent.
    attenuationGain = gain;

    auto release = noteHolders.getUnchecked (i)->getMessageCopy();
    // With MPE on, the release velocity of the note-off is scaled, otherwise the velocity of the
    // stored note-on.
    const auto source = mpeEnabled.load (std::memory_order_relaxed) ? currentEvent->getVelocity() : release.getVelocity();
    // Cut down to a whole number: 100 at a gain of 0.5 gives 50, while 1 at 0.5 gives 0 and plays
    // nothing.
    const auto v = (int) ((float) source * gain);

    if (v < 1)
        return;

    release.setVelocity ((std::uint8_t) juce::jmin (127, v));
    // The note-on was marked as ignored before it went into its holder, so the mark is taken off
    // the copy.
    release.ignoreEvent (false);

    // The release note sounds where the key was let go.
    release.setTimeStamp (currentEvent->getTimeStamp());

    messageHolder->setMessage (release);
    synthObject->addMessageFromHolder (messageHolderVar);
}

} // namespace orvo
