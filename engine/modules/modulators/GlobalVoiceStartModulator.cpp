/*
 * Looks up the connected container's stored value by source and note number, not by time. Two
 * events with the same note number therefore ask for the same entry. While no container is
 * connected the result is 1.
 */
#include "engine/modules/modulators/GlobalVoiceStartModulator.h"

#include "engine/modules/modulators/GlobalModulatorContainer.h"

namespace orvo
{

GlobalVoiceStartModulator::GlobalVoiceStartModulator (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode)
    : Modulation (modulationMode),
      GlobalVoiceStartReader (mc, id, voiceAmount, modulationMode, SourceKind::VoiceStart)
{
}

GlobalVoiceStartModulator::~GlobalVoiceStartModulator() = default;

float GlobalVoiceStartModulator::computeStartValue (const OrvoEvent& e)
{
    if (auto* c = getConnectedContainer())
        return c->getConstantVoiceValue (getSourceForAudio(), e.getNoteNumber());

    return 1.0f;
}

} // namespace orvo
