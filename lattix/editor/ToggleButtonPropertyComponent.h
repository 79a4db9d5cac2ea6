/*
 * Couples a property row to one property of a value tree: refresh() and valueChanged() lead to
 * update(), which shows the stored value, and buttonClicked() goes the other way.
 */
#pragma once

#include "ui/data_editors/OvPropertyPanelLookAndFeel.h"

namespace lattix
{

/** An on/off property as a button that reads "Enabled" or "Disabled". */
class ToggleButtonPropertyComponent  : public juce::PropertyComponent,
                                       private juce::Value::Listener,
                                       private juce::Button::Listener
{
public:
    ToggleButtonPropertyComponent (juce::ValueTree data, const juce::Identifier& id, juce::UndoManager* um);
    ~ToggleButtonPropertyComponent() override;

    void refresh() override                             { update(); }
    void update();

    juce::TextButton& getButton() noexcept              { return button; }

private:
    void valueChanged (juce::Value&) override           { update(); }
    void buttonClicked (juce::Button*) override;

    // Declared before the button, which points to it, so that it is destroyed after the button.
    orvo::OvPropertyPanelLookAndFeel laf;
    juce::TextButton button;
    juce::Value value;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleButtonPropertyComponent)
};

} // namespace lattix
