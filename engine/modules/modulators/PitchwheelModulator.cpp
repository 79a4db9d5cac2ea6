#include "engine/modules/modulators/PitchwheelModulator.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/modules/modulators/ModulatorStateIds.h"

namespace orvo
{

PitchwheelModulator::PitchwheelModulator (MainController* mc, const juce::String& id, int modulationMode)
    : Modulation (modulationMode),
      SmoothedInputModulator (mc, id, modulationMode, pitchWheelText)
{
    parameterNames.add (ModulatorStateIds::Inverted);
    parameterNames.add (ModulatorStateIds::UseTable);
    parameterNames.add (ModulatorStateIds::SmoothTime);
    getDispatcher().setNumAttributes ((juce::uint16) numParameters);

    resetSmoother();
}

PitchwheelModulator::~PitchwheelModulator() = default;

//==============================================================================
float PitchwheelModulator::getAttribute (int index) const
{
    switch (index)
    {
        case Inverted:      return inverted ? 1.0f : 0.0f;
        case UseTable:      return useTable ? 1.0f : 0.0f;
        case SmoothTime:    return smoothTimeMs;
        default:            return 0.0f;
    }
}

float PitchwheelModulator::getDefaultValue (int index) const
{
    return index == SmoothTime ? defaultSmoothTimeMs : 0.0f;
}

void PitchwheelModulator::applyAttribute (int index, float newValue)
{
    // An infinite smoothing time would hold the wheel's value for ever.
    FloatSanitizers::sanitizeFloatNumber (newValue);

    switch (index)
    {
        case Inverted:      inverted = newValue > 0.5f; break;
        case UseTable:      useTable = newValue > 0.5f; break;
        case SmoothTime:    setSmoothTime (newValue); break;
        default:            break;
    }
}

//==============================================================================
void PitchwheelModulator::handleEvent (const OrvoEvent& e)
{
    // 8192 of 16384 steps is the centre, exactly 0.5.
    if (e.isPitchBend())
        inputValue = (float) e.getPitchWheelValue() / 16384.0f;
}

void PitchwheelModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    SmoothedInputModulator::prepareToPlay (sampleRate, samplesPerBlock);

    if (sampleRate != -1.0)
        setAttribute (SmoothTime, smoothTimeMs, dispatch::DispatchType::ignore);
}

//==============================================================================
juce::ValueTree PitchwheelModulator::exportState() const
{
    auto v = TimeVariantModulator::exportState();

    v.setProperty (ModulatorStateIds::UseTable, getAttribute (UseTable), nullptr);
    v.setProperty (ModulatorStateIds::Inverted, getAttribute (Inverted), nullptr);
    v.setProperty (ModulatorStateIds::SmoothTime, getAttribute (SmoothTime), nullptr);

    if (useTable && table != nullptr)
        v.setProperty (ModulatorStateIds::PitchwheelTableData, table->exportData(), nullptr);

    return v;
}

void PitchwheelModulator::restoreState (const juce::ValueTree& v)
{
    TimeVariantModulator::restoreState (v);

    setAttribute (UseTable, (float) v.getProperty (ModulatorStateIds::UseTable, 0.0f), dispatch::DispatchType::ignore);
    setAttribute (Inverted, (float) v.getProperty (ModulatorStateIds::Inverted, 0.0f), dispatch::DispatchType::ignore);
    setAttribute (SmoothTime, (float) v.getProperty (ModulatorStateIds::SmoothTime, 0.0f), dispatch::DispatchType::ignore);

    if (useTable && table != nullptr)
        table->restoreData (v.getProperty (ModulatorStateIds::PitchwheelTableData, juce::String()).toString());

    resetSmoother();
}

} // namespace orvo
