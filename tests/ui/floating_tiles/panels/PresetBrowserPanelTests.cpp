/*
 * Feeds layout objects to a PresetBrowserPanel and checks what arrives in its options, in the
 * browser it hosts and in the object it stores back. Tests build the panel on the fixture's tile,
 * restore parsed JSON into it and read the result from the panel or its browser. A repeated
 * restore works on the same panel, so what an earlier layout left behind matters. The scripted
 * look comes from two places outside the panel, the processor's global look object and a static
 * overlay factory, and both must be in place before the panel is constructed.
 */
#include "ui/floating_tiles/panels/PresetBrowserPanel.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"
#include "ui/controls/ScriptedLookAndFeelHooks.h"

namespace orvo::testing
{

using PresetBrowserPanelTest = PanelFixture;

TEST_F (PresetBrowserPanelTest, APanelWithOnlyATypeGetsTheDefaultOptions)
{
    PresetBrowserPanel panel (&tile);
    panel.restoreFromObject (objectWith ("{\"Type\": \"PresetBrowser\"}"));

    const auto& o = panel.getOptions();
    EXPECT_EQ (o.numColumns, 3);
    // A list of another length ends the test here, since its entry at index 1 would say nothing
    // about thirds.
    ASSERT_EQ (o.columnWidthRatios.size(), 3);
    EXPECT_DOUBLE_EQ ((double) o.columnWidthRatios[1], 1.0 / 3.0);
    EXPECT_TRUE (o.showFolderButton && o.showSaveButton && o.showNotes && o.showEditButtons && o.showFavoriteIcon
                 && o.showAddButton && o.showRenameButton && o.showDeleteButton && o.showSearchBar);
    EXPECT_FALSE (o.showExpansionsAsColumn);
    EXPECT_FALSE (o.buttonsInsideBorder);
    EXPECT_EQ (o.editButtonOffset, 10);
    // Comparing the one-line JSON text checks length, order and values of the list in one go.
    EXPECT_EQ (juce::JSON::toString (juce::var (o.listAreaOffset), true), "[0, 0, 0, 0]");
    EXPECT_EQ (juce::JSON::toString (juce::var (o.columnRowPadding), true), "[0, 0, 0, 0]");

    // The leading byte is the alpha: 0xf7 is 247 of 255, so the black background is about 97
    // percent opaque.
    EXPECT_EQ (o.backgroundColour, juce::Colour (0xf7000000));
    EXPECT_EQ (o.highlightColour, juce::Colour (0xff90ffb1));
    EXPECT_EQ (panel.getBrowser().getOptions().numColumns, 3);
}

TEST_F (PresetBrowserPanelTest, AListPropertyThatIsNoArrayKeepsThePreviousList)
{
    PresetBrowserPanel panel (&tile);
    panel.restoreFromObject (objectWith ("{\"Type\": \"PresetBrowser\", \"ColumnWidthRatio\": [0.5, 0.5]}"));
    // A plain number cannot serve as a ratio list, so the halves of the first restore must
    // survive. They differ from the default thirds, which means a fall back to the defaults would
    // fail here too.
    panel.restoreFromObject (objectWith ("{\"Type\": \"PresetBrowser\", \"ColumnWidthRatio\": 0.25}"));

    EXPECT_EQ (juce::JSON::toString (juce::var (panel.getOptions().columnWidthRatios), true), "[0.5, 0.5]");
}

TEST_F (PresetBrowserPanelTest, StoringWritesEveryOwnKeyInItsOrder)
{
    PresetBrowserPanel panel (&tile);
    // Both values differ from the defaults (3 and true), so finding them in the stored object
    // proves that they came from this layout.
    panel.restoreFromObject (objectWith ("{\"Type\": \"PresetBrowser\", \"NumColumns\": 2, \"ShowNotes\": false}"));

    const juce::StringArray ownKeys { "ShowSaveButton", "ShowExpansionsAsColumn", "ShowFolderButton", "ShowNotes",
                                      "ShowEditButtons", "EditButtonOffset", "ShowAddButton", "ShowRenameButton",
                                      "ShowDeleteButton", "ShowSearchBar", "FavoriteIconOffset", "ShowFavoriteIcon",
                                      "FullPathFavorites", "ButtonsInsideBorder", "NumColumns", "ColumnWidthRatio",
                                      "ListAreaOffset", "ColumnRowPadding", "SearchBarBounds", "MoreButtonBounds",
                                      "SaveButtonBounds", "FavoriteButtonBounds" };
    const auto stored = panel.storeToObject();
    auto keys = keysOf (stored);
    // The panel's own keys come last, after the inherited ones, so cutting all but the last 22
    // leaves just them. If one were missing, an inherited key would slip into the front and the
    // ordered comparison would fail.
    keys.removeRange (0, keys.size() - ownKeys.size());

    EXPECT_EQ (keys, ownKeys);
    EXPECT_EQ ((int) stored["NumColumns"], 2);
    EXPECT_FALSE ((bool) stored["ShowNotes"]);
    EXPECT_TRUE ((bool) stored["ShowSaveButton"]);
    EXPECT_FALSE (panel.showTitleByDefault());
}

TEST_F (PresetBrowserPanelTest, TheBrowserCoversThePanel)
{
    PresetBrowserPanel panel (&tile);
    panel.setSize (400, 300);
    EXPECT_EQ (panel.getBrowser().getBounds(), panel.getLocalBounds());
}

} // namespace orvo::testing

namespace orvo::testing
{

TEST_F (PresetBrowserPanelTest, TheColumnCountOfTheLayoutReachesTheBrowsersColumns)
{
    PresetBrowserPanel panel (&tile);
    EXPECT_EQ (panel.getNumDefaultProperties(), 29);

    // Columns disappear from the left as the count falls: 3 shows all, 2 drops the banks, 1 drops
    // the categories as well. The preset column stays even at 0. One panel runs through all cases,
    // so columns shown by an earlier layout have to be hidden again.
    const struct { const char* json; bool banks, categories; } cases[] = {
        { "{\"Type\": \"PresetBrowser\"}", true, true },
        { "{\"Type\": \"PresetBrowser\", \"NumColumns\": 2}", false, true },
        { "{\"Type\": \"PresetBrowser\", \"NumColumns\": 1}", false, false },
        { "{\"Type\": \"PresetBrowser\", \"NumColumns\": 0}", false, false },
    };

    for (const auto& c : cases)
    {
        panel.restoreFromObject (objectWith (c.json));
        auto& browser = panel.getBrowser();

        EXPECT_EQ (browser.getColumn (PresetBrowserColumn::bankLevel).isVisible(), c.banks) << c.json;
        EXPECT_EQ (browser.getColumn (PresetBrowserColumn::categoryLevel).isVisible(), c.categories) << c.json;
        EXPECT_TRUE (browser.getColumn (PresetBrowserColumn::presetLevel).isVisible()) << c.json;
    }
}

namespace
{
    /** Stands in for the scripting side's overlay function while a test runs. */
    struct ScopedOverlayFactory
    {
        // The factory captures this object by address, so the object has to stay where it is until
        // its destructor has taken the factory out again.
        ScopedOverlayFactory()
        {
            ScriptedLookAndFeelHooks::setOverlayFactory ([this] (MainController* mc) -> std::unique_ptr<juce::LookAndFeel>
            {
                askedFor = mc;
                auto laf = std::make_unique<juce::LookAndFeel_V4>();
                // Ownership goes to the caller with the return; the raw pointer is kept only to
                // compare addresses and must not be followed.
                made = laf.get();
                return laf;
            });
        }

        // An empty function replaces the lambda before its captured object goes away, so panels
        // made later cannot call into it.
        ~ScopedOverlayFactory()     { ScriptedLookAndFeelHooks::setOverlayFactory ({}); }

        MainController* askedFor = nullptr;
        juce::LookAndFeel* made = nullptr;
    };
}

TEST_F (PresetBrowserPanelTest, TheBrowserTakesTheScriptedLookOnlyWhenTheScriptSetAGlobalOneBeforeThePanelWasMade)
{
    // Declared ahead of the panels, so it is destroyed after them.
    ScopedOverlayFactory factory;

    {
        PresetBrowserPanel withoutGlobal (&tile);
        EXPECT_EQ (factory.made, nullptr) << "no global scripted look: the browser keeps its own";
        // The plain LookAndFeel_V4 of the factory does not implement these methods, so a
        // successful cast tells the browser's own look from the overlay.
        EXPECT_NE (dynamic_cast<PresetBrowserLookAndFeelMethods*> (&withoutGlobal.getBrowser().getLookAndFeel()), nullptr);
    }

    // An object without properties is enough to count as a global look; only its presence matters
    // for the next panel.
    processor.setCurrentScriptLookAndFeelObject (new juce::DynamicObject());

    {
        PresetBrowserPanel withGlobal (&tile);
        ASSERT_NE (factory.made, nullptr);
        EXPECT_EQ (factory.askedFor, &processor);
        EXPECT_EQ (&withGlobal.getBrowser().getLookAndFeel(), factory.made);
    }

    // The panel let its browser go before the look-and-feel; a new panel makes its own.
    factory.made = nullptr;
    // Null withdraws the global look. As the recorded address was cleared too, a non-null one
    // after the next construction would mean that the factory had been asked again.
    processor.setCurrentScriptLookAndFeelObject (nullptr);
    PresetBrowserPanel afterwards (&tile);
    EXPECT_EQ (factory.made, nullptr);
}

} // namespace orvo::testing

namespace orvo::testing
{

TEST_F (PresetBrowserPanelTest, TheExpansionColumnShowsOnlyWhileTheLayoutAsksForIt)
{
    PresetBrowserPanel panel (&tile);
    // Real width is needed for the edge comparison below: in a panel without a size the edges
    // could meet by chance.
    panel.setSize (800, 400);
    auto& column = panel.getBrowser().getExpansionColumn();

    const struct { const char* json; bool shown; } cases[] = {
        { "{\"Type\": \"PresetBrowser\"}", false },
        { "{\"Type\": \"PresetBrowser\", \"ShowExpansionsAsColumn\": true}", true },
        { "{\"Type\": \"PresetBrowser\", \"ShowExpansionsAsColumn\": false}", false },
        { "{\"Type\": \"PresetBrowser\", \"ShowExpansionsAsColumn\": true, \"NumColumns\": 1}", true },
    };

    for (const auto& c : cases)
    {
        panel.restoreFromObject (objectWith (c.json));
        EXPECT_EQ (column.isVisible(), c.shown) << c.json;
        EXPECT_EQ ((bool) panel.storeToObject()["ShowExpansionsAsColumn"], c.shown) << c.json;

        // Left of the first folder column the column count shows.
        const auto firstShown = PresetBrowserColumn::numLevels - panel.getOptions().numColumns;

        // A hidden column has no edge worth checking. In the last case the first shown index is
        // numLevels - 1, so the expansion column must border the one remaining column and not the
        // place of a hidden one.
        if (c.shown)
        {
            EXPECT_EQ (column.getRight(), panel.getBrowser().getColumn (firstShown).getX()) << c.json;
        }
    }
}

} // namespace orvo::testing
