#pragma once

#include "engine/processors/midi/MidiProcessor.h"

namespace orvo
{

//==============================================================================
/** A MIDI processor that shifts every note-on by a fixed number of semitones through the
    event's transpose field. Note-offs find their voices by event id, so they pass unchanged.
*/
class Transposer  : public MidiProcessor
{
public:
    enum Parameters
    {
        TransposeAmount = 0,
        numParameters
    };

    /** The largest amount either way: any larger one gives the same saturated field. */
    static constexpr int maxAmount = 255;

    static juce::Identifier getClassType()                  { return "Transposer"; }

    Transposer (MainController* mc, const juce::String& id);
    ~Transposer() override;

    //==============================================================================
    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "Transposer"; }
    juce::String getDescription() const override            { return "Transposes all midi note messages by the specified amount."; }

    /** The amount in semitones, whatever the index. */
    float getAttribute (int) const override                 { return (float) transposeAmount; }

    /** The amount truncated towards zero and limited to +-maxAmount; a non-number is ignored. */
    void applyAttribute (int index, float newValue) override;

    /** Adds the amount to a note-on's transpose field, held inside the field's 8-bit range
        so that a large sum stops at the edge instead of flipping its sign. Audio thread.
    */
    void processEvent (OrvoEvent& e) override;

    juce::ValueTree exportState() const override;

    /** A missing amount restores 0. */
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

private:
    int transposeAmount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Transposer)
};

} // namespace orvo
