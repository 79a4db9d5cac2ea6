#pragma once

#include "engine/processors/modulators/TimeVariantModulator.h"

namespace orvo
{

/** A time-variant modulator whose value is one of the instrument's eight macro controls,
    scaled from 0 ... 127 to 0 ... 1 and smoothed at the control rate.
*/
class MacroModulator  : public TimeVariantModulator
{
public:
    enum Parameters
    {
        MacroIndex = 0,
        SmoothTime,
        numParameters
    };

    MacroModulator (MainController* mc, const juce::String& id, int modulationMode);
    ~MacroModulator() override;

    static juce::Identifier getClassType()                     { return "MacroModulator"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "Macro Control Modulator"; }
    juce::String getDescription() const override               { return "A Modulator that enhances the macro control system."; }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    Processor* getChildProcessor (int) override                { return nullptr; }
    const Processor* getChildProcessor (int) const override    { return nullptr; }
    void handleEvent (const OrvoEvent&) override               {}

    /** The range a control bound to this modulator uses: 0 to 1, continuous, linear. */
    static juce::NormalisableRange<double> getRange()          { return { 0.0, 1.0, 0.0, 1.0 }; }

    /** Follows the macro's current value. Audio thread. */
    void calculateBlock (int startSample, int numSamples) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

protected:
    void applyAttribute (int index, float newValue) override;

private:
    void updateSmoothing();

    int macroIndex = 0;
    float smoothTime = 200.0f;
    float smoothingFactor = 0.0f;
    float currentValue = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroModulator)
};

} // namespace orvo
