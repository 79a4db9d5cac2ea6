#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** The base of the slider pack's look: linear sliders without a track background, and labels
    in regular 13.
*/
class BiPolarSliderLookAndFeel  : public juce::LookAndFeel_V3
{
public:
    void drawLinearSliderBackground (juce::Graphics&, int, int, int, int, float, float, float,
                                     const juce::Slider::SliderStyle, juce::Slider&) override {}

    juce::Font getLabelFont (juce::Label&) override;
};

} // namespace orvo
