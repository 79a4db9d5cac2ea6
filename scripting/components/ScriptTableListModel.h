#pragma once

#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "language/interpreter/WeakCallbackHolder.h"
#include "language/interpreter/debug/DebugableObjectBase.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <optional>

namespace orvo
{

class OrvoJavascriptEngine;
class ScriptEngineOwner;

/** The model behind the table of a scripted viewport in table mode: the columns and rows the
    script gave, the hovered and selected cell, the sort order, the interactive cells (buttons,
    sliders, combo boxes) and the road by which every user action reaches the script's table
    callback as one event object.

    The viewport makes it with "setTableMode" and holds it by reference count; each viewport
    wrapper connects a list box to it with initialiseListBox(). Rows are set on the scripting
    thread while the message thread paints: every reader takes the read side of the row lock.
    The row data comes from scripts and is treated as outside input: anything that is not the
    expected array of objects shows nothing, never crashes.
*/
class ScriptTableListModel  : public juce::TableListBoxModel,
                              public juce::ReferenceCountedObject,
                              public DebugableObjectBase,
                              public PooledUIUpdater::SimpleTimer,
                              public juce::AsyncUpdater
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptTableListModel>;

    /** The cell type of a column, from its "Type" text. */
    enum class CellType { Text = 0, Button, Image, Slider, ComboBox, Hidden, numCellTypes, unknown = -1 };

    /** The kinds of events sent to the table callback; numEventTypes means none. */
    enum class EventType { SliderCallback = 0, ButtonCallback, ComboboxCallback, Selection, SingleClick, DoubleClick,
                           ReturnKey, SpaceKey, SetValue, Undo, DeleteRow, numEventTypes };

    /** How a combo-box column reports its value. */
    enum class ValueMode { ID = 0, Index, Text, numValueModes, unknown = -1 };

    /** What the look-and-feel needs to draw the table. */
    struct LookAndFeelData
    {
        int sortColumnId = 0;
        bool sortForwards = true;
        juce::Font font;
        juce::Justification justification { juce::Justification::centredLeft };
        juce::Colour textColour, bgColour, itemColour1, itemColour2;
    };

    /** The drawing a script look-and-feel may take over; the defaults are the table's own. */
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods()                   { masterReference.clear(); }

        virtual void drawTableRowBackground (juce::Graphics& g, const LookAndFeelData& d, int rowNumber, int width, int height,
                                             bool rowIsSelected, bool rowIsHovered);

        virtual void drawTableCell (juce::Graphics& g, const LookAndFeelData& d, const juce::String& text, int rowNumber,
                                    int columnId, int width, int height, bool rowIsSelected, bool cellIsClicked,
                                    bool cellIsHovered);

        /** The data of the script table that holds the header; the defaults when there is none. */
        static LookAndFeelData getTableLookAndFeelData (juce::Component* header);

        void drawDefaultTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header);
        void drawDefaultTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                                           int columnId, int width, int height);

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (LookAndFeelMethods)
    };

    /** The list box's look-and-feel: the framework's, plus the table drawing above. */
    class DefaultLookAndFeel  : public GlobalOrvoLookAndFeel,
                                public LookAndFeelMethods
    {
    public:
        void drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& h) override
        {
            drawDefaultTableHeaderBackground (g, h);
        }

        void drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& h, const juce::String& columnName, int columnId,
                                    int width, int height, bool, bool, int) override
        {
            drawDefaultTableHeaderColumn (g, h, columnName, columnId, width, height);
        }
    };

    //==============================================================================
    /** Reads "ProcessSpaceKey" and "SliderRangeIdSet" of the metadata; the engine is the one
        whose functions become the callbacks.
    */
    ScriptTableListModel (ScriptEngineOwner* processor, OrvoJavascriptEngine* engine, const juce::var& metadata);
    ~ScriptTableListModel() override;

    juce::Identifier getObjectName() const override             { return "TableModel"; }

    //==============================================================================
    // The operations behind the viewport's script methods.

    /** The columns: an array of column objects (anything else gives no columns). */
    void setColumnMetadata (const juce::var& columns);
    juce::var getColumnMetadata() const;

    /** The rows: an array of row objects, kept as given (a deep copy) and in display order. */
    void setRowData (const juce::var& rows);

    /** A deep copy of the rows in display order. */
    juce::var getRowData() const;

    /** A callable function becomes the table callback (one argument); anything else is ignored. */
    void setCallback (const juce::var& function);

    /** A callable function becomes the sort comparison; anything else restores the default one. */
    void setSortFunction (const juce::var& function);

    /** Drops the table callback and the script sort function (the default order returns):
        functions that have run may hold the viewport that holds this model.
    */
    void clearScriptCallbacks();

    /** The events that also call the value function; fails at the first name it cannot take. */
    juce::Result setEventTypesForValueCallback (const juce::var& eventTypeList);

    /** The position in the rows as given of the row shown at that index, or -1. */
    int getOriginalRowIndex (int rowIndex) const;

    void setLookAndFeel (LookAndFeelMethods* newLookAndFeel)    { customLookAndFeel = newLookAndFeel; }
    void setValueFunction (std::function<void (int, int)> f)    { valueFunction = std::move (f); }
    void setTooltip (const juce::String& newTooltip)            { tooltip = newTooltip; }

    void setFont (const juce::Font& font, juce::Justification justification);
    void setColours (juce::Colour textColour, juce::Colour bgColour, juce::Colour itemColour, juce::Colour itemColour2);

    bool isMultiColumnMode() const;

    /** The event road: builds {"Type", "rowIndex", "columnID", "value"} and queues the table
        callback with it; in multi-column mode an asynchronous selection or click waits for the
        other of the two.
    */
    void sendCallback (int rowId, int columnId, const juce::var& value, EventType type, juce::NotificationType notification);

    /** Connects a list box: look-and-feel, columns, sizes and this model. Message thread. */
    void initialiseListBox (juce::TableListBox& listBox);

    //==============================================================================
    // juce::TableListBoxModel
    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected, juce::Component* existing) override;
    void cellClicked (int rowNumber, int columnId, const juce::MouseEvent& e) override;
    void cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent& e) override;
    void backgroundClicked (const juce::MouseEvent& e) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    int getColumnAutoSizeWidth (int columnId) override;
    juce::String getCellTooltip (int rowNumber, int columnId) override  { juce::ignoreUnused (rowNumber, columnId); return tooltip; }
    void selectedRowsChanged (int lastRowSelected) override;
    void deleteKeyPressed (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;

    void timerCallback() override;
    void handleAsyncUpdate() override;

    //==============================================================================
    /** The cell type of the column at that index (0-based); numCellTypes past the columns. */
    CellType getCellType (int columnIndex) const;

    /** The combo-box value mode of the column at that index. */
    ValueMode getValueMode (int columnIndex) const;

    /** The cell's value: the row object's property named by the column's "ID"; void outside. */
    juce::var getCellValue (int rowIndex, int columnId) const;

    /** The event's name as written into "Type". */
    static juce::String getEventTypeName (EventType t);

    const LookAndFeelData& getLookAndFeelData() const noexcept  { return lookAndFeelData; }
    juce::Point<int> getSelectedCell() const noexcept           { return selectedCell.load(); }
    juce::Point<int> getHoverCell() const noexcept              { return hoverCell; }
    juce::Array<EventType> getValueCallbackEventTypes() const;
    juce::Array<int> getPeriodicRepaintColumns() const;
    SpinReadWriteLock& getRowDataLock() noexcept                { return rowDataLock; }

    /** Compares two cell values as a sort does: the script function's answer, else the default. */
    int compareValues (const juce::var& a, const juce::var& b) const;

    /** Notifications to update the whole table (sent with -1). */
    LambdaBroadcaster<int> contentBroadcaster;

    /** A 1-based column id to repaint. */
    LambdaBroadcaster<int> columnRepaintBroadcaster;

private:
    /** Hovered and selected cells follow the mouse and the keys of one list box. */
    class TableRepainter  : public juce::MouseListener,
                            public juce::KeyListener
    {
    public:
        TableRepainter (juce::TableListBox& box, ScriptTableListModel& model);
        ~TableRepainter() override;

        void mouseMove (const juce::MouseEvent& e) override         { updateHover (e); }
        void mouseDrag (const juce::MouseEvent& e) override         { updateHover (e); }
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        bool keyPressed (const juce::KeyPress& key, juce::Component* originator) override;

    private:
        void updateHover (const juce::MouseEvent& e);
        void repaintRow (int row);

        juce::Component::SafePointer<juce::TableListBox> table;
        ScriptTableListModel& parent;
    };

    /** The selected cell (column, row): set by the user on the message thread and by the
        viewport's value on the scripting thread, so it is read and written as one word.
    */
    struct AtomicCell
    {
        static juce::int64 pack (juce::Point<int> p) noexcept
        {
            return (juce::int64) (((juce::uint64) (juce::uint32) p.x << 32) | (juce::uint32) p.y);
        }

        static juce::Point<int> unpack (juce::int64 v) noexcept
        {
            return { (int) (juce::uint32) ((juce::uint64) v >> 32), (int) (juce::uint32) (juce::uint64) v };
        }

        juce::Point<int> load() const noexcept                  { return unpack (value.load()); }
        void store (juce::Point<int> p) noexcept                { value.store (pack (p)); }
        void setX (int x) noexcept                              { store ({ x, load().y }); }
        void setY (int y) noexcept                              { store ({ load().x, y }); }

        /** Takes the cell unless it is the current one; false when it was. */
        bool exchangeIfDifferent (juce::Point<int> p) noexcept  { return value.exchange (pack (p)) != pack (p); }

        std::atomic<juce::int64> value { pack ({ 0, 0 }) };
    };

    struct PendingEvent
    {
        int row = -1;
        int column = -1;
        juce::var value;
        EventType type = EventType::numEventTypes;
    };

    /** Sorts the shown rows by the column. A script comparison runs only on a thread that
        holds the script lock: a thread that cannot take it at once (the message thread while
        the script runs) hands the sort to the script thread.
    */
    void sortRows (int columnId, bool isForwards);
    void sortRowsNow (int columnId, bool isForwards);
    bool sortRowsOnce (int columnId, bool isForwards);
    bool isSortingOnThisThread() const;
    bool usesScriptSort() const;

    juce::var getColumn (int columnIndex) const;
    juce::Identifier getColumnId (int columnIndex) const;
    juce::var getRowObject (int rowIndex) const;
    void setCellValueFromComponent (juce::Component& c, int columnId, const juce::var& newValue, EventType type);
    bool configureSlider (juce::Slider& s, const juce::var& rangeObject) const;
    static bool setComboBoxItems (juce::ComboBox& cb, const juce::var& value);
    static void setComboBoxValue (juce::ComboBox& cb, juce::var value, ValueMode mode);

    PendingEvent pendingEvent;
    juce::String tooltip;
    int sliderRangeIdSet = 0;
    juce::Array<int> periodicRepaintColumns;
    juce::Array<EventType> valueCallbackEventTypes;
    std::function<void (int, int)> valueFunction;
    juce::Array<CellType> cellTypes;
    juce::OwnedArray<TableRepainter> repainters;
    LookAndFeelData lookAndFeelData;
    DefaultLookAndFeel defaultLookAndFeel;
    juce::WeakReference<LookAndFeelMethods> customLookAndFeel;
    juce::Point<int> hoverCell { 0, -1 };
    AtomicCell selectedCell;
    bool processSpaceKey = false;
    juce::var metadata;
    juce::var columnMetadata;
    mutable SpinReadWriteLock rowDataLock;
    juce::var rowData;
    juce::var originalRowData;
    WeakCallbackHolder cellCallback;
    WeakCallbackHolder sortCallback;
    bool useScriptSort = false;
    mutable juce::SpinLock callbackLock;

    // The columns are set on the scripting thread (a recompilation may set them on a model
    // whose table is on screen) and read on the message thread.
    mutable juce::SpinLock columnLock;
    std::atomic<int> currentSortColumn { 0 };
    std::atomic<bool> currentSortForwards { true };
    ScriptEngineOwner* processor = nullptr;
    juce::WeakReference<OrvoJavascriptEngine> scriptEngine;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptTableListModel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptTableListModel)
};

} // namespace orvo
