/*
 * Turns a note-on into one value and hands it to the voices that start afterwards. handleEvent()
 * leaves the value in pendingStartValue, and startVoice() copies it to the voice's slot, so the
 * event has to be handled before the voice starts. Stopping a voice overwrites its slot with -1.
 */
#include "engine/processors/modulators/VoiceStartModulator.h"
#include "engine/processors/base/ProcessorIcons.h"

namespace orvo
{

VoiceStartModulator::VoiceStartModulator (MainController* mc, const juce::String& processorId, int voiceAmount, int modulationMode)
    : Modulation (modulationMode),
      Modulator (mc, processorId, voiceAmount),
      VoiceModulation (voiceAmount, modulationMode)
{
    voiceValues.insertMultiple (0, 1.0f, voiceAmount);
}

VoiceStartModulator::~VoiceStartModulator() = default;

void VoiceStartModulator::handleEvent (const OrvoEvent& e)
{
    if (e.isNoteOn())
        pendingStartValue = computeStartValue (e);
}

float VoiceStartModulator::getStoredStartValue (int voiceIndex) const
{
    // juce::Array checks the index here, so a voice outside the array answers 0.0f, not -1.
    return voiceValues[voiceIndex];
}

juce::Path VoiceStartModulator::getIcon() const
{
    return ProcessorIcons::create ("voice-start-modulator");
}

float VoiceStartModulator::startVoice (int voiceIndex)
{
    // The value is copied first because the pending one may be reset below. Without that reset,
    // further voices started before the next note-on receive the same value.
    const auto value = pendingStartValue;

    if (juce::isPositiveAndBelow (voiceIndex, voiceValues.size()))
        voiceValues.setUnchecked (voiceIndex, value);

    if (clearPendingAfterStart)
        pendingStartValue = -1.0f;

    return value;
}

void VoiceStartModulator::stopVoice (int voiceIndex)
{
    if (juce::isPositiveAndBelow (voiceIndex, voiceValues.size()))
        voiceValues.setUnchecked (voiceIndex, -1.0f);
}

juce::ValueTree VoiceStartModulator::exportState() const
{
    auto v = Processor::exportState();

    v.setProperty (ModulatorIds::Intensity, getIntensity(), nullptr);
    exportModulationMode (v);

    if (getMode() != GainMode)
        v.setProperty (ModulatorIds::Bipolar, isBipolar(), nullptr);

    return v;
}

void VoiceStartModulator::restoreState (const juce::ValueTree& v)
{
    Processor::restoreState (v);

    restoreModulationMode (v);

    // The default polarity depends on the mode, which is therefore restored first.
    if (getMode() != GainMode)
        setIsBipolar (v.getProperty (ModulatorIds::Bipolar, getMode() != CopyMode));

    setIntensity (v.getProperty (ModulatorIds::Intensity, 1.0f));
}

} // namespace orvo
