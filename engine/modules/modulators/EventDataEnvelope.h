#pragma once

#include "engine/modules/modulators/EventDataSlot.h"
#include "engine/processors/modulators/EnvelopeModulator.h"

namespace orvo
{

/** The envelope that follows one slot of the event-data store for the note of each voice while
    the voice plays, gliding to every new value over its smoothing time.

    A voice without a stored value gets the default value. The envelope leaves the end of a
    voice to the other envelopes of its chain; as the only one it ends the voice at its
    note-off, as an envelope without release would.
*/
class EventDataEnvelope  : public EnvelopeModulator
{
public:
    enum SpecialParameters
    {
        SlotIndex = EnvelopeModulator::numParameters,
        DefaultValue,
        SmoothingTime,
        numTotalParameters
    };

    static constexpr int maxSlotIndex = EventDataSlot::maxIndex;
    static constexpr float defaultSmoothingTimeMs = 20.0f;

    EventDataEnvelope (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode);
    ~EventDataEnvelope() override;

    static juce::Identifier getClassType()                     { return "EventDataEnvelope"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "EventData Envelope"; }
    juce::String getDescription() const override               { return "An envelope modulator for time-varying event data slots"; }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    Processor* getChildProcessor (int) override                { return nullptr; }
    const Processor* getChildProcessor (int) const override    { return nullptr; }
    int getNumOwnChains() const override                       { return getNumChildProcessors(); }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;

    //==============================================================================
    ModulatorState* createState (int voiceIndex) const override;

    /** Notes the event id of a starting note. Audio thread. */
    void handleEvent (const OrvoEvent& e) override;

    bool isPlaying (int voiceIndex) const override;
    void reset (int voiceIndex) override;
    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    /** Audio thread: no allocation. */
    void calculateBlock (int startSample, int numSamples) override;

    //==============================================================================
    /** The ramp for a smoothing time at the control rate of the sample rate. */
    struct Ramp
    {
        int length = 0;
        float step = 0.0f;
    };

    /** Length round (ms / (1000 / control rate)) and step 1 / length; both 0 for a length of
        0 or less, or a rate that is not positive.
    */
    static Ramp prepareSmoothing (double sampleRate, double timeMs) noexcept;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

protected:
    void applyAttribute (int index, float newValue) override;

private:
    class State;

    State* getState (int voiceIndex) const noexcept;

    /** The stored value of the event in the slot, or the default value. */
    float readValue (std::uint16_t eventId) const noexcept;

    juce::uint8 slotIndex = 0;
    float defaultValue = 0.0f;
    float smoothingTimeMs = defaultSmoothingTimeMs;
    Ramp ramp;
    std::uint16_t pendingEventId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EventDataEnvelope)
};

} // namespace orvo
