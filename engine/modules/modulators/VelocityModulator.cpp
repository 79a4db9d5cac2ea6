#include "engine/modules/modulators/VelocityModulator.h"

#include "engine/modules/modulators/ModulatorStateIds.h"

#include <cmath>

namespace orvo
{

VelocityModulator::VelocityModulator (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode)
    : Modulation (modulationMode),
      VoiceStartModulator (mc, id, voiceAmount, modulationMode),
      LookupTableProcessor (mc, 1)
{
    parameterNames.add (ModulatorStateIds::Inverted);
    parameterNames.add (ModulatorStateIds::UseTable);
    parameterNames.add (ModulatorStateIds::DecibelMode);
    getDispatcher().setNumAttributes ((juce::uint16) numParameters);

    updateTable();
}

VelocityModulator::~VelocityModulator() = default;

float VelocityModulator::getAttribute (int index) const
{
    switch (index)
    {
        case Inverted:      return inverted ? 1.0f : 0.0f;
        case UseTable:      return useTable ? 1.0f : 0.0f;
        case DecibelMode:   return decibelMode ? 1.0f : 0.0f;
        default:            return 0.0f;
    }
}

void VelocityModulator::applyAttribute (int index, float newValue)
{
    switch (index)
    {
        case Inverted:      inverted = newValue == 1.0f; break;
        case UseTable:      useTable = newValue == 1.0f; break;
        case DecibelMode:   decibelMode = newValue >= 0.5f; break;
        default:            break;
    }
}

float VelocityModulator::computeStartValue (const OrvoEvent& e)
{
    auto v = (float) e.getVelocity() / 127.0f;

    if (inverted)
        v = 1.0f - v;

    if (useTable && table != nullptr)
        v = table->getInterpolatedValue ((double) v, true);

    if (decibelMode)
    {
        const auto db = v * 100.0f - 100.0f;
        v = db > -100.0f ? juce::Decibels::decibelsToGain (db, -100.0f) : 0.0f;
    }

    return v;
}

void VelocityModulator::onDataObjectChanged (DataType, int)
{
    updateTable();
}

void VelocityModulator::updateTable()
{
    table = dynamic_cast<SampleLookupTable*> (getTableUnchecked (0));

    if (table != nullptr)
        table->setXTextConverter (velocityText);
}

juce::ValueTree VelocityModulator::exportState() const
{
    auto v = VoiceStartModulator::exportState();

    v.setProperty (ModulatorStateIds::UseTable, getAttribute (UseTable), nullptr);
    v.setProperty (ModulatorStateIds::Inverted, getAttribute (Inverted), nullptr);
    v.setProperty (ModulatorStateIds::DecibelMode, getAttribute (DecibelMode), nullptr);

    if (table != nullptr)
        v.setProperty (ModulatorStateIds::VelocityTableData, table->exportData(), nullptr);

    return v;
}

void VelocityModulator::restoreState (const juce::ValueTree& v)
{
    VoiceStartModulator::restoreState (v);

    applyAttribute (UseTable, (float) v.getProperty (ModulatorStateIds::UseTable, 0.0f));
    applyAttribute (Inverted, (float) v.getProperty (ModulatorStateIds::Inverted, 0.0f));
    applyAttribute (DecibelMode, (float) v.getProperty (ModulatorStateIds::DecibelMode, 0.0f));

    if (table != nullptr)
        table->restoreData (v.getProperty (ModulatorStateIds::VelocityTableData, juce::String()).toString());
}

} // namespace orvo
