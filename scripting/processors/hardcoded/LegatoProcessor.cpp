#include "scripting/processors/hardcoded/LegatoProcessor.h"

namespace orvo
{

LegatoProcessor::LegatoProcessor (MainController* mc, const juce::String& id, ModulatorSynth* synthToUse)
    : HardcodedScriptProcessor (mc, id, synthToUse)
{
    registerControlParameters();
}

void LegatoProcessor::onNoteOn()
{
    const auto id = messageObject->makeArtificial (false);

    if (lastNote != -1)
    {
        synthObject->noteOffDelayedByEventId (lastEventId, 0);
        retriggerNote = lastNote;
        retriggerChannel = lastChannel;
    }

    lastEventId = id;
    lastNote = currentEvent->getNoteNumber();
    lastVelocity = currentEvent->getVelocity();
    lastChannel = currentEvent->getChannel();
}

void LegatoProcessor::onNoteOff()
{
    const auto n = currentEvent->getNoteNumber();
    const auto ch = currentEvent->getChannel();
    const auto l = lastNote;
    const auto lc = lastChannel;

    if (n == l && ch == lc)
    {
        currentEvent->ignoreEvent (true);
        synthObject->noteOffDelayedByEventId (lastEventId, 0);
    }

    if (n == retriggerNote && ch == retriggerChannel)
    {
        retriggerNote = -1;
        retriggerChannel = -1;
    }

    // The same note on another channel is another key: taking it for the sounding one would
    // forget the sounding note, whose own release then passes by it and leaves it hanging.
    if (n != l || ch != lc)
        return;

    if (retriggerNote != -1 && retriggerChannel != -1)
    {
        lastEventId = synthObject->addNoteOnInternal (retriggerChannel, retriggerNote, lastVelocity, 0, 0);
        lastNote = retriggerNote;
        lastChannel = retriggerChannel;
        retriggerNote = -1;
        retriggerChannel = -1;
    }
    else
    {
        lastNote = -1;
    }
}

} // namespace orvo
