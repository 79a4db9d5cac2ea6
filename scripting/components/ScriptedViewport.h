#pragma once

#include "scripting/components/ScriptComponent.h"
#include "scripting/components/ScriptTableListModel.h"

namespace orvo
{
namespace ScriptingApi
{

/** The scrolling area that an interface script creates with "addViewport". It is shown as a
    plain viewport around child components, as a list of the "items" lines ("useList"), or, once
    "setTableMode" was called during onInit, as a table driven by its ScriptTableListModel.

    In list mode the value is the index of the selected item; in table mode it is the selected
    cell as [column, row], columns counted from 0, and setting it reports the cell to the
    table callback as an undoable selection. Script calls run on the scripting thread; the view
    position reaches the screen through positionBroadcaster on the message thread.
*/
class Content::ScriptedViewport  : public Content::ScriptComponent
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptedViewport>;

    /** The type's own properties, after the common ones. */
    enum ViewportProperties
    {
        ScrollbarThickness = numCommonProperties,
        AutoHide,
        UseList,
        ViewPositionX,
        ViewPositionY,
        Items,
        FontName,
        FontSize,
        FontStyle,
        Alignment,
        numProperties
    };

    ScriptedViewport (ContentOwner* contentOwner, Content* parentContent, const juce::Identifier& name, int x, int y, int width, int height);
    ~ScriptedViewport() override;

    juce::Identifier getObjectName() const override             { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName();

    //==============================================================================
    juce::StringArray getOptionsForProperty (const juce::Identifier& id) const override;
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptComponentWrapperFactory& factory, int index) override;
    ValueToTextConverter getValueToTextConverter() const override;
    void resetValueToDefault() override;
    void setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue, bool notify = true) override;
    void handleDefaultDeactivatedProperties() override;
    void setValue (const juce::var& newValue) override;
    juce::Array<LinkProperty> getLinkProperties() const override;
    void clearScriptReferences() override;

    //==============================================================================
    // The script methods.

    /** Only during onInit: a new table model for the metadata (replacing an earlier one). */
    void setTableMode (const juce::var& tableMetadata);
    void setTableColumns (const juce::var& columnMetadata);
    void setTableRowData (const juce::var& tableData);
    void setTableCallback (const juce::var& callbackFunction);
    int getOriginalRowIndex (int rowIndex) const;
    void setTableSortFunction (const juce::var& sortFunction);
    void setEventTypesForValueCallback (const juce::var& eventTypeList);

    //==============================================================================
    /** The table model; none until "setTableMode". */
    ScriptTableListModel::Ptr getTableModel() const;

    /** "items" split into lines: a copy, for the view on the message thread. */
    juce::StringArray getItemList() const                       { return copyViewState (listItems); }

    /** "alignment" as justification flags. */
    juce::Justification getTextJustification() const;

    /** The view position (x, y) sent to the on-screen viewport. */
    LambdaBroadcaster<double, double> positionBroadcaster;

private:
    bool canSetUpTable() const;

    // Replaced by a recompilation's "setTableMode" on the scripting thread while a click on
    // the table still on screen may set the value on the message thread.
    mutable juce::SpinLock modelLock;
    ScriptTableListModel::Ptr tableModel;
    juce::StringArray listItems;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptedViewport)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptedViewport)
};

/** Puts "addViewport" on the Content's script object, where it stands in the method table. */
void registerViewportAddMethod (Content& content);

} // namespace ScriptingApi
} // namespace orvo
