#pragma once

#include "engine/foundation/valuetree/PropertyListener.h"
#include "engine/foundation/values/ValueToTextConverter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace lattix
{

/** The property component of a parameter's "MinValue", "MaxValue", "Value" or "DefaultValue":
    a bar slider bound to the property through an undo manager, whose range follows the
    parameter's range and widens to take in typed numbers outside it. Message thread only.
*/
class SliderWithLimit  : public juce::PropertyComponent
{
public:
    SliderWithLimit (juce::ValueTree data, const juce::Identifier& id, juce::UndoManager* undoManager);
    ~SliderWithLimit() override;

    void refresh() override {}

    /** The bar itself: its text is the value as a number literal, or the converter's text. */
    class SliderWithLimitSetter  : public juce::Slider
    {
    public:
        SliderWithLimitSetter();
        ~SliderWithLimitSetter() override;

        juce::String getTextFromValue (double value) override;
        double getValueFromText (const juce::String& text) override;

        struct Laf  : public juce::LookAndFeel_V3
        {
            void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                   float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                   juce::Slider& s) override;
            juce::Label* createSliderTextBox (juce::Slider& s) override;
        };

        orvo::ValueToTextConverter converter;

    private:
        Laf laf;
    };

    SliderWithLimitSetter& getSetter() noexcept         { return setter; }

    /** The text of a double literal: whole numbers (and numbers beyond 10 with a fraction
        below 0.001) end with ".", others drop trailing zeros.
    */
    static juce::String formatValueAsCode (double value);

private:
    void updateRange (const juce::Identifier& changedId, const juce::var& newValue);

    juce::ValueTree data;
    orvo::valuetree::PropertyListener converterWatcher;
    orvo::valuetree::PropertyListener rangeWatcher;
    SliderWithLimitSetter setter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderWithLimit)
};

} // namespace lattix
