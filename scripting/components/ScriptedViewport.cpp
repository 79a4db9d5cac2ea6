/*
 * Implements the scripted viewport: its properties and defaults, the script methods that build and
 * feed a table, and the handling of its value. The table methods forward to the model that
 * setTableMode creates, so that call has to come first; until then they do nothing. A property
 * change updates the list items or broadcasts the view position before the base class stores it. A
 * table cell arrives at setValue as [column, row] and passes through a selection action before the
 * base class takes the value.
 */
#include "scripting/components/ScriptedViewport.h"

#include "scripting/api/ScriptValueConversion.h"
#include "scripting/components/ContentOwner.h"
#include "scripting/components/ScriptComponentHelpers.h"
#include "scripting/components/ScriptComponentWrapperFactory.h"
#include "scripting/components/UndoableTableSelection.h"

#include "engine/main_controller/MainController.h"

namespace orvo
{
namespace ScriptingApi
{

namespace
{
    using V = juce::var;

    namespace ViewportIds
    {
        const juce::Identifier scrollBarThickness ("scrollBarThickness");
        const juce::Identifier autoHide ("autoHide");
        const juce::Identifier useList ("useList");
        const juce::Identifier viewPositionX ("viewPositionX");
        const juce::Identifier viewPositionY ("viewPositionY");
        const juce::Identifier items ("items");
        const juce::Identifier fontName ("fontName");
        const juce::Identifier fontSize ("fontSize");
        const juce::Identifier fontStyle ("fontStyle");
        const juce::Identifier alignment ("alignment");
    }

    // The cast is unchecked. It holds because the functions that use it are registered by the
    // viewport's own constructor, on the viewport itself.
    Content::ScriptedViewport& viewport (ApiClass* c)    { return *static_cast<Content::ScriptedViewport*> (c); }

    // Lines made up only of whitespace are dropped as well, so "A", a blank line and "B" give two
    // entries.
    juce::StringArray withoutEmptyLines (const juce::String& text)
    {
        auto list = juce::StringArray::fromLines (text);
        list.removeEmptyStrings();
        return list;
    }
}

void registerViewportAddMethod (Content& content)
{
    content.setMethod ("addViewport", Content::createAddMethod<Content::ScriptedViewport>());
}

//==============================================================================
Content::ScriptedViewport::ScriptedViewport (ContentOwner* contentOwner, Content* parentContent, const juce::Identifier& componentName,
                                             int x, int y, int width, int height)
    : ScriptComponent (contentOwner, componentName, 0)
{
    // The size passed in isn't used: a new viewport starts at the 200 x 100 set below, and the
    // script changes it through the width and height properties. Only x and y are taken over.
    juce::ignoreUnused (parentContent, width, height);

    deactivatedProperties.add (getIdFor (Properties::macroControl));

    // These ids stand in the same order as the ViewportProperties enum. The defaults below are
    // addressed by enum value and scripts use the id, so a new property needs the same place in
    // both lists.
    for (const auto& id : { ViewportIds::scrollBarThickness, ViewportIds::autoHide, ViewportIds::useList, ViewportIds::viewPositionX,
                            ViewportIds::viewPositionY, ViewportIds::items, ViewportIds::fontName, ViewportIds::fontSize,
                            ViewportIds::fontStyle, ViewportIds::alignment })
        addPropertyId (id);

    setDefaultValue (Properties::x, x);
    setDefaultValue (Properties::y, y);
    setDefaultValue (Properties::width, 200);
    setDefaultValue (Properties::height, 100);
    setDefaultValue (ViewPositionX, 0.0);
    setDefaultValue (ViewPositionY, 0.0);
    setDefaultValue (ScrollbarThickness, 16.0);
    setDefaultValue (AutoHide, true);
    setDefaultValue (UseList, false);
    setDefaultValue (Items, "");
    setDefaultValue (Properties::defaultValue, 0);
    setDefaultValue (FontStyle, "plain");
    setDefaultValue (FontSize, 13.0);
    setDefaultValue (FontName, "Arial");
    setDefaultValue (Alignment, "centred");

    // Called from a constructor, so this runs the viewport's own version even if a derived class
    // overrides it.
    handleDefaultDeactivatedProperties();
    applyStoredProperty (Items);

    // The lambdas capture nothing and get the object as their first argument. Only
    // getOriginalRowIndex has a result; the others return undefined to the script.
    addFunction1 ("setTableMode", [] (ApiClass* c, V m) -> V { viewport (c).setTableMode (m); return V::undefined(); });
    addFunction1 ("setTableColumns", [] (ApiClass* c, V m) -> V { viewport (c).setTableColumns (m); return V::undefined(); });
    addFunction1 ("setTableRowData", [] (ApiClass* c, V d) -> V { viewport (c).setTableRowData (d); return V::undefined(); });
    addFunction1 ("setTableCallback", [] (ApiClass* c, V f) -> V { viewport (c).setTableCallback (f); return V::undefined(); });
    addFunction1 ("getOriginalRowIndex", [] (ApiClass* c, V r) -> V { return viewport (c).getOriginalRowIndex (toWholeNumber (r)); });
    addFunction1 ("setTableSortFunction", [] (ApiClass* c, V f) -> V { viewport (c).setTableSortFunction (f); return V::undefined(); });
    addFunction1 ("setEventTypesForValueCallback", [] (ApiClass* c, V l) -> V { viewport (c).setEventTypesForValueCallback (l); return V::undefined(); });
}

Content::ScriptedViewport::~ScriptedViewport()
{
    // Gives up this reference only: a caller that still holds a Ptr from getTableModel keeps the
    // model alive beyond the viewport.
    tableModel = nullptr;
    // Weak references taken through this class read null from here on, before the members are
    // destroyed.
    masterReference.clear();
}

juce::Identifier Content::ScriptedViewport::getStaticObjectName()
{
    static const juce::Identifier id ("ScriptedViewport");
    return id;
}

//==============================================================================
bool Content::ScriptedViewport::canSetUpTable() const
{
    // A viewport without a parent content counts as not allowed, so table set-up is dropped then
    // too.
    auto* content = getParentContent();
    return content != nullptr && content->isComponentCreationAllowed();
}

void Content::ScriptedViewport::setTableMode (const juce::var& tableMetadata)
{
    // Table set-up calls after onInit are dropped without a script error.
    if (! canSetUpTable())
        return;

    auto* o = getContentOwner();
    // The model is built and wired completely before the lock is taken, so the other thread sees
    // either the previous model or a finished one, and the spin lock is held only for the swap.
    ScriptTableListModel::Ptr newModel (new ScriptTableListModel (getScriptProcessor(), o != nullptr ? o->getContentScriptEngine() : nullptr,
                                                                  tableMetadata));
    // Copies the tooltip as it is at this moment, so a script should set the property before it
    // calls setTableMode.
    newModel->setTooltip (getScriptObjectProperty (getIdFor (Properties::tooltip)).toString());

    if (newModel->isMultiColumnMode())
    {
        // The viewport owns the model and the model owns this function, so a counted reference
        // here would keep both alive for good. The weak one also turns a late call into a no-op
        // once the component is gone.
        juce::WeakReference<ScriptComponent> safeThis (this);

        // The model counts columns from 1, the value from 0.
        newModel->setValueFunction ([safeThis] (int column, int row)
        {
            // A click on the model's column 3, row 5 becomes the value [2, 5], which setValue
            // below then treats as a table cell.
            if (auto* v = safeThis.get())
                v->setValue (juce::var (juce::Array<juce::var> { column - 1, row }));
        });
    }

    // The model is taken in whole; the previous one is released after the lock.
    const juce::SpinLock::ScopedLockType sl (modelLock);
    // After the swap newModel holds the previous model. It was declared before sl and is thus
    // destroyed after it, which keeps the model's destructor out of the locked section; a plain
    // assignment could run it under the lock.
    std::swap (tableModel, newModel);
}

ScriptTableListModel::Ptr Content::ScriptedViewport::getTableModel() const
{
    // The returned Ptr is copied under the lock and adds a reference, so the caller's model
    // survives a replacement that happens right afterwards.
    const juce::SpinLock::ScopedLockType sl (modelLock);
    return tableModel;
}

void Content::ScriptedViewport::setTableColumns (const juce::var& columnMetadata)
{
    // Columns and the callback are set-up and accepted only while components may be created; row
    // data, sort function and event types can change later as well.
    if (tableModel != nullptr && canSetUpTable())
        tableModel->setColumnMetadata (columnMetadata);
}

void Content::ScriptedViewport::setTableRowData (const juce::var& tableData)
{
    if (tableModel != nullptr)
        tableModel->setRowData (tableData);
}

void Content::ScriptedViewport::setTableCallback (const juce::var& callbackFunction)
{
    if (tableModel != nullptr && canSetUpTable())
        tableModel->setCallback (callbackFunction);
}

int Content::ScriptedViewport::getOriginalRowIndex (int rowIndex) const
{
    // Without a table the answer is 0 for whatever index is asked, so a script can't tell this
    // from a real first row.
    return tableModel != nullptr ? tableModel->getOriginalRowIndex (rowIndex) : 0;
}

void Content::ScriptedViewport::setTableSortFunction (const juce::var& sortFunction)
{
    if (tableModel != nullptr)
        tableModel->setSortFunction (sortFunction);
}

void Content::ScriptedViewport::setEventTypesForValueCallback (const juce::var& eventTypeList)
{
    // A list the model refuses is kept as far as it got; the script goes on.
    if (tableModel != nullptr)
        tableModel->setEventTypesForValueCallback (eventTypeList);
}

juce::Justification Content::ScriptedViewport::getTextJustification() const
{
    return ScriptValueConversion::toJustification (getScriptObjectProperty (ViewportIds::alignment).toString());
}

//==============================================================================
juce::StringArray Content::ScriptedViewport::getOptionsForProperty (const juce::Identifier& id) const
{
    if (id == ViewportIds::fontName)
    {
        juce::StringArray names { "Default", "Oxygen", "Source Code Pro" };

        if (auto* mc = getMainControllerOf (*this))
            mc->getCustomFontNames (names);

        // The installed typefaces go after the names already collected, which keeps the built-in
        // choices at the top.
        names.addArray (juce::Font::findAllTypefaceNames());
        return names;
    }

    if (id == ViewportIds::fontStyle)
        return juce::Font ("Arial", 13.0f, juce::Font::plain).getAvailableStyles();

    if (id == ViewportIds::alignment)
        return ScriptValueConversion::getJustificationNames();

    return ScriptComponent::getOptionsForProperty (id);
}

ScriptCreatedComponentWrapper* Content::ScriptedViewport::createComponentWrapper (ScriptComponentWrapperFactory& factory, int index)
{
    return factory.createViewportWrapper (*this, index);
}

ValueToTextConverter Content::ScriptedViewport::getValueToTextConverter() const
{
    // Built anew from the stored property on each call, so a converter fetched earlier doesn't
    // follow later changes of the items.
    return ValueToTextConverter (withoutEmptyLines (getScriptObjectProperty (ViewportIds::items).toString()));
}

void Content::ScriptedViewport::resetValueToDefault()
{
    // The default is turned into a whole number, never a cell array, so setValue skips its table
    // branch and no selection action is made.
    setValue (toWholeNumber (getScriptObjectProperty (getIdFor (Properties::defaultValue))));
}

void Content::ScriptedViewport::clearScriptReferences()
{
    ScriptComponent::clearScriptReferences();

    // A table function that has run holds the viewport through the script: without this the
    // viewport, its model and the old script stay alive after every compilation.
    if (auto model = getTableModel())
        model->clearScriptCallbacks();
}

void Content::ScriptedViewport::handleDefaultDeactivatedProperties()
{
    // Adding only when absent lets this be called again without piling up duplicates.
    deactivatedProperties.addIfNotAlreadyThere (getIdFor (Properties::max));
    deactivatedProperties.addIfNotAlreadyThere (getIdFor (Properties::min));
}

juce::Array<Content::ScriptComponent::LinkProperty> Content::ScriptedViewport::getLinkProperties() const
{
    auto list = ScriptComponent::getLinkProperties();
    list.add ({ Items, V() });
    list.add ({ UseList, V() });
    return list;
}

void Content::ScriptedViewport::setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue, bool notify)
{
    if (id == ViewportIds::items)
    {
        // getItemList reads the list through copyViewState, the counterpart of this call; a direct
        // assignment would bypass that pairing while the view may be copying the list.
        replaceViewState (listItems, juce::StringArray::fromLines (newValue.toString()));
    }
    else if (id == ViewportIds::viewPositionX)
    {
        // The base class stores the new value only at the end of this method, so the changed
        // coordinate must come from newValue and the other from its property. With (10, 40)
        // stored, setting x to 25 sends (25, 40).
        positionBroadcaster.sendMessage (juce::sendNotificationAsync, (double) newValue,
                                         (double) getScriptObjectProperty (ViewportIds::viewPositionY));
    }
    else if (id == ViewportIds::viewPositionY)
    {
        positionBroadcaster.sendMessage (juce::sendNotificationAsync, (double) getScriptObjectProperty (ViewportIds::viewPositionX),
                                         (double) newValue);
    }

    // Runs for the ids handled above as well; without it the new value would never be stored.
    ScriptComponent::setScriptObjectPropertyWithChangeMessage (id, newValue, notify);
}

void Content::ScriptedViewport::setValue (const juce::var& newValue)
{
    // Only a two-element array on a viewport with a table counts as a cell. Anything else, such as
    // a list index, goes straight to the base class. The local model reference keeps it alive
    // through the branch.
    if (auto model = getTableModel(); model != nullptr && newValue.isArray() && newValue.size() == 2)
    {
        const auto newColumn = toWholeNumber (newValue[0]);
        const auto newRow = toWholeNumber (newValue[1]);

        // The previous cell has to be read before the base class overwrites the value below, since
        // the action needs it to go back. Going from [1, 4] to [2, 5] makes an action with new (2,
        // 5) and old (1, 4); if the value was a plain number, old is (-1, -1), meaning no cell.
        const auto current = getValue();
        const bool hadCell = current.isArray() && current.size() == 2;
        const auto oldColumn = hadCell ? toWholeNumber (current[0]) : -1;
        const auto oldRow = hadCell ? toWholeNumber (current[1]) : -1;

        auto action = std::make_unique<UndoableTableSelection> (this, newColumn, newRow, oldColumn, oldRow);
        auto* mc = getMainControllerOf (*this);

        // release() hands the action over to the undo manager. In the other branch it runs once
        // and is deleted at the end of the block, leaving nothing to undo.
        if ((bool) getScriptObjectProperty (getIdFor (Properties::useUndoManager)) && mc != nullptr)
            mc->getControlUndoManager()->perform (action.release());
        else
            action->perform();
    }

    ScriptComponent::setValue (newValue);
}

} // namespace ScriptingApi
} // namespace orvo
