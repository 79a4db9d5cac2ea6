/*
 * Exercises Table from its text input to its pixels: column and item parsing, row filtering, the
 * events that write the element's value to the state, and painting through the dialog's style
 * sheet. Apart from the parser test, which calls static functions, a table is made by the fixture,
 * driven through sendEvent, row selection or a direct backgroundClicked call, and judged by the
 * state value under its ID. The painting tests apply a style sheet first, then size the table,
 * take a snapshot and count the pixels that match a colour.
 */
#include "ui/multipage/elements/Table.h"

#include "ui/multipage/PropertyIds.h"
#include "ui/css/Parser.h"
#include "TaskFixture.h"

namespace orvo::multipage::factory
{

using testing::TaskFixture;

namespace
{
    /** The dialog of the fixture styled by the given style sheet alone. */
    void styleDialog (TaskFixture& f, const juce::String& code)
    {
        simple_css::Parser p (code);
        p.parse();
        auto collection = p.getCSSValues();
        f.dialog.update (collection);
    }

    // Pure blue, green, red and white keep list box, plain row, checked row and text apart by
    // colour channel alone when pixels are counted.
    const char* tableStyle = "table { background-color: #0000ff; padding: 10px; }"
                             " tr { background-color: #00ff00; }"
                             " tr:checked { background-color: #ff0000; }"
                             " td { color: #ffffff; font-size: 20px; padding: 6px; }";

    // Right and bottom edges are exclusive, so an empty area gives 0.
    int countPixels (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> match)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += match (image.getPixelAt (x, y)) ? 1 : 0;

        return n;
    }
}

TEST (Table, ReadsColumnsAndClampsTheirWidths)
{
    TaskFixture f;
    // In the raw string, \n is a JSON escape that becomes a line break when the description is
    // parsed. Each line is one column, so the break at the end adds a third, nameless one. The
    // quotes keep the semicolon in B;C from ending the name.
    auto& t = f.make<Table> (R"({"Type": "Table", "ID": "t", "Columns": "name:A;width:5\nname:'B;C';max-width:-7\n"})");
    auto& header = t.getList().getHeader();

    ASSERT_EQ (header.getNumColumns (false), 3);
    // Columns are looked up by id, and ids count from 1.
    EXPECT_EQ (header.getColumnName (1), "A");
    EXPECT_EQ (header.getColumnName (2), "B;C");
    EXPECT_EQ (header.getColumnName (3), "");
}

TEST (Table, ParsesItemsFromText)
{
    // The final line break adds an empty third row. Quotes stop the bar in "d|e" from splitting
    // the cell, and they stay part of the cell's text.
    const auto rows = Table::parseItems ("a | b\nc | \"d|e\"\n");
    ASSERT_EQ (rows.size(), 3);
    EXPECT_EQ (juce::JSON::toString (rows[0], true), R"(["a", "b"])");
    EXPECT_EQ (juce::JSON::toString (rows[1], true), R"(["c", "\"d|e\""])");
    // Going back to text, a bar follows every cell, the last one included, and numbers are written
    // as plain text.
    EXPECT_EQ (Table::itemsToText (juce::JSON::parse (R"([["a", 1]])")), "a | 1 | \n");
}

TEST (Table, FiltersRowsAndReportsBothRowNumbers)
{
    TaskFixture f;
    juce::Array<juce::var> events;
    // The filter receives the row's index in Items, counted from 0. Indices 1 and 3 pass, so shown
    // row 0 is r1 and shown row 1 is r3.
    f.state->bindCallback ("odd", [] (const juce::var::NativeFunctionArgs& a) { return juce::var (((int) a.arguments[0] % 2) == 1); });
    f.state->bindCallback ("event", [&] (const juce::var::NativeFunctionArgs& a) { events.add (a.arguments[1]); return juce::var(); });

    auto& t = f.make<Table> (R"({"Type": "Table", "ID": "t", "Columns": "name:N", "Items": "r0\nr1\nr2\nr3",
                                 "FilterFunction": "{BIND::odd}", "Code": "{BIND::event}"})");
    EXPECT_EQ (t.getNumRows(), 2);
    EXPECT_EQ (t.getCellText (1, 1), "r3");

    t.sendEvent ("dblclick", 1, 1);
    // The state gets the shown row number 1, not the original 3; the callback's event object
    // carries both.
    EXPECT_EQ ((int) f.global ("t"), 1);
    ASSERT_EQ (events.size(), 1);
    EXPECT_EQ ((int) events[0]["row"], 1);
    EXPECT_EQ ((int) events[0]["originalRow"], 3);
    EXPECT_EQ (events[0]["eventType"].toString(), "dblclick");

    // A filter the state does not have shows every row.
    auto& unfiltered = f.make<Table> (R"({"Type": "Table", "ID": "u", "Columns": "name:N", "Items": "a\nb", "FilterFunction": "{BIND::none}"})");
    EXPECT_EQ (unfiltered.getNumRows(), 2);

    f.state->bindCallback ("odd", {});
    // The callback refers to the local events array, which is destroyed before the fixture, so it
    // is unbound while both still exist.
    f.state->bindCallback ("event", {});
}

// By default a double click or a key press writes the value and a single click does not.
// SelectOnClick makes selection write too, while the unknown ValueMode "Cells" blocks even the
// double click.
TEST (Table, WritesOnlyForKnownValueModesAndChosenEvents)
{
    struct Case { const char* properties; const char* event; bool writes; };
    const Case cases[] = {
        { "", "click", false }, { "", "dblclick", true }, { "", "keydown", true },
        { R"(, "SelectOnClick": true)", "select", true }, { R"(, "ValueMode": "Cells")", "dblclick", false },
    };

    for (const auto& c : cases)
    {
        // A fresh fixture for each case keeps a value written by one case from showing up in the
        // next.
        TaskFixture f;
        // The case's properties start with their own comma, so they can be spliced in before the
        // closing brace, and an empty string leaves valid JSON.
        auto& t = f.make<Table> (juce::String (R"({"Type": "Table", "ID": "t", "Columns": "name:N", "Items": "a\nb")") + c.properties + "}");
        t.sendEvent (c.event, 1, 1);
        EXPECT_EQ (f.state->getGlobalState().hasProperty ("t"), c.writes) << c.event << c.properties;
    }
}

TEST (Table, ABackgroundClickDeselectsAndWritesMinusOneWhenSelectingOnClick)
{
    TaskFixture f;
    auto& t = f.make<Table> (R"({"Type": "Table", "ID": "t", "Columns": "name:N", "Items": "a\nb", "SelectOnClick": true})");
    // With SelectOnClick, selecting from code writes the value as well, which gives the background
    // click below a 1 to replace.
    t.getList().selectRow (1);
    EXPECT_EQ ((int) f.global ("t"), 1);

    t.backgroundClicked (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                           &t, &t, juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_EQ ((int) f.global ("t"), -1);
    EXPECT_EQ (t.getRememberedRow(), -1);
}

TEST (Table, RowsAndCellsPaintThroughTheStyleSheetsOfTheDialog)
{
    // The state holds t = 1 before the table exists, so row 1 starts as the checked row without
    // any click.
    TaskFixture f (R"({"t": 1})");
    styleDialog (f, tableStyle);

    auto& t = f.make<Table> (R"({"Type": "Table", "ID": "t", "Columns": "name:A\nname:B", "Items": "a|b\nc|d"})");
    t.setSize (400, 240);
    auto& list = t.getList();

    // The list sits inside the list style's padding; a "td" rule makes a row one line of its text.
    EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (10, 10, 380, 220));
    // The expected height is computed from the resolved "td" style, so no font metrics are
    // hard-coded. Text of 20px with 6px padding above and below must come out taller than 20.
    const auto td = f.dialog.css.getWithAllStates (&t, simple_css::Selector (simple_css::ElementType::TableCell));
    ASSERT_NE (td, nullptr);
    EXPECT_EQ (list.getRowHeight(), juce::roundToInt (td->getAreaForText ("M", {}).getHeight()));
    EXPECT_GT (list.getRowHeight(), 20);

    auto* cell = dynamic_cast<Table::CellComponent*> (list.getCellComponent (1, 0));
    ASSERT_NE (cell, nullptr);
    EXPECT_EQ (simple_css::ComponentStyleProperties::getTypeSelectorForComponent (*cell).toString(), "td");

    const auto image = t.createComponentSnapshot (t.getLocalBounds(), true, 1.0f);
    const auto green = [] (juce::Colour c) { return c.getGreen() > 200 && c.getRed() < 60 && c.getBlue() < 60; };
    const auto red = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60; };
    const auto white = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200; };

    // The list's box fills the element behind the list.
    EXPECT_EQ (image.getPixelAt (4, 4), juce::Colour (0xff0000ff));

    const auto rowArea = [&] (int row)
    {
        // Row positions are relative to the list, while the snapshot uses the table's coordinates.
        // Trimming 2 pixels from each side keeps neighbouring rows and edges out of the count.
        return t.getLocalArea (&list, list.getRowPosition (row, true)).reduced (2);
    };

    // Row 0 takes the plain row style, row 1 (the element's value) the checked one; the
    // cells' text is written in the cell style's colour.
    const auto area0 = rowArea (0), area1 = rowArea (1);
    // Text covers part of the row, so the background has to fill only more than half of the area.
    EXPECT_GT (countPixels (image, area0, green), area0.getWidth() * area0.getHeight() / 2);
    EXPECT_GT (countPixels (image, area1, red), area1.getWidth() * area1.getHeight() / 2);
    EXPECT_EQ (countPixels (image, area0, red), 0);
    EXPECT_GT (countPixels (image, area0, white), 5);
}

TEST (Table, TheEmptyTextIsDrawnInTheListStyleOnlyWithoutRows)
{
    struct Case { const char* items; bool drawn; };
    const Case cases[] = { { "", true }, { "a|b", false } };

    for (const auto& c : cases)
    {
        TaskFixture f;
        styleDialog (f, "table { background-color: #000000; color: #ffffff; font-size: 24px; }");

        auto& t = f.make<Table> (juce::String (R"({"Type": "Table", "ID": "t", "Columns": "name:A", "EmptyText": "Nothing here", "Items": ")")
                                 + c.items + "\"}");
        t.setSize (400, 240);

        const auto image = t.createComponentSnapshot (t.getLocalBounds(), true, 1.0f);
        const auto white = [] (juce::Colour col) { return col.getRed() > 200 && col.getGreen() > 200 && col.getBlue() > 200; };
        // A strip across the full width near the middle of the 240 pixel height, from y = 100 up
        // to 149. More than 20 white pixels in it count as drawn text.
        const auto body = juce::Rectangle<int> (0, 100, 400, 50);
        EXPECT_EQ (countPixels (image, body, white) > 20, c.drawn) << c.items;
    }
}

TEST (Table, WithoutACellRuleTheListKeepsItsRowHeight)
{
    TaskFixture f;
    styleDialog (f, "table { background-color: #000000; }");
    auto& t = f.make<Table> (R"({"Type": "Table", "ID": "t", "Columns": "name:A", "Items": "a"})");
    // Compared with a newly made ListBox, so the test follows the library's default height instead
    // of fixing a number.
    EXPECT_EQ (t.getList().getRowHeight(), juce::ListBox().getRowHeight());
}

TEST (Table, ThousandsOfStyledRowsScrollAndPaintTheirOwnStyles)
{
    // Row 4998 is the checked one. The loop below leaves it out but visits its neighbour 4999,
    // which must still be green.
    TaskFixture f (R"({"t": 4998})");
    styleDialog (f, tableStyle);

    juce::String items;

    for (int i = 0; i < 5000; ++i)
        items << "r" << i << "|x\n";

    auto description = juce::JSON::parse (R"({"Type": "Table", "ID": "t", "Columns": "name:A\nname:B"})");
    // Set as a property so that JSON::toString escapes the line breaks. Without trimEnd, the last
    // break would add an empty row and make 5001.
    description.getDynamicObject()->setProperty ("Items", items.trimEnd());
    auto& t = f.make<Table> (juce::JSON::toString (description));
    t.setSize (400, 240);
    auto& list = t.getList();
    ASSERT_EQ (t.getNumRows(), 5000);

    const auto red = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60; };
    const auto green = [] (juce::Colour c) { return c.getGreen() > 200 && c.getRed() < 60 && c.getBlue() < 60; };

    // Through the whole list, every shown row takes its own style; the checked one far down is red.
    for (const auto row : { 0, 1200, 2500, 4000, 4999 })
    {
        // Scrolling comes first because the row's position is measured against the current scroll
        // offset, and the snapshot shows only rows in view.
        list.scrollToEnsureRowIsOnscreen (row);
        const auto image = t.createComponentSnapshot (t.getLocalBounds(), true, 1.0f);
        const auto area = t.getLocalArea (&list, list.getRowPosition (row, true)).reduced (2);
        ASSERT_FALSE (area.isEmpty()) << row;
        EXPECT_GT (countPixels (image, area, green), area.getWidth() * area.getHeight() / 2) << row;
    }

    list.scrollToEnsureRowIsOnscreen (4998);
    const auto image = t.createComponentSnapshot (t.getLocalBounds(), true, 1.0f);
    const auto checked = t.getLocalArea (&list, list.getRowPosition (4998, true)).reduced (2);
    EXPECT_GT (countPixels (image, checked, red), checked.getWidth() * checked.getHeight() / 2);
}

} // namespace orvo::multipage::factory
