#pragma once

#include "engine/modules/modulators/SmoothedInputModulator.h"

namespace orvo
{

/** The time-variant modulator that follows the pitch wheel: its position as 0 .. 1 (0.5 in
    the centre, where it starts), optionally inverted and mapped through its table, smoothed at
    the control rate.
*/
class PitchwheelModulator  : public SmoothedInputModulator
{
public:
    enum Parameters
    {
        Inverted = 0,
        UseTable,
        SmoothTime,
        numParameters
    };

    PitchwheelModulator (MainController* mc, const juce::String& id, int modulationMode);
    ~PitchwheelModulator() override;

    static juce::Identifier getClassType()                     { return "PitchWheel"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "Pitch Wheel Modulator"; }
    juce::String getDescription() const override               { return "Creates a monophonic modulation signal from the pitch-wheel"; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void applyAttribute (int index, float newValue) override;

    //==============================================================================
    /** A pitch-wheel message sets the new position. Audio thread. */
    void handleEvent (const OrvoEvent& e) override;

    /** Sets the smoothing time again through its attribute once the rate is known. */
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

private:
    float getCurrentInput() const noexcept override     { return inputValue; }

    float inputValue = 0.5f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchwheelModulator)
};

} // namespace orvo
