#pragma once

#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/processors/base/LookupTableProcessor.h"
#include "engine/processors/modulators/VoiceStartModulator.h"

namespace orvo
{

/** The voice-start modulator that maps the velocity of the starting note, optionally inverted,
    through its table and into decibels.
*/
class VelocityModulator  : public VoiceStartModulator,
                           public LookupTableProcessor
{
public:
    enum Parameters
    {
        Inverted = 0,
        UseTable,
        DecibelMode,
        numParameters
    };

    VelocityModulator (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode);
    ~VelocityModulator() override;

    static juce::Identifier getClassType()                     { return "Velocity"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "Velocity Modulator"; }
    juce::String getDescription() const override               { return "Creates a modulation value from the velocity of a incoming message."; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }

    /** 1.0 or 0.0 for each flag; 0 for other indexes. */
    float getAttribute (int index) const override;

    /** Inverted and UseTable are on only for exactly 1.0; DecibelMode from 0.5 on. */
    void applyAttribute (int index, float newValue) override;

    /** Velocity / 127, inverted, through the table, into decibels. Audio thread. */
    float computeStartValue (const OrvoEvent& e) override;

    /** Takes the replaced table. */
    void onDataObjectChanged (DataType t, int index) override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

private:
    void updateTable();

    bool inverted = false;
    bool useTable = false;
    bool decibelMode = false;
    SampleLookupTable* table = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelocityModulator)
};

} // namespace orvo
