#include "engine/modules/modulators/RandomModulator.h"

namespace orvo
{

RandomModulator::RandomModulator (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode)
    : Modulation (modulationMode),
      VoiceStartModulator (mc, id, voiceAmount, modulationMode)
{
}

RandomModulator::~RandomModulator() = default;

float RandomModulator::computeStartValue (const OrvoEvent&)
{
    return random.nextFloat();
}

} // namespace orvo
