/*
 * Checks the watch table as a component: layout, painted pixels, hover box, mouse and key
 * handling, menus and icons. A fixture gives the table a fixed size and 13 known root lines, so
 * positions and line counts can be worked out by hand. Input does not come from a real mouse: the
 * tests build events and call the handlers directly, and menu choices go straight to the perform
 * functions by item id. Painting goes into an image whose pixels are then probed. Only the button
 * tests need the message loop to run.
 */
#include "script_editor/ScriptWatchTable.h"

#include <gtest/gtest.h>

namespace orvo
{

namespace
{
    struct ViewEntry  : public DebugInformationBase
    {
        ViewEntry (juce::String n, int t, juce::String v) : name (n), type (t), value (v) {}

        juce::String getTextForName() const override        { return name; }
        int getType() const override                        { return type; }
        juce::String getTextForDataType() const override    { return "int"; }
        juce::String getTextForValue() const override       { return value; }
        int getNumChildElements() const override            { return children.size(); }
        Ptr getChildElement (int index) override            { return children[index]; }

        juce::String name;
        int type;
        juce::String value;
        List children;
    };

    struct ViewHolder  : public ApiProviderBase::Holder,
                         public ApiProviderBase
    {
        // Gives 13 root lines: "parent" in row 0, "short" in row 1, "long" in row 2 and ten
        // fillers. Expanding "parent" makes it 14. Only "parent" has type 0, which the data-type
        // test relies on, and the 120 characters of "long" are too wide for its cell.
        ViewHolder()
        {
            auto* parent = new ViewEntry ("parent", 0, "p");
            parent->children.add (new ViewEntry ("%PARENT%.child", 1, "c"));
            entries.add (parent);
            entries.add (new ViewEntry ("short", 1, "1"));
            entries.add (new ViewEntry ("long", 1, juce::String::repeatedString ("0123456789", 12)));

            for (int i = 0; i < 10; ++i)
                entries.add (new ViewEntry ("filler" + juce::String (i), 1, juce::String (i)));
        }

        ApiProviderBase* getProviderBase() override                          { return this; }
        int getCodeFontSize() const override                                { return 14; }
        int getNumDebugObjects() const override                             { return entries.size(); }
        DebugInformationBase::Ptr getDebugInformation (int index) override  { return entries[index]; }

        // Every type gets the same colour, so the expected badge colour can be computed whichever
        // row is probed.
        void getColourAndLetterForType (int, juce::Colour& c, char& l) override
        {
            c = juce::Colour (0xff2060ff);
            l = 'V';
        }

        DebugInformationBase::List entries;
    };

    constexpr int width = 500, height = 400;
    constexpr int rowHeight = 20;   // 14 / 0.7

    // The position is relative to the component passed in, which is also the event's component. A
    // handler has to convert it to its own coordinates, so pass the component the position was
    // measured in.
    juce::MouseEvent eventOn (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods = {})
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, now, pos, now, 1, false };
    }

    // Draws the component with its children into a cleared image, so no window is needed. Pixel
    // coordinates in the result equal the component's own coordinates.
    juce::Image paint (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, true);
        return image;
    }

    // The top of a row in the watch table's own coordinates.
    int rowTop (int row)
    {
        // The 24 pixels of the top bar and the 22 of the column header come first, so row 2 starts
        // at 24 + 22 + 40 = 86.
        return 24 + 22 + row * rowHeight;
    }

    struct Fixture
    {
        Fixture()
        {
            table.setSize (width, height);
            table.setHolder (&holder);
        }

        juce::Component* rowArea()      { return table.getTable().getViewport()->getViewedComponent(); }

        // The holder is declared before the table and so is destroyed after it, which keeps it
        // valid while the table detaches itself.
        ViewHolder holder;
        ScriptWatchTable table;
    };

    // Adds up the three channels, so the result runs from 0 to 765.
    int brightness (juce::Colour c)     { return (int) c.getRed() + (int) c.getGreen() + (int) c.getBlue(); }

    bool containsItem (const juce::PopupMenu& m, int id, bool& enabled, bool& ticked)
    {
        // Looks through submenus too, but ignores an entry that merely opens one. The two flags
        // are written only on a match, so callers must check the result before they read them.
        for (juce::PopupMenu::MenuItemIterator it (m, true); it.next();)
        {
            auto& item = it.getItem();

            if (item.itemID == id && item.subMenu == nullptr)
            {
                enabled = item.isEnabled;
                ticked = item.isTicked;
                return true;
            }
        }

        return false;
    }
} // namespace

TEST (ScriptWatchTableView, LaysOutTheTopBarButtonsFromTheRightAndTheTableBelow)
{
    Fixture f;

    // Each button takes a slot of 24 pixels counted from the right edge, less a margin of 3 on
    // every side; the menu button's slot runs from x 476 to 500.
    EXPECT_EQ (f.table.getButton ("menu")->getBounds(), juce::Rectangle<int> (width - 24, 0, 24, 23).reduced (3));
    EXPECT_EQ (f.table.getButton ("expand")->getBounds(), juce::Rectangle<int> (width - 48, 0, 24, 23).reduced (3));
    EXPECT_EQ (f.table.getButton ("pinned")->getBounds(), juce::Rectangle<int> (width - 72, 0, 24, 23).reduced (3));
    EXPECT_EQ (f.table.getButton ("refresh")->getBounds(), juce::Rectangle<int> (width - 96, 0, 24, 23).reduced (3));
    // The field starts 24 pixels in and ends where the four button slots begin: 500 - 24 - 96 =
    // 380 pixels wide.
    EXPECT_EQ (f.table.getSearchField().getBounds(), juce::Rectangle<int> (24, 0, width - 24 - 96, 23));
    EXPECT_EQ (f.table.getTable().getBounds(), juce::Rectangle<int> (0, 24, width, height - 24));
    EXPECT_EQ (f.table.getTable().getHeader().getNumColumns (true), 5);
    EXPECT_EQ (f.table.getTable().getHeader().getColumnName (5), "Value");
    EXPECT_EQ (f.table.getButton ("refresh")->getTooltip(), "Rebuild all list items");
}

TEST (ScriptWatchTableView, PaintsPinnedAndSelectedRowsAndTheTypeBadge)
{
    Fixture f;
    const auto before = paint (f.table);

    // The top bar's free icon strip and the area below it.
    EXPECT_EQ (before.getPixelAt (22, 21), juce::Colour (0xff353535));

    // Pinning moves "short" from row 1 to row 0 and pushes "parent" down to row 1. The same pixel
    // is then compared with the picture taken before, so the test fixes no exact colour for pinned
    // rows.
    f.table.restoreViewSettings (juce::JSON::parse ("{\"PinnedEntries\": [\"short\"]}"));
    ASSERT_EQ (f.table.getLines()[0]->name, "short");
    const auto pinned = paint (f.table);
    const int probeX = 200;

    EXPECT_GT (pinned.getPixelAt (probeX, rowTop (0) + 2).getGreen(), before.getPixelAt (probeX, rowTop (0) + 2).getGreen());

    f.table.getTable().selectRow (1);
    const auto selected = paint (f.table);
    EXPECT_EQ (selected.getPixelAt (0, rowTop (1) + 5), juce::Colour (ScriptWatchTable::highlightColour));

    // The badge of column 2 (x 30 to 60): the provider's colour with its saturation halved.
    const auto badge = selected.getPixelAt (45 - 7, rowTop (2) + rowHeight / 2);
    const auto expected = juce::Colour (0xff2060ff).withSaturation (juce::Colour (0xff2060ff).getSaturation() * 0.5f);
    // The tolerance of 8 leaves room for rounding and blending when the badge is drawn.
    EXPECT_NEAR (badge.getBlue(), expected.getBlue(), 8);
    EXPECT_NEAR (badge.getRed(), expected.getRed(), 8);
}

TEST (ScriptWatchTableView, ShowsAMessageWhenThereAreNoLines)
{
    Fixture f;
    // No entry is pinned, so this flag alone empties the list while the holder still has all its
    // entries.
    f.table.setFlag (ScriptWatchTable::ShowOnlyPinned, true);
    ASSERT_TRUE (f.table.getLines().isEmpty());

    // The message sits in the top 80 pixels of the table's area, over the plain background.
    const auto image = paint (f.table);
    // Counts pixels whose channel sum exceeds 336, an average of 112 for each channel. More than
    // 20 of them show that text was drawn, without depending on the font's exact shapes.
    int brightPixels = 0;

    for (int y = 24; y < 24 + 80; ++y)
        for (int x = 0; x < width; ++x)
            if (brightness (image.getPixelAt (x, y)) > 3 * 0x70)
                ++brightPixels;

    EXPECT_GT (brightPixels, 20);
}

TEST (ScriptWatchTableView, AValueThatDoesNotFitShowsAHoverBoxAfterADelayInsideTheComponent)
{
    Fixture f;
    auto* rows = f.rowArea();
    // The cell position is asked for relative to the table list, the same component that the
    // events below are built for. The watch table itself lies 24 pixels further up.
    const auto valueCell = f.table.getTable().getCellPosition (ScriptWatchTable::ValueColumn, 2, true);
    const auto inValue = valueCell.getCentre().toFloat();

    // A short value: no box.
    f.table.mouseMove (eventOn (f.table.getTable(), f.table.getTable().getCellPosition (ScriptWatchTable::ValueColumn, 1, true).getCentre().toFloat()));
    EXPECT_EQ (f.table.getTooltip(), nullptr);

    f.table.mouseMove (eventOn (f.table.getTable(), inValue));
    auto* tip = f.table.getTooltip();
    // The box object exists as soon as the mouse enters the cell, but it is not ready until its
    // timer fires after 800 ms. It already holds the full text that the cell cannot show.
    ASSERT_NE (tip, nullptr);
    EXPECT_FALSE (tip->ready);
    EXPECT_TRUE (tip->isTimerRunning());
    EXPECT_EQ (tip->getTimerInterval(), 800);
    EXPECT_EQ (tip->text, juce::String::repeatedString ("0123456789", 12));

    // Within the same cell it stays; the cell's area is in the watch table's coordinates.
    f.table.mouseMove (eventOn (f.table.getTable(), inValue.translated (5.0f, 0.0f)));
    EXPECT_EQ (f.table.getTooltip(), tip);
    EXPECT_EQ (tip->cellArea.getY(), rowTop (2));

    // Upper half: below the cell; the wide box is kept inside the right and left edges.
    const auto font = juce::Font (14.0f);
    const auto box = tip->getBoxArea (font, f.table.getLocalBounds());
    // The box starts 3 pixels under the cell: 86 + 20 + 3 = 109.
    EXPECT_EQ (box.getY(), rowTop (2) + rowHeight + 3);
    EXPECT_EQ (box.getX(), 2);      // wider than the component: kept at the left edge

    // The cell ends at the component's right edge, so a box wider than the cell has to move left
    // until it ends 2 pixels before that edge.
    ScriptWatchTable::TooltipInfo right (f.table, juce::String::repeatedString ("W", 15), 5, 0, { 420, 50, 80, 20 });
    const auto rightBox = right.getBoxArea (font, f.table.getLocalBounds());
    EXPECT_EQ (rightBox.getRight(), width - 2);

    // A cell at y 350 is in the lower half of the 400 pixels, so the box goes above it, at 350 -
    // 20 - 9 = 321.
    ScriptWatchTable::TooltipInfo low (f.table, "x", 5, 12, { 300, 350, 100, 20 });
    EXPECT_EQ (low.getBoxArea (font, f.table.getLocalBounds()).getY(), 350 - 20 - 9);

    // A text wider than the whole component cannot respect both edges; the left one wins, so the
    // beginning stays readable.
    ScriptWatchTable::TooltipInfo wide (f.table, juce::String::repeatedString ("W", 200), 5, 0, { 10, 50, 100, 20 });
    EXPECT_EQ (wide.getBoxArea (font, f.table.getLocalBounds()).getX(), 2);

    // Calling the callback by hand saves waiting for the 800 ms. The cast is needed because the
    // table hands out its box as a const pointer.
    const_cast<ScriptWatchTable::TooltipInfo*> (tip)->timerCallback();
    EXPECT_TRUE (tip->ready);

    // Another cell replaces it.
    f.table.mouseMove (eventOn (f.table.getTable(), f.table.getTable().getCellPosition (ScriptWatchTable::NameColumn, 2, true).getCentre().toFloat()));
    // The old box may be gone by now, so its address is only compared and must not be used to
    // reach the object.
    EXPECT_NE (f.table.getTooltip(), tip);
    juce::ignoreUnused (rows);
}

TEST (ScriptWatchTableView, ClicksExpandInTheLeftColumnAndDeselectBelowTheRows)
{
    Fixture f;
    auto& t = f.table.getTable();

    const auto parentRow = t.getCellPosition (ScriptWatchTable::ExpandColumn, 0, true).getCentre().toFloat();
    f.table.mouseDown (eventOn (t, parentRow));
    ASSERT_EQ (f.table.getLines().size(), 14);
    EXPECT_EQ (f.table.getLines()[1]->name, " parent.child");
    EXPECT_TRUE (f.table.getViewConfiguration().expandedEntries.contains ("parent"));

    f.table.mouseDown (eventOn (t, parentRow));
    EXPECT_EQ (f.table.getLines().size(), 13);

    t.selectRow (3);
    // The table needs empty space below its rows for this click. The list is now 462 pixels high,
    // and its header and 13 rows end at 22 + 260 = 282, so a click at 457 hits no row.
    f.table.setSize (width, 24 + 22 + 20 * rowHeight + 40);
    f.table.mouseDown (eventOn (t, { 200.0f, (float) (t.getHeight() - 5) }));
    EXPECT_EQ (t.getNumSelectedRows(), 0);

    t.selectRow (3);
    // Escape clears the selection but the handler still returns false, so the key press can travel
    // on to other components.
    EXPECT_FALSE (f.table.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (t.getNumSelectedRows(), 0);
}

TEST (ScriptWatchTableView, CtrlAndWheelChangeTheRowHeightWithinItsLimits)
{
    Fixture f;
    auto& t = f.table.getTable();
    juce::MouseWheelDetails up {}, down {};
    up.deltaY = 0.5f;
    down.deltaY = -0.5f;

    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::commandModifier);

    // Without the modifier the wheel must leave the row height alone, since it is then an ordinary
    // scroll.
    f.table.mouseWheelMove (eventOn (f.table, { 10, 100 }), up);
    EXPECT_EQ (t.getRowHeight(), rowHeight);

    // Both loops turn the wheel further than the range allows, so the height has to stop exactly
    // at its limits and not run past them.
    for (int i = 0; i < 10; ++i)
        f.table.mouseWheelMove (eventOn (f.table, { 10, 100 }, ctrl), down);

    EXPECT_EQ (t.getRowHeight(), ScriptWatchTable::minRowHeight);

    for (int i = 0; i < 60; ++i)
        f.table.mouseWheelMove (eventOn (f.table, { 10, 100 }, ctrl), up);

    EXPECT_EQ (t.getRowHeight(), ScriptWatchTable::maxRowHeight);
}

TEST (ScriptWatchTableView, TheLineMenuPinsLogsAndRootsTheSelection)
{
    Fixture f;
    auto& t = f.table.getTable();
    bool enabled = false, ticked = false;

    // Nothing selected (a right click below the rows): only the clear items could be enabled.
    auto empty = f.table.createLineMenu (false);
    ASSERT_TRUE (containsItem (empty, 10000, enabled, ticked));
    EXPECT_FALSE (enabled);
    ASSERT_TRUE (containsItem (empty, 1010, enabled, ticked));
    EXPECT_FALSE (enabled);

    t.selectRow (1);
    // The last argument keeps row 1 selected, so both rows are pinned by one action. Afterwards
    // the selection is cleared, because pinning reorders the lines and the old row numbers would
    // point at other entries.
    t.selectRow (2, false, false);
    f.table.performLineMenuAction (1010, nullptr, {});
    EXPECT_EQ (f.table.getViewConfiguration().pinnedEntries, juce::StringArray ({ "short", "long" }));
    EXPECT_EQ (t.getNumSelectedRows(), 0);

    // Pinned lines come first, so row 0 is now "short" and no longer "parent". That is why the log
    // action below records "short".
    t.selectRow (0);
    auto menu = f.table.createLineMenu (true);
    ASSERT_TRUE (containsItem (menu, 1011, enabled, ticked));
    EXPECT_TRUE (enabled);
    ASSERT_TRUE (containsItem (menu, 10000, enabled, ticked));
    EXPECT_TRUE (enabled);

    f.table.performLineMenuAction (1000, nullptr, {});
    EXPECT_EQ (f.table.getViewConfiguration().logEntries, juce::StringArray ({ "short" }));

    // The two pins have pushed "parent" down to row 2, so its row is looked up from the root entry
    // instead of being assumed.
    const auto parentRow = f.table.getLines().indexOf (f.table.getRoots()[0]);
    t.selectRow (parentRow);
    f.table.performLineMenuAction (10001, nullptr, {});
    EXPECT_EQ (f.table.getViewConfiguration().root, "parent");

    auto rooted = f.table.createLineMenu (false);
    // Setting the root changed the list, since pins outside the root are not shown. The row has to
    // be looked up again, and the menu made after selecting it, for the tick to describe this
    // line.
    t.selectRow (f.table.getLines().indexOf (f.table.getRoots()[0]));
    rooted = f.table.createLineMenu (false);
    ASSERT_TRUE (containsItem (rooted, 10001, enabled, ticked));
    EXPECT_TRUE (ticked);

    f.table.performLineMenuAction (1011, nullptr, {});
    EXPECT_TRUE (f.table.getViewConfiguration().pinnedEntries.isEmpty());

    // The popup goes to the popup function with the position it was given.
    juce::Component* shown = nullptr;
    juce::Point<int> where;
    // The function receives the component as a plain pointer and becomes its owner, so whoever
    // supplies it has to delete the component in the end, as this test does in its last line.
    f.table.setPopupFunction ([&] (juce::Component* c, juce::Component* owner, juce::Point<int> p)
    {
        shown = c;
        where = p;
        EXPECT_EQ (owner, &f.table);
    });

    auto popup = std::make_unique<juce::Component>();
    // Keeps the address for the comparison, because the unique_ptr is empty after the move.
    auto* raw = popup.get();
    f.table.performLineMenuAction (10000, std::move (popup), { 250, 116 });
    EXPECT_EQ (shown, raw);
    EXPECT_EQ (where, juce::Point<int> (250, 116));
    delete shown;
}

TEST (ScriptWatchTableView, RefreshRatesSetTheIntervalAndTheListDivider)
{
    Fixture f;
    bool enabled = false, ticked = false;

    EXPECT_EQ (f.table.getValueInterval(), 500);
    f.table.performSettingsMenuAction (1001);
    // Item 1001 asks for a list rebuild every 1000 ms. The list has no timer of its own: it is
    // rebuilt every second value tick, as 1000 / 500 = 2.
    EXPECT_EQ (f.table.getListRefreshDivider(), 2);
    EXPECT_EQ (f.table.getTimerInterval(), 500);

    auto m = f.table.createSettingsMenu();
    ASSERT_TRUE (containsItem (m, 1001, enabled, ticked));
    EXPECT_TRUE (ticked);

    f.table.performSettingsMenuAction (100);
    // A new value rate leaves the divider alone, so the list now follows every 2 x 100 = 200 ms.
    // No list item stands for 200 ms, which is why none of them is ticked below.
    EXPECT_EQ (f.table.getListRefreshDivider(), 2);
    EXPECT_EQ (f.table.getTimerInterval(), 100);

    m = f.table.createSettingsMenu();
    ASSERT_TRUE (containsItem (m, 100, enabled, ticked));
    EXPECT_TRUE (ticked);

    for (int id : { 51, 101, 501, 1001, 2001, 10001 })
    {
        ASSERT_TRUE (containsItem (m, id, enabled, ticked)) << id;
        EXPECT_FALSE (ticked) << id;
    }

    // With values fetched every 2000 ms the list cannot be rebuilt more often than that, so the
    // items for 50 to 1000 ms are disabled. The item for 2000 ms stays available: an equal rate is
    // allowed.
    f.table.performSettingsMenuAction (2000);
    m = f.table.createSettingsMenu();

    for (int id : { 51, 101, 501, 1001 })
    {
        ASSERT_TRUE (containsItem (m, id, enabled, ticked)) << id;
        EXPECT_FALSE (enabled) << id;
    }

    ASSERT_TRUE (containsItem (m, 2001, enabled, ticked));
    EXPECT_TRUE (enabled);

    f.table.performSettingsMenuAction (49);
    EXPECT_EQ (f.table.getListRefreshDivider(), 0);
}

TEST (ScriptWatchTableView, DataTypeItemsFlipTheirFilter)
{
    Fixture f;
    f.table.setDataTypes ({ "Registers", "Variables" }, { 0, 1 });
    bool enabled = false, ticked = false;

    // Hides type 1, which covers every root except "parent", so 13 lines shrink to 1.
    f.table.performSettingsMenuAction (70001);
    EXPECT_EQ (f.table.getLines().size(), 1);       // only "parent" (type 0) is left
    ASSERT_TRUE (containsItem (f.table.createSettingsMenu(), 70001, enabled, ticked));
    EXPECT_FALSE (ticked);

    f.table.performSettingsMenuAction (80000);
    ASSERT_TRUE (containsItem (f.table.createSettingsMenu(), 80000, enabled, ticked));
    EXPECT_TRUE (ticked);                           // "Variables" is on again
    // The filter is now the other way round: the 12 lines of type 1 are back and "parent" is the
    // one that is missing.
    EXPECT_EQ (f.table.getLines().size(), 12);

    // Brings back both types, and with them all 13 root lines.
    f.table.performSettingsMenuAction (4);
    EXPECT_EQ (f.table.getLines().size(), 13);
}

TEST (ScriptWatchTableView, TheButtonsRefreshExpandAndShowOnlyPinned)
{
    Fixture f;

    // triggerClick() only posts a message, so the message loop has to run for a moment before the
    // effect can be checked.
    f.table.getButton ("expand")->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (f.table.getFlag (ScriptWatchTable::ExpandEverything));
    EXPECT_EQ (f.table.getLines().size(), 14);

    f.table.getButton ("pinned")->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (f.table.getFlag (ScriptWatchTable::ShowOnlyPinned));
    // The expand flag is still on from the first click, but with nothing pinned the second filter
    // leaves no line at all.
    EXPECT_TRUE (f.table.getLines().isEmpty());
}

TEST (ScriptWatchTableView, TheIconsHaveTheirShapes)
{
    ScriptWatchTable::Factory factory;

    EXPECT_EQ (factory.createPath ("menu").getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 1.0f, 5.0f));
    EXPECT_TRUE (factory.createPath ("expand").contains (0.5f, 0.25f));
    EXPECT_FALSE (factory.createPath ("expand").contains (0.9f, 0.9f));

    for (auto* name : { "search", "pinned", "refresh" })
        EXPECT_FALSE (factory.createPath (name).isEmpty()) << name;

    // An unknown name gives an empty path, so a missing icon simply draws nothing.
    EXPECT_TRUE (factory.createPath ("other").isEmpty());
}

} // namespace orvo
