#pragma once

#include "engine/processors/modulators/Modulator.h"

namespace orvo
{

/** The base of modulators that compute one value per voice when the note that starts the
    voice arrives (velocity, key number, random, constant, ...).

    A NoteOn computes the pending start value; the chain's voice start then stores it for the
    voice and combines it with the intensity. The value never changes during the note.
*/
class VoiceStartModulator  : public Modulator,
                             public VoiceModulation
{
public:
    VoiceStartModulator (MainController* mc, const juce::String& processorId, int voiceAmount, int modulationMode);
    ~VoiceStartModulator() override;

    /** A NoteOn computes the pending start value; other events are ignored. Audio thread. */
    void handleEvent (const OrvoEvent& e) override;

    /** The start value stored for the voice (-1 for a stopped voice). */
    virtual float getStoredStartValue (int voiceIndex) const;

    /** The type's value for the note, normalised to 0..1. Audio thread. */
    virtual float computeStartValue (const OrvoEvent& e) = 0;

    //==============================================================================
    Processor* getChildProcessor (int) override                 { return nullptr; }
    const Processor* getChildProcessor (int) const override     { return nullptr; }
    int getNumChildProcessors() const override                  { return 0; }
    juce::Path getIcon() const override;

    /** Stores the pending value for the voice and returns it. Audio thread. */
    float startVoice (int voiceIndex) override;

    /** Marks the voice's stored value as -1. Audio thread. */
    void stopVoice (int voiceIndex) override;

    Processor* getProcessor() override                          { return this; }

    //==============================================================================
    float getPendingStartValue() const noexcept                 { return pendingStartValue; }
    void setClearPendingAfterStart (bool shouldClear) noexcept  { clearPendingAfterStart = shouldClear; }
    bool hasNoPendingStartValue() const noexcept                { return pendingStartValue == -1.0f; }

    //==============================================================================
    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

protected:
    bool clearPendingAfterStart = false;
    float pendingStartValue = 1.0f;
    juce::Array<float> voiceValues;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceStartModulator)
};

} // namespace orvo
