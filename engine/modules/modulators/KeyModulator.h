#pragma once

#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/processors/base/LookupTableProcessor.h"
#include "engine/processors/modulators/VoiceStartModulator.h"

namespace orvo
{

/** The voice-start modulator that maps the note number of the starting note through its
    table (note 0 reads the table's start, note 127 its end).
*/
class KeyModulator  : public VoiceStartModulator,
                      public LookupTableProcessor
{
public:
    KeyModulator (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode);
    ~KeyModulator() override;

    static juce::Identifier getClassType()                     { return "KeyNumber"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "Notenumber Modulator"; }
    juce::String getDescription() const override               { return "Creates a modulation value based on the note-number."; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }

    float getAttribute (int) const override                    { return 0.0f; }
    void applyAttribute (int, float) override                  {}

    /** The table's value at note number / 127; the position goes to the table's display.
        Audio thread.
    */
    float computeStartValue (const OrvoEvent& e) override;

    void onDataObjectChanged (DataType t, int index) override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

private:
    void updateTable();

    SampleLookupTable* table = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyModulator)
};

} // namespace orvo
