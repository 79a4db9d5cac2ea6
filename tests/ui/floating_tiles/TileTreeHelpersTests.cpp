/*
 * Builds small tile trees from JSON and checks how they can be walked: downwards by iterator,
 * callback and child index, upwards to the nearest container, the root and the parent's type. The
 * three walking tests share one layout whose root holds a container itself, so the number of
 * panels met shows whether a walk includes its start. The last test starts from a container with
 * no children and adds one.
 */
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContainer.h"
#include "ui/floating_tiles/ResizableFloatingTileContainer.h"
#include "ui/floating_tiles/panels/SpacerPanel.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
/** A column holding a spacer and a row of two spacers. */
const char* nestedLayout = R"({"Type": "VerticalTile", "Content": [
    {"Type": "Spacer", "Title": "A"},
    {"Type": "HorizontalTile", "Title": "Row", "Content": [{"Type": "Spacer", "Title": "B"}, {"Type": "Spacer", "Title": "C"}]}
]})";
} // namespace

TEST (TileTreeHelpers, TheIteratorListsEveryPanelBelowTheStartTileButNotItsOwn)
{
    FloatingTile root (nullptr, nullptr, juce::JSON::parse (nestedLayout));

    juce::StringArray titles;

    // A container comes before its children, and siblings keep their layout order, so the row is
    // listed ahead of B and C.
    for (auto* panel : FloatingTile::Iterator<FloatingTileContent> (&root))
        titles.add (panel->getBestTitle());

    EXPECT_EQ (titles, juce::StringArray ({ "A", "Row", "B", "C" }));

    FloatingTile::Iterator<HorizontalTile> rows (&root);
    EXPECT_EQ (rows.getNumPanels(), 1);

    // The root's column is a container too, but the iterator leaves out its start tile, so only
    // the row counts.
    FloatingTile::Iterator<FloatingTileContainer> containers (&root);
    EXPECT_EQ (containers.getNumPanels(), 1);
}

TEST (TileTreeHelpers, ForEachPanelStopsAtTheFirstPanelThatSaysSo)
{
    FloatingTile root (nullptr, nullptr, juce::JSON::parse (nestedLayout));

    int calls = 0;
    EXPECT_TRUE (root.forEachPanel ([&calls] (FloatingTileContent*) { ++calls; return true; }));
    EXPECT_EQ (calls, 1);

    calls = 0;
    EXPECT_FALSE (root.forEachPanel ([&calls] (FloatingTileContent*) { ++calls; return false; }));
    // One more than the iterator lists: this walk includes the root's own column besides A, Row, B
    // and C.
    EXPECT_EQ (calls, 5);
}

TEST (TileTreeHelpers, TheNearestContainerAndChildTilesAreFoundThroughTheTree)
{
    FloatingTile root (nullptr, nullptr, juce::JSON::parse (nestedLayout));

    auto* rowTile = root.getChildTile (1);
    ASSERT_NE (rowTile, nullptr);
    // The column has children 0 and 1; the index just past them gives null.
    EXPECT_EQ (root.getChildTile (2), nullptr);

    auto* leaf = rowTile->getChildTile (0);
    ASSERT_NE (leaf, nullptr);
    EXPECT_EQ (leaf->findNearestContainer(), dynamic_cast<FloatingTileContainer*> (rowTile->getContent()));
    EXPECT_EQ (leaf->getRootFloatingTile(), &root);
    EXPECT_EQ (leaf->getParentType(), FloatingTile::Horizontal);
    EXPECT_EQ (root.getChildTile (0)->getParentType(), FloatingTile::Vertical);
    EXPECT_EQ (root.getParentType(), FloatingTile::Root);

    FloatingTile lone (nullptr, nullptr, juce::JSON::parse (R"({"Type": "Spacer"})"));
    EXPECT_EQ (lone.findNearestContainer(), nullptr);
}

TEST (TileTreeHelpers, AnEmptyTileAddedToAContainerStartsWithAnEmptyPanel)
{
    FloatingTile root (nullptr, nullptr, juce::JSON::parse (R"({"Type": "VerticalTile", "Content": []})"));
    auto* container = dynamic_cast<FloatingTileContainer*> (root.getContent());
    ASSERT_NE (container, nullptr);
    ASSERT_EQ (container->getNumComponents(), 0);

    auto* added = container->addEmptyTile();
    EXPECT_EQ (container->getNumComponents(), 1);
    EXPECT_TRUE (added->isEmpty());
    EXPECT_EQ (added->getParentContainer(), container);
}

} // namespace orvo::testing
