#pragma once

#include "engine/modules/modulators/SmoothedInputModulator.h"

namespace orvo
{

/** The time-variant modulator that follows one MIDI controller: the last value of that
    controller (a default before the first one arrives), optionally inverted and mapped through
    its table, smoothed at the control rate.
*/
class ControlModulator  : public SmoothedInputModulator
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

    ControlModulator (MainController* mc, const juce::String& id, int modulationMode);
    ~ControlModulator() override;

    static juce::Identifier getClassType()                     { return "MidiController"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "Midi Controller"; }
    juce::String getDescription() const override               { return "Creates a modulation signal from MIDI-CC messages."; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void applyAttribute (int index, float newValue) override;

    //==============================================================================
    /** A message of the controller sets the new target. Audio thread. */
    void handleEvent (const OrvoEvent& e) override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

private:
    /** The last controller value, or the default value before the first one. */
    float getCurrentInput() const noexcept override     { return hasReceivedValue ? inputValue : defaultValue; }

    int controllerNumber = 1;
    float defaultValue = 0.0f;

    float inputValue = 0.0f;
    bool hasReceivedValue = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlModulator)
};

} // namespace orvo
