/*
 * Checks the table model without a script: it is built from JSON metadata, columns and rows, and
 * its callbacks are called directly. makeModel sets up the model, and ConnectedTable attaches it
 * to a real list box where header sizes, selection or painted pixels matter. Cell components are
 * requested through refreshComponentForCell as a list box would do, and their changes are read
 * back from the row data. Column arguments of the list box callbacks count from 1, while
 * getCellType and getValueMode take an index from 0.
 */
#include "scripting/components/ScriptTableListModel.h"

#include "ui/controls/MomentaryToggleButton.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvo
{
namespace
{

using Model = ScriptTableListModel;

/** A mouse event for the model's click handlers, which only look at the cell. */
juce::MouseEvent anyMouseEvent()
{
    // The event has no component and a zero position, so it only suits handlers that take the cell
    // from their row and column arguments.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             nullptr, nullptr, juce::Time(), {}, juce::Time(), 1, false);
}

juce::var parse (const juce::String& json)
{
    // Any value at the top, numbers and texts included.
    return juce::JSON::fromString (json);
}

// The defaults give a model with no settings, no columns and no rows, so a test passes only what
// it is about.
Model::Ptr makeModel (const juce::String& metadata = "{}", const juce::String& columns = "[]", const juce::String& rows = "[]")
{
    Model::Ptr m (new Model (nullptr, nullptr, parse (metadata)));
    m->setColumnMetadata (parse (columns));
    m->setRowData (parse (rows));
    return m;
}

/** A table list box the model is connected to; the box goes before the model. */
struct ConnectedTable
{
    explicit ConnectedTable (Model::Ptr m) : model (m)
    {
        model->initialiseListBox (*table);
        table->setSize (300, 200);
    }

    // The table may still refer to a look and feel when it is deleted, so that is cleared first;
    // the model is a member and outlives this body.
    ~ConnectedTable()
    {
        table->setLookAndFeel (nullptr);
        table = nullptr;
    }

    // A scale of 1 makes image pixels match table coordinates, which the colour checks rely on.
    juce::Image paint() const   { return table->createComponentSnapshot (table->getLocalBounds(), true, 1.0f); }

    Model::Ptr model;
    std::unique_ptr<juce::TableListBox> table = std::make_unique<juce::TableListBox>();
};

} // namespace

TEST (ScriptTableListModel, ColumnWidthsAreHeldBetweenTheirMinimumAndMaximum)
{
    struct Case { const char* column; int width, minWidth, maxWidth; };

    // If the limits contradict each other the minimum wins: width 300 with maximum 200 and minimum
    // 250 gives 250. A minimum of 0 is raised to 1, and that is also the width when none is given.
    const Case cases[] = {
        { R"({ "ID": "a", "MinWidth": 0 })", 1, 1, -1 },
        { R"({ "ID": "a", "Width": 300, "MaxWidth": 200, "MinWidth": 250 })", 250, 250, 200 },
        { R"({ "ID": "a", "Width": 300, "MaxWidth": 200 })", 200, 1, 200 },
        { R"({ "ID": "a", "Width": 80 })", 80, 1, -1 },
    };

    for (const auto& c : cases)
    {
        ConnectedTable t (makeModel ("{}", "[" + juce::String (c.column) + "]"));
        auto& header = t.table->getHeader();
        ASSERT_EQ (header.getNumColumns (false), 1) << c.column;
        // The first column has the id 1, as a table header does not accept 0 as an id.
        EXPECT_EQ (header.getColumnWidth (1), c.width) << c.column;
    }
}

TEST (ScriptTableListModel, HugeOrNegativeSizesGiveATableThatStillPaintsAndScrolls)
{
    struct Case { const char* metadata; const char* columns; };

    // 1e30 is far beyond the range of an int, so these sizes have to be limited before they become
    // pixel counts. The second case also has a minimum width above the requested width.
    const Case cases[] = {
        { R"({ "RowHeight": 1e30, "HeaderHeight": 1e30 })", R"([{ "ID": "a", "Width": 1e30 }, { "ID": "b", "Width": 1e30 }])" },
        { R"({ "RowHeight": -1e30, "HeaderHeight": -1e30 })", R"([{ "ID": "a", "Width": -1e30, "MinWidth": 1e30 }])" },
    };

    for (const auto& c : cases)
    {
        ConnectedTable t (makeModel (c.metadata, c.columns, R"([{ "a": 1, "b": 2 }, { "a": 3, "b": 4 }, { "a": 5 }])"));
        t.table->updateContent();
        // Scrolling to the far end and to the last row makes the list box multiply row numbers by
        // the row height, where an oversized height would overflow.
        t.table->getViewport()->setViewPositionProportionately (1.0, 1.0);
        t.table->scrollToEnsureRowIsOnscreen (2);
        EXPECT_TRUE (t.paint().isValid()) << c.metadata;
        EXPECT_GE (t.table->getHeaderHeight(), 0) << c.metadata;
        EXPECT_GT (t.table->getHeader().getTotalWidth(), 0) << c.metadata;
        // The content is as high as all three rows together, so a sum that overflowed to a
        // negative value would show here.
        EXPECT_GT (t.table->getViewport()->getViewedComponent()->getHeight(), 0) << c.metadata;
    }
}

TEST (ScriptTableListModel, TheListBoxTakesTheMetadataSizesAndTheColumnLabels)
{
    ConnectedTable t (makeModel (R"({ "HeaderHeight": 30, "RowHeight": 17, "MultiSelection": true, "Sortable": true })",
                                 R"([{ "ID": "Name", "Label": "The name" }, { "ID": "Level", "Visible": false }, 5])"));

    auto& header = t.table->getHeader();
    EXPECT_EQ (t.table->getHeaderHeight(), 30);
    EXPECT_EQ (t.table->getRowHeight(), 17);
    // Two empty objects are still two rows, which is all that selecting needs.
    t.model->setRowData (parse ("[{}, {}]"));
    t.table->updateContent();
    t.table->selectRow (0, false, false);
    // The last argument asks to keep the other rows selected, which a list box honours only when
    // multiple selection is on; otherwise the count below would be 1.
    t.table->selectRow (1, false, false);
    EXPECT_EQ (t.table->getNumSelectedRows(), 2);
    EXPECT_EQ (t.table->getModel(), t.model.get());

    // The number, not an object, adds no column but keeps the numbering.
    EXPECT_EQ (header.getNumColumns (false), 2);
    EXPECT_EQ (header.getColumnName (1), "The name");
    EXPECT_EQ (header.getColumnName (2), "Level");
    // A hidden column is still added to the header, which is why the count above, taken with
    // hidden columns included, is 2.
    EXPECT_FALSE (header.isColumnVisible (2));
}

TEST (ScriptTableListModel, CellTypesComeFromTheColumnTypeText)
{
    auto m = makeModel ("{}", R"([{ "ID": "a" }, { "ID": "b", "Type": "Button" }, { "ID": "c", "Type": "Slider" },
                                 { "ID": "d", "Type": "ComboBox" }, { "ID": "e", "Type": "Hidden" }, { "ID": "f", "Type": "Knob" }])");

    using T = Model::CellType;
    // A column without a type is Text and an unrecognised type, here "Knob", is unknown. The
    // seventh entry is for index 6, one past the last column, which gives numCellTypes.
    const T expected[] = { T::Text, T::Button, T::Slider, T::ComboBox, T::Hidden, T::unknown, T::numCellTypes };

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (m->getCellType (i), expected[i]) << i;
}

TEST (ScriptTableListModel, ValueModesComeFromTheColumn)
{
    // Without a ValueMode the mode is ID, and a text that names no mode, here "Name", gives
    // unknown.
    auto m = makeModel ("{}", R"([{ "ID": "a" }, { "ID": "b", "ValueMode": "Index" }, { "ID": "c", "ValueMode": "Text" },
                                 { "ID": "d", "ValueMode": "Name" }])");

    EXPECT_EQ (m->getValueMode (0), Model::ValueMode::ID);
    EXPECT_EQ (m->getValueMode (1), Model::ValueMode::Index);
    EXPECT_EQ (m->getValueMode (2), Model::ValueMode::Text);
    EXPECT_EQ (m->getValueMode (3), Model::ValueMode::unknown);
}

TEST (ScriptTableListModel, EventTypesForTheValueCallbackAreCheckedInOrder)
{
    using E = Model::EventType;

    struct Case { const char* list; const char* error; juce::Array<E> kept; };

    // Entries are taken in order until the first bad one, and those before it stay in force:
    // SingleClick is kept although ButtonCallback fails. "SetValue" is a known event but not
    // allowed here, so its message differs from the one for "Hover".
    const Case cases[] = {
        { R"(["SingleClick", "ButtonCallback"])", "illegal event type for value callback: ButtonCallback", { E::SingleClick } },
        { R"(["Selection", "Hover"])", "unknown event type: Hover", { E::Selection } },
        { R"(["SetValue"])", "illegal event type for value callback: SetValue", {} },
        { R"(["DoubleClick", "ReturnKey", "Selection"])", "", { E::DoubleClick, E::ReturnKey, E::Selection } },
        { R"({ "a": 1 })", "event type list is not an array", {} },
        { "[]", "", {} },
    };

    for (const auto& c : cases)
    {
        auto m = makeModel();
        const auto r = m->setEventTypesForValueCallback (parse (c.list));
        EXPECT_EQ (r.getErrorMessage(), c.error) << c.list;
        EXPECT_EQ (r.wasOk(), juce::String (c.error).isEmpty()) << c.list;
        // A new model starts with four event types, so an empty list here also shows that the call
        // dropped those defaults, even when it failed.
        EXPECT_EQ (m->getValueCallbackEventTypes(), c.kept) << c.list;
    }
}

TEST (ScriptTableListModel, ByDefaultClicksAndKeysAlsoSetTheValue)
{
    using E = Model::EventType;
    EXPECT_EQ (makeModel()->getObjectName().toString(), "TableModel");
    // Selection is not among the defaults, so a script has to ask for it if moving the selection
    // is to set the value.
    EXPECT_EQ (makeModel()->getValueCallbackEventTypes(), juce::Array<E> ({ E::SingleClick, E::DoubleClick, E::ReturnKey, E::SpaceKey }));
}

TEST (ScriptTableListModel, MalformedRowsShowNothingAndNeverCrash)
{
    // These cover a row list that is not an array, rows that are not objects, rows without the
    // column's ID, and values that are objects or arrays where a number or text is expected.
    const char* const rowSets[] = {
        "5", "\"text\"", "{ \"Name\": 1 }", "[1, 2, 3]", "[[1, 2], [\"Name\"]]", "[null, {}, { \"Other\": 1 }]",
        "[{ \"Name\": { \"Value\": { \"Value\": 3 } } }]", "[{ \"Name\": [] }]", "[]",
    };

    // The same ID is used with each component type, so every malformed value reaches a combo box,
    // a slider, a button and plain text. The empty ID and the bare 7 are malformed columns.
    const auto columns = R"([{ "ID": "Name", "Type": "ComboBox" }, { "ID": "Name", "Type": "Slider" },
                             { "ID": "Name", "Type": "Button" }, { "ID": "Name" }, { "ID": "" }, 7])";

    for (auto* rows : rowSets)
    {
        auto m = makeModel ("{ \"SliderRangeIdSet\": \"ScriptComponent\" }", columns, rows);
        ConnectedTable t (m);
        t.table->updateContent();
        t.paint();

        // Rows run from -1 to 3 and columns from -1 to 8, past both ends of the at most three rows
        // and six column entries, since a list box may ask for rows that have just gone.
        for (int row = -1; row < 4; ++row)
        {
            for (int column = -1; column < 9; ++column)
            {
                juce::Image image (juce::Image::ARGB, 40, 20, true);
                juce::Graphics g (image);
                m->paintCell (g, row, column, 40, 20, false);
                m->paintRowBackground (g, row, 40, 20, true);
                // With no existing component passed in, the caller owns whatever is returned, so
                // the unique_ptr deletes it; it may be null.
                std::unique_ptr<juce::Component> c (m->refreshComponentForCell (row, column, false, nullptr));
                m->cellClicked (row, column, anyMouseEvent());
                m->cellDoubleClicked (row, column, anyMouseEvent());
                // Sorting inside the loop means that later cells are read from a reordered list,
                // and that invalid column numbers are tried as sort columns too.
                m->sortOrderChanged (column, row % 2 == 0);
            }

            m->selectedRowsChanged (row);
            m->returnKeyPressed (row);
            m->deleteKeyPressed (row);
            EXPECT_EQ (m->getOriginalRowIndex (row), m->getOriginalRowIndex (row)) << rows;
        }

        EXPECT_GE (m->getNumRows(), 0);
        // A row index past the end gives -1 rather than the index itself.
        EXPECT_EQ (m->getOriginalRowIndex (100), -1) << rows;
    }
}

TEST (ScriptTableListModel, ACellWithoutItsColumnIdGetsNoDrawingAndNoComponent)
{
    // The first row has no "Level" and the second has one, so the same slider column gives no
    // component for row 0 and a slider for row 1.
    auto m = makeModel ("{}", R"([{ "ID": "Level", "Type": "Slider" }, { "ID": "Name" }])",
                        R"([{ "Other": 1 }, { "Level": 0.5, "Name": "x" }])");

    EXPECT_TRUE (m->getCellValue (0, 1).isVoid());
    EXPECT_EQ (std::unique_ptr<juce::Component> (m->refreshComponentForCell (0, 1, false, nullptr)), nullptr);

    std::unique_ptr<juce::Component> slider (m->refreshComponentForCell (1, 1, false, nullptr));
    EXPECT_NE (dynamic_cast<juce::Slider*> (slider.get()), nullptr);

    // A text column has no component.
    EXPECT_EQ (std::unique_ptr<juce::Component> (m->refreshComponentForCell (1, 2, false, nullptr)), nullptr);
}

TEST (ScriptTableListModel, CellComponentsFollowTheirValuesAndWriteChangesIntoTheRow)
{
    // The column's range is -10 to 10 and the row's is 0 to 5, so the checks below can tell which
    // of the two was used.
    auto m = makeModel (R"({ "SliderRangeIdSet": "MidiAutomation" })",
                        R"([{ "ID": "On", "Type": "Button", "Toggle": true, "Text": "Go" },
                            { "ID": "Level", "Type": "Slider", "Start": -10, "End": 10, "Interval": 0.5 },
                            { "ID": "Mode", "Type": "ComboBox", "items": ["A", "B", "C"], "ValueMode": "Index" }])",
                        R"([{ "On": true, "Level": 2.5, "Mode": 1, "Start": 0, "End": 5, "style": "Knob" }])");

    std::unique_ptr<juce::Component> button (m->refreshComponentForCell (0, 1, false, nullptr));
    auto* b = dynamic_cast<MomentaryToggleButton*> (button.get());
    ASSERT_NE (b, nullptr);
    EXPECT_TRUE (b->getToggleState());
    // "Toggle" makes the button keep its state after a click instead of springing back.
    EXPECT_FALSE (b->getIsMomentary());
    EXPECT_EQ (b->getButtonText(), "Go");

    // With a range-id set other than the first, the range comes from the row object.
    std::unique_ptr<juce::Component> slider (m->refreshComponentForCell (0, 2, false, nullptr));
    auto* s = dynamic_cast<juce::Slider*> (slider.get());
    ASSERT_NE (s, nullptr);
    EXPECT_EQ (s->getMinimum(), 0.0);
    EXPECT_EQ (s->getMaximum(), 5.0);
    EXPECT_EQ (s->getValue(), 2.5);
    // The "style" property is also read from the row object here.
    EXPECT_EQ (s->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);

    std::unique_ptr<juce::Component> combo (m->refreshComponentForCell (0, 3, false, nullptr));
    auto* cb = dynamic_cast<juce::ComboBox*> (combo.get());
    ASSERT_NE (cb, nullptr);
    EXPECT_EQ (cb->getNumItems(), 3);
    // In Index mode the cell value is the item's position from 0, so 1 selects "B".
    EXPECT_EQ (cb->getSelectedItemIndex(), 1);

    // The user's changes go into the row data.
    s->setValue (4.0, juce::sendNotificationSync);
    // Synchronous notification runs the change handler before the call returns, so the row already
    // holds the new value.
    cb->setSelectedItemIndex (2, juce::sendNotificationSync);
    b->setToggleState (false, juce::dontSendNotification);
    // triggerClick only posts a message, so the loop below has to run before the click is handled.
    b->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    const auto row = m->getRowData()[0];
    EXPECT_EQ ((double) row["Level"], 4.0);
    EXPECT_EQ ((int) row["Mode"], 2);

    // A refresh for another row reuses the component; an index value of -1 keeps the selection.
    m->setRowData (parse (R"([{ "Mode": 0 }, { "Mode": -1 }])"));
    // Passing the existing combo box must return the same object, as the list box goes on using
    // the pointer it gets back.
    EXPECT_EQ (m->refreshComponentForCell (1, 3, false, cb), cb);
    // The selection is still the 2 set by the user above, because the value -1 in row 1 selects
    // nothing new.
    EXPECT_EQ (cb->getSelectedItemIndex(), 2);
    // The stored row index has to follow the refresh, or a reused component would still name the
    // row it was made for.
    EXPECT_EQ ((int) cb->getProperties()["RowIndex"], 1);
}

TEST (ScriptTableListModel, ASliderCellSnapsToTheStepOfItsRange)
{
    struct Case { const char* range; double interval; };

    // An interval of 0 makes a slider continuous, and that is the result for a negative step as
    // well as for a missing one.
    const Case cases[] = {
        { R"("Start": 0, "End": 100, "Interval": 10)", 10.0 },
        { R"("Start": 0, "End": 1, "Interval": 0.25)", 0.25 },
        { R"("Start": 0, "End": 100, "Interval": -5)", 0.0 },
        { R"("Start": 0, "End": 100)", 0.0 },
    };

    for (const auto& c : cases)
    {
        // The column gives no range of its own, so the range and the step can only come from the
        // row.
        auto m = makeModel (R"({ "SliderRangeIdSet": "MidiAutomation" })", R"([{ "ID": "Level", "Type": "Slider" }])",
                            "[{ \"Level\": 40, " + juce::String (c.range) + " }]");

        std::unique_ptr<juce::Component> slider (m->refreshComponentForCell (0, 1, false, nullptr));
        auto* s = dynamic_cast<juce::Slider*> (slider.get());
        ASSERT_NE (s, nullptr) << c.range;
        EXPECT_EQ (s->getInterval(), c.interval) << c.range;
        // Only the case with the step 0.25 ends at 1; the others end at 100.
        EXPECT_EQ (s->getMaximum(), c.interval == 0.25 ? 1.0 : 100.0) << c.range;
    }
}

TEST (ScriptTableListModel, RowsAreDrawnInTheBackgroundColourWithTheirTextInTheTextColour)
{
    // The wide letters give solid strokes to find. The column is 200 of the table's 300 pixels, so
    // x 250 shows row background without any text.
    auto m = makeModel ("{}", R"([{ "ID": "Name", "Width": 200 }])", R"([{ "Name": "WWWWWWWW" }, { "Name": "" }])");
    m->setColours (juce::Colours::white, juce::Colour (0xff203040), juce::Colours::red, juce::Colours::blue);
    m->setFont (juce::Font (16.0f), juce::Justification::centredLeft);

    ConnectedTable t (m);
    t.table->updateContent();
    const auto image = t.paint();

    // Row 1 (odd, not selected) is the plain background; row 0 is lightened by the even-row grey.
    const auto headerHeight = t.table->getHeaderHeight();
    const auto rowHeight = t.table->getRowHeight();
    EXPECT_EQ (image.getPixelAt (250, headerHeight + rowHeight + rowHeight / 2), juce::Colour (0xff203040));
    EXPECT_NE (image.getPixelAt (250, headerHeight + rowHeight / 2), juce::Colour (0xff203040));

    bool foundText = false;

    // The search stays 3 pixels inside the row to avoid its edges. White text has a brightness
    // near 1, while the background's is about 0.25, so anything above 0.9 is text.
    for (int x = 3; x < 120 && ! foundText; ++x)
        for (int y = headerHeight + 3; y < headerHeight + rowHeight - 3 && ! foundText; ++y)
            foundText = image.getPixelAt (x, y).getBrightness() > 0.9f;

    EXPECT_TRUE (foundText);

    // The header is filled with the item colour over its column, item colour 2 beyond it.
    EXPECT_EQ (image.getPixelAt (100, headerHeight / 2), juce::Colours::red);
    // x 280 lies beyond the 200 pixel column, in the unused part of the header.
    EXPECT_EQ (image.getPixelAt (280, headerHeight / 2), juce::Colours::blue);
}

TEST (ScriptTableListModel, TheSortColumnsHeaderShowsATrianglePointingTheSortDirection)
{
    auto m = makeModel ("{}", R"([{ "ID": "Name", "Width": 200 }])", R"([{ "Name": "a" }])");
    m->setColours (juce::Colours::white, juce::Colours::black, juce::Colours::red, juce::Colours::blue);

    ConnectedTable t (m);
    // The pixel positions below hold only for this header height, so the test stops here if it
    // differs.
    ASSERT_EQ (t.table->getHeaderHeight(), 24);

    // Forwards the triangle's wide edge is at the top (y 8, x 183 to 191), backwards at the bottom.
    struct Case { bool forwards; juce::Colour atTopEdge; };
    const Case cases[] = { { true, juce::Colours::white }, { false, juce::Colours::red } };

    for (const auto& c : cases)
    {
        // Called directly, this stands for a header click; the paint that follows must pick up the
        // new direction.
        m->sortOrderChanged (1, c.forwards);
        const auto image = t.paint();
        // The point is just inside the top left corner of the triangle. Pointing the other way,
        // the triangle has its narrow tip at that height, so the header colour shows.
        EXPECT_EQ (image.getPixelAt (184, 9), c.atTopEdge) << c.forwards;
        // x 150 is in the same column but left of the triangle, so it has the header colour in
        // both directions.
        EXPECT_EQ (image.getPixelAt (150, 9), juce::Colours::red) << c.forwards;
    }

    // Another sort column: no triangle.
    m->sortOrderChanged (2, true);
    // The model has only one column, so sorting by column 2 leaves the header of column 1
    // unmarked.
    EXPECT_EQ (t.paint().getPixelAt (184, 9), juce::Colours::red);
}

TEST (ScriptTableListModel, AHeaderOutsideAScriptTableIsDrawnWithTheDefaults)
{
    juce::TableHeaderComponent header;
    // This header belongs to no table list box, so there is no model to ask and the default data
    // is returned.
    const auto d = Model::LookAndFeelMethods::getTableLookAndFeelData (&header);
    EXPECT_EQ (d.sortColumnId, 0);
    EXPECT_TRUE (d.sortForwards);
    EXPECT_EQ (d.textColour, juce::Colour());
    EXPECT_EQ (d.font.getHeight(), 14.0f);
}

TEST (ScriptTableListModel, PeriodicRepaintColumnsAreCountedFromOne)
{
    // The bare 3 is not a column object but still takes the number 3, so "d" is column 4.
    auto m = makeModel ("{}", R"([{ "ID": "a" }, { "ID": "b", "PeriodicRepaint": true }, 3, { "ID": "d", "PeriodicRepaint": true }])");
    EXPECT_EQ (m->getPeriodicRepaintColumns(), juce::Array<int> ({ 2, 4 }));

    // The broadcaster holds its listeners weakly, so the listener type must be weak-referenceable.
    struct Listener { JUCE_DECLARE_WEAK_REFERENCEABLE (Listener) } listener;
    juce::Array<int> repainted;
    m->columnRepaintBroadcaster.addListener (listener, [&repainted] (Listener&, int c) { repainted.add (c); }, false);

    // Calling the timer callback by hand makes one tick, which must report each periodic column
    // once and in order.
    m->timerCallback();
    EXPECT_EQ (repainted, juce::Array<int> ({ 2, 4 }));
}

TEST (ScriptTableListModel, SetRowDataKeepsAGivenOrderApartFromTheShownOne)
{
    auto m = makeModel ("{}", R"([{ "ID": "n" }])", R"([{ "n": 3 }, { "n": 1 }, { "n": 2 }])");
    // Sorting 3, 1, 2 forwards shows 1, 2, 3.
    m->sortOrderChanged (1, true);

    EXPECT_EQ ((int) m->getCellValue (0, 1), 1);
    // The shown row 0 holds the value 1, which was given as row 1, and the shown row 2 holds the 3
    // that was given as row 0.
    EXPECT_EQ (m->getOriginalRowIndex (0), 1);
    EXPECT_EQ (m->getOriginalRowIndex (2), 0);
    EXPECT_EQ (m->getLookAndFeelData().sortColumnId, 1);

    // The rows given are copied: the script's later changes to its array are not seen.
    auto rows = parse (R"([{ "n": 5 }])");
    m->setRowData (rows);
    // A var refers to its object rather than containing it, so this change would show up in the
    // model if only the array had been copied and not the row objects.
    rows[0].getDynamicObject()->setProperty ("n", 9);
    EXPECT_EQ ((int) m->getCellValue (0, 1), 5);
}

} // namespace orvo
