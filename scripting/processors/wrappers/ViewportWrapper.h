#pragma once

#include "scripting/components/ScriptTableListModel.h"
#include "scripting/processors/wrappers/ScriptCreatedComponentWrapper.h"

#include <memory>

namespace orvo
{
namespace ScriptingApi { class Content; }

namespace ScriptCreatedComponentWrappers
{

/** Shows a scripted viewport in the form it had when the interface was built: a table when it
    has a table model, a list of its items with "useList", else a plain viewport scrolling a
    4000 x 4000 pixel area. It keeps scroll bars, colours, fonts and items in step with the
    properties and writes the user's scrolling back into "viewPositionX" and "viewPositionY".
    Message thread only.
*/
class ViewportWrapper  : public ScriptCreatedComponentWrapper,
                         public juce::ScrollBar::Listener
{
public:
    /** The viewport's own properties, after the shared ones. */
    enum ViewportProperty
    {
        scrollBarThicknessIndex = numSharedProperties, autoHideIndex, useListIndex, viewPositionXIndex, viewPositionYIndex,
        itemsIndex, fontNameIndex, fontSizeIndex, fontStyleIndex, alignmentIndex
    };

    /** The three forms, fixed at construction. */
    enum Mode { listMode = 0, tableMode, viewportMode };

    /** The plain viewport's scrolled area. */
    static constexpr int contentSize = 4000;

    ViewportWrapper (ScriptContentComponent* contentComponent, ScriptingApi::Content::ScriptedViewport* viewport, int index);
    ~ViewportWrapper() override;

    void onPropertyChange (int propertyIndex, const juce::var& newValue) override;
    void refreshComponent() override;
    void onValueChange (const juce::var& newValue) override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;

    Mode getMode() const noexcept                               { return mode; }

    /** The look-and-feel the wrapper made for its viewport, or null. */
    juce::LookAndFeel* getScriptLookAndFeel() const noexcept    { return scriptLookAndFeel.get(); }
    juce::Viewport* getViewport() const noexcept                { return viewport.getComponent(); }

    /** Moves the view to the fractions of the scrollable range (each axis rounded, never below 0). */
    void setViewPositionFromFractions (double x, double y);

    /** The list model of list mode. */
    class ColumnListBoxModel  : public juce::ListBoxModel,
                                public juce::MouseListener
    {
    public:
        explicit ColumnListBoxModel (ViewportWrapper& parent) : wrapper (parent) {}

        int getNumRows() override                               { return items.size(); }
        void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
        juce::Component* refreshComponentForRow (int rowNumber, bool isRowSelected, juce::Component* existing) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
        void returnKeyPressed (int row) override;

        // Only listened to while a style sheet draws the rows.
        void mouseMove (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;

        void repaintRow (int row);

        int previousHoverRow = -1;
        int hoverRow = -1;
        juce::Justification justification { juce::Justification::centredLeft };
        juce::Colour bgColour, itemColour, itemColour2, textColour;
        juce::Font font;
        ViewportWrapper& wrapper;
        juce::StringArray items;
    };

    ColumnListBoxModel* getListModel() const noexcept           { return listModel.get(); }

private:
    ScriptingApi::Content::ScriptedViewport* getViewportComponent() const;
    juce::ListBox* getListBox() const;
    void selectRow (const juce::var& value);
    void updateAutoHide();
    void updateListColours();
    void updateFont();
    void updateItems();

    ScriptTableListModel::Ptr tableModel;
    Mode mode = viewportMode;
    juce::Component::SafePointer<juce::Viewport> viewport;
    std::unique_ptr<ColumnListBoxModel> listModel;

    // Viewport mode only: the scripted look-and-feel of the interface, while there is one.
    std::unique_ptr<juce::LookAndFeel> scriptLookAndFeel;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ViewportWrapper)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewportWrapper)
};

} // namespace ScriptCreatedComponentWrappers
} // namespace orvo
