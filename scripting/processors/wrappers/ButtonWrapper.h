#pragma once

#include "scripting/processors/wrappers/ScriptCreatedComponentWrapper.h"

namespace orvo
{

class OvToggleButton;

namespace ScriptCreatedComponentWrappers
{

/** Shows a script button as an OvToggleButton bound to the processor's parameter of the
    button's index; clicks reach the script through that binding. Message thread only.
*/
class ButtonWrapper  : public ScriptCreatedComponentWrapper,
                       public juce::Button::Listener
{
public:
    /** The button's own properties, after the shared ones. */
    enum ButtonProperty
    {
        filmstripImageIndex = numSharedProperties, numStripsIndex, isVerticalIndex, scaleFactorIndex,
        radioGroupIndex, isMomentaryIndex, enableMidiLearnIndex, setValueOnClickIndex, mouseCursorIndex
    };

    ButtonWrapper (ScriptContentComponent* contentComponent, int index);
    ~ButtonWrapper() override;

    void onPropertyChange (int propertyIndex, const juce::var& newValue) override;
    void refreshComponent() override;
    void onValueChange (const juce::var& newValue) override;

    void buttonClicked (juce::Button*) override {}

    /** The standard cursor of that name (the panel's cursor names); the normal one for others. */
    static juce::MouseCursor getStandardCursor (const juce::String& name);

private:
    OvToggleButton* getButton() const;
    void updateFilmstrip();
    void updateColours();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonWrapper)
};

} // namespace ScriptCreatedComponentWrappers
} // namespace orvo
