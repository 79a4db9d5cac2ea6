#pragma once

#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/main_controller/automation/MPEData.h"
#include "engine/processors/base/LookupTableProcessor.h"
#include "engine/processors/modulators/EnvelopeModulator.h"

namespace orvo
{

/** An envelope that turns one MPE gesture of each voice into a polyphonic modulation
    signal: with MPE every note has a MIDI channel of its own, so the pressure, slide or
    glide of that channel moves only the voice that plays it.

    While MPE is off, or before a gesture arrives, each voice holds the default value. Its
    table 0 shapes the gesture's values; a monophonic one follows the channel of its last note.
*/
class MPEModulator  : public EnvelopeModulator,
                      public LookupTableProcessor,
                      public MidiControllerAutomationHandler::MPEData::Listener
{
public:
    enum Parameters
    {
        GestureCC = EnvelopeModulator::numParameters,
        SmoothingTime,
        DefaultValue,
        numMpeParameters
    };

    /** The gestures: channel pressure, controller 74, pitch bend, note-on and note-off velocity. */
    enum Gesture { Press = 0, Slide, Glide, Stroke, Lift, numGestures };

    /** The per-voice state of the modulator. */
    struct MPEState  : public EnvelopeModulator::ModulatorState
    {
        explicit MPEState (int voice) : ModulatorState (voice) {}

        int midiChannel = -1;
        bool isPlaying = false;
        bool isFinished = false;
        float gainA = 1.0f;
        float gainB = 1.0f;
        float storedValue = -1.0f;
        float runningValue = 0.0f;
        float inputTerm = 0.0f;
        float lastValue = 0.0f;
        float startValue = 0.0f;
    };

    MPEModulator (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode);
    ~MPEModulator() override;

    static juce::Identifier getClassType()                     { return "MPEModulator"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "MPE Modulator"; }
    juce::String getDescription() const override               { return "A modulator that uses MPE messages to create a polyphonic modulation signal."; }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    Processor* getChildProcessor (int) override                { return nullptr; }
    const Processor* getChildProcessor (int) const override    { return nullptr; }

    //==============================================================================
    ModulatorState* createState (int voiceIndex) const override;

    /** Note-ons wait for their voice; gestures go to the voices on their channel. Audio thread. */
    void handleEvent (const OrvoEvent& e) override;

    bool isPlaying (int voiceIndex) const override;
    void reset (int voiceIndex) override;
    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override;

    /** Moves the voice's value towards its gesture's value. Audio thread. */
    void calculateBlock (int startSample, int numSamples) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    //==============================================================================
    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

    /** Puts the gesture and the other settings back to their defaults. */
    void resetMpeSettings();

    bool isMpeEnabled() const noexcept                         { return mpeEnabled; }

    /** Takes the replaced table 0, which shows its input as MIDI values. */
    void onDataObjectChanged (DataType t, int index) override;

    /** The table that shapes the gestures, null when there is none. */
    SampleLookupTable* getGestureTable() const noexcept        { return table; }

    //==============================================================================
    void onMpeSwitched (bool isEnabled) override               { mpeEnabled = isEnabled; }
    void onModulatorConnectionChanged (MPEModulator*, bool) override {}
    void onMpeStateRestored() override                         {}

protected:
    void applyAttribute (int index, float newValue) override;

private:
    MPEState* getState (int voiceIndex) const noexcept;

    /** The gesture's value of the event, or -1 when the event carries none. */
    float getGestureValue (const OrvoEvent& e) const noexcept;

    /** The value a voice starts with for its note-on. */
    float getStartValue (const OrvoEvent& noteOn) const noexcept;

    void updateSmoothing();
    void updateTable();

    /** The gesture value (0 .. 1) through the table. Audio thread. */
    float mapThroughTable (float value) const noexcept;

    MidiControllerAutomationHandler::MPEData& getMpeData();

    int gesture = Press;
    float smoothingTime = 200.0f;
    float defaultValue = 0.0f;
    float smoothingFactor = 0.0f;
    bool mpeEnabled = false;
    OrvoEvent pendingNoteOn;
    SampleLookupTable* table = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MPEModulator)
};

} // namespace orvo
