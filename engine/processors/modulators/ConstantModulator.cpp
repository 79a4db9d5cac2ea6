#include "engine/processors/modulators/ConstantModulator.h"

namespace orvo
{

ConstantModulator::ConstantModulator (MainController* mc, const juce::String& processorId, int voiceAmount, int modulationMode)
    : Modulation (modulationMode),
      VoiceStartModulator (mc, processorId, voiceAmount, modulationMode)
{
}

ConstantModulator::~ConstantModulator() = default;

juce::String ConstantModulator::getDescription() const
{
    return "A constant modulator.";
}

float ConstantModulator::computeStartValue (const OrvoEvent&)
{
    // The full modulation value: the intensity alone decides what reaches the target.
    return 1.0f;
}

} // namespace orvo
