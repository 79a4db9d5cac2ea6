#pragma once

#include "scripting/components/dyncomp/widgets/WrapperBase.h"
#include "ui/controls/MomentaryToggleButton.h"

namespace orvo::dyncomp
{

/** The dynamic "Button": a toggle button whose state is the node's value. A click writes the
    new state; in a radio group it also writes false for every other button of that group
    under the same root.
*/
class Button  : public WrapperBase<MomentaryToggleButton>,
                public juce::Button::Listener
{
public:
    Button (Data::Ptr d, const juce::ValueTree& node);
    ~Button() override;

    void updateFromData (const juce::var& newValue) override;
    void updateWrapperProperty (const juce::Identifier& id, const juce::var& newValue) override;
    void buttonClicked (juce::Button*) override;

    int getRadioGroup() const                               { return widget.getRadioGroupId(); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Button)
};

} // namespace orvo::dyncomp
