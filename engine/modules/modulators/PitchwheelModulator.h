#pragma once

#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/foundation/dsp/Smoother.h"
#include "engine/main_controller/automation/MPEData.h"
#include "engine/processors/base/LookupTableProcessor.h"
#include "engine/processors/modulators/TimeVariantModulator.h"

namespace orvo
{

/** The time-variant modulator that follows the pitch wheel: its position as 0 .. 1 (0.5 in
    the centre, where it starts), optionally inverted and mapped through its table, smoothed at
    the control rate.
*/
class PitchwheelModulator  : public TimeVariantModulator,
                             public LookupTableProcessor,
                             public MidiControllerAutomationHandler::MPEData::Listener
{
public:
    enum Parameters
    {
        Inverted = 0,
        UseTable,
        SmoothTime,
        numParameters
    };

    static constexpr float defaultSmoothTimeMs = 200.0f;

    PitchwheelModulator (MainController* mc, const juce::String& id, int modulationMode);
    ~PitchwheelModulator() override;

    static juce::Identifier getClassType()                     { return "PitchWheel"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "Pitch Wheel Modulator"; }
    juce::String getDescription() const override               { return "Creates a monophonic modulation signal from the pitch-wheel"; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    Processor* getChildProcessor (int) override                { return nullptr; }
    const Processor* getChildProcessor (int) const override    { return nullptr; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void applyAttribute (int index, float newValue) override;

    //==============================================================================
    /** A pitch-wheel message sets the new position. Audio thread. */
    void handleEvent (const OrvoEvent& e) override;

    /** Audio thread: no allocation. */
    void calculateBlock (int startSample, int numSamples) override;

    /** The smoother runs at the control rate; its time is set again from the stored one. */
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    void onDataObjectChanged (DataType t, int index) override;

    //==============================================================================
    void onMpeSwitched (bool isEnabled) override                { mpeEnabled = isEnabled; }
    void onModulatorConnectionChanged (MPEModulator*, bool) override {}
    void onMpeStateRestored() override                          {}
    bool isMpeEnabled() const noexcept                          { return mpeEnabled; }

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

private:
    void updateTable();
    float mapInput (float input) const noexcept;

    bool inverted = false;
    bool useTable = false;
    float smoothTimeMs = defaultSmoothTimeMs;

    float inputValue = 0.5f;
    Smoother smoother;
    bool mpeEnabled = false;
    SampleLookupTable* table = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchwheelModulator)
};

} // namespace orvo
