#pragma once

#include "engine/modules/modulators/GlobalModulator.h"
#include "engine/processors/modulators/EnvelopeModulator.h"

namespace orvo
{

/** An envelope that plays, for each voice, the values that an envelope of a global
    modulator container computed for the same event. The voice lasts as long as the
    container keeps those values readable.
*/
class GlobalEnvelopeModulator  : public EnvelopeModulator,
                                 public GlobalModulator
{
public:
    GlobalEnvelopeModulator (MainController* mc, const juce::String& id, int modulationMode, int voiceAmount);
    ~GlobalEnvelopeModulator() override;

    static juce::Identifier getClassType()                     { return "GlobalEnvelopeModulator"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "Global Envelope Modulator"; }
    juce::String getDescription() const override               { return "A modulator that connects to a global EnvelopeModulator (eg. AHDSR)."; }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    Processor* getChildProcessor (int) override                { return nullptr; }
    const Processor* getChildProcessor (int) const override    { return nullptr; }

    ModulatorState* createState (int voiceIndex) const override;

    /** Keeps the note-on for the voice that starts next. Audio thread. */
    void handleEvent (const OrvoEvent& e) override;

    bool isPlaying (int voiceIndex) const override;
    void reset (int voiceIndex) override;
    float startVoice (int voiceIndex) override;

    /** Copies the container's values for the voice's event; 0 once they are gone (which
        ends the voice). Audio thread.
    */
    void calculateBlock (int startSample, int numSamples) override;

    /** Connects a pending source once the base is prepared. */
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

private:
    class State;

    State* getState (int voiceIndex) const noexcept;

    OrvoEvent pendingNoteOn;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalEnvelopeModulator)
};

} // namespace orvo
