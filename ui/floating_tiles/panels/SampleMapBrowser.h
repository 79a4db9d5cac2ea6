#pragma once

#include "ui/floating_tiles/FloatingTileContent.h"

namespace orvo
{

/** The panel type "SampleMapBrowser": a column browser over a list of sample maps. The first
    column lists the top-level folders and maps, each further column the content of the item
    clicked in the column before it. Clicking an item passes its id (void for a folder) to the
    script control that hosts the panel, whose control callback then runs; the panel loads
    nothing itself.

    The list ("SampleList") holds texts (a top-level map whose name and id are the text) and
    objects with "Columns" (the folder path and, last, the map's name) and "ID".
*/
class SampleMapBrowser  : public juce::Component,
                          public FloatingTileContent
{
public:
    ORVO_PANEL_TYPE_ID ("SampleMapBrowser")

    enum SpecialPanelIds
    {
        SamplerId = numBasePanelProperties,
        SampleList,
        numSpecialPanelIds
    };

    static constexpr const char* invalidDataMessage = "Invalid sample map browser data";

    /** The longest folder path an entry may have: each text of it is a column and a nested
        folder, and a stored list with thousands held the message thread for minutes. Far
        more columns than fit on any screen.
    */
    static constexpr int maxNumColumns = 100;

    explicit SampleMapBrowser (FloatingTile* parentTile);
    ~SampleMapBrowser() override;

    juce::var storeToObject() const override;

    /** Reads the base properties and the list, and shows the list's columns in place of the
        ones shown before. A list with a malformed entry shows no columns.
    */
    void restoreFromObject (const juce::var& object) override;

    int getNumDefaultProperties() const override               { return numSpecialPanelIds; }
    juce::Identifier getDefaultPropertyId (int index) const override;
    juce::var getDefaultValue (int index) const override;

    void setSampleList (const juce::Array<juce::var>& newList)  { sampleList = newList; }

    /** Builds the column tree from the list and appends its columns; the first column shows
        the root. Throws invalidDataMessage as a juce::String for an object entry whose
        "Columns" is no array (or longer than maxNumColumns) or whose "ID" is no text; no
        column is made then.
    */
    void rebuildColumns();

    /** Removes every column. */
    void clearColumns();

    void resized() override;

    //==============================================================================
    class ColumnListBoxModel  : public juce::ListBoxModel
    {
    public:
        ColumnListBoxModel (SampleMapBrowser& parentBrowser, int index);

        int getNumRows() override                               { return columnTree.getNumChildren(); }
        void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
        void returnKeyPressed (int) override {}

        void setTree (const juce::ValueTree& newTree)           { columnTree = newTree; }
        const juce::ValueTree& getTree() const noexcept         { return columnTree; }

        const juce::Colour highlightColour { 0xff90ffb1 };

    private:
        juce::Font font;
        SampleMapBrowser& browser;
        juce::ValueTree columnTree;
        const int columnIndex;
    };

    class Column  : public juce::Component
    {
    public:
        Column (SampleMapBrowser& parentBrowser, int index);

        void resized() override                                 { listBox.setBounds (getLocalBounds()); }

        ColumnListBoxModel model;
        juce::ListBox listBox;
    };

    int getNumColumns() const noexcept                          { return columns.size(); }
    Column* getColumn (int index) const noexcept                { return columns[index]; }
    const juce::ValueTree& getColumnData() const noexcept       { return columnData; }

    /** What a click on the row of the column does (the list boxes call it). */
    void itemClicked (int columnIndex, int row);

private:
    juce::String samplerId;
    juce::Array<juce::var> sampleList;
    juce::ValueTree columnData;
    juce::OwnedArray<Column> columns;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleMapBrowser)
};

} // namespace orvo
