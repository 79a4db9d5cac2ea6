#pragma once

#include "ui/controls/MacroControlledObject.h"
#include "ui/controls/SubmenuComboBox.h"
#include "ui/controls/TouchAndHoldComponent.h"

namespace orvo
{

/** The engine-aware combo box: bound to one module attribute that holds the selected item id
    (counted from 1). User selections are written undoably and drive the macro slot; a press
    with another button than the left one, or a long touch, opens the assignment menu.
    Message thread only.
*/
class OvComboBox  : public SubmenuComboBox,
                    public juce::ComboBox::Listener,
                    public MacroControlledObject,
                    public TouchAndHoldComponent
{
public:
    explicit OvComboBox (const juce::String& nameToUse = {});
    ~OvComboBox() override;

    /** True when the menu or one of its submenus, depth first, holds an item with the id. */
    static bool containsItemId (const juce::PopupMenu& menu, int id);

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void resized() override;

    void comboBoxChanged (juce::ComboBox* box) override;

    void setup (Processor* p, int parameterIndex, const juce::String& controlName) override;
    void updateValue (juce::NotificationType sendAttributeChange = juce::dontSendNotification) override;
    juce::NormalisableRange<double> getRange() const override;
    ValueToTextConverter getValueToTextConverter() const override;

    void touchAndHoldAction (juce::Point<int> downPosition) override;

private:
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OvComboBox)
};

} // namespace orvo
