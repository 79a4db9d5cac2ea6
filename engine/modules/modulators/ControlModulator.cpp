/*
 * Turns the values of one MIDI controller into a smoothed modulation signal. handleEvent just
 * stores the latest matching value; calculateBlock later maps the current input through inversion
 * and the optional table, and lets the smoother approach that target. mapInput is shared with the
 * constructor and restoreState, which use it to place the smoother directly on the right value.
 * The table pointer comes from updateTable and may be null, in which case the table step is
 * skipped.
 */
#include "engine/modules/modulators/ControlModulator.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"
#include "engine/modules/modulators/ModulatorStateIds.h"

namespace orvo
{

ControlModulator::ControlModulator (MainController* mc, const juce::String& id, int modulationMode)
    : Modulation (modulationMode),
      TimeVariantModulator (mc, id, modulationMode),
      LookupTableProcessor (mc, 1)
{
    parameterNames.add (ModulatorStateIds::Inverted);
    parameterNames.add (ModulatorStateIds::UseTable);
    parameterNames.add (ModulatorStateIds::ControllerNumber);
    parameterNames.add (ModulatorStateIds::SmoothTime);
    parameterNames.add (ModulatorStateIds::DefaultValue);
    getDispatcher().setNumAttributes ((juce::uint16) numParameters);

    updateTable();
    smoother.setSmoothingTime (smoothTimeMs);
    // Starting on the mapped default avoids a glide from some other value in the first block.
    smoother.resetToValue (mapInput (defaultValue));

    mc->getMacroManager().getMidiControlAutomationHandler()->getMPEData().addListener (this);
}

ControlModulator::~ControlModulator()
{
    // Must mirror the registration in the constructor; otherwise the MPE data would keep a pointer
    // to a destroyed listener.
    getMainController()->getMacroManager().getMidiControlAutomationHandler()->getMPEData().removeListener (this);
}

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
    switch (index)
    {
        case Inverted:          inverted = newValue > 0.5f; break;
        case UseTable:          useTable = newValue > 0.5f; break;
        // The cast drops the fraction before the limit is applied: 1.9 selects controller 1, and
        // 200 ends up as 127.
        case ControllerNumber:  controllerNumber = juce::jlimit (0, 127, (int) newValue); break;
        case SmoothTime:
            // A negative time is raised to 0 before both the member and the smoother receive it,
            // so getAttribute reports the time in use.
            smoothTimeMs = juce::jmax (0.0f, newValue);
            smoother.setSmoothingTime (smoothTimeMs);
            break;
        case DefaultValue:      defaultValue = juce::jlimit (0.0f, 1.0f, newValue); break;
        default:                break;
    }

}

//==============================================================================
float ControlModulator::mapInput (float input) const noexcept
{
    // Inversion comes before the table, so it mirrors the table's input, not its output: an input
    // of 0.25 reads the table at 0.75.
    auto v = inverted ? 1.0f - input : input;

    if (useTable && table != nullptr)
        v = table->getInterpolatedValue ((double) v, true);

    return v;
}

void ControlModulator::handleEvent (const OrvoEvent& e)
{
    if (e.isController() && e.getControllerNumber() == controllerNumber)
    {
        // Scales the 7-bit range to 0 to 1: 127 gives 1 and 64 gives about 0.504. Nothing is
        // written to the output here; the next calculateBlock picks the value up.
        inputValue = (float) e.getControllerValue() / 127.0f;
        hasReceivedValue = true;
    }
}

void ControlModulator::calculateBlock (int startSample, int numSamples)
{
    auto* out = getValueBuffer() + startSample;

    // The table may have changed since the last message: it is read once per block.
    const auto target = mapInput (getCurrentInput());

    // The target is constant within a block, while the smoother keeps its position between blocks,
    // so a new target causes no step at the block border.
    for (int i = 0; i < numSamples; ++i)
        out[i] = smoother.smooth (target);
}

void ControlModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    TimeVariantModulator::prepareToPlay (sampleRate, samplesPerBlock);

    // The smoother runs once per control-rate value, so it gets that rate and not the audio rate.
    // The smoothing time is set again afterwards to apply at the new rate.
    smoother.prepareToPlay (getControlRate());
    smoother.setSmoothingTime (smoothTimeMs);
}

void ControlModulator::onDataObjectChanged (DataType, int)
{
    updateTable();
}

void ControlModulator::updateTable()
{
    // The cast gives null for a table of another type, and mapInput then passes its value through
    // unchanged.
    table = dynamic_cast<SampleLookupTable*> (getTableUnchecked (0));

    if (table != nullptr)
        table->setXTextConverter (velocityText);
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

    // The curve is saved only while the table is in use, so a curve edited and then switched off
    // is not part of the state.
    if (useTable && table != nullptr)
        v.setProperty (ModulatorStateIds::ControllerTableData, table->exportData(), nullptr);

    return v;
}

void ControlModulator::restoreState (const juce::ValueTree& v)
{
    TimeVariantModulator::restoreState (v);

    // A missing property sets the parameter to its default: without a controller number in the
    // tree, controller 1 is selected.
    const auto restore = [&] (int index, const juce::Identifier& key)
    {
        setAttribute (index, (float) v.getProperty (key, getDefaultValue (index)), dispatch::DispatchType::ignore);
    };

    restore (Inverted, ModulatorStateIds::Inverted);
    restore (UseTable, ModulatorStateIds::UseTable);
    restore (ControllerNumber, ModulatorStateIds::ControllerNumber);
    restore (SmoothTime, ModulatorStateIds::SmoothTime);
    restore (DefaultValue, ModulatorStateIds::DefaultValue);

    // Depends on UseTable having been restored above, because the flag decides whether the curve
    // is read at all.
    if (useTable && table != nullptr)
        table->restoreData (v.getProperty (ModulatorStateIds::ControllerTableData, juce::String()).toString());

    // Comes last, when inversion, table and default value are all restored, so that the output
    // starts at the restored value instead of gliding to it.
    smoother.resetToValue (mapInput (getCurrentInput()));
}

} // namespace orvo
