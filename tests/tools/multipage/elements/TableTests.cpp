/*
 * Builds Table elements from JSON through TaskFixture and checks how text properties become
 * columns and rows, how a filter renumbers rows and which events write the table's value. That
 * value lands in the fixture's global state under the element's ID, where the tests read it back.
 * Filters and event handlers are bound to the state by name before the table that refers to them
 * is made.
 */
#include "tools/multipage/elements/Table.h"

#include "tools/multipage/PropertyIds.h"
#include "TaskFixture.h"

namespace orvo::multipage::factory
{

using testing::TaskFixture;

TEST (Table, ReadsColumnsAndClampsTheirWidths)
{
    TaskFixture f;
    // Each line of Columns describes one column as key:value pairs separated by semicolons. The
    // empty text after the final newline still counts, which gives the third, nameless column.
    // Quotes keep the semicolon of 'B;C' inside the name and are then dropped.
    auto& t = f.make<Table> (R"({"Type": "Table", "ID": "t", "Columns": "name:A;width:5\nname:'B;C';max-width:-7\n"})");
    auto& header = t.getList().getHeader();

    ASSERT_EQ (header.getNumColumns (false), 3);
    // The header is asked by column ID, and the IDs start at 1.
    EXPECT_EQ (header.getColumnName (1), "A");
    EXPECT_EQ (header.getColumnName (2), "B;C");
    EXPECT_EQ (header.getColumnName (3), "");
}

TEST (Table, ParsesItemsFromText)
{
    // The final newline again adds a row, hence 3. Here the quotes stop | from splitting the cell
    // but stay part of its text, unlike in a column name.
    const auto rows = Table::parseItems ("a | b\nc | \"d|e\"\n");
    ASSERT_EQ (rows.size(), 3);
    EXPECT_EQ (juce::JSON::toString (rows[0], true), R"(["a", "b"])");
    EXPECT_EQ (juce::JSON::toString (rows[1], true), R"(["c", "\"d|e\""])");
    // A separator follows each cell, the last one included, and the number becomes plain text.
    EXPECT_EQ (Table::itemsToText (juce::JSON::parse (R"([["a", 1]])")), "a | 1 | \n");
}

TEST (Table, FiltersRowsAndReportsBothRowNumbers)
{
    TaskFixture f;
    juce::Array<juce::var> events;
    // Of the rows 0 to 3 this keeps 1 and 3, which become the visible rows 0 and 1.
    f.state->bindCallback ("odd", [] (const juce::var::NativeFunctionArgs& a) { return juce::var (((int) a.arguments[0] % 2) == 1); });
    f.state->bindCallback ("event", [&] (const juce::var::NativeFunctionArgs& a) { events.add (a.arguments[1]); return juce::var(); });

    auto& t = f.make<Table> (R"({"Type": "Table", "ID": "t", "Columns": "name:N", "Items": "r0\nr1\nr2\nr3",
                                 "FilterFunction": "{BIND::odd}", "Code": "{BIND::event}"})");
    EXPECT_EQ (t.getNumRows(), 2);
    EXPECT_EQ (t.getCellText (1, 1), "r3");

    t.sendEvent ("dblclick", 1, 1);
    // The stored value is the visible row 1. The event carries that number too, along with 3, the
    // row's position in Items.
    EXPECT_EQ ((int) f.global ("t"), 1);
    ASSERT_EQ (events.size(), 1);
    EXPECT_EQ ((int) events[0]["row"], 1);
    EXPECT_EQ ((int) events[0]["originalRow"], 3);
    EXPECT_EQ (events[0]["eventType"].toString(), "dblclick");

    // A filter the state does not have shows every row.
    auto& unfiltered = f.make<Table> (R"({"Type": "Table", "ID": "u", "Columns": "name:N", "Items": "a\nb", "FilterFunction": "{BIND::none}"})");
    EXPECT_EQ (unfiltered.getNumRows(), 2);

    // The events array was declared after the fixture and is destroyed before it, so the callback
    // that refers to it is taken out of the state first.
    f.state->bindCallback ("odd", {});
    f.state->bindCallback ("event", {});
}

TEST (Table, WritesOnlyForKnownValueModesAndChosenEvents)
{
    struct Case { const char* properties; const char* event; bool writes; };
    // The properties begin with a comma because they are pasted in before the closing brace of the
    // JSON.
    const Case cases[] = {
        { "", "click", false }, { "", "dblclick", true }, { "", "keydown", true },
        { R"(, "SelectOnClick": true)", "select", true }, { R"(, "ValueMode": "Cells")", "dblclick", false },
    };

    for (const auto& c : cases)
    {
        TaskFixture f;
        auto& t = f.make<Table> (juce::String (R"({"Type": "Table", "ID": "t", "Columns": "name:N", "Items": "a\nb")") + c.properties + "}");
        t.sendEvent (c.event, 1, 1);
        // Asks whether the property exists rather than for its value: a missing property converts
        // to 0, just like a real choice of row 0.
        EXPECT_EQ (f.state->getGlobalState().hasProperty ("t"), c.writes) << c.event << c.properties;
    }
}

TEST (Table, ABackgroundClickDeselectsAndWritesMinusOneWhenSelectingOnClick)
{
    TaskFixture f;
    auto& t = f.make<Table> (R"({"Type": "Table", "ID": "t", "Columns": "name:N", "Items": "a\nb", "SelectOnClick": true})");
    // The value has to be written within selectRow itself, as no message loop runs before the next
    // line reads it.
    t.getList().selectRow (1);
    EXPECT_EQ ((int) f.global ("t"), 1);

    t.backgroundClicked (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                           &t, &t, juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_EQ ((int) f.global ("t"), -1);
    EXPECT_EQ (t.getRememberedRow(), -1);
}

} // namespace orvo::multipage::factory
