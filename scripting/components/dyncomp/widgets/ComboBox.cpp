/*
 * Shows a list of text lines as a combo box and exchanges the selected id with the data. Updates
 * from the data are silent; a user's choice goes back through comboBoxChanged.
 */
#include "scripting/components/dyncomp/widgets/ComboBox.h"

namespace orvo::dyncomp
{

ComboBox::ComboBox (Data::Ptr d, const juce::ValueTree& node)
    : WrapperBase (d, node, { "items" })
{
    widget.setTooltip (getTooltipText());
    widget.setUseCustomPopup ((bool) Data::getPropertyOrDefault (node, "useCustomPopup"));
    setItems (Data::toText (Data::getPropertyOrDefault (node, "items")));
    widget.addListener (this);

    initialiseWrapperCSS();
}

ComboBox::~ComboBox()
{
    widget.removeListener (this);
}

void ComboBox::updateFromData (const juce::var& newValue)
{
    widget.setSelectedId (Data::toInt (newValue), juce::dontSendNotification);
}

void ComboBox::updateWrapperProperty (const juce::Identifier& id, const juce::var& newValue)
{
    if (id == juce::Identifier ("items"))
        setItems (Data::toText (newValue));
}

void ComboBox::setItems (const juce::String& text)
{
    // Read before the list is cleared, which also clears the selection.
    const auto selected = widget.getSelectedId();

    auto lines = juce::StringArray::fromLines (text);
    juce::StringArray items;

    // Blank lines take no id: "A", an empty line and "B" give A the id 1 and B the id 2.
    for (const auto& l : lines)
        if (l.trim().isNotEmpty())
            items.add (l);

    widget.clear (juce::dontSendNotification);
    widget.addItemList (items, 1);
    // Ids are positions, so the kept id can now name another item: with id 2 selected, a line
    // inserted at the front selects the former first item.
    widget.setSelectedId (selected, juce::dontSendNotification);
    widget.rebuildPopupMenu();
}

void ComboBox::comboBoxChanged (juce::ComboBox*)
{
    data->setValue (dataTree, widget.getSelectedId());
}

} // namespace orvo::dyncomp
