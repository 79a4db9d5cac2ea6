/*
 * Connects a script table to a TableEditor and supplies the text and place of the value popup. The
 * constructor builds the editor on the table's current data and registers for data changes, mouse
 * settings and edits; the destructor takes these registrations back. During a drag or a bend the
 * edit callbacks write popupText and popupPosition, which getPopupText and getPopupPosition hand
 * out. The callbacks therefore set the text before they show the popup.
 */
#include "scripting/processors/wrappers/TableWrapper.h"

#include "engine/main_controller/threading/LockHelpers.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ScriptContentComponent.h"

#include <cmath>

namespace orvo::ScriptCreatedComponentWrappers
{

TableWrapper::TableWrapper (ScriptContentComponent* contentComponent, ScriptTable* table, int index)
    : ScriptCreatedComponentWrapper (contentComponent, index)
{
    auto* mc = contentComponent != nullptr && contentComponent->getProcessor() != nullptr
                   ? contentComponent->getProcessor()->getMainController() : nullptr;

    auto data = ScriptingApi::Content::ComplexDataScriptComponent::ShownData::fetch (table);
    // The editor gets a raw pointer taken out of data, so it has to be built before data is moved
    // into shownData.
    auto* editor = new TableEditor (mc != nullptr ? mc->getControlUndoManager() : nullptr, dynamic_cast<Table*> (data.get()));
    realComponent.reset (editor);
    shownData.hold (table, std::move (data));

    editor->setName (table->getName().toString());

    // The editor keeps the function below. Should a call arrive when the wrapper is gone, the weak
    // reference reads null and the editor's own text is used.
    juce::WeakReference<TableWrapper> safeThis (this);
    editor->valueTextFunction = [safeThis, editor] (float x, float y)
    {
        if (auto* w = safeThis.get())
            return w->getTextForTablePopup (x, y);

        return editor->getPointValueText (x, y);
    };

    // The wrapper shows the base's value popup instead.
    editor->setShowValueLabel (false);

    // The registered listener is the editor, not the wrapper, so the destructor has to pass the
    // editor to remove it.
    table->mouseHandlingBroadcaster.addListener (*editor, [] (TableEditor& e, const juce::var& properties)
    {
        if (properties.isObject())
            e.setProperties (properties);
    });

    table->addDataSourceListener (this);
    editor->addEditListener (this);

    applyInitialProperties();

    // The look and feel the editor already has wins if it can draw tables; the global one is asked
    // only otherwise. A null global fails the cast, and nothing is set.
    if (dynamic_cast<TableEditor::LookAndFeelMethods*> (&editor->getLookAndFeel()) != nullptr)
        editor->setSpecialLookAndFeel (&editor->getLookAndFeel(), false);
    else if (auto* global = mc != nullptr ? mc->getGlobalLookAndFeel() : nullptr; dynamic_cast<TableEditor::LookAndFeelMethods*> (global) != nullptr)
        editor->setSpecialLookAndFeel (global, false);

    juce::MouseCursor cursor;

    if (resolveMouseCursor (getScriptComponent(), cursor))
        editor->setMouseCursor (cursor);
}

TableWrapper::~TableWrapper()
{
    // The script component may already be gone, and then there is nothing to unregister from.
    if (auto* t = getTable())
    {
        t->removeDataSourceListener (this);
        t->mouseHandlingBroadcaster.removeListener (getEditor());
    }

    if (auto* e = getEditor())
    {
        e->removeEditListener (this);
        // From here on the editor answers for itself, with no way back into this wrapper.
        e->valueTextFunction = [e] (float x, float y) { return e->getPointValueText (x, y); };
    }

    // Weak references read null from now on, while the base class is still to be destroyed.
    masterReference.clear();
}

TableEditor* TableWrapper::getEditor() const
{
    return dynamic_cast<TableEditor*> (getComponent());
}

TableWrapper::ScriptTable* TableWrapper::getTable() const
{
    return dynamic_cast<ScriptTable*> (getScriptComponent());
}

//==============================================================================
void TableWrapper::onPropertyChange (int propertyIndex, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::onPropertyChange (propertyIndex, newValue);

    // A property that the data code reports as handled needs none of the editor settings below.
    if (refreshComplexDataForProperty (propertyIndex))
        return;

    auto* e = getEditor();

    if (e == nullptr)
        return;

    switch (propertyIndex)
    {
        case Properties::tooltip:
            e->setTooltip (newValue.toString());
            break;
        case Properties::bgColour:
            e->setColour (TableEditor::bgColour, getColourFrom (newValue));
            e->repaint();
            break;
        case Properties::itemColour:
            e->setColour (TableEditor::fillColour, getColourFrom (newValue));
            e->repaint();
            break;
        case Properties::itemColour2:
            e->setColour (TableEditor::lineColour, getColourFrom (newValue));
            e->repaint();
            break;
        // newValue does not carry the snap values, so the table is asked for them.
        case Properties::parameterId:
            if (auto* t = getTable())
                e->setSnapValues (t->getSnapValues());
            break;
        case ScriptTable::CustomColours:
            e->setUseFlatDesign ((bool) newValue);
            break;
        default:
            break;
    }
}

// popupPosition is relative to the editor. A point dragged at (100, 60) is stored as (100, 40),
// and with the editor at (200, 10) the popup goes to (300, 50).
juce::Point<int> TableWrapper::getPopupPosition (juce::Rectangle<int> componentArea)
{
    return componentArea.getTopLeft() + popupPosition;
}

juce::String TableWrapper::getTextForTablePopup (float x, float y)
{
    auto* e = getEditor();
    auto* t = getTable();
    auto* p = getContentComponent() != nullptr ? getContentComponent()->getProcessor() : nullptr;
    auto* jp = dynamic_cast<JavascriptProcessor*> (p);

    if (t != nullptr && jp != nullptr && t->getTablePopupFunction().isObject())
    {
        if (auto* engine = jp->getScriptEngine())
        {
            // Asked while the user drags: it waits for no running callback.
            const LockHelpers::ScopedTrySectionLock sl (p->getMainController()->getLockForType (LockHelpers::ScriptLock));

            // A held lock or a failed call falls through to the editor's text instead of leaving
            // the popup empty.
            if (sl.isLocked())
            {
                juce::var args[2] = { x, y };
                juce::Result r = juce::Result::ok();
                const auto result = engine->callExternalFunction (t->getTablePopupFunction(),
                                                                  juce::var::NativeFunctionArgs (juce::var (t), args, 2), &r);

                if (r.wasOk())
                    return result.toString();
            }
        }
    }

    return e != nullptr ? e->getPointValueText (x, y) : juce::String();
}

juce::String TableWrapper::getCurveText (float curveAmount)
{
    // 0.125 gives 12.5 and shows 12%, while 0.375 gives 37.5 and shows 38%, under the default
    // rounding mode.
    return juce::String ((int) std::nearbyint ((double) curveAmount * 100.0)) + "%";
}

//==============================================================================
void TableWrapper::pointDragStarted (juce::Point<int> position, float x, float y)
{
    popupPosition = { position.x, position.y - popupOffsetY };
    popupText = getTextForTablePopup (x, y);

    auto* e = getEditor();

    // An editor that shows its own value label gets no second display from the wrapper; the other
    // drag callbacks make the same test.
    if (e != nullptr && ! e->isValueLabelShown() && getTable() != nullptr)
        showPopup();
}

void TableWrapper::pointDragEnded()
{
    if (auto* e = getEditor(); e != nullptr && ! e->isValueLabelShown())
        closePopupSoon();
}

void TableWrapper::pointDragged (juce::Point<int> position, float x, float y)
{
    if (auto* e = getEditor(); e != nullptr && e->isValueLabelShown())
        return;

    if (getTable() != nullptr)
    {
        popupText = getTextForTablePopup (x, y);
        showPopup();
    }

    // Set after the text, so that placePopup works with the new text and the new position
    // together.
    popupPosition = { position.x, position.y - popupOffsetY };
    placePopup();
}

// This class gets no call for the end of a bend, so the popup is shown and its closing requested
// in one go; a further change shows it again. The position is used without the offset of a dragged
// point.
void TableWrapper::curveChanged (juce::Point<int> position, float curveAmount)
{
    popupPosition = position;
    popupText = getCurveText (curveAmount);
    showPopup();
    closePopupSoon();
}

} // namespace orvo::ScriptCreatedComponentWrappers
