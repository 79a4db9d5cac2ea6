/*
 * Takes one value from the connected container's time-variant source at note-on. The event's time
 * stamp is divided by 8 to index the control-rate values, so a time stamp of 64 reads index 8.
 * Without a container or values the result is 1.
 */
#include "engine/modules/modulators/GlobalStaticTimeVariantModulator.h"

#include "engine/modules/modulators/GlobalModulatorContainer.h"

namespace orvo
{

GlobalStaticTimeVariantModulator::GlobalStaticTimeVariantModulator (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode)
    : Modulation (modulationMode),
      GlobalVoiceStartReader (mc, id, voiceAmount, modulationMode, SourceKind::TimeVariant)
{
}

GlobalStaticTimeVariantModulator::~GlobalStaticTimeVariantModulator() = default;

float GlobalStaticTimeVariantModulator::computeStartValue (const OrvoEvent& e)
{
    if (auto* c = getConnectedContainer())
        if (auto* values = c->getModulationValuesForModulator (getSourceForAudio(), e.getTimeStamp() / 8))
            return values[0];

    return 1.0f;
}

} // namespace orvo
