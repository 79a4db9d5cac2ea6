#pragma once

#include "ui/multipage/PageBase.h"

namespace orvo::multipage::factory
{

/** The row every input element shows: an optional label and one input component, with the
    element's tooltip, enabled and required flags and its initial value. Without a label the
    element only wraps its input, which then takes over the element's id and classes.
*/
class LabelledComponent  : public Dialog::PageBase
{
public:
    /** Takes ownership of the input component. */
    LabelledComponent (Dialog& rootDialog, int width, const juce::var& description, juce::Component* component);
    ~LabelledComponent() override;

    /** Re-reads what the element shows of its description: label, tooltip and the subclass's own. */
    virtual juce::Result loadFromInfoObject (const juce::var& description);

    void postInit() override;
    void resized() override;

    juce::Component& getComponent() const noexcept   { return *component; }
    FlexboxComponent::SimpleTextDisplay* getLabelDisplay() const noexcept   { return labelDisplay; }
    const juce::String& getLabel() const noexcept   { return label; }
    bool isRequired() const noexcept   { return required; }

protected:
    juce::String label;
    bool required = false;
    bool enabled = true;
    bool hasLabel = true;
    std::unique_ptr<juce::Component> component;

private:
    FlexboxComponent::SimpleTextDisplay* labelDisplay = nullptr;
};

} // namespace orvo::multipage::factory
