#pragma once

#include "scripting/components/dyncomp/widgets/WrapperBase.h"
#include "ui/controls/SubmenuComboBox.h"

namespace orvo::dyncomp
{

/** The dynamic "ComboBox": its items are the lines of "items", its value the selected id. */
class ComboBox  : public WrapperBase<SubmenuComboBox>,
                  public juce::ComboBox::Listener
{
public:
    ComboBox (Data::Ptr d, const juce::ValueTree& node);
    ~ComboBox() override;

    void updateFromData (const juce::var& newValue) override;
    void updateWrapperProperty (const juce::Identifier& id, const juce::var& newValue) override;
    void comboBoxChanged (juce::ComboBox*) override;

private:
    /** Keeps the selected id over a new list (it may select nothing afterwards). */
    void setItems (const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBox)
};

} // namespace orvo::dyncomp
