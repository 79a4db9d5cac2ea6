#pragma once

#include "scripting/components/ScriptSlider.h"
#include "scripting/processors/wrappers/ScriptCreatedComponentWrapper.h"

namespace orvo
{

class OvSlider;

namespace ScriptCreatedComponentWrappers
{

/** Shows a script slider as an OvSlider bound to the processor's parameter of the slider's
    index, and maps every slider property onto it: range and value mode, skew from the middle
    position, style and drag direction, text box, colours, filmstrip, mouse sensitivity, the
    tooltip with the value and the value popup while dragging. Message thread only.
*/
class SliderWrapper  : public ScriptCreatedComponentWrapper,
                       public juce::Slider::Listener
{
public:
    using ScriptSlider = ScriptingApi::Content::ScriptSlider;

    SliderWrapper (ScriptContentComponent* contentComponent, ScriptSlider* scriptSlider, int index);
    ~SliderWrapper() override;

    void onPropertyChange (int propertyIndex, const juce::var& newValue) override;
    void refreshComponent() override;
    void onValueChange (const juce::var& newValue) override;
    juce::Point<int> getPopupPosition (juce::Rectangle<int> componentArea) override;
    juce::String getPopupText() override;

    void sliderValueChanged (juce::Slider*) override {}
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    /** The drag distance for the whole range at a "mouseSensitivity" of 1. */
    static constexpr int defaultDragDistance = 250;

private:
    OvSlider* getSlider() const;
    ScriptSlider* getScriptSlider() const;

    void applyValueTooltip();
    void applyFilmstrip();
    void applyColours();
    void applySensitivity();
    void applyRange();
    void applyStyle();

    juce::String lastFilmstripPath;
    int lastNumStrips = 0;
    double lastScaleFactor = 1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderWrapper)
};

} // namespace ScriptCreatedComponentWrappers
} // namespace orvo
