/*
 * Tests the script viewport as a plain component and, above all, as a table. The fixture compiles
 * an onInit text, then drives the table from two sides: script statements run under the script
 * lock, and direct calls to the table model stand in for mouse and header actions. Table events
 * come back through the script's callback, which writes them into the array "events", and tests
 * wait for a running total there. Cells are named in two ways: a script value is [column, row]
 * with columns from 0, while the model takes row first and counts columns from 1.
 */
#include "scripting/components/ScriptedViewport.h"

#include "scripting/components/UndoableTableSelection.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

namespace orvo::testing
{
namespace
{

using Viewport = ScriptingApi::Content::ScriptedViewport;

/** A mouse event for the model's click handlers, which only look at the cell. */
juce::MouseEvent anyMouseEvent()
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             nullptr, nullptr, juce::Time(), {}, juce::Time(), 1, false);
}

/** Columns "Name", "Level" and "Mode", four rows, and a table callback that writes every event
    it gets into the script array "events" as "Type:rowIndex:columnID".
*/
const char* const tableSetUp = R"(
const var vp = Content.addViewport("Table", 10, 20);
vp.setTableMode({ "MultiColumnMode": false });
vp.setTableColumns([{ "ID": "Name" }, { "ID": "Level" }, { "ID": "Mode" }]);
vp.setTableRowData([{ "Name": "d", "Level": 4, "Mode": 1 }, { "Name": "b", "Level": 2, "Mode": 2 },
                    { "Name": "c", "Level": 3, "Mode": 3 }, { "Name": "a", "Level": 1, "Mode": 4 },
                    { "Name": "e", "Level": 5, "Mode": 5 }, { "Name": "f", "Level": 6, "Mode": 6 }]);
var events = [];
vp.setTableCallback(function(e) { events.push(e.Type + ":" + e.rowIndex + ":" + e.columnID); });
)";

// Each test gets its own instrument, so events, rows and sort settings never carry over. Most
// tests compile first, since "vp" and "events" exist only after that.
struct ScriptedViewportRig  : public ::testing::Test
{
    // A failed compile ends only this function, not the test that called it.
    void compileInterface (const juce::String& onInit)
    {
        const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (onInit));
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    // Looks the component up on each call, so after a recompile it finds the new viewport. It
    // gives null without content, or when the name belongs to another kind of component.
    Viewport* viewport (const juce::String& name = "Table")
    {
        auto* content = instrument.script->getContent();
        return content != nullptr ? dynamic_cast<Viewport*> (content->getComponentById (name)) : nullptr;
    }

    juce::var eval (const juce::String& expression)     { return instrument.evaluateLocked (expression); }

    // Runs statements in the compiled script after onInit has finished, which is what the tests of
    // calls "after onInit" depend on. The script lock is held for the whole run, because the
    // script thread may be running a callback of the same engine. A script error is reported but
    // does not stop the test.
    void run (const juce::String& statements)
    {
        const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
        const auto r = instrument.script->getScriptEngine()->execute (statements, false, "test");
        EXPECT_TRUE (r.wasOk()) << statements << ": " << r.getErrorMessage();
    }

    /** Waits until the script has received that many table events (they run on the script thread). */
    bool waitForEvents (int expected, int timeoutMs = 3000)
    {
        // The expected number counts all events since the compile, not since the last wait, so
        // tests pass a growing total. Passing the same total twice checks that nothing new
        // arrived.
        runMessageLoopUntil ([&] { return (int) eval ("events.length") >= expected; }, timeoutMs);
        // Anything more would have arrived by now as well.
        runMessageLoopFor (100);
        return (int) eval ("events.length") == expected;
    }

    juce::String event (int index)                      { return eval ("events[" + juce::String (index) + "]").toString(); }

    ScriptProcessorInstrument instrument;
};

} // namespace

TEST_F (ScriptedViewportRig, ANewViewportHasItsOwnPropertiesAfterTheCommonOnesWithTheirDefaults)
{
    compileInterface ("const var vp = Content.addViewport(\"Table\", 10, 20);");
    auto* vp = viewport();
    ASSERT_NE (vp, nullptr);

    EXPECT_EQ (vp->getObjectName().toString(), "ScriptedViewport");

    struct Case { int index; const char* id; juce::var value; };

    // Pairs each enum index with its script name and default value, so a property inserted at the
    // wrong place shows up as a wrong name.
    const Case cases[] = {
        { Viewport::ScrollbarThickness, "scrollBarThickness", 16.0 },
        { Viewport::AutoHide, "autoHide", true },
        { Viewport::UseList, "useList", false },
        { Viewport::ViewPositionX, "viewPositionX", 0.0 },
        { Viewport::ViewPositionY, "viewPositionY", 0.0 },
        { Viewport::Items, "items", "" },
        { Viewport::FontName, "fontName", "Arial" },
        { Viewport::FontSize, "fontSize", 13.0 },
        { Viewport::FontStyle, "fontStyle", "plain" },
        { Viewport::Alignment, "alignment", "centred" },
        { Viewport::Properties::x, "x", 10 },
        { Viewport::Properties::y, "y", 20 },
        { Viewport::Properties::width, "width", 200 },
        { Viewport::Properties::height, "height", 100 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (vp->getIdFor (c.index).toString(), c.id);
        EXPECT_EQ (vp->getScriptObjectProperty (juce::Identifier (c.id)), c.value) << c.id;
    }

    // Equal counts mean that no enum entry lacks a name and no name lacks an entry.
    EXPECT_EQ (vp->getNumIds(), Viewport::numProperties);

    for (auto* hidden : { "macroControl", "max", "min" })
        EXPECT_TRUE (vp->isPropertyDeactivated (hidden)) << hidden;

    EXPECT_EQ (vp->getOptionsForProperty ("alignment").size(), 11);
    EXPECT_TRUE (vp->getOptionsForProperty ("fontName").contains ("Source Code Pro"));
}

TEST_F (ScriptedViewportRig, ItemsAreSplitIntoLinesAndTheValueShowsTheItemOfItsIndex)
{
    compileInterface ("const var vp = Content.addViewport(\"Table\", 0, 0);\n"
                      "vp.set(\"items\", \"One\\n\\nTwo\\nThree\");");
    auto* vp = viewport();
    ASSERT_NE (vp, nullptr);

    EXPECT_EQ (vp->getItemList(), juce::StringArray ({ "One", "", "Two", "Three" }));

    // The value-to-text list drops the empty line.
    const auto converter = vp->getValueToTextConverter();
    // Values index the shortened list from 0: "One", "Two", "Three", so 1 gives "Two", although
    // "Two" sits at index 2 in the full list.
    EXPECT_EQ (converter.getTextForValue (1.0), "Two");
    EXPECT_EQ (converter.getTextForValue (2.0), "Three");

    // The list has to follow a change made from C++ as well as one made by the script.
    vp->setScriptObjectPropertyWithChangeMessage ("items", "A\nB", false);
    EXPECT_EQ (vp->getItemList(), juce::StringArray ({ "A", "B" }));
}

TEST_F (ScriptedViewportRig, AViewPositionChangeSendsBothCoordinates)
{
    // X is set before there is a listener, so the 0.25 expected later can only come from the
    // stored property, not from the change that is sent.
    compileInterface ("const var vp = Content.addViewport(\"Table\", 0, 0);\nvp.set(\"viewPositionX\", 0.25);");
    auto* vp = viewport();
    ASSERT_NE (vp, nullptr);

    struct Listener { JUCE_DECLARE_WEAK_REFERENCEABLE (Listener) } listener;
    juce::Array<juce::Point<double>> received;

    // The callback writes into a local array by reference, so the listener has to be removed
    // before the test returns.
    vp->positionBroadcaster.addListener (listener, [&received] (Listener&, double x, double y) { received.add ({ x, y }); }, false);

    run ("vp.set(\"viewPositionY\", 0.5);");
    // The message loop has to run for the position to arrive here.
    runMessageLoopUntil ([&] { return ! received.isEmpty(); });

    ASSERT_FALSE (received.isEmpty());
    EXPECT_EQ (received.getLast(), juce::Point<double> (0.25, 0.5));

    run ("vp.set(\"viewPositionX\", 0.75);");
    runMessageLoopUntil ([&] { return received.size() > 1; });
    // Only X changed this time; Y keeps the 0.5 from the previous message.
    EXPECT_EQ (received.getLast(), juce::Point<double> (0.75, 0.5));

    vp->positionBroadcaster.removeListener (&listener);
}

TEST_F (ScriptedViewportRig, TableCallsWithoutTableModeDoNothingAndTheOriginalRowIndexIsZero)
{
    // None of these calls may raise a script error, since compileInterface() expects the whole
    // text to run through. "Late" gets its rows before its table mode, to show that the order
    // matters.
    compileInterface (R"(
const var vp = Content.addViewport("Table", 0, 0);
vp.setTableColumns([{ "ID": "Name" }]);
vp.setTableRowData([{ "Name": "a" }]);
vp.setTableCallback(function(e) {});
vp.setTableSortFunction(function(a, b) { return 0; });
vp.setEventTypesForValueCallback(["Nonsense"]);
var index = vp.getOriginalRowIndex(0);
const var late = Content.addViewport("Late", 0, 0);
late.setTableRowData([{ "Name": "a" }]);
late.setTableMode({});
)");

    EXPECT_EQ (viewport()->getTableModel(), nullptr);
    // Without a model there is no sorting to look up, and the answer is 0 rather than -1.
    EXPECT_EQ ((int) eval ("index"), 0);

    // Rows given before the table mode are not kept.
    ASSERT_NE (viewport ("Late")->getTableModel(), nullptr);
    EXPECT_EQ (viewport ("Late")->getTableModel()->getNumRows(), 0);
}

TEST_F (ScriptedViewportRig, TableModeAfterTheInitCallbackDoesNothing)
{
    compileInterface ("const var vp = Content.addViewport(\"Table\", 0, 0);");

    // The statement must run without a script error and still create no model.
    run ("vp.setTableMode({});");
    EXPECT_EQ (viewport()->getTableModel(), nullptr);

    run ("vp.setTableRowData([{ \"Name\": \"a\" }]);");
    EXPECT_EQ ((int) eval ("vp.getOriginalRowIndex(0)"), 0);
}

TEST_F (ScriptedViewportRig, ColumnsAndCallbackAreFixedAfterOnInitWhileRowsMayStillChange)
{
    compileInterface (tableSetUp);
    auto model = viewport()->getTableModel();
    ASSERT_NE (model, nullptr);

    run ("vp.setTableColumns([{ \"ID\": \"Other\" }]);");
    // Still the three columns from the set-up: a later list is ignored, neither merged nor swapped
    // in.
    EXPECT_EQ (model->getColumnMetadata().size(), 3);

    run ("vp.setTableRowData([{ \"Name\": \"x\" }]);");
    EXPECT_EQ (model->getNumRows(), 1);
    // Column 1 is "Name", the first column given, because the model counts columns from 1.
    EXPECT_EQ (model->getCellValue (0, 1).toString(), "x");

    // A callback set after onInit is ignored: the first one still gets the events.
    run ("var late = 0; vp.setTableCallback(function(e) { late++; });");
    model->cellClicked (0, 1, anyMouseEvent());
    EXPECT_TRUE (waitForEvents (1));
    EXPECT_EQ ((int) eval ("late"), 0);
}

TEST_F (ScriptedViewportRig, ACellValueSendsSetValueForItsRowAndColumnThenIsStored)
{
    compileInterface (tableSetUp);
    auto* vp = viewport();

    // The value is [column, row]: column 2 from 0 is "Mode" and row 5 is the last row, hence
    // "SetValue:5:Mode".
    run ("vp.setValue([2, 5]);");
    ASSERT_TRUE (waitForEvents (1));
    EXPECT_EQ (event (0), "SetValue:5:Mode");

    const auto v = vp->getValue();
    ASSERT_TRUE (v.isArray());
    EXPECT_EQ ((int) v[0], 2);
    EXPECT_EQ ((int) v[1], 5);

    // The same cell again is not reported again; a single number is only stored.
    run ("vp.setValue([2, 5]);");
    // A plain number names no cell, so it replaces the stored array without an event, and the
    // total stays at 1.
    run ("vp.setValue(3);");
    EXPECT_TRUE (waitForEvents (1));
    EXPECT_EQ ((int) vp->getValue(), 3);
}

TEST_F (ScriptedViewportRig, ASetValueEventCarriesTheRowObject)
{
    // The second callback is set while onInit still runs, so it replaces the one from the set-up.
    compileInterface (juce::String (tableSetUp) + "var lastValue;\n"
                      "vp.setTableCallback(function(e) { events.push(e.Type); lastValue = e.value; });");

    // Column 0, row 1: the event's value is the whole second row, whose Name is "b", not just the
    // cell's content.
    run ("vp.setValue([0, 1]);");
    ASSERT_TRUE (waitForEvents (1));
    EXPECT_EQ (eval ("lastValue.Name").toString(), "b");
}

TEST_F (ScriptedViewportRig, UndoingASelectionReportsTheOldCellAndNothingWithoutOne)
{
    compileInterface (tableSetUp);
    auto* vp = viewport();

    run ("vp.setValue([0, 1]);");
    ASSERT_TRUE (waitForEvents (1));

    {
        // The arguments are the new column and row, then the old column and row. Performing
        // reports column 1, row 3 as "SetValue:3:Level"; undoing reports column 0, row 1 as
        // "Undo:1:Name".
        UndoableTableSelection selection (vp, 1, 3, 0, 1);
        // False is the expected answer even though the event goes out: it keeps the action out of
        // an undo manager's history.
        EXPECT_FALSE (selection.perform());
        ASSERT_TRUE (waitForEvents (2));
        EXPECT_EQ (event (1), "SetValue:3:Level");

        EXPECT_FALSE (selection.undo());
        ASSERT_TRUE (waitForEvents (3));
        EXPECT_EQ (event (2), "Undo:1:Name");
    }

    // An old cell of -1, -1 means that nothing was selected before, so undoing has no cell to
    // report and the total stays at 4.
    UndoableTableSelection first (vp, 2, 4, -1, -1);
    EXPECT_FALSE (first.perform());
    ASSERT_TRUE (waitForEvents (4));
    EXPECT_FALSE (first.undo());
    EXPECT_TRUE (waitForEvents (4));
}

TEST_F (ScriptedViewportRig, WithTheUndoManagerTheSelectionRunsThroughItAndLeavesNoHistory)
{
    compileInterface (juce::String (tableSetUp) + "vp.set(\"useUndoManager\", true);");
    auto* undoManager = instrument.instrument.getControlUndoManager();
    // Clears whatever was there before, so that canUndo() below speaks only about the selection.
    undoManager->clearUndoHistory();

    run ("vp.setValue([1, 2]);");
    ASSERT_TRUE (waitForEvents (1));
    EXPECT_EQ (event (0), "SetValue:2:Level");

    // The action answers false: the manager runs it and keeps nothing to undo.
    EXPECT_FALSE (undoManager->canUndo());
    EXPECT_EQ ((int) viewport()->getValue()[1], 2);
}

TEST_F (ScriptedViewportRig, InMultiColumnModeTheValueFollowsTheClickedCell)
{
    // Changes the flag in the set-up text itself, so the rest of the table is the same as in the
    // other tests.
    compileInterface (juce::String (tableSetUp).replace ("\"MultiColumnMode\": false", "\"MultiColumnMode\": true"));
    auto* vp = viewport();
    auto model = vp->getTableModel();
    ASSERT_NE (model, nullptr);
    ASSERT_TRUE (model->isMultiColumnMode());

    // A click that also selects the row reaches the script once, as the click.
    model->cellClicked (2, 3, anyMouseEvent());
    model->selectedRowsChanged (3);
    // The three calls follow one another without the message loop running in between, and the
    // single event expected is that of this last click, on row 3 and model column 2.
    model->cellClicked (3, 2, anyMouseEvent());
    ASSERT_TRUE (waitForEvents (1));
    EXPECT_EQ (event (0), "Click:3:Level");

    // The value counts columns from 0; the model already reported that cell.
    const auto v = vp->getValue();
    ASSERT_TRUE (v.isArray());
    // Model column 2 becomes 1 in the value, and the row stays 3, so the click is stored as [1,
    // 3].
    EXPECT_EQ ((int) v[0], 1);
    EXPECT_EQ ((int) v[1], 3);
}

TEST_F (ScriptedViewportRig, SortingKeepsTheGivenOrderForTheOriginalRowIndex)
{
    compileInterface (tableSetUp);
    auto model = viewport()->getTableModel();

    // Sorting forwards by column 1, "Name", brings "a" to the top. It was given as the fourth row,
    // so its original index is 3.
    model->sortOrderChanged (1, true);
    EXPECT_EQ (model->getCellValue (0, 1).toString(), "a");
    EXPECT_EQ ((int) eval ("vp.getOriginalRowIndex(0)"), 3);

    // New rows while a column is sorted come sorted, backwards as well.
    model->sortOrderChanged (2, false);
    run ("vp.setTableRowData([{ \"Level\": 1 }, { \"Level\": 9 }, { \"Level\": 5 }]);");
    EXPECT_EQ ((int) model->getCellValue (0, 2), 9);
    EXPECT_EQ ((int) model->getCellValue (2, 2), 1);
    EXPECT_EQ ((int) eval ("vp.getOriginalRowIndex(0)"), 1);
    // Only three rows are left, so row 7 does not exist and gives -1.
    EXPECT_EQ ((int) eval ("vp.getOriginalRowIndex(7)"), -1);
}

TEST_F (ScriptedViewportRig, AScriptSortFunctionDecidesTheOrderUntilANumberRestoresTheDefault)
{
    // Compares the wrong way round on purpose: a forward sort by "Level" then starts with 6
    // instead of 1, which proves that the script's function was used.
    compileInterface (juce::String (tableSetUp) + "vp.setTableSortFunction(function(a, b) { return a > b ? -1 : (a < b ? 1 : 0); });");
    auto model = viewport()->getTableModel();

    model->sortOrderChanged (2, true);
    EXPECT_EQ ((int) model->getCellValue (0, 2), 6);

    // Anything that is not a function takes the script's one away; the next sort uses the default
    // order again and starts with 1.
    run ("vp.setTableSortFunction(5);");
    model->sortOrderChanged (2, true);
    EXPECT_EQ ((int) model->getCellValue (0, 2), 1);
}

TEST_F (ScriptedViewportRig, ASortFunctionThatContradictsItselfLeavesEveryRow)
{
    // The answers run 0, 1, -1 and repeat, whatever is compared. No order fits them, and a sort
    // that trusts its comparison, as std::sort does, may then read outside its range.
    compileInterface (juce::String (tableSetUp) + "var n = 0; vp.setTableSortFunction(function(a, b) { n++; return (n % 3) - 1; });");
    auto model = viewport()->getTableModel();

    model->sortOrderChanged (1, true);

    juce::StringArray names;

    for (int i = 0; i < model->getNumRows(); ++i)
        names.add (model->getCellValue (i, 1).toString());

    // The order the table ends up with is open, so the names are sorted before comparing. That
    // leaves one question: is each row still there exactly once?
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "a", "b", "c", "d", "e", "f" }));
}

// Rows are copied when they are given: a row that holds itself and data that shares its parts
// many times over must be taken in bounded time and memory, the loop cut and the sharing kept.
TEST_F (ScriptedViewportRig, RowsThatHoldThemselvesOrShareTheirPartsAreTakenWhole)
{
    // Each of the 40 rounds puts the same value in twice. Copied path by path, that would give
    // 2^40 objects; copied once per part, it is about 40 small arrays.
    compileInterface (juce::String (tableSetUp) + R"(
var looped = { "Name": "x", "Level": 1 };
looped.self = looped;
looped.list = [looped, 2];
var shared = { "v": 1 };
for (i = 0; i < 40; i++) shared = [shared, shared];
vp.setTableRowData([looped, { "Name": "y", "Level": 2, "parts": shared }]);
)");

    auto model = viewport()->getTableModel();
    ASSERT_EQ (model->getNumRows(), 2);
    EXPECT_EQ (model->getCellValue (0, 1).toString(), "x");
    EXPECT_EQ ((int) eval ("vp.getOriginalRowIndex(1)"), 1);

    const auto rows = model->getRowData();
    // Only the links leading back to the row are cut, to void. The list around such a link stays,
    // and so does the 2 beside it.
    EXPECT_TRUE (rows[0]["self"].isVoid());
    EXPECT_TRUE (rows[0]["list"][0].isVoid());
    EXPECT_EQ ((int) rows[0]["list"][1], 2);

    auto parts = rows[1]["parts"];

    for (int i = 0; i < 40; ++i)
    {
        ASSERT_TRUE (parts.isArray()) << i;
        // The same array behind both entries shows that the copy kept the sharing instead of
        // doubling at this level.
        EXPECT_EQ (parts[0].getArray(), parts[1].getArray()) << i;
        parts = parts[0];
    }

    // After 40 steps down, the walk has to end at the innermost object, so nothing was cut on the
    // way.
    EXPECT_EQ ((int) parts["v"], 1);

    // The script's own loop would outlive the test.
    run ("looped.self = 0; looped.list = 0;");
}

// A sort function may give the table new rows: they are sorted after it, not from inside it,
// which would call the sort function again from within itself.
TEST_F (ScriptedViewportRig, RowsGivenByTheSortFunctionAreSortedAfterIt)
{
    // "depth" goes above 1 only if the function is entered again before it returns, and "nested"
    // counts those cases. The new rows are given on the first call only, otherwise each sort would
    // set off another.
    compileInterface (juce::String (tableSetUp) + R"(
var calls = 0;
var nested = 0;
var depth = 0;
vp.setTableSortFunction(function(a, b)
{
    calls++;
    depth++;
    if (depth > 1) nested++;
    if (calls == 1) vp.setTableRowData([{ "Name": "q" }, { "Name": "p" }, { "Name": "r" }]);
    depth--;
    return a < b ? -1 : (a > b ? 1 : 0);
});
)");

    auto model = viewport()->getTableModel();
    model->sortOrderChanged (1, true);

    EXPECT_EQ ((int) eval ("nested"), 0);
    // The six old rows have given way to the three new ones, which were given as q, p, r and must
    // show as p, q, r.
    ASSERT_EQ (model->getNumRows(), 3);
    EXPECT_EQ (model->getCellValue (0, 1).toString(), "p");
    EXPECT_EQ (model->getCellValue (2, 1).toString(), "r");
}

TEST_F (ScriptedViewportRig, RefusedEventTypesRaiseNoScriptError)
{
    // One list with a refused type and one argument that is no list at all. "reached" is set after
    // both, so it exists only if neither stopped the script.
    compileInterface (juce::String (tableSetUp) + "vp.setEventTypesForValueCallback([\"SingleClick\", \"ButtonCallback\"]);\n"
                      "vp.setEventTypesForValueCallback(5);\nvar reached = true;");

    EXPECT_TRUE ((bool) eval ("reached"));
}

TEST_F (ScriptedViewportRig, TheTooltipIsCopiedIntoTheModelAtTableMode)
{
    // The tooltip has to be set before the table mode, because the model takes its copy at that
    // moment.
    compileInterface ("const var vp = Content.addViewport(\"Table\", 0, 0);\nvp.set(\"tooltip\", \"Rows\");\nvp.setTableMode({});");
    auto model = viewport()->getTableModel();
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (model->getCellTooltip (0, 1), "Rows");
}

TEST_F (ScriptedViewportRig, AViewportIsRebuiltFromItsStoredTree)
{
    compileInterface ("const var vp = Content.addViewport(\"Table\", 3, 4);");
    auto* content = instrument.script->getContent();
    // The tree's "type" is what picks the class when the component is made again, so it must name
    // the viewport.
    const auto tree = content->getComponentTree ("Table");
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree["type"].toString(), "ScriptedViewport");

    ScriptingApi::Content::ScriptComponent::Ptr rebuilt (content->createComponentFromValueTree (tree));
    EXPECT_NE (dynamic_cast<Viewport*> (rebuilt.get()), nullptr);
}

TEST_F (ScriptedViewportRig, ARowObjectAnEventCarriesIsTheScriptsOwnCopy)
{
    // Notes the name first and then overwrites the object it was given, so the events show the
    // original names while the rows can be checked for damage.
    compileInterface (juce::String (tableSetUp)
                      + "vp.setTableCallback(function(e) { events.push(e.Type + \":\" + e.value.Name);\n"
                        "                                  e.value.Name = \"changed\"; e.value.Level = 0; });\n");
    auto model = viewport()->getTableModel();
    ASSERT_NE (model, nullptr);

    // The script changes what it got on its own thread, while the table on screen reads the
    // rows under their lock.
    run ("vp.setValue([0, 1]);");
    model->cellClicked (2, 1, anyMouseEvent());
    ASSERT_TRUE (waitForEvents (2));
    EXPECT_EQ (event (0), "SetValue:b");
    EXPECT_EQ (event (1), "Click:c");

    // Rows 1 and 2 keep their names, and row 1 its level of 2, although the callback changed both
    // in what it received.
    EXPECT_EQ (model->getCellValue (1, 1).toString(), "b");
    EXPECT_EQ (model->getCellValue (2, 1).toString(), "c");
    EXPECT_EQ ((int) model->getCellValue (1, 2), 2);
}

TEST_F (ScriptedViewportRig, RowsAndColumnsNestedThousandsDeepAreCutInsteadOfOverflowingTheStack)
{
    // Two shapes of depth, arrays within arrays and objects within objects. The second nests under
    // "Name", so the deep value sits in a cell the table shows; the columns carry the deep array
    // too.
    compileInterface (juce::String (tableSetUp)
                      + "var deep = []; for (i = 0; i < 8000; i++) deep = [deep];\n"
                        "var nested = 1; for (i = 0; i < 8000; i++) nested = { \"Name\": nested };\n"
                        "vp.setTableColumns([{ \"ID\": \"Name\", \"items\": deep }]);\n");
    auto model = viewport()->getTableModel();
    ASSERT_NE (model, nullptr);

    run ("vp.setTableRowData([deep, nested, { \"Name\": \"x\" }]);");
    // A row that is an array rather than an object still counts as a row, so later rows keep their
    // index.
    EXPECT_EQ (model->getNumRows(), 3);
    // The cut happens somewhere further down; the upper levels are still objects.
    EXPECT_TRUE (model->getCellValue (1, 1).isObject());
    EXPECT_EQ (model->getCellValue (2, 1).toString(), "x");
}

} // namespace orvo::testing

namespace orvo::testing
{

// The table callback's function may hold the viewport, which holds the model, which holds the
// function: a recompilation must break that circle, or every compile leaks a table.
TEST_F (ScriptedViewportRig, ARecompiledTableLetsItsOldModelGo)
{
    // Both functions use "vp", so each of them can close the circle through the model.
    const auto script = juce::String (tableSetUp) + "vp.setTableSortFunction(function(a, b) { return vp.getOriginalRowIndex(0); });\n"
                        "vp.setTableCallback(function(e) { events.push(vp.get(\"width\")); });";
    compileInterface (script);
    // Watches the model without keeping it alive. The pointer from getTableModel() ends with this
    // statement; held in a variable, it would itself keep the old model and fail the test.
    juce::WeakReference<ScriptTableListModel> oldModel (viewport()->getTableModel().get());
    ASSERT_NE (oldModel.get(), nullptr);

    compileInterface (script);
    // Gives work that is still queued, and may hold the model, time to finish.
    runMessageLoopFor (50);

    EXPECT_EQ (oldModel.get(), nullptr);
    ASSERT_NE (viewport()->getTableModel(), nullptr);
}

// Once the sort function and the table callback have run, the script holds the viewport as
// well: the instrument's end must still take the table, and the script behind it, along.
TEST (ScriptedViewportTeardown, ATableWhoseFunctionsRanGoesWithItsInstrument)
{
    // Declared outside the block, so it can still be asked after the instrument is gone.
    juce::WeakReference<ScriptTableListModel> oldModel;

    {
        ScriptProcessorInstrument s;
        // The row lookup is multiplied by 0: the function really uses the viewport, but the order
        // depends on a and b alone.
        const auto r = s.compile (ScriptProcessorInstrument::makeScript (juce::String (tableSetUp)
            + "vp.setTableSortFunction(function(a, b) { return vp.getOriginalRowIndex(0) * 0 + (a < b ? -1 : 1); });\n"
              "vp.setTableCallback(function(e) { events.push(vp.get(\"width\")); });"));
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

        auto* vp = dynamic_cast<Viewport*> (s.script->getContent()->getComponentById ("Table"));
        ASSERT_NE (vp, nullptr);
        // Declared after the instrument, so this reference is released first when the block ends
        // and does not keep the model alive beyond it.
        auto model = vp->getTableModel();
        oldModel = model.get();

        model->sortOrderChanged (1, true);
        model->cellClicked (0, 1, anyMouseEvent());
        // Waiting for the click's event makes sure that the callback has run before the instrument
        // goes.
        runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("events.length") == 1; }, 3000);
    }

    runMessageLoopFor (50);
    EXPECT_EQ (oldModel.get(), nullptr);
}

TEST_F (ScriptedViewportRig, AnEndlessHugeOrNaNCellInTheValueIsReportedAtItsClampedCell)
{
    // The set-up has three columns and six rows, so the cases below leave the table on either side
    // and in both directions.
    compileInterface (tableSetUp);

    struct Case { const char* value; const char* reported; };

    // Past the columns no column name is reported (the script reads it as ""), an endless
    // number reads as 0, and a row past the rows still names its cell.
    const Case cases[] = {
        { "[1e30, 1]", "SetValue:1:" },
        { "[1 / 0, 2]", "SetValue:2:Name" },
        { "[-1e30, 3]", "SetValue:3:" },
        { "[Math.sqrt(-1), Math.sqrt(-1)]", "SetValue:0:Name" },
        { "[1, 1e30]", "SetValue:2147483647:Level" },
    };

    // A running total, since the events of earlier cases stay in the array.
    int expected = 0;

    for (const auto& c : cases)
    {
        run (juce::String ("vp.setValue(") + c.value + ");");
        ASSERT_TRUE (waitForEvents (++expected)) << c.value;
        EXPECT_EQ (event (expected - 1), c.reported) << c.value;
    }

    // Undoing back to the largest column reports it as well.
    UndoableTableSelection selection (viewport(), 0, 0, std::numeric_limits<int>::max(), 4);
    EXPECT_FALSE (selection.undo());
    ASSERT_TRUE (waitForEvents (++expected));
    EXPECT_EQ (event (expected - 1), "Undo:4:");
}

TEST_F (ScriptedViewportRig, ColumnsTheScriptChangesAfterGivingThemLeaveTheTableAsGiven)
{
    // The second column also holds the list it is in, so taking the columns has to cope with a
    // loop as well as with later changes.
    compileInterface (juce::String (tableSetUp)
                      + "var columns = [{ \"ID\": \"Name\" }, { \"ID\": \"Level\" }];\n"
                        "columns[1].self = columns;\n"
                        "vp.setTableColumns(columns);\n");
    auto model = viewport()->getTableModel();
    ASSERT_NE (model, nullptr);

    // The script's own list and objects may change on its thread while the table on screen
    // reads the columns on the message thread.
    run ("columns[0].ID = \"Level\"; columns.push({ \"ID\": \"Mode\" }); columns[1].self = 0;");

    // The script renamed its first column to "Level", yet column 1 still reads "Name" and gives
    // "d" for the first row.
    EXPECT_EQ (model->getCellValue (0, 1).toString(), "d");
    EXPECT_EQ ((int) model->getCellValue (0, 2), 4);
    // "Mode" was added to the script's list only afterwards, so the table has no third column,
    // although the row holds a value of that name.
    EXPECT_TRUE (model->getCellValue (0, 3).isVoid());
    EXPECT_EQ (model->getColumnMetadata().size(), 2);
}

} // namespace orvo::testing
