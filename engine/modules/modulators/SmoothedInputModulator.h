#pragma once

#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/foundation/dsp/Smoother.h"
#include "engine/main_controller/automation/MPEData.h"
#include "engine/processors/base/LookupTableProcessor.h"
#include "engine/processors/modulators/TimeVariantModulator.h"

namespace orvo
{

/** The base of the time-variant modulators that follow one MIDI input (a controller, the pitch
    wheel): the input as 0 .. 1, optionally inverted and mapped through the table, smoothed at
    the control rate.

    Subclasses say which messages set the input and what it is before the first one; they keep
    their own attributes and stored state.
*/
class SmoothedInputModulator  : public TimeVariantModulator,
                                public LookupTableProcessor,
                                public MidiControllerAutomationHandler::MPEData::Listener
{
public:
    static constexpr float defaultSmoothTimeMs = 200.0f;

    ~SmoothedInputModulator() override;

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    Processor* getChildProcessor (int) override                { return nullptr; }
    const Processor* getChildProcessor (int) const override    { return nullptr; }

    //==============================================================================
    /** Audio thread: no allocation. */
    void calculateBlock (int startSample, int numSamples) override;

    /** The smoother runs at the control rate; its time is set again from the stored one. */
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    /** Takes the replaced table and shows its input in the subclass's value text. */
    void onDataObjectChanged (DataType t, int index) override;

    //==============================================================================
    void onMpeSwitched (bool isEnabled) override                { mpeEnabled = isEnabled; }
    void onModulatorConnectionChanged (MPEModulator*, bool) override {}
    void onMpeStateRestored() override                          {}
    bool isMpeEnabled() const noexcept                          { return mpeEnabled; }

protected:
    using InputText = juce::String (*) (float);

    SmoothedInputModulator (MainController* mc, const juce::String& id, int modulationMode, InputText inputText);

    /** The input now, 0 .. 1. Audio thread. */
    virtual float getCurrentInput() const noexcept = 0;

    /** The input (0 .. 1) inverted and through the table. */
    float mapInput (float input) const noexcept;

    /** Limits the time to 0 and up and hands it to the smoother. */
    void setSmoothTime (float newTimeMs);

    /** Jumps to the mapped current input, without a glide. */
    void resetSmoother();

    bool inverted = false;
    bool useTable = false;
    float smoothTimeMs = defaultSmoothTimeMs;
    SampleLookupTable* table = nullptr;

private:
    void updateTable();

    InputText inputText;
    Smoother smoother;
    bool mpeEnabled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmoothedInputModulator)
};

} // namespace orvo
