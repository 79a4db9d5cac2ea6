#pragma once

#include "ui/data_editors/AlertWindowLookAndFeel.h"

namespace orvo
{

/** The interface's default look of sliders, knobs, toggle buttons and slider text boxes; the
    main controller holds one as the global look-and-feel of the interface, and most other
    look-and-feels derive from it.

    Its static helpers are the shared drawing of the system: the vector knob, the highlighted
    curve of the table, envelope and filter editors, the cable between two connectors, the
    header bar and the default colours of components and text editors.
*/
class GlobalOrvoLookAndFeel  : public AlertWindowLookAndFeel
{
public:
    /** The colour ids that controls, editors and scripted look-and-feels share. */
    enum FrameworkColourIds
    {
        componentBackgroundColour = 0xff123532,
        itemColour1 = 0xff123533,
        itemColour2 = 0xff123534,
        bgColour = 0xff123535,
        textColour = 0xff123536
    };

    /** What the vector knob shows of a slider, read from the slider's properties. */
    struct KnobState
    {
        /** Reads "valueNormalized", "scaledValue" (1 when absent), "addValue",
            "modulationActive", "lastModValue", "modMinValue" and "modMaxValue"; the range ends
            are limited to 0..1 and the maximum raised to the minimum.
        */
        static KnobState fromProperties (const juce::NamedValueSet& properties);

        double valueNormalized = 0.0;
        double scaledValue = 1.0;
        double addValue = 0.0;
        double modMinValue = 0.0;
        double modMaxValue = 0.0;
        bool modulationActive = false;
        double lastModValue = 0.0;
    };

    GlobalOrvoLookAndFeel();
    ~GlobalOrvoLookAndFeel() override = default;

    //==============================================================================
    /** Gives the component the default of each framework colour. */
    static void setDefaultColours (juce::Component& c);

    /** The knob of the default look, drawn with the look-and-feel's pointer and ring. */
    static void drawVectorRotaryKnob (juce::Graphics& g, const GlobalOrvoLookAndFeel& laf, juce::Rectangle<float> area,
                                      bool bipolar, bool isDown, bool isOver, bool enabled, const KnobState& state);

    /** The curve of the table, envelope and filter editors: outline, bounds, gradient fill and
        a soft glow; nothing for a path without a finite area.
    */
    static void drawHighlightedPath (juce::Graphics& g, const juce::Path& p);

    /** A cable from the start plug to the end plug, hanging or bent by the velocity; returns
        the point halfway along it when asked, else (0, 0).
    */
    static juce::Point<float> drawCable (juce::Graphics& g, juce::Rectangle<float> start, juce::Rectangle<float> end,
                                         juce::Colour cableColour, float alpha, juce::Colour plugColour,
                                         bool returnMidPoint, bool hanging, juce::Point<float> velocity);

    /** The bar above the editors' menu rows. */
    static void drawHeaderBar (juce::Graphics& g, juce::Rectangle<int> area);

    /** The colours and font of the text editors of the default look. */
    static void setTextEditorColours (juce::TextEditor& ed);

    //==============================================================================
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool isHighlighted, bool isDown) override;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           const juce::Slider::SliderStyle style, juce::Slider& s) override;

    int getSliderThumbRadius (juce::Slider&) override      { return 0; }

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& s) override;

    juce::Label* createSliderTextBox (juce::Slider& s) override;

    juce::Slider::SliderLayout getSliderLayout (juce::Slider& s) override;

    const juce::Path& getPointerPath() const noexcept      { return pointerPath; }
    const juce::Path& getRingPath() const noexcept         { return ringPath; }

private:
    juce::Path pointerPath, ringPath;
};

} // namespace orvo
