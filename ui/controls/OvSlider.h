#pragma once

#include "ui/controls/MacroControlledObject.h"
#include "ui/controls/SliderWithShiftTextBox.h"
#include "ui/controls/TouchAndHoldComponent.h"

#include <array>
#include <memory>

namespace orvo
{

/** The engine-aware slider: a juce::Slider bound to one module attribute.

    Its display mode fixes range, skew, suffix and text conversion, and it remembers a value
    per mode. Drag values are written to the attribute directly and the whole drag becomes one
    undo step at its end; it drives its macro slot, reports gestures to the linked host
    parameter and opens the text box and the assignment menu through its modifier table.
    Message thread only.
*/
class OvSlider  : public juce::Slider,
                  public SliderWithShiftTextBox,
                  public MacroControlledObject,
                  public juce::Slider::Listener,
                  public TouchAndHoldComponent
{
public:
    enum Mode
    {
        Frequency = 0,
        Decibel,
        Time,
        TempoSync,
        Linear,
        Discrete,
        Pan,
        NormalizedPercentage,
        numModes
    };

    explicit OvSlider (const juce::String& name = {});
    ~OvSlider() override;

    //==============================================================================
    /** Switches the mode: suffix, range and the value last shown in it. */
    void setMode (Mode m);

    /** Switches the mode with a range of the caller's. */
    void setMode (Mode m, juce::NormalisableRange<double> range);

    Mode getMode() const noexcept                              { return (Mode) mode; }
    juce::String getModeName() const                           { return getModeName (mode); }
    static juce::String getModeName (int m);

    static juce::NormalisableRange<double> getRangeForMode (Mode m);
    static juce::String getSuffixForMode (Mode m, float value);
    juce::String getModeSuffix() const;

    /** 1 when start is not below end, else the skew that puts mid at the centre. */
    static double getSkewFactorFromMidPoint (double start, double end, double mid);

    /** Sends the value to the linked host parameter; false when none is linked. */
    bool updateHostParameterValue();

    /** Takes ownership of the look-and-feel and uses it. */
    void setLookAndFeelOwned (juce::LookAndFeel* laf);

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void resized() override;
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;

    void onTextValueInput (double value) override;

    void setup (Processor* p, int parameterIndex, const juce::String& name) override;
    void updateValue (juce::NotificationType sendAttributeChange = juce::dontSendNotification) override;
    juce::NormalisableRange<double> getRange() const override;
    ValueToTextConverter getValueToTextConverter() const override;

    void sliderValueChanged (juce::Slider* s) override;
    void sliderDragStarted (juce::Slider* s) override;
    void sliderDragEnded (juce::Slider* s) override;

    void touchAndHoldAction (juce::Point<int> downPosition) override;

private:
    int mode = numModes;
    std::array<double, numModes + 1> modeValues {};
    double dragStartValue = 0.0;
    std::unique_ptr<juce::LookAndFeel> ownedLookAndFeel;
    bool inWheelOrDoubleClick = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OvSlider)
};

} // namespace orvo
