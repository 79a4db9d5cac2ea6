#pragma once

#include "scripting/processors/wrappers/ScriptCreatedComponentWrapper.h"
#include "ui/data_editors/PopupLookAndFeel.h"

namespace orvo
{

class OvComboBox;

namespace ScriptCreatedComponentWrappers
{

/** Shows a script combo box as an OvComboBox bound to the processor's parameter of the combo
    box's index; its items come from the "items" property, ids counted from 1. Message thread
    only.
*/
class ComboBoxWrapper  : public ScriptCreatedComponentWrapper,
                         public juce::ComboBox::Listener
{
public:
    /** The combo box's own properties, after the shared ones. */
    enum ComboBoxProperty
    {
        itemsIndex = numSharedProperties, fontNameIndex, fontSizeIndex, fontStyleIndex, enableMidiLearnIndex,
        popupAlignmentIndex, useCustomPopupIndex
    };

    ComboBoxWrapper (ScriptContentComponent* contentComponent, int index);
    ~ComboBoxWrapper() override;

    void onPropertyChange (int propertyIndex, const juce::var& newValue) override;
    void refreshComponent() override {}
    void onValueChange (const juce::var& newValue) override;

    void comboBoxChanged (juce::ComboBox*) override {}

    /** The font the script chose, kept in the wrapper's own popup look. */
    juce::Font getComboBoxFont() const                    { return plaf.getComboBoxFont(); }

private:
    OvComboBox* getComboBox() const;
    void updateItems();
    void updateFont();
    void updateColours();

    PopupLookAndFeel plaf;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBoxWrapper)
};

} // namespace ScriptCreatedComponentWrappers
} // namespace orvo
