/*
 * Gives each voice a start value that depends on the modulation mode alone; the event is ignored.
 */
#include "engine/processors/modulators/ConstantModulator.h"

namespace orvo
{

// Modulation is a virtual base, so the most derived class must pass it the mode directly.
ConstantModulator::ConstantModulator (MainController* mc, const juce::String& processorId, int voiceAmount, int modulationMode)
    : Modulation (modulationMode),
      VoiceStartModulator (mc, processorId, voiceAmount, modulationMode)
{
}

ConstantModulator::~ConstantModulator() = default;

juce::String ConstantModulator::getDescription() const
{
    return "creates a constant modulation signal (1.0).";
}

float ConstantModulator::computeStartValue (const OrvoEvent&)
{
    return getMode() == GainMode ? 0.0f : 1.0f;
}

} // namespace orvo
