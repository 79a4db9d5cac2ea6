#pragma once

#include "ui/multipage/PageBase.h"

namespace orvo::multipage::factory
{

/** Rows of text in columns; the chosen row number becomes the element's value, and clicks,
    double clicks, selection changes and Return reach a bound script function. A bound filter
    function can narrow the rows shown.
*/
class Table  : public Dialog::PageBase,
               public juce::TableListBoxModel
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("Table"); return id; }

    /** One visible cell ("td" to the style sheets); it selects its row and reports double clicks. */
    class CellComponent  : public juce::Component
    {
    public:
        explicit CellComponent (Table& owner);

        void update (int newColumnIndex, int newRow, const juce::String& newText);

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

        int columnIndex = 0, row = 0;
        Table* table = nullptr;
        juce::String text;
    };

    /** Repaints what the mouse leaves and enters, so that hover styles of rows and cells follow it. */
    class TableRepainter  : public juce::MouseListener
    {
    public:
        explicit TableRepainter (juce::TableListBox& l)   : list (&l) {}

        void mouseMove (const juce::MouseEvent& e) override;

        juce::Component::SafePointer<juce::Component> hovered;
        juce::TableListBox* list = nullptr;
    };

    struct FilteredRow
    {
        int originalIndex = 0;
        juce::var row;
    };

    Table (Dialog& d, int width, const juce::var& description);
    ~Table() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void postInit() override;
    juce::Result checkGlobalState (const juce::var&) override   { return juce::Result::ok(); }

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected, juce::Component* existing) override;
    void cellClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void backgroundClicked (const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;

    juce::String getCellText (int columnId, int rowNumber) const;

    /** Sends the event to the bound script function and writes the row when the event chooses it. */
    void sendEvent (const juce::String& eventType, int row, int column);

    /** Rows from an array (unchanged) or from text: one row per line, cells split at "|". */
    static juce::Array<juce::var> parseItems (const juce::var& items);

    /** The text form of rows, as an editor shows them. */
    static juce::String itemsToText (const juce::var& items);

    juce::TableListBox& getList() noexcept   { return list; }
    int getRememberedRow() const noexcept   { return rememberedRow; }

private:
    void rebuildColumns();
    void rebuildRows();
    juce::String getFilterName() const;
    bool isFiltered() const   { return getFilterName().isNotEmpty(); }

    /** Checked when the element's value is this row's number. */
    bool isCheckedRow (int rowNumber) const;

    juce::TableListBox list;
    TableRepainter repainter { list };
    juce::Array<juce::var> items;
    juce::Array<FilteredRow> filteredRows;
    int rememberedRow = -1;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Table)
};

} // namespace orvo::multipage::factory
