#pragma once

#include "scripting/components/ScriptTable.h"
#include "scripting/processors/wrappers/ScriptCreatedComponentWrapper.h"
#include "ui/data_editors/TableEditor.h"

namespace orvo
{
namespace ScriptCreatedComponentWrappers
{

/** Shows a script table in a TableEditor on the table's current data, follows data swaps,
    colours, snap values and mouse-handling settings, and shows the value popup while points
    are dragged or curves bent, with a text the script's popup function may compute. Message
    thread only.
*/
class TableWrapper  : public ScriptCreatedComponentWrapper,
                      public TableEditor::EditListener
{
public:
    using ScriptTable = ScriptingApi::Content::ScriptTable;

    TableWrapper (ScriptContentComponent* contentComponent, ScriptTable* table, int index);
    ~TableWrapper() override;

    void onPropertyChange (int propertyIndex, const juce::var& newValue) override;
    void refreshComponent() override {}
    juce::Point<int> getPopupPosition (juce::Rectangle<int> componentArea) override;
    juce::String getPopupText() override                        { return popupText; }

    /** The script's popup function's text for the point, else the editor's own text. */
    juce::String getTextForTablePopup (float x, float y);

    //==============================================================================
    void pointDragStarted (juce::Point<int> position, float x, float y) override;
    void pointDragEnded() override;
    void pointDragged (juce::Point<int> position, float x, float y) override;
    void curveChanged (juce::Point<int> position, float curveAmount) override;

    /** The text for a curve bend: the amount in percent, halves to even. */
    static juce::String getCurveText (float curveAmount);

    /** Above the dragged point by this many pixels. */
    static constexpr int popupOffsetY = 20;

private:
    TableEditor* getEditor() const;
    ScriptTable* getTable() const;

    juce::String popupText;
    juce::Point<int> popupPosition;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TableWrapper)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TableWrapper)
};

} // namespace ScriptCreatedComponentWrappers
} // namespace orvo
