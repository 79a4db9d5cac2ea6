/*
 * Filters notes by two switches that onControl() copies from the buttons into atomics, while the
 * note callbacks keep a table of pressed keys.
 */
#include "scripting/processors/hardcoded/MuteAllScriptProcessor.h"

namespace orvo
{

MuteAllScriptProcessor::MuteAllScriptProcessor (MainController* mc, const juce::String& id, ModulatorSynth* synthToUse)
    : HardcodedScriptProcessor (mc, id, synthToUse)
{
    // The buttons must exist before their names are registered as parameters.
    onInit();
    registerControlParameters();
}

void MuteAllScriptProcessor::onInit()
{
    ignoreButton = &controls.addButton ("ignoreButton", 10, 0).set ("text", "Ignore all events");
    fixStuckNotesButton = &controls.addButton ("fixStuckNotes", 140, 0).set ("text", "Fix stuck notes");
    // Back to the defaults; on a restore the control callbacks that follow set both flags from the
    // saved values. The table of pressed keys is left as it is.
    ignore = false;
    fixStuckNotes = false;
}

void MuteAllScriptProcessor::onControl (Control* c, const juce::var& value)
{
    if (c == ignoreButton)
        ignore = (double) value > 0.5;
    else if (c == fixStuckNotesButton)
        fixStuckNotes = (double) value > 0.5;
}

void MuteAllScriptProcessor::onNoteOn()
{
    if (ignore.load (std::memory_order_relaxed))
        currentEvent->ignoreEvent (true);

    // An event record holds any byte as its number: only MIDI keys are recorded.
    const auto n = currentEvent->getNoteNumber();

    if (juce::isPositiveAndBelow (n, (int) pressedNotes.size()))
        pressedNotes[(size_t) n] = true;
}

void MuteAllScriptProcessor::onNoteOff()
{
    const auto n = currentEvent->getNoteNumber();
    const auto isKey = juce::isPositiveAndBelow (n, (int) pressedNotes.size());

    if (ignore.load (std::memory_order_relaxed))
    {
        // The range test stands before the table read, so a number such as 200 never indexes the
        // table.
        if (! fixStuckNotes.load (std::memory_order_relaxed) || ! isKey || ! pressedNotes[(size_t) n])
            currentEvent->ignoreEvent (true);
    }

    // Cleared only after the test above, which needs the state from before this note-off.
    if (isKey)
        pressedNotes[(size_t) n] = false;
}

} // namespace orvo
