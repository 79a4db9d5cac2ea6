/*
 * Turns the note number of a starting note into a modulation value through an editable table. The
 * table pointer is cached and fetched again whenever the data object changes, and the note-on and
 * state code work through that cached pointer.
 */
#include "engine/modules/modulators/KeyModulator.h"

#include "engine/modules/modulators/ModulatorStateIds.h"

namespace orvo
{

KeyModulator::KeyModulator (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode)
    : Modulation (modulationMode),
      VoiceStartModulator (mc, id, voiceAmount, modulationMode),
      LookupTableProcessor (mc, 1)
{
    updateTable();
}

KeyModulator::~KeyModulator() = default;

float KeyModulator::computeStartValue (const OrvoEvent& e)
{
    if (table == nullptr)
        return 1.0f;

    // Note 0 reads position 0, note 64 about 0.504 and note 127 exactly 1.
    return table->getInterpolatedValue ((double) e.getNoteNumber() / 127.0, true);
}

void KeyModulator::onDataObjectChanged (DataType, int)
{
    updateTable();
}

void KeyModulator::updateTable()
{
    // The cast gives null for another table type, which is why the users of the pointer test it
    // first.
    table = dynamic_cast<SampleLookupTable*> (getTableUnchecked (0));

    if (table != nullptr)
        table->setXTextConverter (keyText);
}

juce::ValueTree KeyModulator::exportState() const
{
    auto v = VoiceStartModulator::exportState();

    if (table != nullptr)
        v.setProperty (ModulatorStateIds::MidiTableData, table->exportData(), nullptr);

    return v;
}

void KeyModulator::restoreState (const juce::ValueTree& v)
{
    VoiceStartModulator::restoreState (v);

    if (table != nullptr)
        table->restoreData (v.getProperty (ModulatorStateIds::MidiTableData, juce::String()).toString());
}

} // namespace orvo
