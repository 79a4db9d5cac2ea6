#include "engine/modules/modulators/ControlModulator.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/modules/modulators/ModulatorStateIds.h"

namespace orvo
{

ControlModulator::ControlModulator (MainController* mc, const juce::String& id, int modulationMode)
    : Modulation (modulationMode),
      SmoothedInputModulator (mc, id, modulationMode, velocityText)
{
    parameterNames.add (ModulatorStateIds::Inverted);
    parameterNames.add (ModulatorStateIds::UseTable);
    parameterNames.add (ModulatorStateIds::ControllerNumber);
    parameterNames.add (ModulatorStateIds::SmoothTime);
    parameterNames.add (ModulatorStateIds::DefaultValue);
    getDispatcher().setNumAttributes ((juce::uint16) numParameters);

    resetSmoother();
}

ControlModulator::~ControlModulator() = default;

//==============================================================================
float ControlModulator::getAttribute (int index) const
{
    switch (index)
    {
        case Inverted:          return inverted ? 1.0f : 0.0f;
        case UseTable:          return useTable ? 1.0f : 0.0f;
        case ControllerNumber:  return (float) controllerNumber;
        case SmoothTime:        return smoothTimeMs;
        case DefaultValue:      return defaultValue;
        default:                return 0.0f;
    }
}

float ControlModulator::getDefaultValue (int index) const
{
    switch (index)
    {
        case ControllerNumber:  return 1.0f;
        case SmoothTime:        return defaultSmoothTimeMs;
        default:                return 0.0f;
    }
}

void ControlModulator::applyAttribute (int index, float newValue)
{
    // NaN would reach the output, an infinite smoothing time would hold the value for ever,
    // and a number beyond the int range has no integer part to take.
    FloatSanitizers::sanitizeFloatNumber (newValue);

    switch (index)
    {
        case Inverted:          inverted = newValue > 0.5f; break;
        case UseTable:          useTable = newValue > 0.5f; break;
        case ControllerNumber:  controllerNumber = (int) juce::jlimit (0.0f, 127.0f, newValue); break;
        case SmoothTime:        setSmoothTime (newValue); break;
        case DefaultValue:      defaultValue = juce::jlimit (0.0f, 1.0f, newValue); break;
        default:                break;
    }
}

//==============================================================================
void ControlModulator::handleEvent (const OrvoEvent& e)
{
    if (e.isController() && e.getControllerNumber() == controllerNumber)
    {
        inputValue = (float) e.getControllerValue() / 127.0f;
        hasReceivedValue = true;
    }
}

//==============================================================================
juce::ValueTree ControlModulator::exportState() const
{
    auto v = TimeVariantModulator::exportState();

    v.setProperty (ModulatorStateIds::Inverted, getAttribute (Inverted), nullptr);
    v.setProperty (ModulatorStateIds::UseTable, getAttribute (UseTable), nullptr);
    v.setProperty (ModulatorStateIds::ControllerNumber, getAttribute (ControllerNumber), nullptr);
    v.setProperty (ModulatorStateIds::SmoothTime, getAttribute (SmoothTime), nullptr);
    v.setProperty (ModulatorStateIds::DefaultValue, getAttribute (DefaultValue), nullptr);

    if (useTable && table != nullptr)
        v.setProperty (ModulatorStateIds::ControllerTableData, table->exportData(), nullptr);

    return v;
}

void ControlModulator::restoreState (const juce::ValueTree& v)
{
    TimeVariantModulator::restoreState (v);

    const auto restore = [&] (int index, const juce::Identifier& key)
    {
        setAttribute (index, (float) v.getProperty (key, getDefaultValue (index)), dispatch::DispatchType::ignore);
    };

    restore (Inverted, ModulatorStateIds::Inverted);
    restore (UseTable, ModulatorStateIds::UseTable);
    restore (ControllerNumber, ModulatorStateIds::ControllerNumber);
    restore (SmoothTime, ModulatorStateIds::SmoothTime);
    restore (DefaultValue, ModulatorStateIds::DefaultValue);

    if (useTable && table != nullptr)
        table->restoreData (v.getProperty (ModulatorStateIds::ControllerTableData, juce::String()).toString());

    resetSmoother();
}

} // namespace orvo
