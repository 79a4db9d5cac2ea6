/*
 * Pins down the table that maps panel type ids to creators, menu values and icons, and the
 * fallbacks used when stored JSON names no usable type. Some tests read the registry that a tile
 * brings along, others fill an empty one to look at a single set or at duplicates. Content is
 * created either through a tile's setContent or directly from the registry. Order and counts are
 * checked as well as names, so adding or moving an entry means changing these numbers.
 */
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/panels/EmptyComponent.h"
#include "ui/floating_tiles/panels/SpacerPanel.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
// Goes through the tile, the way a stored layout does. The result is read before the next call,
// which replaces the tile's content.
FloatingTileContent* contentFor (FloatingTile& tile, const juce::var& data)
{
    tile.setContent (data);
    return tile.getContent();
}
} // namespace

TEST (PanelTypeRegistry, EveryTileListsTheFortyThreeTypesWithTheSpacerFirst)
{
    FloatingTile tile (nullptr, nullptr);
    const auto& ids = tile.getPanelTypeRegistry().getTypeIds();

    // Asserted first because the fixed positions 12 and 40 below only make sense with the full
    // list.
    ASSERT_EQ (ids.size(), 43);
    EXPECT_EQ (ids.getFirst().toString(), "Spacer");
    EXPECT_EQ (ids.getLast().toString(), "SliderPackEditor");
    EXPECT_EQ (ids[12].toString(), "Empty");
    EXPECT_EQ (ids[40].toString(), "GlobalConnectorStreamingSampler");
    // The text of this id differs from the name of its getter, and the text is what stored layouts
    // contain.
    EXPECT_EQ (PanelTypeIds::getGlobalConnectorSamplerId(), juce::Identifier ("GlobalConnectorStreamingSampler"));
}

TEST (PanelTypeRegistry, TheScriptedInterfaceSetHoldsTwentySixTypesFromEmptyToTheMatrixPeakMeter)
{
    PanelTypeRegistry r;
    r.registerFrontendPanelTypes();

    ASSERT_EQ (r.getNumTypes(), 26);
    EXPECT_EQ (r.getTypeIds().getFirst().toString(), "Empty");
    EXPECT_EQ (r.getTypeIds().getLast().toString(), "MatrixPeakMeter");

    // A second, empty registry is used because registering into the first would add to its 26
    // types.
    PanelTypeRegistry layout;
    layout.registerLayoutTypes();
    EXPECT_EQ (layout.getNumTypes(), 5);
    EXPECT_EQ (layout.getTypeIds().getLast().toString(), "Tabs");
}

TEST (PanelTypeRegistry, MissingEmptyAndUnknownTypesGiveTheFallbackPanels)
{
    // Two fallbacks are kept apart: no type or an empty one gives the Empty panel, while a name
    // the table lacks gives a spacer. The number 17 counts as such an unknown name.
    struct Case { const char* json; juce::Identifier expected; };

    const Case cases[] = {
        { "{\"Title\": \"no type\"}",           PanelTypeIds::Empty },
        { "{\"Type\": \"\"}",                   PanelTypeIds::Empty },
        { "{\"Type\": \"NoSuchPanel\"}",        PanelTypeIds::Spacer },
        { "{\"Type\": \"Spacer\"}",             PanelTypeIds::Spacer },
        { "{\"Type\": \"Tabs\"}",               PanelTypeIds::Tabs },
        { "{\"Type\": \"HorizontalTile\"}",     PanelTypeIds::HorizontalTile },
        { "{\"Type\": \"VerticalTile\"}",       PanelTypeIds::VerticalTile },
        { "{\"Type\": 17}",                     PanelTypeIds::Spacer },
    };

    FloatingTile tile (nullptr, nullptr);

    // One tile serves every case, so each step also replaces the content left by the one before.
    for (const auto& c : cases)
    {
        auto* panel = contentFor (tile, juce::JSON::parse (c.json));
        // The JSON is printed on failure because the loop would otherwise not tell which case
        // broke.
        ASSERT_NE (panel, nullptr) << c.json;
        EXPECT_EQ (panel->getPanelTypeId(), c.expected) << c.json;
    }
}

TEST (PanelTypeRegistry, NonObjectDataGivesAnEmptyPanelAndReadsNothing)
{
    FloatingTile tile (nullptr, nullptr);

    // The string "Spacer" is a valid type id, yet a bare string is not an object with a Type
    // property, so it gives the Empty panel like the number and the array.
    for (const auto& data : { juce::var (42), juce::var ("Spacer"), juce::JSON::parse ("[1, 2]") })
    {
        auto panel = tile.getPanelTypeRegistry().createContent (data, &tile);
        ASSERT_NE (panel, nullptr);
        EXPECT_NE (dynamic_cast<EmptyComponent*> (panel.get()), nullptr);
    }
}

TEST (PanelTypeRegistry, RegisteredPanelsReportTheIdTheyWereRegisteredUnder)
{
    FloatingTile tile (nullptr, nullptr);
    const auto& registry = tile.getPanelTypeRegistry();

    for (const auto& id : registry.getTypeIds())
    {
        // Ids may be listed without a creator; there is nothing to build for them.
        if (! registry.hasCreator (id))
            continue;

        auto panel = registry.createFromId (id, &tile);
        ASSERT_NE (panel, nullptr) << id.toString();
        // A panel stores its own id in the layout, so an id differing from the registered one
        // would restore as another panel.
        EXPECT_EQ (panel->getPanelTypeId(), id);
    }

    // These three make sure the loop above did not pass merely by skipping everything.
    EXPECT_TRUE (registry.hasCreator (PanelTypeIds::Spacer));
    EXPECT_TRUE (registry.hasCreator (PanelTypeIds::Empty));
    EXPECT_TRUE (registry.hasCreator (PanelTypeIds::Tabs));
}

TEST (PanelTypeRegistry, MenuValuesAndIconsFollowTheTable)
{
    FloatingTile tile (nullptr, nullptr);
    const auto& registry = tile.getPanelTypeRegistry();

    EXPECT_EQ (registry.getMenuValueForId (PanelTypeIds::Tabs), 7);
    EXPECT_EQ (registry.getMenuValueForId (PanelTypeIds::Keyboard), 12);
    // 0 stands for "not found", so no panel type should use it as its menu value.
    EXPECT_EQ (registry.getMenuValueForId ("NoSuchPanel"), 0);

    // Menu values that have an icon. Tabs with 7 is among them, Keyboard with 12 is not.
    const int withIcon[] = { 2, 3, 5, 6, 7, 8, 15, 16, 28, 29, 30, 73 };

    // Runs past the largest listed value, 73, and checks both directions: a missing icon fails,
    // and so does an unexpected one.
    for (int value = 0; value < 80; ++value)
    {
        const bool expected = std::find (std::begin (withIcon), std::end (withIcon), value) != std::end (withIcon);
        EXPECT_EQ (PanelTypeRegistry::getIcon (value) != nullptr, expected) << value;
    }
}

TEST (PanelTypeRegistry, TheFirstEntryOfAnIdWins)
{
    PanelTypeRegistry r;
    // registerType takes the id from the class, while addType below is given id, menu value and
    // creator one by one.
    r.registerType<SpacerPanel> (2);
    r.addType (PanelTypeIds::Empty, 1, [] (FloatingTile* t) -> FloatingTileContent* { return new EmptyComponent (t); });
    // The same id again with another value and no creator: a lookup that preferred the last entry
    // would return 99.
    r.addType (PanelTypeIds::Empty, 99, nullptr);

    EXPECT_EQ (r.getMenuValueForId (PanelTypeIds::Empty), 1);
    // The duplicate is kept in the table and counted, so the number of types can exceed the number
    // of distinct ids.
    EXPECT_EQ (r.getNumTypes(), 3);
}

} // namespace orvo::testing
