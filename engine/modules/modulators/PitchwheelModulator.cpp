/*
 * Turns pitch wheel events into a smoothed modulation signal between 0 and 1. handleEvent() only
 * stores the latest wheel position; calculateBlock() sends it through mapInput(), which applies
 * inversion and the optional lookup table, and lets the smoother glide towards the result.
 * Attribute changes take effect on the next block by the same path. The table pointer is a cached
 * view of the processor's first table and is renewed by updateTable() whenever that data object
 * changes.
 */
#include "engine/modules/modulators/PitchwheelModulator.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"
#include "engine/modules/modulators/ModulatorStateIds.h"

namespace orvo
{

PitchwheelModulator::PitchwheelModulator (MainController* mc, const juce::String& id, int modulationMode)
    : Modulation (modulationMode),
      TimeVariantModulator (mc, id, modulationMode),
      LookupTableProcessor (mc, 1)
{
    parameterNames.add (ModulatorStateIds::Inverted);
    parameterNames.add (ModulatorStateIds::UseTable);
    parameterNames.add (ModulatorStateIds::SmoothTime);
    getDispatcher().setNumAttributes ((juce::uint16) numParameters);

    // The table pointer has to be set before mapInput() runs below, and the smoother is reset to
    // the mapped value so that the output starts there instead of gliding up from another level.
    updateTable();
    smoother.setSmoothingTime (smoothTimeMs);
    smoother.resetToValue (mapInput (inputValue));

    mc->getMacroManager().getMidiControlAutomationHandler()->getMPEData().addListener (this);
}

PitchwheelModulator::~PitchwheelModulator()
{
    // Undoes the registration of the constructor; otherwise the MPE data would keep a pointer to a
    // deleted listener.
    getMainController()->getMacroManager().getMidiControlAutomationHandler()->getMPEData().removeListener (this);
}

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
    switch (index)
    {
        // Switches are stored as floats, and only values above 0.5 count as on; exactly 0.5 is
        // off.
        case Inverted:      inverted = newValue > 0.5f; break;
        case UseTable:      useTable = newValue > 0.5f; break;
        case SmoothTime:
            // Negative times are raised to 0 before they reach the smoother.
            smoothTimeMs = juce::jmax (0.0f, newValue);
            smoother.setSmoothingTime (smoothTimeMs);
            break;
        default:            break;
    }
}

//==============================================================================
float PitchwheelModulator::mapInput (float input) const noexcept
{
    auto v = inverted ? 1.0f - input : input;

    // Without a table the plain value passes through, even when the table is switched on.
    if (useTable && table != nullptr)
        v = table->getInterpolatedValue ((double) v, true);

    return v;
}

void PitchwheelModulator::handleEvent (const OrvoEvent& e)
{
    // 8192 of 16384 steps is the centre, exactly 0.5.
    if (e.isPitchBend())
        inputValue = (float) e.getPitchWheelValue() / 16384.0f;
}

void PitchwheelModulator::calculateBlock (int startSample, int numSamples)
{
    auto* out = getValueBuffer() + startSample;
    // Mapped once for the whole range, since input and settings are treated as constant within it.
    // Only the smoother advances per value, so a wheel step, a flipped inversion or a table switch
    // all become glides.
    const auto target = mapInput (inputValue);

    for (int i = 0; i < numSamples; ++i)
        out[i] = smoother.smooth (target);
}

void PitchwheelModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    TimeVariantModulator::prepareToPlay (sampleRate, samplesPerBlock);

    // The smoother runs once per output value, so it needs the control rate rather than the audio
    // rate. The smoothing time is set again afterwards so that it applies at the new rate.
    smoother.prepareToPlay (getControlRate());
    smoother.setSmoothingTime (smoothTimeMs);

    if (sampleRate != -1.0)
        setAttribute (SmoothTime, smoothTimeMs, dispatch::DispatchType::ignore);
}

void PitchwheelModulator::onDataObjectChanged (DataType, int)
{
    // The cached pointer would otherwise still refer to the previous table object.
    updateTable();
}

void PitchwheelModulator::updateTable()
{
    // The cast gives null for a missing table or one of another type, and mapInput() and the state
    // methods check for that.
    table = dynamic_cast<SampleLookupTable*> (getTableUnchecked (0));

    if (table != nullptr)
        table->setXTextConverter (pitchWheelText);
}

//==============================================================================
juce::ValueTree PitchwheelModulator::exportState() const
{
    auto v = TimeVariantModulator::exportState();

    v.setProperty (ModulatorStateIds::UseTable, getAttribute (UseTable), nullptr);
    v.setProperty (ModulatorStateIds::Inverted, getAttribute (Inverted), nullptr);
    v.setProperty (ModulatorStateIds::SmoothTime, getAttribute (SmoothTime), nullptr);

    // The table is saved only while it is in use; a curve drawn and then switched off is not part
    // of the state.
    if (useTable && table != nullptr)
        v.setProperty (ModulatorStateIds::PitchwheelTableData, table->exportData(), nullptr);

    return v;
}

void PitchwheelModulator::restoreState (const juce::ValueTree& v)
{
    TimeVariantModulator::restoreState (v);

    // Has to come before the table data is read, because useTable decides below whether the data
    // is restored at all.
    setAttribute (UseTable, (float) v.getProperty (ModulatorStateIds::UseTable, 0.0f), dispatch::DispatchType::ignore);
    setAttribute (Inverted, (float) v.getProperty (ModulatorStateIds::Inverted, 0.0f), dispatch::DispatchType::ignore);
    setAttribute (SmoothTime, (float) v.getProperty (ModulatorStateIds::SmoothTime, 0.0f), dispatch::DispatchType::ignore);

    if (useTable && table != nullptr)
        table->restoreData (v.getProperty (ModulatorStateIds::PitchwheelTableData, juce::String()).toString());

    // Comes last, when inversion and table are in place, so the output jumps to the restored
    // mapping instead of gliding from the old one.
    smoother.resetToValue (mapInput (inputValue));
}

} // namespace orvo
