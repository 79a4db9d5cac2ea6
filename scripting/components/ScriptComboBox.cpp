/*
 * Keeps a selectable list as one line-separated text property and derives everything else from it.
 * Both the item count behind "max" and the text of the selected item come from parsing that text
 * afresh, so no second copy of the list can go stale. The constructor registers properties, sets
 * defaults, then runs the stored items through the change handler, an order each step relies on.
 * Scripts reach the object through the functions registered last.
 */
#include "scripting/components/ScriptComboBox.h"

#include "scripting/components/ScriptComponentHelpers.h"
#include "scripting/components/ScriptComponentWrapperFactory.h"

#include "engine/main_controller/MainController.h"

namespace orvo
{
namespace ScriptingApi
{

namespace
{

    using V = juce::var;

    namespace ComboBoxIds
    {
        const juce::Identifier items ("items");
        const juce::Identifier fontName ("fontName");
        const juce::Identifier fontSize ("fontSize");
        const juce::Identifier fontStyle ("fontStyle");
        const juce::Identifier enableMidiLearn ("enableMidiLearn");
        const juce::Identifier popupAlignment ("popupAlignment");
        const juce::Identifier useCustomPopup ("useCustomPopup");
    }

    // The cast is unchecked; it holds because the functions using it are registered only by this
    // class's constructor, on the combo box itself.
    Content::ScriptComboBox& comboBox (ApiClass* c)    { return *static_cast<Content::ScriptComboBox*> (c); }
}

Content::ScriptComboBox::ScriptComboBox (ContentOwner* contentOwner, Content* parentContentContent, const juce::Identifier& componentName,
                                         int x, int y, int width, int height)
    : ScriptComponent (contentOwner, componentName, 0)
{
    juce::ignoreUnused (width, height);

    // The order must match ComboBoxProperties: getIdFor() finds an identifier by its enum index,
    // so swapping two entries here would make setDefaultValue() and the index-based setters write
    // to the wrong property.
    for (const auto& id : { ComboBoxIds::items, ComboBoxIds::fontName, ComboBoxIds::fontSize, ComboBoxIds::fontStyle, ComboBoxIds::enableMidiLearn,
                            ComboBoxIds::popupAlignment, ComboBoxIds::useCustomPopup })
        addPropertyId (id);

    // setPropertiesFromObject() applies these first. Given items "A\nB" and max 5, the items set
    // max to 2 and the explicit 5 is then stored over it.
    priorityProperties.add (ComboBoxIds::items);

    setDefaultValue (Properties::x, x);
    setDefaultValue (Properties::y, y);
    setDefaultValue (Properties::width, 128);
    setDefaultValue (Properties::height, 32);
    setDefaultValue (Items, "");
    setDefaultValue (PopupAlignment, "bottom");
    setDefaultValue (FontStyle, "plain");
    setDefaultValue (FontSize, 13.0);
    setDefaultValue (FontName, "Default");
    setDefaultValue (Properties::defaultValue, 1);
    setDefaultValue (Properties::min, 1.0);
    setDefaultValue (EnableMidiLearn, false);
    setDefaultValue (UseCustomPopup, false);

    handleDefaultDeactivatedProperties();
    // The property tree may already hold items from an earlier state. Passing them through the
    // change handler brings "max" in line with them; with no items it becomes 0, replacing the
    // common default of 1. This needs the identifiers and defaults above.
    applyStoredProperty (Items, false);

    addFunction1 ("addItem", [] (ApiClass* c, V item) -> V { comboBox (c).addItem (item.toString()); return V::undefined(); });
    addFunction0 ("getItemText", [] (ApiClass* c) -> V { return comboBox (c).getItemText(); });
}

Content::ScriptComboBox::~ScriptComboBox()
{
    // Clears this class's own master reference, declared by the macro in the header; the base
    // destructor clears its separate one.
    masterReference.clear();
}

//==============================================================================
juce::StringArray Content::ScriptComboBox::getItemList() const
{
    auto list = juce::StringArray::fromLines (getScriptObjectProperty (ComboBoxIds::items).toString());

    // Walks backwards so that a removal does not shift lines still to be checked. Trimming serves
    // only the test: kept items retain their surrounding spaces.
    for (int i = list.size(); --i >= 0;)
        if (list[i].trim().isEmpty())
            list.remove (i);

    return list;
}

void Content::ScriptComboBox::addItem (const juce::String& newItem)
{
    auto text = getScriptObjectProperty (ComboBoxIds::items).toString();
    text << "\n" << newItem.substring (0, maxItemLength);

    // Written by index, which bypasses the change handler, so "max" is not recounted here and has
    // to be raised below. On an empty list the text becomes "\nA"; getItemList() drops the blank
    // first line.
    setScriptObjectPropertyByIndex (Items, text, true);
    setScriptObjectPropertyByIndex (Properties::min, 1, false);
    const auto previousMax = toWholeNumber (getScriptObjectProperty (getIdFor (Properties::max)));
    setScriptObjectPropertyByIndex (Properties::max, previousMax < std::numeric_limits<int>::max() ? previousMax + 1 : previousMax, false);
}

juce::String Content::ScriptComboBox::getItemText() const
{
    auto list = getItemList();
    const bool custom = (bool) getScriptObjectProperty (ComboBoxIds::useCustomPopup);

    // Removed before the value is used as an index, so with "**Keys**", "Piano", "Organ" the value
    // 1 means "Piano".
    if (custom)
        for (int i = list.size(); --i >= 0;)
            if (list[i].contains ("**") || list[i].contains ("___"))
                list.remove (i);

    // NaN and numbers however far beyond the list select no item.
    const auto v = (double) getValue();

    if (! (v > -1.0 && v < list.size() + 1.0))
        return "No options";

    // Truncates toward zero: with three items 3.9 gives 3, and anything between -1 and 1 gives 0,
    // so the index below stays within the list.
    const auto n = (int) v;

    if (n == 0)
        return {};

    const auto& item = list[n - 1];

    if (custom && item.contains ("::"))
        return item.fromLastOccurrenceOf ("::", false, false);

    return item;
}

//==============================================================================
juce::StringArray Content::ScriptComboBox::getOptionsForProperty (const juce::Identifier& id) const
{
    if (id == ComboBoxIds::fontName)
    {
        juce::StringArray names { "Default", "Oxygen", "Source Code Pro" };

        if (auto* mc = getMainControllerOf (*this))
            mc->getCustomFontNames (names);

        names.addArray (juce::Font::findAllTypefaceNames());
        return names;
    }

    if (id == ComboBoxIds::fontStyle)
        return juce::Font ("Arial", 13.0f, juce::Font::plain).getAvailableStyles();

    if (id == ComboBoxIds::popupAlignment)
        return { "bottom", "top", "topRight", "bottomRight" };

    return ScriptComponent::getOptionsForProperty (id);
}

ScriptCreatedComponentWrapper* Content::ScriptComboBox::createComponentWrapper (ScriptComponentWrapperFactory& factory, int index)
{
    return factory.createComboBoxWrapper (*this, index);
}

ValueToTextConverter Content::ScriptComboBox::getValueToTextConverter() const
{
    return ValueToTextConverter (getItemList());
}

void Content::ScriptComboBox::resetValueToDefault()
{
    setValue (toWholeNumber (getScriptObjectProperty (getIdFor (Properties::defaultValue))));
}

void Content::ScriptComboBox::handleDefaultDeactivatedProperties()
{
    // The base call has to come first, since it deactivates isPluginParameter, which the last line
    // makes available again.
    ScriptComponent::handleDefaultDeactivatedProperties();
    deactivatedProperties.addIfNotAlreadyThere (getIdFor (Properties::max));
    deactivatedProperties.addIfNotAlreadyThere (getIdFor (Properties::min));
    deactivatedProperties.removeAllInstancesOf (getIdFor (Properties::isPluginParameter));
}

juce::Array<Content::ScriptComponent::LinkProperty> Content::ScriptComboBox::getLinkProperties() const
{
    // A linked combo box shows its target's items.
    auto list = ScriptComponent::getLinkProperties();
    list.add ({ Items, V() });
    return list;
}

void Content::ScriptComboBox::setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue, bool notify)
{
    if (id == ComboBoxIds::items)
    {
        // The list shown on screen follows at once, whatever the caller asked for.
        setScriptObjectPropertyByIndex (Items, newValue, true);
        // Counted from the stored text, so the new items must be written before this line.
        setScriptObjectPropertyByIndex (Properties::max, getItemList().size(), true);
    }

    ScriptComponent::setScriptObjectPropertyWithChangeMessage (id, newValue, notify);
}

} // namespace ScriptingApi
} // namespace orvo
