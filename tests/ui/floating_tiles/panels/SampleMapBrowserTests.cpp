/*
 * Gives sample lists to a SampleMapBrowser and checks the columns built from them, the rows they
 * show and the ids that clicks send out. A list becomes a tree of Directory and SampleMap nodes:
 * the first column shows the top level, and a click on a folder fills the column to its right with
 * that folder's children. Ids leave through a static sender hook, which the fixture points at a
 * recorder that tests read afterwards. A malformed list set through a tile's layout ends as a
 * browser without columns, while a direct call of the build throws a juce::String.
 */
#include "ui/floating_tiles/panels/SampleMapBrowser.h"
#include "ui/floating_tiles/FloatingTilePopup.h"
#include "ui/floating_tiles/ScriptInterfaceQueries.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"

namespace orvo::testing
{
namespace
{
/** Records what the browser sends to the script control that hosts it. */
struct SentValues
{
    static bool record (juce::Component& c, const juce::var& value)
    {
        receivers.add (&c);
        values.add (value);
        return true;
    }

    // Both lists grow by one entry per call, so the same index in each describes the same send.
    // They are static because the recording function has no instance, and therefore outlive a
    // single test.
    static inline juce::Array<juce::Component*> receivers;
    static inline juce::Array<juce::var> values;
};

struct SampleMapBrowserTest  : public ::testing::Test
{
    // Clears what the previous test recorded, then installs the recorder, so that each test counts
    // its sends from zero.
    SampleMapBrowserTest()
    {
        SentValues::receivers.clear();
        SentValues::values.clear();
        ScriptInterfaceQueries::setControlValueSender (&SentValues::record);
        tile.setSize (300, 200);
    }

    ~SampleMapBrowserTest() override
    {
        // The tile is a member and is destroyed after this body, so the recorder is already out of
        // the hook while the browser goes down.
        ScriptInterfaceQueries::setControlValueSender (nullptr);
    }

    // Pastes the list text into a layout and sets it on the shared tile, so the argument has to be
    // valid JSON. The result is null if the tile holds another kind of content. The tile keeps the
    // browser, so treat the pointer as good only until the next content is set.
    SampleMapBrowser* browserFrom (const juce::String& sampleListJson)
    {
        tile.setContent (objectWith ("{\"Type\": \"SampleMapBrowser\", \"SampleList\": " + sampleListJson + "}"));
        return dynamic_cast<SampleMapBrowser*> (tile.getContent());
    }

    // Joins node type and name, as in "Directory:Pianos", so one comparison covers kind, name and
    // order. Only direct children count, which are the rows of the column; deeper nodes are left
    // out.
    static juce::StringArray rowsOf (SampleMapBrowser::Column& column)
    {
        juce::StringArray names;

        for (const auto& child : column.model.getTree())
            names.add (child.getType().toString() + ":" + child["Name"].toString());

        return names;
    }

    // Created without a processor, so the browser has to build, paint and send without one.
    FloatingTile tile { nullptr, nullptr };
};
} // namespace

TEST_F (SampleMapBrowserTest, TheLayoutTypeGivesTheBrowserWithItsColoursAndStoresItsList)
{
    auto* browser = browserFrom ("[\"A\", \"B\"]");
    ASSERT_NE (browser, nullptr);

    EXPECT_EQ (browser->getPanelTypeName(), "SampleMapBrowser");
    // The layout names no colours, so both the current and the default values must come from the
    // browser itself.
    EXPECT_EQ (browser->getPanelColour (FloatingTileContent::bgColour), juce::Colours::black.withAlpha (0.97f));
    EXPECT_EQ (browser->getDefaultPanelColour (FloatingTileContent::bgColour), juce::Colours::black.withAlpha (0.97f));
    EXPECT_EQ (browser->getPanelColour (FloatingTileContent::itemColour1), juce::Colour (0xff90ffb1));
    EXPECT_EQ (browser->getDefaultPanelColour (FloatingTileContent::itemColour1), juce::Colour (0xff90ffb1));
    EXPECT_EQ (browser->getNumDefaultProperties(), 9);
    // Nine properties take the indices 0 to 8. The browser's own two come last, and index 9 is the
    // first one past the end, which must give a null identifier.
    EXPECT_EQ (browser->getDefaultPropertyId (7).toString(), "SamplerId");
    EXPECT_EQ (browser->getDefaultPropertyId (8).toString(), "SampleList");
    EXPECT_TRUE (browser->getDefaultPropertyId (9).isNull());
    EXPECT_TRUE (browser->getDefaultValue (8).isArray());

    const auto stored = browser->storeToObject();
    auto keys = keysOf (stored);
    EXPECT_EQ (keys[keys.size() - 2], "SamplerId");
    EXPECT_EQ (keys[keys.size() - 1], "SampleList");
    EXPECT_EQ (juce::JSON::toString (stored["SampleList"], true), "[\"A\", \"B\"]");

    // The stored layout gives the same browser again.
    FloatingTile other (nullptr, nullptr);
    // A second tile has no earlier state, so the rows found there can come only from the stored
    // object.
    other.setContent (stored);
    auto* again = dynamic_cast<SampleMapBrowser*> (other.getContent());
    ASSERT_NE (again, nullptr);
    ASSERT_EQ (again->getNumColumns(), 1);
    EXPECT_EQ (rowsOf (*again->getColumn (0)), juce::StringArray ({ "SampleMap:A", "SampleMap:B" }));
}

TEST_F (SampleMapBrowserTest, ListsBuildTheirColumnsFromTheLongestPath)
{
    struct Case { const char* list; int columns; juce::StringArray firstColumn; };

    // The longest path sets the column count, and a plain text counts as a path of one. In the
    // third list "Strings", "Violins", "Long" gives 3, while 17 and [1, 2] are skipped without a
    // row. The last text of a path becomes a SampleMap and those before it Directories; the two
    // piano entries share one folder, so the first column has a single row.
    const Case cases[] = {
        { "[\"A\", \"B\"]", 1, { "SampleMap:A", "SampleMap:B" } },
        { R"([{"Columns": ["Pianos", "Grand"], "ID": "g"}, {"Columns": ["Pianos", "Upright"], "ID": "u"}])", 2, { "Directory:Pianos" } },
        { R"(["Solo", {"Columns": ["Strings", "Violins", "Long"], "ID": "l"}, 17, [1, 2]])", 3, { "SampleMap:Solo", "Directory:Strings" } },
        { R"([{"Columns": ["A"], "ID": "a"}, {"Columns": ["A"], "ID": "other"}])", 1, { "SampleMap:A" } },
        { "[]", 0, {} },
    };

    for (const auto& c : cases)
    {
        auto* browser = browserFrom (c.list);
        ASSERT_NE (browser, nullptr) << c.list;
        ASSERT_EQ (browser->getNumColumns(), c.columns) << c.list;

        // An empty list makes no columns, so there is no column 0 to read.
        if (c.columns > 0)
        {
            EXPECT_EQ (rowsOf (*browser->getColumn (0)), c.firstColumn) << c.list;
        }
    }

    // A path that ends at an existing item adds nothing: the first id stays.
    auto* browser = browserFrom (R"([{"Columns": ["A"], "ID": "a"}, {"Columns": ["A"], "ID": "other"}])");
    EXPECT_EQ (browser->getColumnData().getChild (0)["ID"].toString(), "a");
}

TEST_F (SampleMapBrowserTest, AMalformedEntryThrowsFromTheBuildAndRestoresAsAnEmptyBrowser)
{
    // The faults are a path that is a text, an id that is a number and an id that is absent. In
    // the last list a valid entry comes first, so zero columns shows that one bad entry rejects
    // the whole list.
    const char* lists[] = {
        R"([{"Columns": "Pianos", "ID": "g"}])",
        R"([{"Columns": ["Pianos"], "ID": 3}])",
        R"(["A", {"Columns": ["Pianos"]}])",
    };

    for (auto* list : lists)
    {
        auto* browser = browserFrom (list);
        ASSERT_NE (browser, nullptr) << list;
        EXPECT_EQ (browser->getNumColumns(), 0) << list;

        // Built by hand, this browser does not go through the tile's restore, so the exception
        // reaches the test.
        SampleMapBrowser direct (&tile);
        direct.setSampleList (*juce::JSON::parse (list).getArray());

        // Caught by hand because the message is compared as well; EXPECT_THROW would check the
        // type alone.
        try
        {
            direct.rebuildColumns();
            ADD_FAILURE() << "no throw for " << list;
        }
        catch (const juce::String& message)
        {
            EXPECT_EQ (message, "Invalid sample map browser data");
        }

        // The failed build must not leave some of its columns behind.
        EXPECT_EQ (direct.getNumColumns(), 0) << list;
    }
}

TEST_F (SampleMapBrowserTest, ThreeColumnsShareTheWidthInsetByThreePixels)
{
    auto* browser = browserFrom (R"([{"Columns": ["a", "b", "c"], "ID": "x"}])");
    ASSERT_EQ (browser->getNumColumns(), 3);
    browser->setBounds (0, 0, 300, 200);

    // 300 pixels over three columns give 100 each. With 3 pixels off every side, the column at
    // index 1 starts at 103 and is 94 wide, and the height is 200 - 6 = 194.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (browser->getColumn (i)->getBounds(), juce::Rectangle<int> (3 + i * 100, 3, 94, 194)) << i;

    EXPECT_EQ (browser->getColumn (0)->listBox.getRowHeight(), 30);

    // A panel too small for its columns gives them no size instead of negative ones.
    browser->setBounds (0, 0, 12, 4);
    // 12 pixels over three columns give 4 each, so the last starts at 8 and its inset moves it to
    // 11. The width would be 4 - 6 = -2, as would the height, and both are held at 0.
    EXPECT_EQ (browser->getColumn (2)->getBounds(), juce::Rectangle<int> (11, 3, 0, 0));

    // Each further call of the build appends a new set of columns.
    browser->rebuildColumns();
    EXPECT_EQ (browser->getNumColumns(), 6);
}

TEST_F (SampleMapBrowserTest, ClickingAFolderShowsItsMapsNextAndSendsEachIdToTheHostingControl)
{
    auto* browser = browserFrom (R"([{"Columns": ["Pianos", "Grand"], "ID": "g"}, {"Columns": ["Pianos", "Upright"], "ID": "u"}])");
    ASSERT_EQ (browser->getNumColumns(), 2);
    // Nothing is selected yet, so the second column has no folder whose children it could show.
    EXPECT_EQ (browser->getColumn (1)->model.getNumRows(), 0);

    // The clicks come in through the columns' list boxes.
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  browser, browser, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);

    browser->getColumn (0)->model.listBoxItemClicked (0, click);
    EXPECT_EQ (rowsOf (*browser->getColumn (1)), juce::StringArray ({ "SampleMap:Grand", "SampleMap:Upright" }));
    // The list box must see the new rows through its own model, not just the model that the test
    // holds.
    EXPECT_EQ (browser->getColumn (1)->listBox.getModel()->getNumRows(), 2);

    // Row 1 is "Upright" with the id "u". It sits in the last column, so the click has no further
    // column to fill.
    browser->getColumn (1)->model.listBoxItemClicked (1, click);

    // The folder click sends as well, with a void value, so two clicks give two entries.
    ASSERT_EQ (SentValues::values.size(), 2);
    EXPECT_TRUE (SentValues::values[0].isVoid());          // a folder has no id
    EXPECT_EQ (SentValues::values[1].toString(), "u");
    EXPECT_EQ (SentValues::receivers[0], &tile);
    EXPECT_EQ (SentValues::receivers[1], &tile);

    // Nothing to send without a sender: the next column still follows.
    ScriptInterfaceQueries::setControlValueSender (nullptr);
    browser->itemClicked (0, 0);
    // The count stays at the two earlier sends, because the recorder is no longer installed.
    EXPECT_EQ (SentValues::values.size(), 2);
    EXPECT_EQ (browser->getColumn (1)->model.getNumRows(), 2);
}

TEST_F (SampleMapBrowserTest, InsideAPopupTheIdGoesToTheControlThePopupBelongsTo)
{
    // Declared before the popup that points to it, so it is destroyed later.
    juce::Component anchor;
    anchor.setSize (20, 20);
    auto* popupTile = new FloatingTile (nullptr, nullptr);
    popupTile->setSize (300, 200);
    FloatingTilePopup popup (popupTile, &anchor, { 10, 10 });

    popupTile->setContent (objectWith (R"({"Type": "SampleMapBrowser", "SampleList": ["A"]})"));
    auto* browser = dynamic_cast<SampleMapBrowser*> (popupTile->getContent());
    ASSERT_NE (browser, nullptr);

    browser->itemClicked (0, 0);
    // One click must give exactly one send. Its receiver is the component the popup is anchored
    // to, not the tile inside the popup, which tells this case from a browser in an ordinary tile.
    ASSERT_EQ (SentValues::receivers.size(), 1);
    EXPECT_EQ (SentValues::receivers[0], &anchor);
    // An entry given as plain text serves as its own id.
    EXPECT_EQ (SentValues::values[0].toString(), "A");
}

TEST_F (SampleMapBrowserTest, ASelectedRowIsHighlightedAndOutlined)
{
    auto* browser = browserFrom ("[\"A\"]");
    auto& model = browser->getColumn (0)->model;

    // Paints one row on its own into an image that starts fully transparent, so any alpha found
    // later was put there by the model.
    auto paintRow = [&] (int row, bool selected)
    {
        juce::Image image (juce::Image::ARGB, 100, 30, true);
        juce::Graphics g (image);
        model.paintListBoxItem (row, g, 100, 30, selected);
        return image;
    };

    const auto selected = paintRow (0, true);
    EXPECT_EQ (selected.getPixelAt (0, 0).getAlpha(), 0);                 // the top line stays free
    EXPECT_GT (selected.getPixelAt (0, 15).getAlpha(), 100);              // the outline
    // This point lies inside the outline and clear of the name, so it shows the bare highlight:
    // the item colour at 0.3 alpha.
    EXPECT_EQ (selected.getPixelAt (95, 15), juce::Colour (0xff90ffb1).withAlpha (0.3f));

    const auto plain = paintRow (0, false);
    EXPECT_EQ (plain.getPixelAt (95, 15).getAlpha(), 0);
    EXPECT_EQ (plain.getPixelAt (0, 15).getAlpha(), 0);

    // The list has one row, so index 1 is past its end; even as a selected row it must paint
    // nothing.
    const auto beyond = paintRow (1, true);
    EXPECT_EQ (beyond.getPixelAt (95, 15).getAlpha(), 0);
}

} // namespace orvo::testing

namespace orvo::testing
{
TEST_F (SampleMapBrowserTest, APathLongerThanTheColumnLimitIsMalformedAndRestoresPromptly)
{
    // Each path text makes a column and a nested folder, in time that grows with the square of
    // the path: a stored path of 50000 texts (150 kB of layout) took over a minute to build on
    // the message thread, one of 10000 nearly two seconds.
    auto listWithPath = [] (int length)
    {
        // The valid entry "A" comes first, so a result without columns shows that the whole list
        // was refused and not just the long path.
        juce::String json = "[\"A\", {\"ID\": \"x\", \"Columns\": [";

        for (int i = 0; i < length; ++i)
            json << (i > 0 ? ",\"f\"" : "\"f\"");

        return json + "]}]";
    };

    // A path exactly at the limit still builds, one column per text.
    auto* longest = browserFrom (listWithPath (SampleMapBrowser::maxNumColumns));
    ASSERT_NE (longest, nullptr);
    EXPECT_EQ (longest->getNumColumns(), SampleMapBrowser::maxNumColumns);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto* tooLong = browserFrom (listWithPath (30000));
    ASSERT_NE (tooLong, nullptr);
    EXPECT_EQ (tooLong->getNumColumns(), 0);
    // Replacing the content inside the timed stretch makes the removal of the refused browser
    // count as well.
    tile.setContent (objectWith ("{\"Type\": \"Spacer\"}"));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);

    SampleMapBrowser direct (&tile);
    // One text more than the limit is the shortest path that has to throw, which pins the boundary
    // from the other side.
    direct.setSampleList (*juce::JSON::parse (listWithPath (SampleMapBrowser::maxNumColumns + 1)).getArray());
    EXPECT_THROW (direct.rebuildColumns(), juce::String);
    EXPECT_EQ (direct.getNumColumns(), 0);
}

TEST_F (SampleMapBrowserTest, AFolderOfManyMapsBuildsPromptlyAndKeepsEachMapOnce)
{
    // Each map's folder was found by searching its parent's children: 40000 maps in one folder
    // took time that grows with the square of their number.
    constexpr int numMaps = 40000;
    // The list is put together from vars instead of JSON text, so no parsing is involved.
    juce::Array<juce::var> list;

    for (int i = 0; i < numMaps; ++i)
    {
        // The object is reference counted and belongs to the var that wraps it at the end of the
        // loop body.
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("ID", "m" + juce::String (i));
        entry->setProperty ("Columns", juce::Array<juce::var> { juce::var ("Strings"), juce::var ("m" + juce::String (i)) });
        list.add (juce::var (entry));
    }

    // The same map twice stays one row, with its first id.
    auto* again = new juce::DynamicObject();
    again->setProperty ("ID", "other");
    again->setProperty ("Columns", juce::Array<juce::var> { juce::var ("Strings"), juce::var ("m0") });
    // Appended last, so the repeated name has to be found among 40000 existing children.
    list.add (juce::var (again));

    SampleMapBrowser direct (&tile);
    direct.setSampleList (list);

    // The clock covers the build alone, not the making of the list.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    direct.rebuildColumns();
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    ASSERT_EQ (direct.getNumColumns(), 2);
    auto folder = direct.getColumn (0)->model.getTree();
    ASSERT_EQ (folder.getNumChildren(), 1);
    EXPECT_EQ (folder.getChild (0).getType().toString(), "Directory");
    // 40001 entries leave 40000 children, so the repeated map added no row.
    EXPECT_EQ (folder.getChild (0).getNumChildren(), numMaps);
    // Had the repeated entry replaced the first one, the id here would be "other". The check of
    // the last child, "m39999", shows that the order of the list is kept.
    EXPECT_EQ (folder.getChild (0).getChild (0)["ID"].toString(), "m0");
    EXPECT_EQ (folder.getChild (0).getChild (numMaps - 1)["ID"].toString(), "m" + juce::String (numMaps - 1));
    EXPECT_LT (elapsed, 5000.0);
}
} // namespace orvo::testing
