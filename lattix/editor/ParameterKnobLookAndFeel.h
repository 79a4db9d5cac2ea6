#pragma once

#include "ui/controls/preset_browser/PresetBrowserChildComponentBase.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"

namespace lattix
{

/** The look of the node knobs: the bold interface font for labels and a text box below the
    knob that shows the knob's name until the mouse is over it, and its value while it is
    edited.
*/
class ParameterKnobLookAndFeel  : public orvo::GlobalOrvoLookAndFeel
{
public:
    /** The knob's text box. While its editor is open it stops following the mouse, so the text
        being typed is not replaced by the knob's name or value.
    */
    class SliderLabel  : public orvo::NiceLabel
    {
    public:
        explicit SliderLabel (juce::Slider& s);

        /** Shows the knob's value while the mouse is over the knob (or drags it), else its
            name; nothing while the editor is open.
        */
        void updateText();

        bool isActive() const noexcept                  { return active; }
        juce::Slider* getSlider() const noexcept        { return slider.getComponent(); }

        void resized() override;

    protected:
        void textWasChanged() override;
        void editorShown (juce::TextEditor* editor) override;
        void textEditorReturnKeyPressed (juce::TextEditor& editor) override;

    private:
        bool active = true;
        juce::Component::SafePointer<juce::Slider> slider;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderLabel)
    };

    juce::Font getLabelFont (juce::Label& l) override;
    juce::Label* createSliderTextBox (juce::Slider& s) override;

    /** The knob of a parameter slider, drawn from the value the parameter reports (so an
        automated knob follows its source), or from its modulation record while a modulator
        drives it; nothing for other sliders or a knob without a parameter.
    */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider& s) override;
};

} // namespace lattix
