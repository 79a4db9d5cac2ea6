/*
 * Renders a block of modulation values into a caller's buffer, and saves intensity, mode and
 * polarity on top of the processor's own state. In render() the order matters: the value buffer
 * must refer to the scratch memory before calculateBlock() runs, and the target is read for
 * lastValue only after the modulation was applied to it.
 */
#include "engine/processors/modulators/TimeVariantModulator.h"
#include "engine/processors/base/ProcessorIcons.h"

namespace orvo
{

TimeVariantModulator::TimeVariantModulator (MainController* mc, const juce::String& processorId, int modulationMode)
    : Modulation (modulationMode),
      Modulator (mc, processorId, 1),
      TimeModulation (modulationMode),
      lastValue (getNeutralValue())
{
}

TimeVariantModulator::~TimeVariantModulator() = default;

void TimeVariantModulator::render (float* target, float* scratch, int startSample, int numSamples)
{
    // The size counts from the start of the scratch memory, not from startSample: 32 values from
    // position 64 need 96.
    setValueBufferToRefer (scratch, startSample + numSamples);
    calculateBlock (startSample, numSamples);
    applyTimeModulation (target, startSample, numSamples);
    lastValue = target[startSample];
}

void TimeVariantModulator::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    Processor::prepareToPlay (newSampleRate, samplesPerBlock);
    TimeModulation::prepareToPlay (newSampleRate, samplesPerBlock);
}

juce::Path TimeVariantModulator::getIcon() const
{
    return ProcessorIcons::create ("time-variant-modulator");
}

juce::ValueTree TimeVariantModulator::exportState() const
{
    auto v = Processor::exportState();

    v.setProperty (ModulatorIds::Intensity, getIntensity(), nullptr);
    exportModulationMode (v);

    if (getMode() != GainMode)
        v.setProperty (ModulatorIds::Bipolar, isBipolar(), nullptr);

    return v;
}

void TimeVariantModulator::restoreState (const juce::ValueTree& v)
{
    Processor::restoreState (v);

    setIntensity (v.getProperty (ModulatorIds::Intensity, 1.0f));
    restoreModulationMode (v);

    // This follows restoreModulationMode() because both the test and the default polarity depend
    // on the mode.
    if (getMode() != GainMode)
    {
        const bool defaultBipolar = getMode() == PitchMode || getMode() == PanMode || getMode() == OffsetMode;
        setIsBipolar (v.getProperty (ModulatorIds::Bipolar, defaultBipolar));
    }
}

} // namespace orvo
