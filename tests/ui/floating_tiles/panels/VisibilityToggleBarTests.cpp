/*
 * Checks a bar that shows one icon for each tile it controls among its siblings. Each test loads a
 * JSON layout into the fixture's tile, looks up the bar in the resulting tree and inspects its
 * icons: their bounds, the tile behind them and their state after a click. The bar belongs to the
 * loaded content, so it has to be looked up again after every setContent().
 */
#include "ui/floating_tiles/panels/VisibilityToggleBar.h"
#include "ui/floating_tiles/FloatingTileContainer.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"

namespace orvo::testing
{
namespace
{
// Returns the first bar in the tree, or nullptr. The lambda overwrites the result at each visit,
// so the walk has to end as soon as it returns true. The tree keeps ownership.
VisibilityToggleBar* findBar (FloatingTile& root)
{
    VisibilityToggleBar* bar = nullptr;
    root.forEachPanel ([&] (FloatingTileContent* p) { bar = dynamic_cast<VisibilityToggleBar*> (p); return bar != nullptr; });
    return bar;
}

const char* threeNotesInARow = R"({"Type": "HorizontalTile", "Content": [
    {"Type": "VisibilityToggleBar"},
    {"Type": "Note", "LayoutData": {"ID": "first"}},
    {"Type": "Note", "LayoutData": {"ID": "second"}},
    {"Type": "Empty"},
    {"Type": "Note", "LayoutData": {"ID": "third"}}]})";
} // namespace

using VisibilityToggleBarTest = PanelFixture;

TEST_F (VisibilityToggleBarTest, IconsAreCentredAlongARowWithFivePixelGaps)
{
    tile.setContent (objectWith (threeNotesInARow));
    auto* bar = findBar (tile);
    ASSERT_NE (bar, nullptr);

    // The empty tile gets no icon.
    ASSERT_EQ (bar->getNumIcons(), 3);

    bar->setSize (200, 30);

    // Icons are as wide as the bar is high. The first x is (200 - 3 * 30) / 2 = 55, and each step
    // adds 30 for the icon and 5 for the gap: 55, 90, 125.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (bar->getIcon (i)->getBounds(), juce::Rectangle<int> (55 + 35 * i, 0, 30, 30)) << i;
}

TEST_F (VisibilityToggleBarTest, NamedTilesAreControlledOnceTheyExist)
{
    auto data = objectWith (threeNotesInARow);
    // Entry 0 of the content is the bar itself, so this edits the bar's layout before it is
    // loaded.
    data["Content"][0].getDynamicObject()->setProperty ("IconIds", juce::JSON::parse ("[\"third\", \"missing\"]"));
    tile.setContent (data);

    auto* bar = findBar (tile);
    ASSERT_NE (bar, nullptr);
    // Makes the bar look up its names again now that all its siblings exist.
    bar->siblingsChanged();

    // One name finds no tile: every sibling keeps its icon.
    EXPECT_EQ (bar->getNumIcons(), 3);

    auto data2 = objectWith (threeNotesInARow);
    data2["Content"][0].getDynamicObject()->setProperty ("IconIds", juce::JSON::parse ("[\"third\", \"first\"]"));
    data2["Content"][0].getDynamicObject()->setProperty ("Alignment", 0);
    tile.setContent (data2);
    bar = findBar (tile);
    bar->siblingsChanged();

    ASSERT_EQ (bar->getNumIcons(), 2);
    // Icons follow the order of IconIds, not that of the layout, where "first" comes before
    // "third".
    EXPECT_EQ (bar->getIcon (0)->getControlledTile()->getLayoutData().getProperty (FloatingTile::LayoutData::ID).toString(), "third");
    EXPECT_EQ (juce::JSON::toString (bar->storeToObject()["IconIds"], true), "[\"third\", \"first\"]");

    bar->setSize (200, 30);
    // Alignment 0 puts the first icon at the left edge instead of centring the row.
    EXPECT_EQ (bar->getIcon (0)->getX(), 0);
}

TEST_F (VisibilityToggleBarTest, ClickingAnIconHidesItsTileAndDimsTheIcon)
{
    tile.setContent (objectWith (threeNotesInARow));
    auto* bar = findBar (tile);
    auto* icon = bar->getIcon (0);
    ASSERT_TRUE (icon->isOn());

    // Calling the handler directly makes the click take effect at once, with no message loop.
    icon->buttonClicked (&icon->getButton());

    EXPECT_FALSE (icon->getControlledTile()->getLayoutData().isVisible());
    EXPECT_FALSE (icon->isOn());
    EXPECT_TRUE (icon->getButton().getTooltip().startsWith ("Show "));
}

TEST_F (VisibilityToggleBarTest, ABarInsideTabsLaysNothingOut)
{
    tile.setContent (objectWith (R"({"Type": "Tabs", "Content": [{"Type": "VisibilityToggleBar"}, {"Type": "Note"}]})"));
    auto* bar = findBar (tile);
    ASSERT_NE (bar, nullptr);
    bar->setSize (200, 30);

    // Tabs have no row or column to place icons along, so every icon that exists keeps empty
    // bounds.
    for (int i = 0; i < bar->getNumIcons(); ++i)
        EXPECT_TRUE (bar->getIcon (i)->getBounds().isEmpty());
}

} // namespace orvo::testing
