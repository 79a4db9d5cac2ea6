#pragma once

#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/foundation/dsp/Smoother.h"
#include "engine/main_controller/automation/MPEData.h"
#include "engine/processors/base/LookupTableProcessor.h"
#include "engine/processors/modulators/TimeVariantModulator.h"

namespace orvo
{

/** The time-variant modulator that follows one MIDI controller: the last value of that
    controller (a default before the first one arrives), optionally inverted and mapped through
    its table, smoothed at the control rate.
*/
class ControlModulator  : public TimeVariantModulator,
                          public LookupTableProcessor,
                          public MidiControllerAutomationHandler::MPEData::Listener
{
public:
    enum Parameters
    {
        Inverted = 0,
        UseTable,
        ControllerNumber,
        SmoothTime,
        DefaultValue,
        numParameters
    };

    static constexpr float defaultSmoothTimeMs = 200.0f;

    ControlModulator (MainController* mc, const juce::String& id, int modulationMode);
    ~ControlModulator() override;

    static juce::Identifier getClassType()                     { return "MidiController"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "Midi Controller"; }
    juce::String getDescription() const override               { return "Creates a modulation signal from MIDI-CC messages."; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    Processor* getChildProcessor (int) override                { return nullptr; }
    const Processor* getChildProcessor (int) const override    { return nullptr; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void applyAttribute (int index, float newValue) override;

    //==============================================================================
    /** A message of the controller sets the new target. Audio thread. */
    void handleEvent (const OrvoEvent& e) override;

    /** Audio thread: no allocation. */
    void calculateBlock (int startSample, int numSamples) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    /** Takes the replaced table and shows its input as a controller value. */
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

    /** The input (0 .. 1) inverted and through the table. */
    float mapInput (float input) const noexcept;

    /** The last controller value, or the default value before the first one. */
    float getCurrentInput() const noexcept      { return hasReceivedValue ? inputValue : defaultValue; }

    bool inverted = false;
    bool useTable = false;
    int controllerNumber = 1;
    float smoothTimeMs = defaultSmoothTimeMs;
    float defaultValue = 0.0f;

    float inputValue = 0.0f;
    bool hasReceivedValue = false;
    Smoother smoother;
    bool mpeEnabled = false;
    SampleLookupTable* table = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlModulator)
};

} // namespace orvo
