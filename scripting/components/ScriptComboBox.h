#pragma once

#include "scripting/components/ScriptComponent.h"

namespace orvo
{
namespace ScriptingApi
{

/** The drop-down list that an interface script creates with "addComboBox": its items are the
    non-empty lines of "items" and its value is the number of the selected item, counted from
    1 (0 selects nothing). "max" follows the number of items.
*/
class Content::ScriptComboBox  : public Content::ScriptComponent
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptComboBox>;

    /** The type's own properties, after the common ones. */
    enum ComboBoxProperties
    {
        Items = numCommonProperties,
        FontName,
        FontSize,
        FontStyle,
        EnableMidiLearn,
        PopupAlignment,
        UseCustomPopup,
        numProperties
    };

    /** The longest item text that "addItem" keeps. */
    static constexpr int maxItemLength = 128;

    ScriptComboBox (ContentOwner* contentOwner, Content* parentContent, const juce::Identifier& name, int x, int y, int width, int height);
    ~ScriptComboBox() override;

    juce::Identifier getObjectName() const override             { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName()               { return "ScriptComboBox"; }

    //==============================================================================
    juce::StringArray getOptionsForProperty (const juce::Identifier& id) const override;
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptComponentWrapperFactory& factory, int index) override;
    ValueToTextConverter getValueToTextConverter() const override;
    void resetValueToDefault() override;
    void setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue, bool notify = true) override;
    bool hasAutomatableValue() const override                   { return true; }
    void handleDefaultDeactivatedProperties() override;
    juce::Array<LinkProperty> getLinkProperties() const override;

    //==============================================================================
    /** Appends a line (its first 128 characters) to "items" and raises "max" by one. */
    void addItem (const juce::String& newItem);

    /** The text of the selected item; with the custom popup, headers and separators are not
        items and the text after the last "::" is the item's. "No options" for a value outside
        the list, the empty text for 0.
    */
    juce::String getItemText() const;

    /** The lines of "items" without the empty and whitespace-only ones. */
    juce::StringArray getItemList() const;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptComboBox)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptComboBox)
};

} // namespace ScriptingApi
} // namespace orvo
